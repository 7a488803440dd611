/*
 * Turns stored sales, returns and customer payments into the titles, label and value pairs and
 * item rows that pages show, and finds single documents in the store. The texts are computed from
 * the record on each call and nothing is cached, so they follow the record passed in. The finders
 * fetch by id and then check the owner, so a document that belongs elsewhere looks the same to the
 * caller as one that does not exist.
 */
#include "models/sales/sale_docs.h"

#include "acc/store_core.h"
#include "acc/views/payment_view.h"
#include "acc/views/return_view.h"
#include "acc/views/sale_view.h"
#include "core/format/money.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"

using namespace Qt::StringLiterals;

namespace vamlor::models {

using acc::PaymentView;
using acc::ReturnView;
using acc::SaleLineView;
using acc::SaleView;

namespace {

// A text of n characters or fewer comes back whole; with n = 6, "r12345678" gives "345678".
QString lastChars(const QString &text, int n)
{
    return text.size() > n ? text.right(n) : text;
}

QString moneyText(double amount)
{
    return format::money(js::Value(amount));
}

} // namespace

QString SaleDocs::saleNo(const js::Record &sale)
{
    return SaleView(sale).shownNumber();
}

// Weighs each line by its value instead of averaging the line percentages. Two pieces at 50 with a
// line total of 90 give gross 100 and net 90, so (1 - 90 / 100) * 100 = 10.
double SaleDocs::saleDiscountPct(const js::Record &sale)
{
    double gross = 0;
    double net = 0;
    for (const js::Value &v : SaleView(sale).items()) {
        const SaleLineView line(v.toMap());
        gross += line.qty() * line.unitPrice();
        net += line.lineTotal();
    }
    // Guards the division below; written as a negation so that a NaN sum also ends here.
    if (!(gross > 0))
        return 0;
    const double pct = (1 - net / gross) * 100;
    // Lines that sum above the list price would give a negative discount; those, and a NaN, come
    // out as 0.
    return pct > 0 ? pct : 0;
}

QString SaleDocs::methodOf(const js::Record &sale)
{
    const QString method = SaleView(sale).paymentMethod();
    return method.isEmpty() ? cash() : method;
}

// Compares the two amounts directly, without a tolerance: 99.99 paid of 100 is not paid.
bool SaleDocs::isPaid(const js::Record &sale)
{
    const SaleView view(sale);
    return view.paidAmount() >= view.totalAmount();
}

QString SaleDocs::saleTitle(const js::Record &sale)
{
    return u"فاتورة #"_s + saleNo(sale);
}

// The order of the list is the order of the fields, so inserting or moving a pair changes what is
// shown where. The discount has one decimal, as in "10.0%".
QList<SaleDocs::Pair> SaleDocs::salePairs(const js::Record &sale)
{
    const SaleView view(sale);
    return {
        {u"التاريخ"_s, js::localeStringOf(view.date())},
        {u"المستخدم"_s, js::orDash(js::Value(view.userName()))},
        {u"العميل"_s, js::orDash(js::Value(view.customerName()))},
        {u"طريقة الدفع"_s, methodOf(sale)},
        {u"نسبة الخصم"_s, js::toFixed(1, saleDiscountPct(sale)) + u'%'},
        {u"الإجمالي"_s, moneyText(view.totalAmount())},
        {u"المدفوع"_s, moneyText(view.paidAmount())},
    };
}

QStringList SaleDocs::itemHeader()
{
    return {u"الصنف"_s, u"الكمية"_s, u"السعر"_s, u"الإجمالي"_s};
}

// The cells must keep the order of itemHeader, since nothing but the position ties a cell to its
// column.
QList<QStringList> SaleDocs::itemRows(const js::Record &document)
{
    QList<QStringList> rows;
    for (const js::Value &v : SaleView(document).items()) {
        const SaleLineView line(v.toMap());
        rows.append({line.name(), line.qtyText(), moneyText(line.unitPrice()), moneyText(line.lineTotal())});
    }
    return rows;
}

QString SaleDocs::returnTitle(const js::Record &ret)
{
    return u"مرتجع #"_s + lastChars(ReturnView(ret).id(), 6);
}

QList<SaleDocs::Pair> SaleDocs::returnPairs(const js::Record &ret)
{
    const ReturnView view(ret);
    // The origin falls back in steps: the invoice number with "#", then the bare sale id, then a
    // dash when the return names neither.
    QString origin = u"—"_s;
    if (!view.invoiceNo().isEmpty())
        origin = u"#"_s + view.invoiceNo();
    else if (!view.saleId().isEmpty())
        origin = view.saleId();
    return {
        {u"التاريخ"_s, js::localeStringOf(view.date())},
        {u"العميل"_s, js::orDash(js::Value(view.customerName()))},
        {u"فاتورة البيع الأصلية"_s, origin},
        {u"إجمالي المرتجَع"_s, moneyText(view.totalAmount())},
    };
}

QList<SaleDocs::Pair> SaleDocs::paymentPairs(const js::Record &payment)
{
    const PaymentView view(payment);
    const QString method = view.method();
    // A payment without a method counts as cash, the same fallback methodOf uses for sales.
    return {
        {u"التاريخ"_s, js::localeStringOf(view.date())},
        {u"طريقة الاستلام"_s, method.isEmpty() ? cash() : method},
        {u"المبلغ"_s, moneyText(view.amount())},
    };
}

namespace {

// The lookup goes by id alone, so the pharmacy has to be compared afterwards. Without that check
// an id of another pharmacy would open its document here.
std::optional<js::Record> findOfPharmacy(const QString &key, const js::Value &pharmacyId, const js::Value &id)
{
    std::optional<js::Record> found = acc::storeCore().findById(key, id);
    // Sales, returns and payments keep the pharmacy under one key.
    if (found && SaleView(*found).pharmacyIdValue() != pharmacyId)
        return std::nullopt;
    return found;
}

} // namespace

std::optional<js::Record> SaleDocs::findSale(const js::Value &pharmacyId, const js::Value &id)
{
    return findOfPharmacy(acc::CollectionKeys::kSales(), pharmacyId, id);
}

std::optional<js::Record> SaleDocs::findReturn(const js::Value &pharmacyId, const js::Value &id)
{
    return findOfPharmacy(acc::CollectionKeys::kSalesReturns(), pharmacyId, id);
}

std::optional<js::Record> SaleDocs::findPayment(const js::Value &pharmacyId, const js::Value &id,
                                                const js::Value &customerId)
{
    // The pharmacy check has already run inside the helper; this adds the customer, so a payment
    // of another customer in the same pharmacy is not returned.
    std::optional<js::Record> found = findOfPharmacy(acc::CollectionKeys::kCustomerPayments(), pharmacyId, id);
    // A customer's documents carry his id as text or as a number.
    if (found && !js::sameId(PaymentView(*found).customerIdValue(), customerId))
        return std::nullopt;
    return found;
}

} // namespace vamlor::models
