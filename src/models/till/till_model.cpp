#include "models/till/till_model.h"

#include "core/js/number_text.h"

#include "acc/accounting_db.h"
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
using acc::AccountingDB;
using acc::OpResult;
using js::List;
using js::Record;
using js::Value;

namespace {

const QString kIn = u"in"_s;
const QString kOut = u"out"_s;

Value moneyValue(double x)
{
    return AccountingDB::jn(x);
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
    std::optional<Record> found;
    for (const Value &v : session.value("movements"_L1).toArray())
        if (js::sameId(v.toMap().value("id"_L1), movementId))
            found = v.toMap();
    if (!found)
        return OpResult<Record>::refused(QString());
    if (AccountingDB::isSaleTillMovement(*found))
        return OpResult<Record>::refused(TillModel::saleMovementMessage());
    return OpResult<Record>::ok(*found);
}

Record movementBrief(const Record &m)
{
    Record r;
    r.insert("type"_L1, m.value("type"_L1));
    r.insert("amount"_L1, m.value("amount"_L1));
    r.insert("reason"_L1, m.value("reason"_L1));
    return r;
}

} // namespace

TillModel::TillModel(Value pharmacyId) : pharmacyId_(std::move(pharmacyId)) {}

AccountingDB &TillModel::db() const
{
    return AccountingDB::instance();
}

void TillModel::log(const QString &userName, const QString &action, const Record &details)
{
    db().logActivity(pharmacyId_, userName, action, details);
}

OpResult<Record> TillModel::writeLogged(const std::function<std::optional<Record>()> &write,
                                        const std::function<void(const Record &)> &logWritten,
                                        const QString &whenNone)
{
    auto result = acc::refusingOnError([&]() -> std::optional<Record> {
        AccountingDB::Operation op(db());
        std::optional<Record> written = write();
        if (written)
            logWritten(*written);
        return written;
    });
    if (!result.isOk())
        return OpResult<Record>::refused(result.msg());
    if (!result.value())
        return OpResult<Record>::refused(whenNone);
    return OpResult<Record>::ok(*result.value());
}

// ---- texts ------------------------------------------------------------------

QString TillModel::alreadyOpenMessage() { return u"يوجد جلسة مفتوحة بالفعل"_s; }
QString TillModel::noCashierMessage() { return u"لا يوجد موظف لاختياره — أضِف موظفًا من قسم الموظفون أولاً"_s; }
QString TillModel::noOpenSessionMessage() { return u"لا توجد جلسة مفتوحة"_s; }
QString TillModel::openFirstMessage() { return u"افتح جلسة أولاً"_s; }
QString TillModel::badAmountMessage() { return u"أدخل مبلغًا صحيحًا"_s; }
QString TillModel::saleMovementMessage()
{
    return u"حركات فواتير البيع لا تُعدَّل ولا تُحذف — صحِّحها بحركة معاكسة"_s;
}
QString TillModel::closedSessionMessage() { return u"لا تُعدَّل حركات جلسة مغلقة"_s; }
QString TillModel::sessionChangedMessage()
{
    return u"تغيّرت جلسة الكاشير أثناء الإغلاق (أُغلقت أو فُتحت غيرها) — لم يُغلَق شيء، راجع الجلسة ثم أعد المحاولة"_s;
}
QString TillModel::wrongPasswordMessage() { return u"كلمة المرور غير صحيحة"_s; }

// ---- rules ------------------------------------------------------------------

std::optional<double> TillModel::amountOf(const QString &text)
{
    const std::optional<double> x = NumberReader::read(text, 0);
    if (!x)
        return std::nullopt;
    return cents(*x);
}

double TillModel::cents(double amount)
{
    return js::roundMoney(amount);
}

bool TillModel::isBalanced(double diff)
{
    return std::fabs(diff) < 0.005;
}

double TillModel::signedAmount(const Record &movement)
{
    const double amount = js::nb(movement.value("amount"_L1));
    return movement.value("type"_L1) == Value(kIn) ? amount : -amount;
}

