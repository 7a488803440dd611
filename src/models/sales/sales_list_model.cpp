#include "models/sales/sales_list_model.h"

#include "models/sales/doc_values.h"

#include "acc/accounting_db.h"
#include "core/format/money.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "models/sales/sale_docs.h"
#include "models/sales/sales_access.h"

using namespace Qt::StringLiterals;

namespace vamlor::models {

SalesListModel::SalesListModel(js::Value pharmacyId)
    : pid_(std::move(pharmacyId)), from_(js::dateISO()), to_(js::dateISO()), method_(allMethods())
{
}

QStringList SalesListModel::methodOptions()
{
    return {allMethods(), SaleDocs::cash(), SaleDocs::card(), SaleDocs::credit()};
}

void SalesListModel::showAll()
{
    from_.clear();
    to_.clear();
    method_ = allMethods();
}

js::List SalesListModel::filtered(const QString &search) const
{
    const QString q = search.toLower();
    const bool byDate = !from_.isEmpty() || !to_.isEmpty();
    const js::Value from = from_.isEmpty() ? js::Value() : js::Value(from_);
    const js::Value to = to_.isEmpty() ? js::Value() : js::Value(to_);
    const bool byMethod = !method_.isEmpty() && method_ != allMethods();

    js::List out;
    for (const js::Value &v : acc::AccountingDB::instance().getSales(pid_)) {
        const js::Record sale = v.toMap();
        if (!q.isEmpty()) {
            const js::Value no = sale.value("invoiceNo"_L1);
            const js::Value name = sale.value("customerName"_L1);
            const QString noText = given(no) ? js::jsStr(no).toLower() : QString();
            const QString nameText = given(name) ? js::escStr(name).toLower() : QString();
            if (!noText.contains(q) && !nameText.contains(q))
                continue;
        }
        if (byDate && !js::dateInRange(sale.value("date"_L1), from, to))
            continue;
        if (byMethod && SaleDocs::methodOf(sale) != method_)
            continue;
        out.append(v);
    }
    return out;
}

ListPage SalesListModel::fetchPage(const js::Record &params) const
{
    const js::Value q = params.value("q"_L1);
    return ListPage::local(filtered(q.isString() ? q.toString() : QString()), params);
}

QStringList SalesListModel::columnLabels()
{
    return {u"رقم"_s,      u"التاريخ والوقت"_s, u"المستخدم"_s, u"العميل"_s, u"طريقة الدفع"_s, u"الأصناف"_s,
            u"نسبة الخصم"_s, u"الإجمالي"_s,      u"المدفوع"_s,  u"الحالة"_s, u"إجراءات"_s};
}

SalesListModel::Row SalesListModel::rowOf(const js::Record &sale)
{
    Row row;
    row.number = u"#"_s + SaleDocs::saleNo(sale);
    row.date = js::shortDate(sale.value("date"_L1));
    row.time = js::shortTime(sale.value("date"_L1));
    row.user = js::orDash(sale.value("userName"_L1));
    row.customer = js::orDash(sale.value("customerName"_L1));
    row.method = SaleDocs::methodOf(sale);
    const js::Value items = sale.value("items"_L1);
    row.items = QString::number(items.isArray() ? items.toArray().size() : 0);
    row.discount = js::toFixed(1, SaleDocs::saleDiscountPct(sale)) + u'%';
    row.total = format::money(sale.value("totalAmount"_L1));
    const js::Value paid = sale.value("paidAmount"_L1);
    row.paid = format::money(given(paid) ? paid : js::Value(0));
    row.paidInFull = SaleDocs::isPaid(sale);
    row.badge = row.paidInFull ? u"مدفوعة"_s : u"آجلة"_s;
    return row;
}

QCoro::Task<acc::OpResult<>> SalesListModel::deleteSale(js::Value saleId) const
{
    if (!co_await SalesAccess::mayEditDelete(pid_))
        co_return acc::OpResult<>::refused(SalesAccess::deniedMessage());
    acc::OpResult<> result = acc::refusingOnError([&] { acc::AccountingDB::instance().deleteSale(saleId); });
    if (!result && result.msg().isEmpty())
        co_return acc::OpResult<>::refused(u"تعذّر حذف الفاتورة"_s);
    co_return result;
}

} // namespace vamlor::models
