/*
 * Holds the state behind one neighbouring pharmacy's account card: who it is, what was lent to it,
 * what came back and what is still owed. The user's texts are public fields; lines are checked
 * against live stock or the open tally, staged in lists, and only written to the preparations book
 * by a submit. Sends raise the debt, returns and cash lower it. commitName() comes first for a new
 * card, since the submits need a stored one. Actions report through an Outcome, whose empty form
 * means there is nothing to tell. After a successful submit the card's fields are read again from
 * the store.
 */
#include "models/neighbours/neighbour_card.h"

#include "acc/books_change.h"
#include "acc/collection_keys.h"
#include "acc/op_result.h"
#include "acc/preparations_book.h"
#include "acc/stock_book.h"
#include "acc/store_values.h"
#include "acc/views/neighbour_views.h"
#include "acc/views/stock_item_view.h"
#include "core/js/books_limit.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "core/js/record_numbers.h"
#include "models/customers/amount_text.h"
#include "models/kit/number_reader.h"

#include <QUrl>

#include <cmath>
#include <functional>

namespace vamlor::models {

using namespace Qt::StringLiterals;
using acc::NeighbourLineView;
using acc::NeighbourTallyView;
using acc::NeighbourTxView;
using acc::NeighbourView;
using Kind = NeighbourCard::Outcome::Kind;

namespace {

NeighbourCard::Outcome ok(const QString &text)
{
    return {Kind::ok, text};
}

NeighbourCard::Outcome error(const QString &text)
{
    return {Kind::error, text};
}

// Number() of a typed text with NaN read as 0 (infinities stay, for the
// checks to refuse).
double typed(const QString &text)
{
    return js::nb(js::Value(text));
}

double sumFor(const QList<StagedLine> &lines, const std::function<bool(const StagedLine &)> &which)
{
    double sum = 0;
    for (const StagedLine &l : lines)
        if (which(l))
            sum += l.qty;
    return sum;
}

// Entry 0 is the placeholder, so the search starts at 1. A pick that is no longer offered, such as
// an item that has since sold out, reads as no choice, though the stored pick itself stays.
QString pickOption(const QList<NeighbourCard::Option> &options, const QString &pick)
{
    for (qsizetype i = 1; i < options.size(); ++i)
        if (options.at(i).value == pick)
            return pick;
    return {};
}

// What a sent line names is the shelf item it leaves; a returned line comes
// back by its name.
enum class LineKey { StockItem, Name };

// The staged lines in the form the store's send and return take.
js::List storeLines(const QList<StagedLine> &staged, LineKey key)
{
    // The list keeps the staged order and leaves nothing out, because submitSend() maps the
    // store's skipped positions back onto the staged lines.
    js::List lines;
    for (const StagedLine &l : staged) {
        js::Record line;
        if (key == LineKey::StockItem)
            line.insert(NeighbourLineView::kStockId, l.stockId);
        else
            line.insert(NeighbourLineView::kName, l.name);
        line.insert(NeighbourLineView::kQty, js::jn(l.qty));
        line.insert(NeighbourLineView::kUnitValue, js::jn(l.unitValue));
        lines.append(line);
    }
    return lines;
}

} // namespace

// An id that is empty or not among this pharmacy's cards is allowed: the card then starts blank
// and waits for a name.
NeighbourCard::NeighbourCard(js::Value pharmacyId, QString neighbourId)
    : pid_(std::move(pharmacyId)), neighbourId_(std::move(neighbourId))
{
    syncCardFields();
}

// The id is percent-encoded so that a character such as & cannot end the parameter early: "a&b"
// becomes "?id=a%26b".
QString NeighbourCard::locationOf(const QString &neighbourId)
{
    return QString::fromLatin1(kLocation) + u"?id="_s + QString::fromUtf8(QUrl::toPercentEncoding(neighbourId));
}

// Stock counts too, because the items offered for sending and their available quantities are read
// from it.
bool NeighbourCard::concerns(const acc::BooksChange &change)
{
    return change.touches(acc::CollectionKeys::kNeighbors()) || change.touches(acc::CollectionKeys::kNeighborTx()) ||
           change.touches(acc::CollectionKeys::kStock());
}

// Looks the card up in the book on each call and keeps no copy, so a card changed or removed
// elsewhere is noticed by the next action.
std::optional<js::Record> NeighbourCard::current() const
{
    if (neighbourId_.isEmpty())
        return std::nullopt;
    // Only this pharmacy's cards are listed: an id of another pharmacy's card
    // finds nothing here, so nothing is read from or written to it.
    for (const js::Value &v : acc::preparationsBook().getNeighbors(pid_)) {
        const NeighbourView card(v.toMap());
        if (card.id() == neighbourId_)
            return card.record();
    }
    return std::nullopt;
}

QStringList NeighbourCard::cardNames() const
{
    QStringList names;
    for (const js::Value &v : acc::preparationsBook().getNeighbors(pid_))
        names.append(NeighbourView(v.toMap()).name());
    return names;
}

// Handles the name field in a fixed order: a blank name is undone, a name already used by another
// card leads to that card, and only then is a card created or renamed. The search for a namesake
// must come before the write, or a second card with the same name would be stored.
NeighbourCard::Outcome NeighbourCard::commitName(const QString &text)
{
    const QString name = js::jsTrim(text);
    const std::optional<js::Record> card = current();
    // With a card open the stored name is put back, so a card cannot lose its name this way.
    // Without one there is nothing to restore.
    if (name.isEmpty()) {
        if (card)
            nameText = NeighbourView(*card).name();
        return {};
    }
    for (const js::Value &v : acc::preparationsBook().getNeighbors(pid_)) {
        const NeighbourView other(v.toMap());
        // Names are compared trimmed and in lower case, so " Noor " finds "noor". The open card is
        // left out, which lets the user change only the case of its own name.
        if (other.id() != neighbourId_ && js::jsTrim(other.givenName()).toLower() == name.toLower())
            return {Kind::go, locationOf(other.id())};
    }
    Outcome out;
    if (!card) {
        js::Record fresh;
        fresh.insert(NeighbourView::kPharmacyId, pid_);
        fresh.insert(NeighbourView::kName, name);
        // A phone typed before the card existed is stored here, together with the name.
        fresh.insert(NeighbourView::kPhone, js::jsTrim(phoneText));
        fresh.insert(NeighbourView::kNotes, QString());
        const acc::OpResult<js::Record> added =
            acc::refusingOnError([&] { return acc::preparationsBook().addNeighbor(fresh); });
        if (!added)
            return error(added.msg());
        // The new id must be taken over before syncCardFields() below, which finds the card by it;
        // otherwise the fields would be blanked right after the creation.
        neighbourId_ = NeighbourView(added.value()).id();
        out = ok(u"تم إنشاء بطاقة صيدلية جديدة"_s);
    } else if (NeighbourView(*card).name() != name) {
        js::Record patch;
        patch.insert(NeighbourView::kName, name);
        const js::Value id = NeighbourView(*card).idValue();
        const acc::OpResult<bool> renamed =
            acc::refusingOnError([&] { return acc::preparationsBook().updateNeighbor(pid_, id, patch); });
        if (!renamed)
            return error(renamed.msg());
        out = ok(u"تم تحديث اسم الصيدلية"_s);
    }
    // An unchanged name also gets here and returns an empty outcome: nothing was written, but the
    // fields show the stored values again.
    returnPick_.clear();
    syncCardFields();
    return out;
}

NeighbourCard::Outcome NeighbourCard::phoneLeft()
{
    // phoneOnFocus_ remembers the text last dealt with, so leaving the field again without an edit
    // writes nothing.
    if (phoneText == phoneOnFocus_)
        return {};
    phoneOnFocus_ = phoneText;
    const std::optional<js::Record> card = current();
    // Before the card exists the phone waits for the name that creates it.
    if (!card)
        return {};
    js::Record patch;
    patch.insert(NeighbourView::kPhone, js::jsTrim(phoneText));
    const js::Value id = NeighbourView(*card).idValue();
    const acc::OpResult<bool> saved =
        acc::refusingOnError([&] { return acc::preparationsBook().updateNeighbor(pid_, id, patch); });
    return saved ? Outcome{} : error(saved.msg());
}

js::List NeighbourCard::sendItems() const
{
    js::List items;
    // Only items with something available can be sent, and addSend() searches this same list, so
    // an item that has run out is refused there as not chosen.
    for (const js::Value &v : acc::stockBook().getStock(pid_))
        if (acc::StockItemView(v.toMap()).availableQty() > 0)
            items.append(v);
    return items;
}

js::List NeighbourCard::outstanding() const
{
    js::List rows;
    if (!current())
        return rows;
    // An item that has come back in full has nothing remaining and drops out, so it can no longer
    // be picked for a return.
    for (const js::Value &v : acc::preparationsBook().neighborItemTally(pid_, js::Value(neighbourId_)))
        if (NeighbourTallyView(v.toMap()).remaining() > 0)
            rows.append(v);
    return rows;
}

js::List NeighbourCard::transactionsOldestFirst() const
{
    // The descending comparison is negated to get oldest first, the order that the running balance
    // in statement() and the last() in syncCardFields() depend on.
    const js::List newestFirst = acc::preparationsBook().getNeighborTransactions(pid_, js::Value(neighbourId_));
    const QString date = NeighbourTxView::kDate;
    // A stable sort from the store's order in which unreadable dates compare
    // equal to every other, as the statement has always read them.
    return acc::sorted(newestFirst,
                       [&date](const js::Value &a, const js::Value &b) { return -acc::compareDateDesc(a, b, date); });
}

QList<NeighbourCard::Option> NeighbourCard::sendOptions() const
{
    // The placeholder must stay first and keep its empty value, as pickOption() skips the first
    // entry unseen.
    QList<Option> options{{QString(), u"اختر صنفًا..."_s}};
    for (const js::Value &v : sendItems()) {
        const acc::StockItemView item(v.toMap());
        options.append({item.id(), item.name() + u" (متاح: "_s + js::toFixed(2, item.availableQty()) + u')'});
    }
    return options;
}

QList<NeighbourCard::Option> NeighbourCard::returnOptions() const
{
    QList<Option> options{{QString(), u"اختر صنفًا..."_s}};
    for (const js::Value &v : outstanding()) {
        const NeighbourTallyView row(v.toMap());
        // The name serves as the value as well as the label, since returns are matched by name and
        // not by shelf item.
        options.append({row.name(), row.name() + u" (متبقٍّ: "_s + js::toFixed(2, row.remaining()) + u')'});
    }
    return options;
}

QString NeighbourCard::sendPick() const
{
    return pickOption(sendOptions(), sendPick_);
}

QString NeighbourCard::returnPick() const
{
    return pickOption(returnOptions(), returnPick_);
}

void NeighbourCard::chooseSend(const QString &stockId)
{
    sendPick_ = stockId;
    // Cleared before the search, so the price of the item chosen before cannot stay behind when
    // the new one is not found.
    sendUnitText.clear();
    for (const js::Value &v : sendItems()) {
        const acc::StockItemView item(v.toMap());
        if (item.id() == stockId)
            sendUnitText = js::jsStr(js::jn(item.costPriceLeading()));
    }
}

void NeighbourCard::chooseReturn(const QString &name)
{
    returnPick_ = name;
    returnUnitText = name.isEmpty() ? QString() : js::fmt(js::Value(lastSentUnitValue(name)));
}

// The transactions come newest first, so the first match is the latest price: an item sent at 10
// and later at 12 gives 12. An item never sent gives 0.
double NeighbourCard::lastSentUnitValue(const QString &name) const
{
    for (const js::Value &v : acc::preparationsBook().getNeighborTransactions(pid_, js::Value(neighbourId_))) {
        const NeighbourTxView tx(v.toMap());
        if (!tx.isSend())
            continue;
        for (const js::Value &lv : tx.items()) {
            const NeighbourLineView line(lv.toMap());
            if (line.name() == name)
                return line.unitValue();
        }
    }
    return 0;
}

// Checks the typed line against the stock as it is now and stages it; nothing is written to the
// books yet. A refusal leaves the typed texts in place for correcting.
NeighbourCard::Outcome NeighbourCard::addSend()
{
    std::optional<acc::StockItemView> item;
    for (const js::Value &v : sendItems()) {
        const acc::StockItemView candidate(v.toMap());
        // The check for an empty pick keeps an item without an id from matching when nothing is
        // chosen.
        if (!sendPick_.isEmpty() && candidate.id() == sendPick_) {
            item = candidate;
            break;
        }
    }
    if (!item)
        return error(u"اختر صنفًا"_s);
    const double qty = typed(sendQtyText);
    // Lines already staged for the same item use up its stock. With 10 available and 6 staged,
    // another 5 is refused and 4 is accepted.
    const double staged = sumFor(sendLines_, [this](const StagedLine &l) { return js::jsStr(l.stockId) == sendPick_; });
    // Unreadable text was read as 0 and fails the first test; an infinite quantity passes it and
    // fails the second.
    if (!(qty > 0) || qty > item->availableQty() - staged)
        return error(u"كمية غير صحيحة (تجاوزت المتاح)"_s);
    // A blank price means the item's cost price, while a typed 0 is taken as 0 and allowed.
    const double value = sendUnitText.isEmpty() ? item->costPriceLeading() : typed(sendUnitText);
    // "1e999" reads as infinity: such a value would turn the debt and the
    // journal into nonsense, so it is refused as no number at all.
    if (!js::withinBooksLimit(value))
        return error(NumberReader::notANumberMessage());
    if (value < 0)
        return error(u"قيمة الوحدة يجب ألا تكون سالبة"_s);
    // The pick is kept, so more of the same item can be staged next; the cleared price then falls
    // back to the cost price.
    sendLines_.append({item->name(), qty, item->idValue(), value});
    sendQtyText.clear();
    sendUnitText.clear();
    return {};
}

// The counterpart of addSend(), with the quantity still out at the neighbour as the limit in place
// of the shelf's stock, and the name as the key.
NeighbourCard::Outcome NeighbourCard::addReturn()
{
    std::optional<NeighbourTallyView> row;
    for (const js::Value &v : outstanding()) {
        const NeighbourTallyView candidate(v.toMap());
        if (!returnPick_.isEmpty() && candidate.name() == returnPick_) {
            row = candidate;
            break;
        }
    }
    if (!row)
        return error(u"اختر صنفًا"_s);
    const double qty = typed(returnQtyText);
    // With 8 still out and 5 staged, at most 3 more can be staged.
    const double staged = sumFor(returnLines_, [this](const StagedLine &l) { return l.name == returnPick_; });
    if (!(qty > 0) || qty > row->remaining() - staged)
        return error(u"كمية غير صحيحة (تجاوزت المتبقّي)"_s);
    const double value = returnUnitText.isEmpty() ? lastSentUnitValue(returnPick_) : typed(returnUnitText);
    if (!js::withinBooksLimit(value))
        return error(NumberReader::notANumberMessage());
    if (value < 0)
        return error(u"قيمة الوحدة يجب ألا تكون سالبة"_s);
    // The shelf id stays empty, as storeLines() writes only the name for a returned line.
    returnLines_.append({returnPick_, qty, js::Value(), value});
    returnQtyText.clear();
    returnUnitText.clear();
    return {};
}

void NeighbourCard::removeSendLine(qsizetype index)
{
    // An index outside the list is ignored, so a removal asked for twice does no harm; removeAt()
    // itself needs a valid index.
    if (index >= 0 && index < sendLines_.size())
        sendLines_.removeAt(index);
}

void NeighbourCard::removeReturnLine(qsizetype index)
{
    if (index >= 0 && index < returnLines_.size())
        returnLines_.removeAt(index);
}

// The total is worked out from the unrounded figures, so it need not equal the product of those
// shown: 1.004 at 100 reads 1.00 × 100.00 = 100.40.
QString NeighbourCard::stagedText(const StagedLine &line)
{
    return line.name + u" — "_s + js::toFixed(2, line.qty) + u" × "_s + js::toFixed(2, line.unitValue) + u" = "_s +
           js::toFixed(2, line.qty * line.unitValue);
}

void NeighbourCard::clearPicks()
{
    sendPick_.clear();
    returnPick_.clear();
}

// Sends the staged lines in one call to the book. When the call is refused, the staged lines and
// picks stay as they were, so the user can try again. When it succeeds in part, only the lines the
// book skipped remain.
NeighbourCard::Outcome NeighbourCard::submitSend()
{
    const std::optional<js::Record> card = current();
    if (!card)
        return error(u"اختر صيدلية أولاً"_s);
    const js::List lines = storeLines(sendLines_, LineKey::StockItem);
    const js::Value id = NeighbourView(*card).idValue();
    const auto sent = acc::refusingOnError([&] { return acc::preparationsBook().sendToNeighbor(pid_, id, lines); });
    if (!sent)
        return error(sent.msg());
    // Lines the stock could no longer cover at the moment of sending stay
    // staged and are named: the debt recorded is only what left the shelf.
    QList<StagedLine> left;
    QStringList names;
    // The positions refer to the list just sent, so sendLines_ must not change before this loop is
    // done. A position outside it is passed over.
    for (const qsizetype i : sent->skipped) {
        if (i < 0 || i >= sendLines_.size())
            continue;
        left.append(sendLines_.at(i));
        names.append(sendLines_.at(i).name);
    }
    // Of three staged lines with position 1 skipped, only the second stays, and pressing send
    // again does not send the other two twice.
    sendLines_ = left;
    clearPicks();
    syncCardFields();
    // A partial send is reported as an error so that the named lines are not overlooked, although
    // the rest has been recorded.
    if (names.isEmpty())
        return ok(u"تم إرسال الأصناف وتسجيلها كدَين"_s);
    return error(u"لم يُرسَل: "_s + names.join(u"، "_s) +
                 u" (تجاوز المتاح الآن) — بقي في القائمة، وأُرسلت بقية الأصناف وسُجّلت كدَين"_s);
}

// Unlike a send, a return has no partial outcome here: a refusal keeps the staged lines, and a
// success clears them all.
NeighbourCard::Outcome NeighbourCard::submitReturn()
{
    const std::optional<js::Record> card = current();
    if (!card)
        return error(u"اختر صيدلية أولاً"_s);
    const js::List lines = storeLines(returnLines_, LineKey::Name);
    const js::Value id = NeighbourView(*card).idValue();
    const acc::OpResult<js::Record> back =
        acc::refusingOnError([&] { return acc::preparationsBook().returnFromNeighbor(pid_, id, lines); });
    if (!back)
        return error(back.msg());
    returnLines_.clear();
    clearPicks();
    syncCardFields();
    return ok(u"تم استلام الإرجاع وتحديث مخزونك"_s);
}

// Records money that settles part of the account. The typed texts are cleared only after the book
// has accepted the payment, so a refused one can be corrected and sent again.
NeighbourCard::Outcome NeighbourCard::submitCash()
{
    const std::optional<js::Record> card = current();
    if (!card)
        return error(u"اختر صيدلية أولاً"_s);
    // Kept to the cent; "1e999" and other amounts that are no finite number
    // are refused as an amount not above 0 is.
    const acc::OpResult<double> amount = AmountText::cents(typed(cashAmountText));
    if (!amount)
        return error(amount.msg());
    const js::Value id = NeighbourView(*card).idValue();
    const QString notes = js::jsTrim(cashNotesText);
    const acc::OpResult<js::Record> paid = acc::refusingOnError(
        [&] { return acc::preparationsBook().settleNeighborCash(pid_, id, notes, js::jn(amount.value())); });
    if (!paid)
        return error(paid.msg());
    cashAmountText.clear();
    cashNotesText.clear();
    syncCardFields();
    return ok(u"تم تسجيل التسديد النقدي"_s);
}

// Copies the stored card into the editable fields and refreshes the two summary texts. It
// overwrites what is typed in the name and phone fields, so callers run it only once their own
// write is done.
void NeighbourCard::syncCardFields()
{
    const std::optional<js::Record> card = current();
    if (!card) {
        nameText.clear();
        phoneText.clear();
        return;
    }
    const NeighbourView view(*card);
    nameText = view.name();
    phoneText = view.givenPhone();
    openItemsText_ = QString::number(outstanding().size());
    const js::List txns = transactionsOldestFirst();
    // The list runs oldest first, so its last entry is the most recent transaction.
    lastTxnText_ = txns.isEmpty() ? u"—"_s : js::arDate(NeighbourTxView(txns.last().toMap()).date());
}

NeighbourCard::Balance NeighbourCard::balance() const
{
    const std::optional<js::Record> card = current();
    if (!card)
        return {};
    // A positive balance is owed to this pharmacy, a negative one by it. The sign is dropped from
    // the number and told by the suffix and tone instead: -25 shows as 25 with the "theirs" tone,
    // and 0 has neither suffix nor colour.
    const double b = acc::preparationsBook().neighborBalance(pid_, NeighbourView(*card).idValue());
    Balance out{js::fmt(js::Value(std::fabs(b))), Tone::plain};
    if (b > 0) {
        out.text += u" (لنا)"_s;
        out.tone = Tone::ours;
    } else if (b < 0) {
        out.text += u" (علينا)"_s;
        out.tone = Tone::theirs;
    }
    return out;
}

QList<NeighbourCard::TallyRow> NeighbourCard::tally() const
{
    QList<TallyRow> rows;
    const std::optional<js::Record> card = current();
    if (!card)
        return rows;
    // Items returned in full are listed here too, unlike in outstanding(); the last field tells
    // whether some of the item is still out.
    for (const js::Value &v : acc::preparationsBook().neighborItemTally(pid_, NeighbourView(*card).idValue())) {
        const NeighbourTallyView row(v.toMap());
        rows.append({row.name(), js::toFixed(2, row.sent()), js::toFixed(2, row.returned()),
                     js::toFixed(2, row.remaining()), row.remaining() > 0});
    }
    return rows;
}

QString NeighbourCard::tallyEmptyText() const
{
    // The empty table has two meanings: the card has no sent items yet, or no card is chosen.
    return hasCard() ? u"لا توجد أصناف مرسَلة بعد"_s : u"اختر صيدلية أعلاه"_s;
}

// Builds the account statement in one pass from the oldest transaction on. A send of 100, a return
// of 30 and a cash payment of 20 give the balances 100, 70 and 50.
QList<NeighbourCard::StatementRow> NeighbourCard::statement() const
{
    QList<StatementRow> rows;
    if (!current())
        return rows;
    double running = 0;
    for (const js::Value &v : transactionsOldestFirst()) {
        const NeighbourTxView tx(v.toMap());
        const double value = tx.totalValue();
        // Whatever is not a send counts as credit, so a transaction fills exactly one of the two
        // sides.
        const double debit = tx.isSend() ? value : 0;
        const double credit = tx.isSend() ? 0 : value;
        StatementRow row;
        row.date = js::arDate(tx.date());
        if (tx.isSend()) {
            row.badge = u"إرسال دَين"_s;
            row.badgeKind = Badge::send;
        } else {
            row.badge = tx.isReturn() ? u"إرجاع"_s : u"تسديد نقدي"_s;
            row.badgeKind = Badge::back;
        }
        // Cash has no item lines to list, so its note is the detail, with a fixed text when no
        // note was given.
        if (tx.type() == "cash"_L1) {
            row.detail = tx.givenNotes().isEmpty() ? u"تسديد نقدي"_s : tx.givenNotes();
        } else {
            QStringList parts;
            for (const js::Value &lv : tx.items()) {
                const NeighbourLineView line(lv.toMap());
                parts.append(line.name() + u" ("_s + js::toFixed(2, line.qty()) + u')');
            }
            row.detail = parts.join(u"، "_s);
        }
        // An amount of 0 shows as a dash, which also marks the side the transaction does not use.
        row.debit = debit > 0 ? js::toFixed(2, debit) : u"—"_s;
        row.credit = credit > 0 ? js::toFixed(2, credit) : u"—"_s;
        // The sum is carried on unrounded and only its text is cut to two decimals, so rounding
        // does not add up from row to row.
        running += debit - credit;
        row.balance = js::toFixed(2, running);
        rows.append(row);
    }
    return rows;
}

QString NeighbourCard::statementEmptyText() const
{
    return hasCard() ? u"لا توجد معاملات بعد"_s : u"اختر صيدلية أعلاه"_s;
}

} // namespace vamlor::models
