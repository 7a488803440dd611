/*
 * Supplier records are added, patched and removed here, while questions of money go to
 * PartyLedger, told to work on the suppliers' side. Statement, balance and open invoices each
 * build a ledger for the one supplier and ask it for the answer. The purchase total is the
 * exception: it is summed directly from the pharmacy's purchases.
 */
#include "acc/accounting_db.h"

#include "acc/party_ledger.h"
#include "acc/record_helpers.h"
#include "core/js/js_values.h"

namespace vamlor::acc {

using namespace Qt::StringLiterals;

namespace {

using Side = PartyLedger::Side;

using records::given;

} // namespace

AccountingDB::Record PartiesBook::addSupplier(Record supplier)
{
    Operation op(self());
    supplier.insert("id"_L1, newId(u"sup"_s));
    // Only a missing rating gets the middle marks; one that is given in part is kept as it came,
    // without the other marks filled in.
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

// Replaces whole top-level values: a patch with a rating of speed alone drops the stored quality
// and commitment. An unknown id changes nothing.
void PartiesBook::updateSupplier(const Value &id, const Record &patch)
{
    Operation op(self());
    std::optional<Record> found = findById(kSuppliers(), id);
    if (!found)
        return;
    for (auto it = patch.cbegin(); it != patch.cend(); ++it)
        found->insert(it.key(), it.value());
    accReplace(kSuppliers(), cloneRecord(*found));
}

// Only the supplier's own record goes; purchases and payments that name it are not touched here.
void PartiesBook::deleteSupplier(const Value &id)
{
    Operation op(self());
    accRemove(kSuppliers(), id);
}

AccountingDB::List PartiesBook::getSupplierVoucherPayments(const Value &pharmacyId, const Value &supplierId) const
{
    return PartyLedger::voucherPayments(self(), PartyLedger::Side::Suppliers, pharmacyId, supplierId);
}

AccountingDB::List PartiesBook::supplierStatement(const Value &pharmacyId, const Value &supplierId) const
{
    return supplierStatementOf(pharmacyId, supplierId).records();
}

PartyStatement PartiesBook::supplierStatementOf(const Value &pharmacyId, const Value &supplierId) const
{
    return PartyLedger(self(), Side::Suppliers, pharmacyId, supplierId).statementOf(supplierId);
}

double PartiesBook::supplierBalance(const Value &pharmacyId, const Value &supplierId) const
{
    return PartyLedger(self(), Side::Suppliers, pharmacyId, supplierId).balance(supplierId);
}

// A positive balance is owed to the supplier; a negative one counts as nothing owed, so 40 gives
// 40 and -40 gives 0.
double PartiesBook::supplierOwedAmount(const Value &pharmacyId, const Value &supplierId) const
{
    const double b = supplierBalance(pharmacyId, supplierId);
    return b > 0 ? b : 0;
}

// Adds up what was bought, with no payments taken off. A purchase without a total counts as 0.
double PartiesBook::supplierTotalPurchases(const Value &pharmacyId, const Value &supplierId) const
{
    double sum = 0;
    for (const Value &v : self().getPurchases(pharmacyId)) {
        const Record p = v.toMap();
        if (p.value("supplierId"_L1) != supplierId)
            continue;
        const Value total = p.value("totalAmount"_L1);
        sum += given(total) ? js::parseFloatJs(total) : 0;
    }
    return sum;
}

QList<AccountingDB::OpenInvoice> PartiesBook::supplierOpenInvoices(const Value &pharmacyId,
                                                                    const Value &supplierId) const
{
    return PartyLedger(self(), Side::Suppliers, pharmacyId, supplierId).openInvoices(supplierId);
}

double PartiesBook::supplierFxDiffOnSettlement(const Value &pharmacyId, const Value &supplierId, double amount)
{
    return PartyLedger::fxDiffForParty(self(), Side::Suppliers, pharmacyId, supplierId, amount);
}

AccountingDB::Record PartiesBook::addSupplierPayment(Record payment)
{
    Operation op(self());
    return PartyLedger::recordPayment(self(), Side::Suppliers, std::move(payment));
}

} // namespace vamlor::acc
