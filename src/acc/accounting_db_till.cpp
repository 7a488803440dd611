#include "acc/accounting_db.h"
#include "acc/record_helpers.h"

#include "core/js/js_values.h"

namespace vamlor::acc {

using namespace Qt::StringLiterals;

namespace {

using namespace records;

// parseFloatJs of a truthy value, else 0.
double amountOf(const js::Value &v)
{
    return given(v) ? js::pf(v) : 0.0;
}

// Cash in a drawer is counted in cents: every amount and balance the till
// keeps is rounded half up to two decimals, so that a blind count of the
// right cash can balance exactly.
double cents(const js::Value &v)
{
    return round2(amountOf(v));
}

double signedOf(const js::Record &movement)
{
    const double amount = cents(movement.value("amount"_L1));
    return movement.value("type"_L1) == js::Value(u"in"_s) ? amount : -amount;
}

bool isOpen(const js::Record &session)
{
    return session.value("status"_L1) == js::Value(u"open"_s);
}

// Index of the movement with this id in the list, -1 when none.
qsizetype movementIndex(const js::List &movements, const js::Value &movementId)
{
    for (qsizetype i = 0; i < movements.size(); ++i)
        if (js::sameId(movements.at(i).toMap().value("id"_L1), movementId))
            return i;
    return -1;
}

// A movement the cashier may still change or take back: one of an open
// session, and not the takings of a sale.
struct OwnMovement
{
    js::Record session;
    js::List movements; // of the session
    qsizetype at = -1;
};

// The refusal says nothing for a session or movement that is gone (the page
// shows it gone).
OpResult<OwnMovement> ownMovement(const AccountingDB &db, const js::Value &sessionId, const js::Value &movementId)
{
    std::optional<js::Record> session = db.findById(AccountingDB::kTill(), sessionId);
    if (!session)
        return OpResult<OwnMovement>::refused(QString());
    if (!isOpen(*session))
        return OpResult<OwnMovement>::refused(TillBook::closedSessionMessage());
    js::List movements = session->value("movements"_L1).toArray();
    const qsizetype at = movementIndex(movements, movementId);
    if (at < 0)
        return OpResult<OwnMovement>::refused(QString());
    if (AccountingDB::isSaleTillMovement(movements.at(at).toMap()))
        return OpResult<OwnMovement>::refused(TillBook::saleMovementMessage());
    return OpResult<OwnMovement>::ok(OwnMovement{*session, movements, at});
}

} // namespace

QString TillBook::alreadyOpenMessage() { return u"يوجد جلسة مفتوحة بالفعل"_s; }
QString TillBook::openFirstMessage() { return u"افتح جلسة أولاً"_s; }
QString TillBook::saleMovementMessage()
{
    return u"حركات فواتير البيع لا تُعدَّل ولا تُحذف — صحِّحها بحركة معاكسة"_s;
}
QString TillBook::closedSessionMessage() { return u"لا تُعدَّل حركات جلسة مغلقة"_s; }
QString TillBook::sessionChangedMessage()
{
    return u"تغيّرت جلسة الكاشير أثناء الإغلاق (أُغلقت أو فُتحت غيرها) — لم يُغلَق شيء، راجع الجلسة ثم أعد المحاولة"_s;
}

std::optional<AccountingDB::Record> TillBook::currentTillSession(const Value &pharmacyId) const
{
    const Value open(u"open"_s);
    for (const Value &v : getTillSessions(pharmacyId))
        if (v.toMap().value("status"_L1) == open)
            return v.toMap();
    return std::nullopt;
}

OpResult<AccountingDB::Record> TillBook::openTillSession(Record session)
{
    Operation op(self());
    if (currentTillSession(session.value("pharmacyId"_L1)))
        return OpResult<Record>::refused(alreadyOpenMessage());
    session.insert("id"_L1, newId(u"till"_s));
    session.insert("status"_L1, u"open"_s);
    session.insert("movements"_L1, List());
    if (session.contains("openingBalance"_L1))
        session.insert("openingBalance"_L1, jn(cents(session.value("openingBalance"_L1))));
    session.insert("currentBalance"_L1, jn(cents(session.value("openingBalance"_L1))));
    accPrepend(kTill(), cloneRecord(session));
    return OpResult<Record>::ok(session);
}

OpResult<AccountingDB::Record> TillBook::addTillMovement(const Value &sessionId, Record movement)
{
    Operation op(self());
    std::optional<Record> session = findById(kTill(), sessionId);
    if (!session)
        return OpResult<Record>::refused(openFirstMessage());
    movement.insert("id"_L1, newIdRand3(u"mv"_s));
    if (movement.contains("amount"_L1))
        movement.insert("amount"_L1, jn(cents(movement.value("amount"_L1))));
    if (!given(movement.value("time"_L1)))
        movement.insert("time"_L1, iso());

    // The store puts the movement in front of the session's list itself,
    // knowing nothing else of it changed: what a cash sale costs does not
    // grow with the day. The session read here is let go of first, so that
    // the list is held by the books alone and is not copied.
    Record balance;
    balance.insert("currentBalance"_L1, jn(round2(js::pf(session->value("currentBalance"_L1)) + signedOf(movement))));
    session.reset();
    accPrependToList(kTill(), sessionId, "movements"_L1, cloneRecord(movement), balance);
    return OpResult<Record>::ok(movement);
}

OpResult<AccountingDB::Record> TillBook::closeTillSession(const Value &sessionId, const Value &actualBalance,
                                                         const Value &notes)
{
    Operation op(self());
    std::optional<Record> session = findById(kTill(), sessionId);
    if (!session)
        return OpResult<Record>::refused(sessionChangedMessage());
    session->insert("status"_L1, u"closed"_s);
    session->insert("actualBalance"_L1, jn(cents(actualBalance)));
    session->insert("diff"_L1, jn(round2(js::nb(session->value("actualBalance"_L1)) -
                                         js::nb(session->value("currentBalance"_L1)))));
    session->insert("closeNotes"_L1, given(notes) ? notes : Value(QString()));
    session->insert("closeTime"_L1, iso());
    accReplace(kTill(), *session);
    return OpResult<Record>::ok(*session);
}

OpResult<AccountingDB::Record> TillBook::updateTillMovement(const Value &sessionId, const Value &movementId,
                                                           const Record &patch)
{
    Operation op(self());
    OpResult<OwnMovement> found = ownMovement(self(), sessionId, movementId);
    if (!found)
        return OpResult<Record>::refusalOf(found);
    OwnMovement *own = &found.value();
    Record &session = own->session;
    Record movement = own->movements.at(own->at).toMap();
    const double before = signedOf(movement);
    for (auto it = patch.cbegin(); it != patch.cend(); ++it) {
        const QString key = it.key().toString();
        if (key != "id"_L1 && key != "time"_L1)
            movement.insert(it.key(), it.value());
    }
    if (movement.contains("amount"_L1))
        movement.insert("amount"_L1, jn(cents(movement.value("amount"_L1))));
    own->movements[own->at] = cloneRecord(movement);
    session.insert("movements"_L1, own->movements);
    session.insert("currentBalance"_L1,
                   jn(round2(js::pf(session.value("currentBalance"_L1)) - before + signedOf(movement))));
    accReplace(kTill(), session);
    return OpResult<Record>::ok(movement);
}

OpResult<AccountingDB::Record> TillBook::removeTillMovement(const Value &sessionId, const Value &movementId)
{
    Operation op(self());
    OpResult<OwnMovement> found = ownMovement(self(), sessionId, movementId);
    if (!found)
        return OpResult<Record>::refusalOf(found);
    OwnMovement *own = &found.value();
    Record &session = own->session;
    const Record movement = own->movements.at(own->at).toMap();
    own->movements.removeAt(own->at);
    session.insert("movements"_L1, own->movements);
    session.insert("currentBalance"_L1, jn(round2(js::pf(session.value("currentBalance"_L1)) - signedOf(movement))));
    accReplace(kTill(), session);
    return OpResult<Record>::ok(movement);
}

bool TillBook::isSaleTillMovement(const Record &movement)
{
    const Value source = movement.value("source"_L1);
    if (source.isString())
        return source.toString() == "sale"_L1;
    if (given(movement.value("saleId"_L1)))
        return true;
    // Sales recorded before movements carried their source say so in their reason.
    return js::jsStr(movement.value("reason"_L1)).startsWith(u"فاتورة بيع #"_s);
}

double TillBook::tillExpectedBalance(const Record &session)
{
    return amountOf(session.value("currentBalance"_L1));
}

} // namespace vamlor::acc
