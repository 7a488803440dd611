#include "acc/accounting_db.h"

#include "acc/party_ledger.h"
#include "core/js/js_values.h"

namespace vamlor::acc {

using namespace Qt::StringLiterals;

namespace {

using Side = PartyLedger::Side;

bool given(const js::Value &v)
{
    return !v.isUndefined() && js::truthy(v);
}

} // namespace

AccountingDB::Record AccountingDB::addSupplier(Record supplier)
{
    Operation op(*this);
    supplier.insert("id"_L1, newId(u"sup"_s));
    if (!given(supplier.value("rating"_L1))) {
        Record rating;
        rating.insert("speed"_L1, 3);
        rating.insert("quality"_L1, 3);
        rating.insert("commitment"_L1, 3);
        supplier.insert("rating"_L1, rating);
    }
    accPrepend(kSuppliers(), cloneRecord(supplier));
    return supplier;
}

void AccountingDB::updateSupplier(const Value &id, const Record &patch)
{
    Operation op(*this);
    std::optional<Record> found = findById(kSuppliers(), id);
    if (!found)
        return;
    for (auto it = patch.cbegin(); it != patch.cend(); ++it)
        found->insert(it.key(), it.value());
    accReplace(kSuppliers(), cloneRecord(*found));
}

void AccountingDB::deleteSupplier(const Value &id)
{
    Operation op(*this);
    accRemove(kSuppliers(), id);
}

AccountingDB::List AccountingDB::getSupplierVoucherPayments(const Value &pharmacyId, const Value &supplierId) const
{
    return PartyLedger::voucherPayments(*this, PartyLedger::Side::Suppliers, pharmacyId, supplierId);
}

AccountingDB::List AccountingDB::supplierStatement(const Value &pharmacyId, const Value &supplierId) const
{
    return PartyLedger(*this, Side::Suppliers, pharmacyId, supplierId).statement(supplierId);
}

double AccountingDB::supplierBalance(const Value &pharmacyId, const Value &supplierId) const
{
    return PartyLedger(*this, Side::Suppliers, pharmacyId, supplierId).balance(supplierId);
}

double AccountingDB::supplierOwedAmount(const Value &pharmacyId, const Value &supplierId) const
{
    const double b = supplierBalance(pharmacyId, supplierId);
    return b > 0 ? b : 0;
}

double AccountingDB::supplierTotalPurchases(const Value &pharmacyId, const Value &supplierId) const
{
    double sum = 0;
    for (const Value &v : getPurchases(pharmacyId)) {
        const Record p = v.toMap();
        if (p.value("supplierId"_L1) != supplierId)
            continue;
        const Value total = p.value("totalAmount"_L1);
        sum += given(total) ? js::parseFloatJs(total) : 0;
    }
    return sum;
}

QList<AccountingDB::OpenInvoice> AccountingDB::supplierOpenInvoices(const Value &pharmacyId,
                                                                    const Value &supplierId) const
{
    return PartyLedger(*this, Side::Suppliers, pharmacyId, supplierId).openInvoices(supplierId);
}

double AccountingDB::supplierFxDiffOnSettlement(const Value &pharmacyId, const Value &supplierId, double amount)
{
    return PartyLedger::fxDiffForParty(*this, Side::Suppliers, pharmacyId, supplierId, amount);
}

AccountingDB::Record AccountingDB::addSupplierPayment(Record payment)
{
    Operation op(*this);
    return PartyLedger::recordPayment(*this, Side::Suppliers, std::move(payment));
}

} // namespace vamlor::acc
