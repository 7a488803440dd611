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

} // namespace

std::optional<AccountingDB::Record> AccountingDB::currentTillSession(const Value &pharmacyId) const
{
    const Value open(u"open"_s);
    for (const Value &v : getTillSessions(pharmacyId))
        if (v.toMap().value("status"_L1) == open)
            return v.toMap();
    return std::nullopt;
}

std::optional<AccountingDB::Record> AccountingDB::openTillSession(Record session)
{
    Operation op(*this);
    if (currentTillSession(session.value("pharmacyId"_L1)))
        return std::nullopt;
    session.insert("id"_L1, newId(u"till"_s));
    session.insert("status"_L1, u"open"_s);
    session.insert("movements"_L1, List());
    session.insert("currentBalance"_L1, jn(amountOf(session.value("openingBalance"_L1))));
    accPrepend(kTill(), cloneRecord(session));
    return session;
}

std::optional<AccountingDB::Record> AccountingDB::addTillMovement(const Value &sessionId, Record movement)
{
    Operation op(*this);
    std::optional<Record> session = findById(kTill(), sessionId);
    if (!session)
        return std::nullopt;
    movement.insert("id"_L1, newIdRand3(u"mv"_s));
    if (!given(movement.value("time"_L1)))
        movement.insert("time"_L1, iso());

    List movements;
    movements.append(cloneRecord(movement));
    const Value existing = session->value("movements"_L1);
    if (existing.isArray())
        for (const Value &m : existing.toArray())
            movements.append(m);
    session->insert("movements"_L1, movements);

    double signedAmount = amountOf(movement.value("amount"_L1));
    if (movement.value("type"_L1) != Value(u"in"_s))
        signedAmount = -signedAmount;
    session->insert("currentBalance"_L1, jn(js::pf(session->value("currentBalance"_L1)) + signedAmount));
    accReplace(kTill(), *session);
    return movement;
}

std::optional<AccountingDB::Record>
AccountingDB::closeTillSession(const Value &sessionId, const Value &actualBalance, const Value &notes)
{
    Operation op(*this);
    std::optional<Record> session = findById(kTill(), sessionId);
    if (!session)
        return std::nullopt;
    session->insert("status"_L1, u"closed"_s);
    session->insert("actualBalance"_L1, jn(amountOf(actualBalance)));
    session->insert("diff"_L1, jn(js::nb(session->value("actualBalance"_L1)) -
                                  js::nb(session->value("currentBalance"_L1))));
    session->insert("closeNotes"_L1, given(notes) ? notes : Value(QString()));
    session->insert("closeTime"_L1, iso());
    accReplace(kTill(), *session);
    return session;
}

double AccountingDB::tillExpectedBalance(const Record &session)
{
    return amountOf(session.value("currentBalance"_L1));
}

} // namespace vamlor::acc