QString TillModel::datetimeLocalDisplay(const QString &text)
{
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
    if (date.size() >= 5)
        date = date.left(5);
    return date + u' ' + js::shortTime(iso);
}

// ---- reading ----------------------------------------------------------------

std::optional<Record> TillModel::openSession() const
{
    return db().currentTillSession(pharmacyId_);
}

TillModel::Stats TillModel::stats() const
{
    Stats s;
    const auto session = openSession();
    if (!session)
        return s;
    s.opening = js::nb(session->value("openingBalance"_L1));
    for (const Value &v : session->value("movements"_L1).toArray()) {
        const Record m = v.toMap();
        if (m.value("type"_L1) == Value(kIn))
            s.receipts += js::nb(m.value("amount"_L1));
        else if (m.value("type"_L1) == Value(kOut))
            s.payments += js::nb(m.value("amount"_L1));
    }
    s.receipts = cents(s.receipts);
    s.payments = cents(s.payments);
    s.current = js::nb(session->value("currentBalance"_L1));
    return s;
}

QList<TillModel::MovementRow> TillModel::movementRows() const
{
    QList<MovementRow> rows;
    const auto session = openSession();
    if (!session)
        return rows;
    const QString symbol = format::currentCurrencySymbol();
    double running = js::nb(session->value("openingBalance"_L1));

    MovementRow opening;
    opening.number = u"1"_s;
    const Value openTime = js::present(session->value("openTime"_L1))
                               ? session->value("openTime"_L1)
                               : Value(js::toIsoJs(QDateTime::fromMSecsSinceEpoch(AccountingDB::nowMs())));
    opening.time = dayMonthTime(openTime);
    opening.reason = u"افتتاح الجلسة"_s;
    opening.amount = format::money(session->value("openingBalance"_L1).isUndefined()
                                       ? Value(0)
                                       : session->value("openingBalance"_L1));
    opening.balance = format::money(moneyValue(running));
    opening.opening = true;
    rows.append(opening);

    const List movements = session->value("movements"_L1).toArray();
    int number = 2;
    for (qsizetype i = movements.size() - 1; i >= 0; --i) {
        const Record m = movements.at(i).toMap();
        MovementRow row;
        row.number = QString::number(number++);
        row.time = dayMonthTime(m.value("time"_L1));
        row.in = m.value("type"_L1) == Value(kIn);
        const QString reason = js::jsStr(m.value("reason"_L1).isUndefined() ? Value(QString()) : m.value("reason"_L1));
        row.reason = reason.isEmpty() || m.value("reason"_L1).isNull() ? u"—"_s : reason;
        row.amount = (row.in ? u"+"_s : u"-"_s) + js::fmt(m.value("amount"_L1)) + u' ' + symbol;
        running = cents(running + signedAmount(m));
        row.balance = js::toFixed(2, running) + u' ' + symbol;
        row.fromSale = AccountingDB::isSaleTillMovement(m);
        row.movement = m;
        rows.append(row);
    }
    return rows;
}

List TillModel::cashiers() const
{
    List out;
    for (const Value &v : db().getUsers(pharmacyId_)) {
        if (!acc::UserView(v.toMap()).isStopped())
            out.append(v);
    }
    return out;
}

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

ListPage TillModel::closedLog(const Record &params) const
{
    List closed;
    for (const Value &v : db().getTillSessions(pharmacyId_))
        if (v.toMap().value("status"_L1) == Value(u"closed"_s))
            closed.append(v);
    closed = AccountingDB::sorted(closed, [](const Value &a, const Value &b) {
        return AccountingDB::compareDateDesc(a, b, u"closeTime"_s);
    });
    const QString q = js::jsStr(params.value("q"_L1).isUndefined() ? Value(QString()) : params.value("q"_L1))
                          .toLower();
    if (!q.isEmpty()) {
        List kept;
        for (const Value &v : closed) {
            const Value name = v.toMap().value("cashierName"_L1);
            const QString text = name.isString() ? name.toString() : QString();
            if (text.toLower().contains(q))
                kept.append(v);
        }
        closed = kept;
    }
    return ListPage::local(closed, params);
}

