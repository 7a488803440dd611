/*
 * Turns the pharmacy's open till session into figures and table rows, lists the closed sessions,
 * and carries out opening, movements and closing. The session is not kept in the model: readings
 * and actions fetch it from the till book again, so a change made elsewhere is seen. Actions share
 * one path: check the session, read the amount through amountOf(), build a record, then let
 * writeLogged() store it and log it. Closing starts with closeStart(), whose session the page pins
 * by id and hands back to close(). verifyPassword() is a separate step that no action here calls.
 */
#include "models/till/till_model.h"

#include "core/js/number_text.h"

#include "acc/admin_book.h"
#include "acc/store_core.h"
#include "acc/till_book.h"
#include "acc/views/till_views.h"
#include "acc/views/user_view.h"
#include "core/format/money.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "models/kit/number_reader.h"

#include <QDateTime>
#include <QRegularExpression>

#include <cmath>

namespace vamlor::models {

using namespace Qt::StringLiterals;
using acc::OpResult;
using acc::TillMovementView;
using acc::TillSessionView;
using js::List;
using js::Record;
using js::Value;

namespace {

const QString kIn = TillMovementView::inType();
const QString kOut = TillMovementView::outType();

Value moneyValue(double x)
{
    return acc::jn(x);
}

// The kinds the page offers: "out", or "in" for anything else.
QString kindOf(const QString &kind)
{
    return kind == kOut ? kOut : kIn;
}

// The open session's movement a cashier may still change or remove: refused
// without a text when it is gone, with the note when a sale recorded it.
OpResult<Record> manualMovement(const Record &session, const Value &movementId)
{
    // The loop runs to the end, so if two movements had the same id the later one in the list
    // would be taken.
    std::optional<Record> found;
    for (const Value &v : TillSessionView(session).movements())
        if (js::sameId(TillMovementView(v.toMap()).idValue(), movementId))
            found = v.toMap();
    if (!found)
        return OpResult<Record>::refused(QString());
    if (acc::TillBook::isSaleTillMovement(*found))
        return OpResult<Record>::refused(TillModel::saleMovementMessage());
    return OpResult<Record>::ok(*found);
}

// A movement as the activity log tells it: its kind, its amount and its
// reason ("قبض 100.00 ل.س (إيداع)").
QString movementText(const Record &m)
{
    const TillMovementView view(m);
    // A movement that is not "out" is told as a receipt. The brackets are left off when there is
    // no reason text.
    QString text = (view.isOut() ? u"صرف "_s : u"قبض "_s) + format::money(moneyValue(view.amount()));
    const QString reason = view.reasonIfText();
    if (!reason.isEmpty())
        text += u" ("_s + reason + u')';
    return text;
}

} // namespace

TillModel::TillModel(Value pharmacyId) : pharmacyId_(std::move(pharmacyId)) {}

void TillModel::log(const QString &userName, const QString &action, const QString &details)
{
    acc::adminBook().logActivity(pharmacyId_, userName, action, details);
}

// Runs the write and then its log entry under one error guard. A refused write is returned as it
// is and leaves no log entry. The log gets the record the book returned, not the one sent, so it
// tells what was stored. Both functions run before this returns, which is why callers may capture
// their locals by reference.
OpResult<Record> TillModel::writeLogged(const std::function<OpResult<Record>()> &write,
                                        const std::function<void(const Record &)> &logWritten)
{
    return acc::refusingOnError([&] {
        // Declared ahead of the write so that its scope also takes in the log entry.
        acc::StoreCore::Operation op(acc::storeCore());
        OpResult<Record> written = write();
        if (written)
            logWritten(written.value());
        return written;
    });
}

// ---- texts ------------------------------------------------------------------

QString TillModel::alreadyOpenMessage() { return acc::TillBook::alreadyOpenMessage(); }
QString TillModel::noCashierMessage() { return u"لا يوجد موظف لاختياره — أضِف موظفًا من قسم الموظفون أولاً"_s; }
QString TillModel::noOpenSessionMessage() { return u"لا توجد جلسة مفتوحة"_s; }
// The texts taken from TillBook follow its wording, so the model's early refusal reads like the
// book's own text.
QString TillModel::openFirstMessage() { return acc::TillBook::openFirstMessage(); }
QString TillModel::badAmountMessage() { return u"أدخل مبلغًا صحيحًا"_s; }
QString TillModel::saleMovementMessage() { return acc::TillBook::saleMovementMessage(); }
QString TillModel::closedSessionMessage() { return acc::TillBook::closedSessionMessage(); }
QString TillModel::sessionChangedMessage() { return acc::TillBook::sessionChangedMessage(); }
QString TillModel::wrongPasswordMessage() { return u"كلمة المرور غير صحيحة"_s; }

// ---- rules ------------------------------------------------------------------

std::optional<double> TillModel::amountOf(const QString &text)
{
    const std::optional<double> x = NumberReader::read(text, 0);
    // An unreadable text stays apart from zero, because zero is a valid opening balance and a
    // valid count. The sign is not tested here; callers that need more than zero test it
    // themselves.
    if (!x)
        return std::nullopt;
    return cents(*x);
}

// The one rounding used in this model for typed amounts, sums and differences, so that values
// compared or shown together are rounded alike.
double TillModel::cents(double amount)
{
    return js::roundMoney(amount);
}

bool TillModel::isBalanced(double diff)
{
    // The bound itself is not balanced: 0.004 passes, 0.005 does not. close() passes a difference
    // that is already rounded, so a gap of 0.01 counts there as unbalanced.
    return std::fabs(diff) < 0.005;
}

double TillModel::signedAmount(const Record &movement)
{
    const TillMovementView view(movement);
    // Whatever is not "in" counts as money going out: a receipt of 50 gives 50, a payment of 30
    // gives -30.
    return view.isIn() ? view.amount() : -view.amount();
}

QString TillModel::datetimeLocalDisplay(const QString &text)
{
    // Anchored at the start only, so seconds or a zone after the minutes are ignored. The digits
    // are rearranged without any conversion of time zone: "2024-03-05T14:07" becomes "05/03/2024,
    // 14:07". A text of another shape gives an empty result.
    static const QRegularExpression re(u"^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2})"_s);
    const auto m = re.match(text);
    if (!m.hasMatch())
        return {};
    return m.captured(3) + u'/' + m.captured(2) + u'/' + m.captured(1) + u", "_s + m.captured(4) + u':' +
           m.captured(5);
}

QString TillModel::dayMonthTime(const Value &iso)
{
    QString date = js::shortDate(iso);
    // Cuts the year off, which relies on shortDate() putting a two-digit day and month first. A
    // shorter text is kept whole.
    if (date.size() >= 5)
        date = date.left(5);
    return date + u' ' + js::shortTime(iso);
}

// ---- reading ----------------------------------------------------------------

std::optional<Record> TillModel::openSession() const
{
    return acc::tillBook().currentTillSession(pharmacyId_);
}

TillModel::Stats TillModel::stats() const
{
    Stats s;
    const auto session = openSession();
    // Without an open session all figures stay at their defaults.
    if (!session)
        return s;
    const TillSessionView view(*session);
    s.opening = view.openingBalance();
    for (const Value &v : view.movements()) {
        const TillMovementView m(v.toMap());
        // A movement of neither kind is left out of both sums, unlike in signedAmount(), which
        // counts it as going out.
        if (m.isIn())
            s.receipts += m.amount();
        else if (m.isOut())
            s.payments += m.amount();
    }
    // Rounded once after the loop, as adding doubles leaves remainders: 0.1 + 0.2 is not exactly
    // 0.3.
    s.receipts = cents(s.receipts);
    s.payments = cents(s.payments);
    // Taken from the session view and not worked out from the two sums above.
    s.current = view.currentBalance();
    return s;
}

QList<TillModel::MovementRow> TillModel::movementRows() const
{
    QList<MovementRow> rows;
    const auto session = openSession();
    if (!session)
        return rows;
    const QString symbol = format::currentCurrencySymbol();
    const TillSessionView view(*session);
    // The balance column is worked out here, starting from the opening balance and adding one
    // movement per row. With an opening of 100, a receipt of 50 and then a payment of 30, the rows
    // show 100, 150 and 120.
    double running = view.openingBalance();

    MovementRow opening;
    opening.number = u"1"_s;
    // A session without an open time shows the present moment instead.
    const Value openTime = view.hasOpenTime()
                               ? view.openTime()
                               : Value(js::toIsoJs(QDateTime::fromMSecsSinceEpoch(acc::nowMs())));
    opening.time = dayMonthTime(openTime);
    opening.reason = u"افتتاح الجلسة"_s;
    opening.amount = format::money(moneyValue(view.openingBalance()));
    opening.balance = format::money(moneyValue(running));
    opening.opening = true;
    rows.append(opening);

    const List movements = view.movements();
    // The opening took number 1, so the movements are counted from 2.
    int number = 2;
    // Walked from the back because the balance must be built from the oldest movement on; this
    // relies on the book keeping the newest first. Walking forwards would give wrong balances on
    // every row but the last.
    for (qsizetype i = movements.size() - 1; i >= 0; --i) {
        const Record m = movements.at(i).toMap();
        const TillMovementView mv(m);
        MovementRow row;
        row.number = QString::number(number++);
        row.time = dayMonthTime(mv.time());
        row.in = mv.isIn();
        const QString reason = mv.reason();
        row.reason = reason.isEmpty() ? u"—"_s : reason;
        row.amount = format::minusAtLeft((row.in ? u"+"_s : u"-"_s) + js::toFixed(2, mv.amount()) + u' ' + symbol);
        // Rounded at each step, so remainders do not pile up over a long session.
        running = cents(running + signedAmount(m));
        row.balance = format::minusAtLeft(js::toFixed(2, running) + u' ' + symbol);
        // The same test by which manualMovement() refuses a change, so the row's mark agrees with
        // what edit and delete will do.
        row.fromSale = acc::TillBook::isSaleTillMovement(m);
        // The whole record goes with the row, in the form counterMovementDraft() takes.
        row.movement = m;
        rows.append(row);
    }
    return rows;
}

List TillModel::cashiers() const
{
    List out;
    for (const Value &v : acc::adminBook().getUsers(pharmacyId_)) {
        // Stopped users are left out, and since open() picks from this list too, a stopped user
        // cannot be given a new session.
        if (!acc::UserView(v.toMap()).isStopped())
            out.append(v);
    }
    return out;
}

// Chooses the cashier to show: the one picked, else the active staff member, else the first in the
// list. Either of the first two counts only while still listed, since a user may have been stopped
// or removed since. With no cashiers the result is empty, which open() refuses.
QString TillModel::cashierValue(const QString &picked, const QString &activeStaffId) const
{
    const List users = cashiers();
    const auto listed = [&users](const QString &id) {
        if (id.isEmpty())
            return false;
        for (const Value &u : users)
            if (acc::UserView(u.toMap()).id() == id)
                return true;
        return false;
    };
    if (listed(picked))
        return picked;
    if (listed(activeStaffId))
        return activeStaffId;
    return users.isEmpty() ? QString() : acc::UserView(users.first().toMap()).id();
}

namespace {

QString logSearchOf(const Record &params)
{
    // A missing query is replaced by an empty text before the conversion, so that no query means
    // no filter. closedLog() and closedLogRows() both read the search here; if they read it
    // differently, a refreshed row could disagree with the list it stands in.
    return js::jsStr(params.value(ListPage::kQuery).isUndefined() ? Value(QString()) : params.value(ListPage::kQuery)).toLower();
}

} // namespace

ListPage TillModel::closedLog(const Record &params) const
{
    List closed;
    for (const Value &v : acc::tillBook().getTillSessions(pharmacyId_))
        if (TillSessionView(v.toMap()).isClosed())
            closed.append(v);
    // Sorted by closing time, latest first. The search below keeps this order, and the page is cut
    // only from what the search left.
    closed = acc::sorted(closed, [](const Value &a, const Value &b) {
        return acc::compareDateDesc(a, b, TillSessionView::kCloseTime);
    });
    const QString q = logSearchOf(params);
    if (!q.isEmpty()) {
        List kept;
        for (const Value &v : closed) {
            if (TillSessionView(v.toMap()).cashierName().toLower().contains(q))
                kept.append(v);
        }
        closed = kept;
    }
    return ListPage::local(closed, params);
}

// Tells a list how to refresh single rows of the closed log without building it again. The
// functions capture nothing, so they do not depend on the model staying alive.
ListBooksRows TillModel::closedLogRows() const
{
    ListBooksRows rows;
    rows.rowsKey = acc::CollectionKeys::kTill();
    rows.idOf = [](const Value &item) { return js::jsStr(TillSessionView(item.toMap()).idValue()); };
    // Gives the stored session when the row can be replaced where it stands. An empty answer means
    // it no longer belongs in that place.
    rows.itemOf = [](const Value &shown, const Record &params) -> std::optional<Value> {
        const TillSessionView was(shown.toMap());
        const std::optional<Record> now = acc::storeCore().findById(acc::CollectionKeys::kTill(), was.idValue());
        if (!now)
            return std::nullopt;
        const TillSessionView session(*now);
        // The log is ordered by the close: a session closed at another time
        // takes another place.
        const QString q = logSearchOf(params);
        // A row stays only if the session is still closed, was closed at the same time and still
        // matches the search. These are the conditions and the order closedLog() builds by, so a
        // new rule there needs its match here.
        if (!session.isClosed() || session.closeTime() != was.closeTime() ||
            (!q.isEmpty() && !session.cashierName().toLower().contains(q)))
            return std::nullopt;
        return Value(*now);
    };
    return rows;
}

bool TillModel::concerns(const acc::BooksChange &change)
{
    // Users count as well as sessions, because the choice of cashiers is read from them.
    return change.touches(acc::CollectionKeys::kTill()) || change.touches(acc::CollectionKeys::kUsers());
}

bool TillModel::hasPassword() const
{
    return acc::adminBook().hasTillPassword(pharmacyId_);
}

// ---- actions ----------------------------------------------------------------

std::optional<QString> TillModel::openRefusal() const
{
    if (openSession())
        return alreadyOpenMessage();
    return std::nullopt;
}

OpResult<Record> TillModel::open(const QString &cashierId, const QString &openingText, const QString &userName)
{
    // The refusals come in a fixed order: a session already open, no such cashier, then an
    // unreadable amount. Nothing is written until all three have passed.
    if (auto refusal = openRefusal())
        return OpResult<Record>::refused(*refusal);
    std::optional<Record> cashier;
    for (const Value &u : cashiers()) {
        // The id is looked up among the present cashiers again, so one stopped since the dialog
        // opened is refused. An empty id matches nobody.
        if (!cashierId.isEmpty() && acc::UserView(u.toMap()).id() == cashierId) {
            cashier = u.toMap();
            break;
        }
    }
    if (!cashier)
        return OpResult<Record>::refused(noCashierMessage());
    const QString name = acc::UserView(*cashier).name();

    const std::optional<double> opening = amountOf(openingText);
    if (!opening)
        return OpResult<Record>::refused(NumberReader::notANumberMessage());

    Record session;
    session.insert(TillSessionView::kPharmacyId, pharmacyId_);
    session.insert(TillSessionView::kOpeningBalance, moneyValue(*opening));
    // The raw id value is stored, not the text the search above compared.
    session.insert(TillSessionView::kCashierId, acc::UserView(*cashier).raw(acc::UserView::kId));
    // The name is copied into the session, and the closed log searches this copy. A user without a
    // name gets a general word for cashier.
    session.insert(TillSessionView::kCashierName, name.isEmpty() ? u"كاشير"_s : name);
    session.insert(TillSessionView::kOpenedBy, pharmacyId_);
    session.insert(TillSessionView::kOpenTime, js::toIsoJs(QDateTime::fromMSecsSinceEpoch(acc::nowMs())));

    // The store opens nothing while another session is open (one opened
    // meanwhile, here or on another computer): that is no success.
    return writeLogged([&] { return acc::tillBook().openTillSession(session); },
                       [&](const Record &opened) {
                           const TillSessionView view(opened);
                           log(userName, u"فتح جلسة كاشير"_s,
                               u"الكاشير: "_s + view.cashierName() + u"، الرصيد الافتتاحي: "_s +
                                   format::money(moneyValue(view.openingBalance())));
                       });
}

OpResult<Record> TillModel::addMovement(const QString &kind, const QString &amountText, const QString &note,
                                        const QString &userName)
{
    const auto session = openSession();
    if (!session)
        return OpResult<Record>::refused(openFirstMessage());
    const std::optional<double> typed = amountOf(amountText);
    if (!typed)
        return OpResult<Record>::refused(NumberReader::notANumberMessage());
    const double amount = *typed;
    // The amount is already rounded, so 0.004 has become 0 and is refused here. Written as a
    // negation, the test also refuses a value that is not a number.
    if (!(amount > 0))
        return OpResult<Record>::refused(badAmountMessage());
    Record movement;
    movement.insert(TillMovementView::kType, kindOf(kind));
    movement.insert(TillMovementView::kAmount, moneyValue(amount));
    // An empty reason is allowed; movementRows() shows a dash for it.
    movement.insert(TillMovementView::kReason, js::jsTrim(note));
    movement.insert(TillMovementView::kSource, u"manual"_s);
    movement.insert(TillMovementView::kUserName, userName);
    const Value sessionId = TillSessionView(*session).idValue();
    return writeLogged([&] { return acc::tillBook().addTillMovement(sessionId, movement); },
                       [&](const Record &added) { log(userName, u"حركة خزينة"_s, movementText(added)); });
}

OpResult<Record> TillModel::editMovement(const Value &sessionId, const Value &movementId, const QString &kind,
                                         const QString &amountText, const QString &note, const QString &userName)
{
    const auto open = openSession();
    // The edit is tied to the session it began in. If that session is no longer the open one, the
    // user is told it was closed; if the store does not have it at all, the refusal carries no
    // text.
    if (!open || !js::sameId(TillSessionView(*open).idValue(), sessionId)) {
        const auto stored = acc::storeCore().findById(acc::CollectionKeys::kTill(), sessionId);
        return OpResult<Record>::refused(stored ? closedSessionMessage() : QString());
    }
    // Read before the write and kept, as the log entry below tells the movement both as it was and
    // as it became.
    const OpResult<Record> before = manualMovement(*open, movementId);
    if (!before.isOk())
        return before;
    const std::optional<double> typed = amountOf(amountText);
    if (!typed)
        return OpResult<Record>::refused(NumberReader::notANumberMessage());
    const double amount = *typed;
    if (!(amount > 0))
        return OpResult<Record>::refused(badAmountMessage());

    // Only these three fields are handed over; the source and the user name written by
    // addMovement() are not part of an edit.
    Record patch;
    patch.insert(TillMovementView::kType, kindOf(kind));
    patch.insert(TillMovementView::kAmount, moneyValue(amount));
    patch.insert(TillMovementView::kReason, js::jsTrim(note));
    return writeLogged([&] { return acc::tillBook().updateTillMovement(sessionId, movementId, patch); },
                       [&](const Record &changed) {
                           log(userName, u"تعديل حركة خزينة"_s,
                               u"كانت "_s + movementText(before.value()) + u"، وصارت "_s +
                                   movementText(changed));
                       });
}

// Takes no session id, unlike editMovement(): the movement is looked for in whichever session is
// open now. With none open, or the movement gone, the refusal has no text.
OpResult<Record> TillModel::deleteMovement(const Value &movementId, const QString &userName)
{
    const auto open = openSession();
    if (!open)
        return OpResult<Record>::refused(QString());
    const OpResult<Record> before = manualMovement(*open, movementId);
    if (!before.isOk())
        return before;
    const Value sessionId = TillSessionView(*open).idValue();
    return writeLogged(
        [&] { return acc::tillBook().removeTillMovement(sessionId, movementId); },
        [&](const Record &removed) { log(userName, u"حذف حركة خزينة"_s, movementText(removed)); });
}

TillModel::MovementDraft TillModel::counterMovementDraft(const Record &movement)
{
    MovementDraft d;
    const TillMovementView view(movement);
    // The opposite kind with the same amount cancels the movement's effect on the balance: a
    // payment of 40 gives a draft receipt of "40.00". Nothing is written here; the draft still has
    // to go through addMovement().
    d.kind = view.isIn() ? kOut : kIn;
    d.amount = js::toFixed(2, view.amount());
    d.reason = u"تصحيح: "_s + view.reasonIfText();
    return d;
}

OpResult<Record> TillModel::closeStart() const
{
    const auto session = openSession();
    if (!session)
        return OpResult<Record>::refused(noOpenSessionMessage());
    // The caller keeps this session's id through the waits that follow and passes it to close() as
    // the pinned one.
    return OpResult<Record>::ok(*session);
}

QString TillModel::closeConfirmText(const QString &countedText)
{
    // An unreadable count is shown as 0 in the question, but close() does not take it as 0: it
    // refuses it.
    return u"إغلاق الجلسة بمبلغ فعلي "_s + acc::jsNumStr(amountOf(countedText).value_or(0)) +
           u" ل.س؟"_s;
}

OpResult<TillModel::CloseOutcome> TillModel::close(const Value &pinnedSessionId, const QString &countedText,
                                                   const QString &notes, const QString &userName)
{
    // The session is read again after the waits: a close made meanwhile (on
    // another computer, then synced) must not be overwritten.
    const auto session = openSession();
    if (!session || !js::sameId(TillSessionView(*session).idValue(), pinnedSessionId))
        return OpResult<CloseOutcome>::refused(sessionChangedMessage());
    const std::optional<double> counted = amountOf(countedText);
    if (!counted)
        return OpResult<CloseOutcome>::refused(NumberReader::notANumberMessage());
    CloseOutcome out;
    // Worked out from the session just read and before the write, so the outcome and the log entry
    // use the same expected amount.
    out.expected = cents(acc::TillBook::tillExpectedBalance(*session));
    out.actual = *counted;
    const OpResult<Record> closed = writeLogged(
        [&] {
            return acc::tillBook().closeTillSession(pinnedSessionId, moneyValue(out.actual),
                                                    Value(js::jsTrim(notes)));
        },
        [&](const Record &session) {
            // The parameter hides the outer session: the counted amount and the difference in the
            // log come from the closed record, while the expected amount is the one worked out
            // above.
            const TillSessionView view(session);
            log(userName, u"إغلاق جلسة كاشير"_s,
                u"النظري "_s + format::money(moneyValue(out.expected)) + u"، الفعلي "_s +
                    format::money(moneyValue(view.actualBalance())) + u"، الفرق "_s +
                    format::money(moneyValue(js::nb(view.raw(TillSessionView::kDiff)))));
        });
    // The refusal is carried over to this method's own result type, so the page gets the reason
    // the write gave.
    if (!closed)
        return OpResult<CloseOutcome>::refusalOf(closed);
    out.session = closed.value();
    // Counted minus expected, so a shortage is negative: 480 counted against 500 expected gives
    // -20.
    out.diff = cents(out.actual - out.expected);
    out.balanced = isBalanced(out.diff);
    // Set to a plain zero, so no tiny remainder or negative zero reaches the message.
    if (out.balanced)
        out.diff = 0;
    out.message = u"تم إغلاق الجلسة — النظري "_s + format::minusAtLeft(js::toFixed(2, out.expected) + u" ل.س"_s) +
                  u"، الفرق "_s + format::minusAtLeft(js::toFixed(2, out.diff) + u" ل.س"_s);
    return OpResult<CloseOutcome>::ok(out);
}

QCoro::Task<bool> TillModel::verifyPassword(AskPassword ask, ReportError error) const
{
    // Copied before the first wait. After it only this copy, the two callbacks and static texts
    // are used, so the model itself is not touched again.
    const Value pid = pharmacyId_;
    // Without a till password the answer is yes, and the user is not asked.
    if (!acc::adminBook().hasTillPassword(pid))
        co_return true;
    const std::optional<QString> typed = co_await ask();
    // No answer means the question was dismissed: the result is false, and no error is reported.
    if (!typed)
        co_return false;
    const OpResult<bool> checked = co_await acc::adminBook().verifyTillPasswordAsync(pid, *typed);
    // A check that could not be carried out is told apart from a wrong password: the first reports
    // its own message, the second the fixed text. Both end in false.
    if (!checked) {
        error(checked.msg());
        co_return false;
    }
    if (!checked.value())
        error(wrongPasswordMessage());
    co_return checked.value();
}

} // namespace vamlor::models
