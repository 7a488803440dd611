#include "models/sales/sale_docs.h"

#include "models/sales/doc_values.h"

#include "acc/accounting_db.h"
#include "core/format/money.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"

using namespace Qt::StringLiterals;

namespace vamlor::models {

namespace {

QString lastChars(const js::Value &id, int n)
{
    const QString text = js::escStr(id);
    return text.size() > n ? text.right(n) : text;
}

} // namespace

QString SaleDocs::saleNo(const js::Record &sale)
{
    const js::Value no = sale.value("invoiceNo"_L1);
    if (given(no))
        return js::jsStr(no);
    return lastChars(sale.value("id"_L1), 4);
}

double SaleDocs::saleDiscountPct(const js::Record &sale)
{
    double gross = 0;
    double net = 0;
    for (const js::Value &v : documentItems(sale)) {
        const js::Record line = v.toMap();
        gross += js::nb(line.value("qty"_L1)) * js::nb(line.value("unitPrice"_L1));
        net += js::nb(line.value("lineTotal"_L1));
    }
    if (!(gross > 0))
        return 0;
    const double pct = (1 - net / gross) * 100;
    return pct > 0 ? pct : 0;
}

QString SaleDocs::methodOf(const js::Record &sale)
{
    const js::Value method = sale.value("paymentMethod"_L1);
    return given(method) ? js::jsStr(method) : cash();
}

bool SaleDocs::isPaid(const js::Record &sale)
{
    return js::nb(sale.value("paidAmount"_L1)) >= js::nb(sale.value("totalAmount"_L1));
}

QString SaleDocs::saleTitle(const js::Record &sale)
{
    return u"فاتورة #"_s + saleNo(sale);
}

QList<SaleDocs::Pair> SaleDocs::salePairs(const js::Record &sale)
{
    const js::Value paid = sale.value("paidAmount"_L1);
    return {
        {u"التاريخ"_s, js::localeStringOf(sale.value("date"_L1))},
        {u"المستخدم"_s, js::orDash(sale.value("userName"_L1))},
        {u"العميل"_s, js::orDash(sale.value("customerName"_L1))},
        {u"طريقة الدفع"_s, methodOf(sale)},
        {u"نسبة الخصم"_s, js::toFixed(1, saleDiscountPct(sale)) + u'%'},
        {u"الإجمالي"_s, format::money(sale.value("totalAmount"_L1))},
        {u"المدفوع"_s, format::money(given(paid) ? paid : js::Value(0))},
    };
}

QStringList SaleDocs::itemHeader()
{
    return {u"الصنف"_s, u"الكمية"_s, u"السعر"_s, u"الإجمالي"_s};
}

QList<QStringList> SaleDocs::itemRows(const js::Record &document)
{
    QList<QStringList> rows;
    for (const js::Value &v : documentItems(document)) {
        const js::Record line = v.toMap();
        const js::Value name = line.value("name"_L1);
        rows.append({name.isUndefined() || name.isNull() ? QString() : js::jsStr(name),
                     js::jsStr(line.value("qty"_L1)), format::money(line.value("unitPrice"_L1)),
                     format::money(line.value("lineTotal"_L1))});
    }
    return rows;
}

QString SaleDocs::returnTitle(const js::Record &ret)
{
    return u"مرتجع #"_s + lastChars(ret.value("id"_L1), 6);
}

QList<SaleDocs::Pair> SaleDocs::returnPairs(const js::Record &ret)
{
    QString origin = u"—"_s;
    if (given(ret.value("invoiceNo"_L1)))
        origin = u"#"_s + js::jsStr(ret.value("invoiceNo"_L1));
    else if (given(ret.value("saleId"_L1)))
        origin = js::jsStr(ret.value("saleId"_L1));
    return {
        {u"التاريخ"_s, js::localeStringOf(ret.value("date"_L1))},
        {u"العميل"_s, js::orDash(ret.value("customerName"_L1))},
        {u"فاتورة البيع الأصلية"_s, origin},
        {u"إجمالي المرتجَع"_s, format::money(ret.value("totalAmount"_L1))},
    };
}

QList<SaleDocs::Pair> SaleDocs::paymentPairs(const js::Record &payment)
{
    const js::Value method = payment.value("method"_L1);
    return {
        {u"التاريخ"_s, js::localeStringOf(payment.value("date"_L1))},
        {u"طريقة الاستلام"_s, given(method) ? js::jsStr(method) : cash()},
        {u"المبلغ"_s, format::money(payment.value("amount"_L1))},
    };
}

namespace {

std::optional<js::Record> findOfPharmacy(const QString &key, const js::Value &pharmacyId, const js::Value &id)
{
    std::optional<js::Record> found = acc::AccountingDB::instance().findById(key, id);
    if (found && found->value(QLatin1StringView("pharmacyId")) != pharmacyId)
        return std::nullopt;
    return found;
}

} // namespace

std::optional<js::Record> SaleDocs::findSale(const js::Value &pharmacyId, const js::Value &id)
{
    return findOfPharmacy(acc::AccountingDB::kSales(), pharmacyId, id);
}

std::optional<js::Record> SaleDocs::findReturn(const js::Value &pharmacyId, const js::Value &id)
{
    return findOfPharmacy(acc::AccountingDB::kSalesReturns(), pharmacyId, id);
}

std::optional<js::Record> SaleDocs::findPayment(const js::Value &pharmacyId, const js::Value &id,
                                                const js::Value &customerId)
{
    std::optional<js::Record> found = findOfPharmacy(acc::AccountingDB::kCustomerPayments(), pharmacyId, id);
    // A customer's documents carry his id as text or as a number.
    if (found && !js::sameId(found->value(QLatin1StringView("customerId")), customerId))
        return std::nullopt;
    return found;
}

} // namespace vamlor::models