bool TillModel::hasPassword() const
{
    return db().hasTillPassword(pharmacyId_);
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
    if (auto refusal = openRefusal())
        return OpResult<Record>::refused(*refusal);
    std::optional<Record> cashier;
    for (const Value &u : cashiers()) {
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
    session.insert("pharmacyId"_L1, pharmacyId_);
    session.insert("openingBalance"_L1, moneyValue(*opening));
    session.insert("cashierId"_L1, cashier->value("id"_L1));
    session.insert("cashierName"_L1, name.isEmpty() ? u"كاشير"_s : name);
    session.insert("openedBy"_L1, pharmacyId_);
    session.insert("openTime"_L1, js::toIsoJs(QDateTime::fromMSecsSinceEpoch(AccountingDB::nowMs())));

    // The store opens nothing while another session is open (one opened
    // meanwhile, here or on another computer): that is no success.
    return writeLogged([&] { return db().openTillSession(session); },
                       [&](const Record &opened) {
                           Record details;
                           details.insert("sessionId"_L1, opened.value("id"_L1));
                           details.insert("cashierName"_L1, opened.value("cashierName"_L1));
                           details.insert("openingBalance"_L1, opened.value("openingBalance"_L1));
                           log(userName, u"فتح جلسة كاشير"_s, details);
                       },
                       alreadyOpenMessage());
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
    if (!(amount > 0))
        return OpResult<Record>::refused(badAmountMessage());
    Record movement;
    movement.insert("type"_L1, kindOf(kind));
    movement.insert("amount"_L1, moneyValue(amount));
    movement.insert("reason"_L1, js::jsTrim(note));
    movement.insert("source"_L1, u"manual"_s);
    movement.insert("userName"_L1, userName);
    return writeLogged([&] { return db().addTillMovement(session->value("id"_L1), movement); },
                       [&](const Record &added) {
                           Record details;
                           details.insert("sessionId"_L1, session->value("id"_L1));
                           details.insert("movementId"_L1, added.value("id"_L1));
                           details.insert("new"_L1, movementBrief(added));
                           log(userName, u"حركة خزينة"_s, details);
                       },
                       openFirstMessage());
}

OpResult<Record> TillModel::editMovement(const Value &sessionId, const Value &movementId, const QString &kind,
                                         const QString &amountText, const QString &note, const QString &userName)
{
    const auto open = openSession();
    if (!open || !js::sameId(open->value("id"_L1), sessionId)) {
        const auto stored = db().findById(AccountingDB::kTill(), sessionId);
        return OpResult<Record>::refused(stored ? closedSessionMessage() : QString());
    }
    const OpResult<Record> before = manualMovement(*open, movementId);
    if (!before.isOk())
        return before;
    const std::optional<double> typed = amountOf(amountText);
    if (!typed)
        return OpResult<Record>::refused(NumberReader::notANumberMessage());
    const double amount = *typed;
    if (!(amount > 0))
        return OpResult<Record>::refused(badAmountMessage());

    Record patch;
    patch.insert("type"_L1, kindOf(kind));
    patch.insert("amount"_L1, moneyValue(amount));
    patch.insert("reason"_L1, js::jsTrim(note));
    return writeLogged([&] { return db().updateTillMovement(sessionId, movementId, patch); },
                       [&](const Record &changed) {
                           Record details;
                           details.insert("sessionId"_L1, sessionId);
                           details.insert("movementId"_L1, movementId);
                           details.insert("old"_L1, movementBrief(before.value()));
                           details.insert("new"_L1, movementBrief(changed));
                           log(userName, u"تعديل حركة خزينة"_s, details);
                       },
                       QString());
}

OpResult<Record> TillModel::deleteMovement(const Value &movementId, const QString &userName)
{
    const auto open = openSession();
    if (!open)
        return OpResult<Record>::refused(QString());
    const OpResult<Record> before = manualMovement(*open, movementId);
    if (!before.isOk())
        return before;
    const Value sessionId = open->value("id"_L1);
    return writeLogged([&] { return db().removeTillMovement(sessionId, movementId); },
                       [&](const Record &removed) {
                           Record details;
                           details.insert("sessionId"_L1, sessionId);
                           details.insert("movementId"_L1, movementId);
                           details.insert("old"_L1, movementBrief(removed));
                           details.insert("new"_L1, Value(nullptr));
                           log(userName, u"حذف حركة خزينة"_s, details);
                       },
                       QString());
}

TillModel::MovementDraft TillModel::counterMovementDraft(const Record &movement)
{
    MovementDraft d;
    d.kind = movement.value("type"_L1) == Value(kIn) ? kOut : kIn;
    d.amount = js::toFixed(2, js::nb(movement.value("amount"_L1)));
    const QString reason = js::jsStr(movement.value("reason"_L1).isString() ? movement.value("reason"_L1)
                                                                           : Value(QString()));
    d.reason = u"تصحيح: "_s + reason;
    return d;
}

OpResult<Record> TillModel::closeStart() const
{
    const auto session = openSession();
    if (!session)
        return OpResult<Record>::refused(noOpenSessionMessage());
    return OpResult<Record>::ok(*session);
}

QString TillModel::closeConfirmText(const QString &countedText)
{
    return u"إغلاق الجلسة بمبلغ فعلي "_s + AccountingDB::jsNumStr(amountOf(countedText).value_or(0)) +
           u" ل.س؟"_s;
}

OpResult<TillModel::CloseOutcome> TillModel::close(const Value &pinnedSessionId, const QString &countedText,
                                                   const QString &notes, const QString &userName)
{
    // The session is read again after the waits: a close made meanwhile (on
    // another computer, then synced) must not be overwritten.
    const auto session = openSession();
    if (!session || !js::sameId(session->value("id"_L1), pinnedSessionId))
        return OpResult<CloseOutcome>::refused(sessionChangedMessage());
    const std::optional<double> counted = amountOf(countedText);
    if (!counted)
        return OpResult<CloseOutcome>::refused(NumberReader::notANumberMessage());
    CloseOutcome out;
    out.expected = cents(AccountingDB::tillExpectedBalance(*session));
    out.actual = *counted;
    auto result = acc::refusingOnError([&]() -> std::optional<Record> {
        AccountingDB::Operation op(db());
        auto closed = db().closeTillSession(pinnedSessionId, moneyValue(out.actual), Value(js::jsTrim(notes)));
        if (closed) {
            Record details;
            details.insert("sessionId"_L1, pinnedSessionId);
            details.insert("expected"_L1, moneyValue(out.expected));
            details.insert("actual"_L1, closed->value("actualBalance"_L1));
            details.insert("diff"_L1, closed->value("diff"_L1));
            log(userName, u"إغلاق جلسة كاشير"_s, details);
        }
        return closed;
    });
    if (!result.isOk())
        return OpResult<CloseOutcome>::refused(result.msg());
    if (!result.value())
        return OpResult<CloseOutcome>::refused(sessionChangedMessage());
    out.session = *result.value();
    out.diff = cents(out.actual - out.expected);
    out.balanced = isBalanced(out.diff);
    if (out.balanced)
        out.diff = 0;
    out.message = u"تم إغلاق الجلسة — النظري "_s + js::toFixed(2, out.expected) + u" ل.س، الفرق "_s +
                  js::toFixed(2, out.diff) + u" ل.س"_s;
    return OpResult<CloseOutcome>::ok(out);
}

QCoro::Task<bool> TillModel::verifyPassword(AskPassword ask, ReportError error) const
{
    const Value pid = pharmacyId_;
    if (!AccountingDB::instance().hasTillPassword(pid))
        co_return true;
    const std::optional<QString> typed = co_await ask();
    if (!typed)
        co_return false;
    bool ok = false;
    try {
        ok = co_await AccountingDB::instance().verifyTillPasswordAsync(pid, *typed);
    } catch (const acc::AccError &e) {
        error(e.message);
        co_return false;
    }
    if (!ok)
        error(wrongPasswordMessage());
    co_return ok;
}

} // namespace vamlor::models
