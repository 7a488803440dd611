#include "acc/accounting_db.h"

#include "acc/party_ledger.h"
#include "acc/record_helpers.h"
#include "core/api/api_exception.h"
#include "core/async/detach.h"
#include "core/js/js_values.h"
#include <QDebug>

#include <algorithm>
#include <cmath>

namespace vamlor::acc {

using namespace Qt::StringLiterals;

namespace {

using Side = PartyLedger::Side;

using records::given;

// Server calls of customer changes run in the background: the local copy
// already holds the change, and a request the server cannot take now waits
// in the outbox (QueuedException). A failure is not the caller's to handle.
QCoro::Task<> sendCustomerUpdate(AccRemote *remote, QString id, js::Record changes)
{
    try {
        co_await remote->updateCustomer(id, std::move(changes));
    } catch (const api::QueuedException &) {
        // Waits in the outbox; the sync engine sends it.
    } catch (...) {
        qWarning().noquote() << "customer update" << id << "not sent:" << async::describe(std::current_exception());
    }
}

QCoro::Task<> sendCustomerDelete(AccRemote *remote, QString id)
{
    try {
        co_await remote->deleteCustomer(id);
    } catch (const api::QueuedException &) {
        // Waits in the outbox; the sync engine sends it.
    } catch (...) {
        qWarning().noquote() << "customer delete" << id << "not sent:" << async::describe(std::current_exception());
    }
}

// Local customer keys the server takes under the same name.
const QLatin1StringView kServerKeys[] = {"name"_L1,           "phone"_L1,         "address"_L1,
                                         "email"_L1,          "allergies_note"_L1, "allergy_atc_codes"_L1,
                                         "chronic_conditions"_L1, "notes"_L1,     "national_id"_L1,
                                         "date_of_birth"_L1};

// Whether a record of key has an id that reads as this text, whatever its
// type: 42, 42.0 and "42" alike.
bool holdsIdText(const StoreCore &db, const QString &key, const QString &idText)
{
    QList<js::Value> forms{js::Value(idText)};
    bool whole = false;
    if (const qint64 n = idText.toLongLong(&whole); whole)
        forms.append(js::Value(n));
    bool number = false;
    if (const double d = idText.toDouble(&number); number)
        forms.append(js::Value(d));
    return std::any_of(forms.cbegin(), forms.cend(),
                       [&](const js::Value &form) { return db.findById(key, form).has_value(); });
}

} // namespace

QCoro::Task<OpResult<AccountingDB::Record>> PartiesBook::addCustomer(Record customer)
{
    if (!self().remote || !remoteEnabled)
        co_return OpResult<Record>::refused(u"يلزم تسجيل الدخول لإضافة عميل"_s);

    Record body;
    body.insert("name"_L1, customer.value("name"_L1));
    for (QLatin1StringView key :
         {"phone"_L1, "address"_L1, "email"_L1, "allergies_note"_L1, "chronic_conditions"_L1, "notes"_L1}) {
        const Value v = customer.value(key);
        body.insert(key, given(v) ? v : Value(nullptr));
    }
    const Value codes = customer.value("allergy_atc_codes"_L1);
    body.insert("allergy_atc_codes"_L1, given(codes) ? codes : Value(List()));

    // Failures (ApiException, QueuedException) reach the caller as they are,
    // before anything is stored.
    const Value answer = co_await self().remote->createCustomer(cloneRecord(body));
    const Value server = answer.isMap() ? answer.toMap().value("customer"_L1) : Value();
    if (!server.isMap())
        // Nothing usable to keep: a record without the server's id could
        // never be matched with the customer the server made.
        throw api::ApiException(u"HTTP 200"_s, 200, answer, false);
    const Record mapped = AccountingDB::mapServerCustomer(server.toMap());

    // Looked at again after the wait: a pull may have changed the collection,
    // and may already have brought this very customer. Matched by id text, as
    // the change pull matches customers.
    const QString id = js::jsStr(mapped.value("id"_L1));
    if (!holdsIdText(self(), kCustomers(), id)) {
        // The usual case writes this one customer, whatever their number.
        ServerWrites local(self());
        accPrepend(kCustomers(), mapped);
        co_return OpResult<Record>::ok(mapped);
    }
    List list;
    list.append(mapped);
    for (const Value &v : accReadAll(kCustomers())) {
        if (js::jsStr(v.toMap().value("id"_L1)) == id)
            continue;
        list.append(v);
    }
    accWriteAllLocal(kCustomers(), list);
    co_return OpResult<Record>::ok(mapped);
}

void PartiesBook::updateCustomer(const Value &id, const Record &patch)
{
    const std::optional<Record> found = findById(kCustomers(), id);
    if (!found)
        return;
    Record merged = *found;
    for (auto it = patch.cbegin(); it != patch.cend(); ++it)
        merged.insert(it.key(), it.value());
    merged = cloneRecord(merged);

    // Customers reach the server through their own calls, not as changes of
    // the books; a sale's loyalty points write this one customer, whatever
    // the number of customers.
    {
        ServerWrites local(self());
        accReplace(kCustomers(), merged);
    }
    lastLocalWriteMs.insert(kCustomers(), nowMs());

    if (!self().remote || !remoteEnabled)
        return;
    Record changes;
    for (QLatin1StringView key : kServerKeys) {
        const Value v = patch.value(key);
        if (!v.isUndefined())
            changes.insert(key, v);
    }
    const Value points = patch.value("loyaltyPoints"_L1);
    if (!points.isUndefined())
        changes.insert("loyalty_points"_L1, points);
    if (!changes.isEmpty())
        async::detach(sendCustomerUpdate(self().remote, js::jsStr(id), changes));
}

void PartiesBook::deleteCustomer(const Value &id)
{
    {
        ServerWrites local(self());
        accRemove(kCustomers(), id);
    }
    lastLocalWriteMs.insert(kCustomers(), nowMs());
    if (self().remote && remoteEnabled)
        async::detach(sendCustomerDelete(self().remote, js::jsStr(id)));
}

// ---- customer accounts -------------------------------------------------------------------

AccountingDB::List PartiesBook::customerStatement(const Value &pharmacyId, const Value &customerId) const
{
    return PartyLedger(self(), Side::Customers, pharmacyId, customerId, PartyLedger::Reads::Rows)
        .statement(customerId);
}

double PartiesBook::customerBalance(const Value &pharmacyId, const Value &customerId) const
{
    return PartyLedger(self(), Side::Customers, pharmacyId, customerId, PartyLedger::Reads::Rows)
        .balance(customerId);
}

double PartiesBook::customerDebt(const Value &pharmacyId, const Value &customerId) const
{
    const double b = customerBalance(pharmacyId, customerId);
    return b > 0 ? b : 0;
}

AccountingDB::List PartiesBook::overdueCustomers(const Value &pharmacyId) const
{
    List out;
    const List customers = getCustomers(pharmacyId);
    // Without customers there is no balance to read the books for.
    if (customers.isEmpty())
        return out;
    // One reading of the books for every customer.
    const PartyLedger ledger(self(), Side::Customers, pharmacyId);
    for (const Value &v : customers)
        if (ledger.balance(v.toMap().value("id"_L1)) > 0)
            out.append(v);
    return out;
}

AccountingDB::List PartiesBook::getCustomerSales(const Value &pharmacyId, const Value &customerId) const
{
    return PartyLedger::customerSales(self(), pharmacyId, customerId);
}

AccountingDB::List PartiesBook::getCustomerSales(const Value &pharmacyId, const Value &customerId,
                                                 const QList<QLatin1StringView> &fields) const
{
    return PartyLedger::customerSales(self(), pharmacyId, customerId, fields);
}

AccountingDB::List PartiesBook::getCustomerVoucherPayments(const Value &pharmacyId, const Value &customerId) const
{
    return PartyLedger::voucherPayments(self(), PartyLedger::Side::Customers, pharmacyId, customerId);
}

double PartiesBook::salesReturnToAR(const Value &pharmacyId, const Record &ret, const List &entries) const
{
    const Value id = ret.value("id"_L1);
    const Value type(u"sales_return"_s);
    const Value ar(AccountingDB::acc("AR"_L1));
    for (const Value &v : entries) {
        const Record e = v.toMap();
        if (e.value("ref"_L1) != id || e.value("type"_L1) != type)
            continue;
        double sum = 0;
        for (const Value &l : e.value("lines"_L1).toArray())
            if (l.toMap().value("account"_L1) == ar)
                sum += js::pf(l.toMap().value("credit"_L1));
        return sum;
    }
    // Not posted (or its entry is gone): the sale tells whether the return
    // lowered what was owed.
    const Value saleId = ret.value("saleId"_L1);
    if (!given(saleId))
        return 0;
    const std::optional<Record> sale = findById(kSales(), saleId);
    if (!sale || sale->value("pharmacyId"_L1) != pharmacyId)
        return 0;
    return js::nb(sale->value("totalAmount"_L1)) - js::nb(sale->value("paidAmount"_L1)) > 0.01
        ? js::pf(ret.value("totalAmount"_L1))
        : 0;
}

QList<AccountingDB::OpenInvoice> PartiesBook::customerOpenInvoices(const Value &pharmacyId,
                                                                    const Value &customerId) const
{
    return PartyLedger(self(), Side::Customers, pharmacyId, customerId).openInvoices(customerId);
}

AccountingDB::Record PartiesBook::addCustomerPayment(Record payment)
{
    Operation op(self());
    return PartyLedger::recordPayment(self(), Side::Customers, std::move(payment));
}

double PartiesBook::customerFxDiffOnSettlement(const Value &pharmacyId, const Value &customerId, double amount)
{
    return PartyLedger::fxDiffForParty(self(), Side::Customers, pharmacyId, customerId, amount);
}

double PartiesBook::fxDiffOnSettlement(const Value &pharmacyId, const List &documents, const Value &amount)
{
    const double current = self().getCurrentRate(pharmacyId);
    double base = 0;
    double revalued = 0;
    bool any = false;
    for (const Value &v : documents) {
        const Record d = v.toMap();
        const double open = js::pf(d.value("totalAmount"_L1)) - js::pf(d.value("paidAmount"_L1));
        if (!given(d.value("pegToUSD"_L1)) || !(js::nb(d.value("exchangeRate"_L1)) > 0) || !(open > 0.01))
            continue;
        any = true;
        base += open;
        revalued += open / js::parseFloatJs(d.value("exchangeRate"_L1)) * current;
    }
    if (!any || base <= 0.01)
        return 0;
    const double share = std::min(js::pf(amount) / base, 1.0);
    return (revalued - base) * share;
}

} // namespace vamlor::acc
