#include "models/purchases/purchases_list_model.h"

#include "acc/accounting_db.h"
#include "core/format/money.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "core/js/number_text.h"
#include "models/kit/number_reader.h"
#include "models/purchases/purchase_invoice_form.h"
#include "models/purchases/purchasing_access.h"
#include "models/kit/given_text.h"
#include "models/sales/sale_edit_form.h"

#include <cmath>

namespace vamlor::models {

using namespace Qt::StringLiterals;
using acc::AccountingDB;

QString PurchasesListModel::vanishedMessage()
{
    return u"لم تعد فاتورة الشراء موجودة — ربما حُذفت من جهاز آخر"_s;
}

QStringList PurchasesListModel::supplierNames() const
{
    QStringList out;
    for (const js::Value &v : AccountingDB::instance().getSuppliers(pid_))
        out.append(js::escStr(v.toMap().value("name"_L1)));
    return out;
}

ListPage PurchasesListModel::fetch(const js::Record &params) const
{
    const QString q = js::escStr(params.value("q"_L1)).toLower();
    js::List kept;
    for (const js::Value &v : AccountingDB::instance().getPurchases(pid_)) {
        const js::Record p = v.toMap();
        if (!q.isEmpty() && !givenText(p.value("invoiceNo"_L1)).toLower().contains(q) &&
            !givenText(p.value("supplierName"_L1)).toLower().contains(q))
            continue;
        if (!supplierFilter.isEmpty() && js::escStr(p.value("supplierName"_L1)) != supplierFilter)
            continue;
        if ((!fromDate.isEmpty() || !toDate.isEmpty()) &&
            !js::dateInRange(p.value("date"_L1), js::Value(fromDate), js::Value(toDate)))
            continue;
        kept.append(p);
    }
    return ListPage::local(kept, params);
}

QString PurchasesListModel::shortNo(const js::Record &purchase)
{
    const js::Value no = purchase.value("invoiceNo"_L1);
    if (js::truthy(no) && !no.isUndefined())
        return js::jsStr(no);
    const QString id = js::escStr(purchase.value("id"_L1));
    return id.size() < 5 ? id : id.right(4);
}

QString PurchasesListModel::supplierInvoiceText(const js::Record &purchase)
{
    const QString t = givenText(purchase.value("invoiceNo"_L1));
    return t.isEmpty() ? u"—"_s : t;
}

int PurchasesListModel::itemCount(const js::Record &purchase)
{
    const js::Value items = purchase.value("items"_L1);
    return items.isArray() ? int(items.toArray().size()) : 0;
}

bool PurchasesListModel::isPaid(const js::Record &purchase)
{
    return js::nb(purchase.value("paidAmount"_L1)) >= js::nb(purchase.value("totalAmount"_L1));
}

std::optional<js::Record> PurchasesListModel::find(const js::Value &id) const
{
    return findIn(pid_, id);
}

std::optional<js::Record> PurchasesListModel::findIn(const js::Value &pid, const js::Value &id)
{
    for (const js::Value &v : AccountingDB::instance().getPurchases(pid)) {
        const js::Record p = v.toMap();
        if (p.value("id"_L1) == id)
            return p;
    }
    return std::nullopt;
}

QString PurchasesListModel::moneyUsd(const js::Value &amount, const js::Value &rate) const
{
    const double r = rate.isNull() || rate.isUndefined() ? AccountingDB::instance().getCurrentRate(pid_)
                                                         : js::parseFloatJs(rate);
    if (!std::isfinite(r) || r <= 0)
        return {};
    double a = js::parseFloatJs(amount);
    if (!std::isfinite(a))
        a = 0;
    return u"≈ $"_s + js::toFixed(2, a / r);
}

QList<QStringList> PurchasesListModel::viewRows(const js::Record &purchase)
{
    QList<QStringList> rows;
    const js::Value items = purchase.value("items"_L1);
    if (!items.isArray())
        return rows;
    const QString symbol = u" "_s + format::currentCurrencySymbol();
    for (const js::Value &v : items.toArray()) {
        const js::Record l = v.toMap();
        const js::Value gift = l.value("giftQty"_L1);
        rows.append({js::escStr(l.value("name"_L1)), js::jsStr(l.value("qty"_L1)),
                     js::truthy(gift) && !gift.isUndefined() ? u"+"_s + js::jsStr(gift) : u"—"_s,
                     js::fmt(l.value("unitCost"_L1)) + symbol, js::fmt(l.value("lineTotal"_L1)) + symbol});
    }
    return rows;
}

QString PurchasesListModel::methodOf(const js::Record &purchase)
{
    const QString stored = givenText(purchase.value("paymentMethod"_L1));
    if (PurchaseInvoiceForm::methods().contains(stored))
        return stored;
    return js::escStr(purchase.value("paymentStatus"_L1)) == PurchaseInvoiceForm::credit()
               ? PurchaseInvoiceForm::credit()
               : u"نقدي"_s;
}

PurchasesListModel::EditForm PurchasesListModel::editFormOf(const js::Record &purchase)
{
    EditForm f;
    f.supplierName = js::escStr(purchase.value("supplierName"_L1));
    f.invoiceNo = js::escStr(purchase.value("invoiceNo"_L1));
    f.method = methodOf(purchase);
    f.total = js::escStr(purchase.value("totalAmount"_L1));
    const js::Value paid = purchase.value("paidAmount"_L1);
    f.paid = js::truthy(paid) && !paid.isUndefined() ? js::escStr(paid) : u"0"_s;
    return f;
}

QCoro::Task<acc::OpResult<>> PurchasesListModel::saveEdit(StaffAccessSnapshot access, js::Value id,
                                                          EditForm form) const
{
    if (const std::optional<QString> refused = PurchasingAccess::refusal(access, QString::fromLatin1(kLocation)))
        co_return acc::OpResult<>::refused(*refused);
    // The amounts are read as the sale edit reads them: a number ("" is 0),
    // neither below zero, to the cent. A negative total would leave the
    // supplier owed less than nothing and drop the purchase's entry.
    const std::optional<double> typedTotal = NumberReader::finite(form.total);
    const std::optional<double> typedPaid = NumberReader::finite(form.paid);
    if (!typedTotal || !typedPaid)
        co_return acc::OpResult<>::refused(NumberReader::notANumberMessage());
    if (*typedTotal < 0)
        co_return acc::OpResult<>::refused(SaleEditForm::negativeTotalMessage());
    if (*typedPaid < 0)
        co_return acc::OpResult<>::refused(SaleEditForm::negativePaidMessage());
    const double total = js::roundMoney(*typedTotal), paid = js::roundMoney(*typedPaid);
    const js::Value pid = pid_;
    const QString who = co_await PurchasingAccess::actorName(pid);
    const std::optional<js::Record> before = findIn(pid, id);
    if (!before)
        co_return acc::OpResult<>::refused(vanishedMessage());

    js::Record patch;
    patch.insert("supplierName"_L1, js::jsTrim(form.supplierName));
    patch.insert("invoiceNo"_L1, js::jsTrim(form.invoiceNo));
    patch.insert("paymentMethod"_L1, PurchaseInvoiceForm::methods().contains(form.method) ? form.method : u"نقدي"_s);
    patch.insert("totalAmount"_L1, AccountingDB::jn(total));
    patch.insert("paidAmount"_L1, AccountingDB::jn(paid));
    patch.insert("paymentStatus"_L1, total <= paid ? u"مدفوع"_s : u"آجل"_s);
    co_return acc::refusingOnError([&] {
        AccountingDB &db = AccountingDB::instance();
        AccountingDB::Operation op(db);
        if (!db.updatePurchase(id, patch))
            throw acc::AccError(vanishedMessage());
        js::Record details;
        details.insert("purchaseId"_L1, id);
        details.insert("invoiceNo"_L1, shortNo(*before));
        details.insert("before"_L1, AccountingDB::cloneRecord(*before));
        details.insert("changes"_L1, patch);
        db.logActivity(pid, who, u"تعديل فاتورة شراء #"_s + shortNo(*before), details);
    });
}

QCoro::Task<acc::OpResult<>> PurchasesListModel::remove(StaffAccessSnapshot access, js::Value id) const
{
    if (const std::optional<QString> refused = PurchasingAccess::refusal(access, QString::fromLatin1(kLocation)))
        co_return acc::OpResult<>::refused(*refused);
    const js::Value pid = pid_;
    const QString who = co_await PurchasingAccess::actorName(pid);
    const std::optional<js::Record> before = findIn(pid, id);
    if (!before)
        co_return acc::OpResult<>::refused(vanishedMessage());
    co_return acc::refusingOnError([&] {
        AccountingDB &db = AccountingDB::instance();
        AccountingDB::Operation op(db);
        db.deletePurchase(id);
        js::Record details;
        details.insert("purchaseId"_L1, id);
        details.insert("purchase"_L1, AccountingDB::cloneRecord(*before));
        db.logActivity(pid, who, u"حذف فاتورة شراء #"_s + shortNo(*before), details);
    });
}

} // namespace vamlor::models
