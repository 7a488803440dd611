#include "models/reports/party_figures.h"

#include "acc/books_copy.h"
#include "acc/party_ledger.h"
#include "acc/parties_book.h"
#include "acc/purchases_book.h"
#include "acc/views/customer_view.h"
#include "acc/views/purchase_view.h"
#include "acc/views/sale_view.h"
#include "acc/views/supplier_view.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "models/customers/customer_figures.h"
#include "models/reports/report_context.h"
#include "models/reports/report_reads.h"
#include "models/suppliers/supplier_figures.h"

#include <QHash>

#include <cmath>
#include <map>
#include <vector>

namespace vamlor::models::reports {

namespace {

constexpr double kDayMs = 86'400'000.0;

// One sale left partly unpaid, kept with the customer id it names: a
// customer's sales are those whose id reads as his (sameId), which the text
// the walk files them under does not always tell for ids held as numbers.
struct OpenSale
{
    js::Value customerId;
    int bucket;
    double open;
};

struct ValueLess
{
    bool operator()(const js::Value &a, const js::Value &b) const { return a.compare(b) < 0; }
};

QList<CustomerAccount> customerAccounts(const acc::AccountingDB &books, const js::Value &pid, qint64 nowMs)
{
    QHash<QString, std::vector<OpenSale>> open;
    const QHash<QString, double> balances =
        acc::PartyLedger::customerBalances(books, pid, [&open, nowMs](const QString &party, const js::Record &s) {
            const acc::SaleView sale(s);
            const double rest = std::max(0.0, finiteOr0(sale.totalAmount() - sale.paidAmount()));
            if (rest > 0.01)
                open[party].push_back({sale.customerIdValue(), agingBucket(sale.date(), nowMs), rest});
        });
    QList<CustomerAccount> out;
    for (const js::Value &v : acc::partiesOf(books).getCustomers(pid)) {
        const acc::CustomerView customer(v.toMap());
        const js::Value id = customer.idValue();
        CustomerAccount a;
        a.name = customer.name();
        // The ledger keeps no balance for a customer without an id.
        const bool hasId = !id.isNull() && !id.isUndefined();
        const QString text = hasId ? js::jsStr(id) : QString();
        a.balance = hasId ? balances.value(text, 0.0) : 0.0;
        if (hasId) {
            for (const OpenSale &s : open.value(text))
                if (js::sameId(s.customerId, id)) {
                    a.openByAge[s.bucket] += s.open;
                    a.open += s.open;
                }
        }
        out.append(a);
    }
    return out;
}

QList<SupplierAccount> supplierAccounts(const acc::AccountingDB &books, const js::Value &pid)
{
    const acc::PartiesBook &parties = acc::partiesOf(books);
    const js::List suppliers = parties.getSuppliers(pid);
    if (suppliers.isEmpty())
        return {};
    // Every supplier's account from one reading of the books.
    const acc::PartyLedger ledger(books, acc::PartyLedger::Side::Suppliers, pid);
    std::map<js::Value, double, ValueLess> bought;
    for (const js::Value &v : acc::purchasesOf(books).getPurchases(pid)) {
        const acc::PurchaseView p(v.toMap());
        const js::Value total = p.totalAmountValue();
        bought[p.supplierIdValue()] += !total.isUndefined() && js::truthy(total) ? js::parseFloatJs(total) : 0;
    }
    QList<SupplierAccount> out;
    for (const js::Value &v : suppliers) {
        const acc::SupplierView supplier(v.toMap());
        const js::Value id = supplier.idValue();
        SupplierAccount a;
        a.name = supplier.name();
        a.balance = ledger.balance(id);
        const auto it = bought.find(id);
        a.purchases = it == bought.end() ? 0 : finiteOr0(it->second);
        out.append(a);
    }
    return out;
}

} // namespace

double CustomerAccount::debt() const
{
    return balance > 0 ? finiteOr0(balance) : 0;
}

double SupplierAccount::owed() const
{
    return balance > 0 ? finiteOr0(balance) : 0;
}

int PartyFigures::customersOwing() const
{
    int n = 0;
    for (const CustomerAccount &c : customers)
        n += c.balance > 0 ? 1 : 0;
    return n;
}

int PartyFigures::suppliersOwed() const
{
    int n = 0;
    for (const SupplierAccount &s : suppliers)
        n += s.balance > 0.01 ? 1 : 0;
    return n;
}

// A date that cannot be read gives the invoice no age: it goes with the
// oldest debts, where it is looked at first.
int agingBucket(const js::Value &date, qint64 nowMs)
{
    const double t = js::jsTime(date);
    if (std::isnan(t))
        return 3;
    const double age = std::floor((double(nowMs) - t) / kDayMs);
    if (age <= 30)
        return 0;
    if (age <= 60)
        return 1;
    return age <= 90 ? 2 : 3;
}

PartyFigures readPartyFigures(const acc::AccountingDB &books, const js::Value &pharmacyId, qint64 nowMs)
{
    return {customerAccounts(books, pharmacyId, nowMs), supplierAccounts(books, pharmacyId)};
}

std::optional<OwingCounts> keptOwingCounts(const js::Value &pharmacyId, bool read)
{
    // Both asked before either is counted: with `read`, both readings begin together.
    const std::shared_ptr<const CustomerBooks> customers = CustomerFigures::instance().keptBooks(pharmacyId, read);
    const std::shared_ptr<const SupplierBooks> suppliers = SupplierFigures::instance().keptBooks(pharmacyId, read);
    if (!customers || !suppliers)
        return std::nullopt;
    const acc::PartiesBook &parties = acc::partiesBook();
    OwingCounts out;
    // As readPartyFigures counts them: a customer whose balance is above 0,
    // a supplier owed above a cent (a balance that is no number is neither).
    for (const js::Value &v : parties.getCustomers(pharmacyId))
        out.customers += customers->rowOf(v.toMap()).debt > 0 ? 1 : 0;
    for (const js::Value &v : parties.getSuppliers(pharmacyId))
        out.suppliers += suppliers->of(acc::SupplierView(v.toMap()).idValue()).owed > 0.01 ? 1 : 0;
    return out;
}

} // namespace vamlor::models::reports
