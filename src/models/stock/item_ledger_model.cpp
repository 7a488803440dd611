/*
 * Finds a stock item, fetches its ledger for a period and words the result for display. search
 * fills the suggestions, ask settles which item and range are meant, and take stores the ledger
 * that infoLine, tileValues, totals and rows read. Between ask and take the ledger comes either
 * from ledgerHere, which reads the live books at once and is what show uses, or from ledgerAway,
 * which reads a copy on another thread. Until a ledger has been taken, the display methods return
 * placeholders or nothing.
 */
#include "models/stock/item_ledger_model.h"

#include "acc/books_copy.h"
#include "acc/lookup_warmup.h"
#include "acc/stock_book.h"
#include "acc/stock_search.h"
#include "acc/views/item_ledger_view.h"
#include "core/async/off_thread.h"
#include "core/format/money.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"

#include <limits>

namespace vamlor::models {

using namespace Qt::StringLiterals;
using acc::StockItemView;

ItemLedgerModel::ItemLedgerModel(js::Value pharmacyId, std::optional<QString> item)
    : fieldText(item.value_or(QString())), pid_(std::move(pharmacyId))
{
}

void ItemLedgerModel::search()
{
    // Typing again drops the earlier choice; otherwise ask would go on using the old item and
    // ignore the new text.
    chosen_.reset();
    const QString q = js::jsTrim(fieldText).toLower();
    acc::StockBook &db = acc::stockBook();
    // Has to be filled before the loop, since isActive looks items up in this set.
    active_ = db.activeStockIds(pid_);
    js::List first;
    js::List rest;
    for (const js::Value &v : db.getStock(pid_)) {
        const js::Record item = v.toMap();
        if (!q.isEmpty() && !acc::stockMatchesQuery(item, q))
            continue;
        (isActive(item) ? first : rest).append(v);
    }
    // Items with movement come first and both groups keep their stored order. Since the cut to 30
    // follows, 25 active and 10 other matches leave all 25 and the first 5 of the rest.
    suggestions_ = first;
    for (const js::Value &v : rest)
        suggestions_.append(v);
    while (suggestions_.size() > 30)
        suggestions_.removeLast();
}

bool ItemLedgerModel::isActive(const js::Record &item) const
{
    // Ids are compared in their text form, which is how the set is searched.
    return active_.contains(js::jsStr(StockItemView(item).idValue()));
}

acc::OpResult<ItemLedgerModel::Asked> ItemLedgerModel::ask()
{
    acc::StockBook &db = acc::stockBook();
    // An item already chosen is used as it is, and the field's text is not read again.
    if (!chosen_) {
        const QString text = js::jsTrim(fieldText).toLower();
        if (text.isEmpty())
            return acc::OpResult<Asked>::refused(u"اختر صنفًا من القائمة"_s);
        // An item named exactly so contains the text too: both are among
        // the matches the shared search finds through its lookups, in
        // stored order, without reading the whole stock.
        const js::List matches = acc::StockSearch(db).firstMatches(pid_, text, std::numeric_limits<int>::max());
        if (matches.isEmpty())
            return acc::OpResult<Asked>::refused(u"لم يوجد صنف"_s);
        std::optional<js::Record> found;
        // An exact name, ignoring case and outer spaces, wins over earlier partial matches. If
        // several items share that name, the first in stored order is taken.
        for (const js::Value &v : matches)
            if (js::jsTrim(StockItemView(v.toMap()).name()).toLower() == text) {
                found = v.toMap();
                break;
            }
        if (!found)
            found = matches.first().toMap();
        // Remembers the resolved item and writes its full name into the field, so asking again for
        // another period keeps the same item until search or choose changes it.
        chosen_ = found;
        fieldText = StockItemView(*found).name();
    }
    // The bounds are passed on as they stand, including empty ones; rows treats an empty start as
    // no lower limit.
    js::Record range;
    range.insert("from"_L1, from);
    range.insert("to"_L1, to);
    return acc::OpResult<Asked>::ok(Asked{pid_, StockItemView(*chosen_).idValue(), range});
}

acc::OpResult<> ItemLedgerModel::take(const std::optional<js::Record> &ledger)
{
    // The ledger taken before is kept on a refusal, so the display methods go on showing it.
    if (!ledger)
        return acc::OpResult<>::refused(u"لم يوجد صنف"_s);
    ledger_ = ledger;
    return acc::OpResult<>::ok();
}

acc::OpResult<> ItemLedgerModel::show()
{
    // A refusal ends the call before any ledger is read. Otherwise the read happens on the calling
    // thread, so this returns only when the ledger is ready.
    const acc::OpResult<Asked> asked = ask();
    if (!asked)
        return acc::OpResult<>::refusalOf(asked);
    return take(ledgerHere(*asked));
}

std::optional<js::Record> ItemLedgerModel::ledgerHere(const Asked &asked)
{
    return acc::stockBook().itemLedger(asked.pharmacyId, asked.stockId, asked.range);
}

bool ItemLedgerModel::quickToRead()
{
    // Small books are read here once their lookups by item are built: right
    // after start-up they may not be yet, and building them all here, over
    // every line of every document, was a step of 80-130 ms even for a few
    // thousand sales.
    const acc::StockBook &books = acc::stockBook();
    // All three conditions must hold: few enough sales, few enough purchases, and the lookups
    // already built. The counts are compared first, so large books are ruled out without asking
    // about the lookups.
    return books.accCount(acc::CollectionKeys::kSales()) <= acc::LookupWarmup::kIndexedInAStep &&
           books.accCount(acc::CollectionKeys::kPurchases()) <= acc::LookupWarmup::kIndexedInAStep &&
           acc::LookupWarmup::isWarm(books, acc::StockBook::activityLookups());
}

QCoro::Task<std::optional<js::Record>> ItemLedgerModel::ledgerAway(Asked asked)
{
    // Taken on the calling thread, before the work is handed over, so the reading never touches
    // the live books.
    auto copy = std::make_shared<acc::BooksCopy>(acc::BooksCopy::take());
    // The copy is let go on the thread pool too, as the expiry page's is.
    QFuture<std::optional<js::Record>> reading =
        async::offThread([copy = std::move(copy), asked = std::move(asked)]() mutable {
            std::optional<js::Record> ledger =
                acc::stockOf(copy->open()).itemLedger(asked.pharmacyId, asked.stockId, asked.range);
            // Released only once the ledger has been computed from it, and explicitly, so that it
            // ends inside this function.
            copy.reset();
            return ledger;
        });
    // The ledger is returned, not stored: the caller hands it to take, just as show does with the
    // direct result.
    co_return co_await reading;
}


acc::OpResult<> ItemLedgerModel::choose(const js::Record &item)
{
    // Setting the item itself makes ask skip the search by text, so the right one is shown even
    // when another item has the same name.
    chosen_ = item;
    fieldText = StockItemView(item).name();
    return show();
}

QString ItemLedgerModel::infoLine() const
{
    if (!ledger_)
        return {};
    const StockItemView item = acc::ItemLedgerView(*ledger_).item();
    QStringList parts;
    // Leaves out an empty value together with its prefix, so the separators never enclose a gap.
    auto part = [&](const QString &given, const QString &prefix) {
        if (!given.isEmpty())
            parts.append(prefix + given);
    };
    part(item.givenBarcode(), u"باركود: "_s);
    part(item.givenManufacturer(), u"🏭 "_s);
    part(item.givenStrength(), QString());
    part(item.givenForm(), QString());
    part(item.givenShelfLocation(), u"📍 "_s);
    return parts.join(u" · "_s);
}

QStringList ItemLedgerModel::tileValues() const
{
    // Dashes stand for values not yet known, whereas totals shows zeros in the same state. Each
    // list has a fixed length and order, with or without a ledger.
    if (!ledger_)
        return {u"—"_s, u"—"_s, u"—"_s, u"—"_s};
    const acc::ItemLedgerView l(*ledger_);
    return {l.currentText(), l.totalInText(), l.totalOutText(), l.item().salePriceShown()};
}

QStringList ItemLedgerModel::totals() const
{
    if (!ledger_)
        return {u"0"_s, u"0"_s, u"0"_s};
    const acc::ItemLedgerView l(*ledger_);
    return {l.totalInText(), l.totalOutText(), l.closingText()};
}

namespace {

QString openingType()
{
    return u"رصيد أول المدة"_s;
}

} // namespace

QString ItemLedgerModel::badgeOf(const QString &type)
{
    // The types are matched by their exact text, so a changed wording would silently fall to blue,
    // the colour of every type not listed.
    if (type == u"شراء")
        return u"green"_s;
    if (type == u"مرتجع بيع" || type == u"تسوية جرد")
        return u"orange"_s;
    if (type == u"مرتجع لمورّد" || type == u"إتلاف")
        return u"red"_s;
    return u"blue"_s;
}

QStringList ItemLedgerModel::namedTypes()
{
    // Holds each type that badgeOf tests by name, plus the opening balance, whose gray badge is
    // set in rows. A type added there belongs here too.
    return {openingType(), u"شراء"_s, u"مرتجع بيع"_s, u"تسوية جرد"_s, u"مرتجع لمورّد"_s, u"إتلاف"_s};
}

QList<ItemLedgerModel::Row> ItemLedgerModel::rows() const
{
    QList<Row> out;
    if (!ledger_)
        return out;
    // The first row is made up here and matches no event. It carries only a balance, so its in,
    // out and cost are dashes, and its wording depends on whether the period has a start.
    Row opening;
    opening.opening = true;
    opening.date = from.isEmpty() ? u"—"_s : js::shortDate(js::Value(from));
    opening.type = openingType();
    opening.badge = u"gray"_s;
    opening.ref = from.isEmpty() ? u"رصيد سابق لأول مستند مسجَّل"_s : u"ما قبل بداية الفترة"_s;
    opening.in = opening.out = opening.cost = u"—"_s;
    const acc::ItemLedgerView ledger(*ledger_);
    opening.balance = ledger.openingText();
    out.append(opening);
    auto dashWhenNone = [](const QString &moved) { return moved.isEmpty() ? u"—"_s : moved; };
    for (const js::Value &v : ledger.events()) {
        const acc::LedgerEventView e(v.toMap());
        Row r;
        r.date = js::shortDate(e.date());
        r.type = e.type();
        r.badge = badgeOf(r.type);
        r.ref = e.ref();
        r.in = dashWhenNone(e.inText());
        r.out = dashWhenNone(e.outText());
        r.balance = e.balanceText();
        // A cost of exactly 0 is shown as a dash rather than as an amount of money.
        r.cost = e.cost() == 0 ? u"—"_s : format::money(e.cost());
        out.append(r);
    }
    return out;
}

QPair<QString, QString> ItemLedgerModel::suggestionTexts(const js::Record &item) const
{
    const StockItemView view(item);
    QStringList specs{view.givenManufacturer(), view.givenStrength(), view.givenForm()};
    specs.removeAll(QString());
    QString first = view.name();
    if (!specs.isEmpty())
        first += u" "_s + specs.join(u" · "_s);
    const QString barcode = view.givenBarcode();
    const QString qty = view.givenQty();
    QString second = u"باركود: "_s + (barcode.isEmpty() ? u"—"_s : barcode) + u" · المتوفر: "_s
                     + (qty.isEmpty() ? u"0"_s : qty);
    // Relies on the set from the latest search, so the mark reflects the books as they were then.
    if (!isActive(item))
        second += u" · بلا حركة"_s;
    return {first, second};
}

} // namespace vamlor::models
