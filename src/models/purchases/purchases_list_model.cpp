/*
 * Filters a pharmacy's stored purchases into pages, turns single records into cell and dialog
 * texts, and carries out the edit and the deletion. The page loader and the reader behind change
 * notices share one filter test, so a row that arrives by a notice meets the same search, supplier
 * and dates as a loaded page. Both writes keep one order: access, the name for the log, the record
 * as it stands, then a store operation holding the change and its log entry.
 */
#include "models/purchases/purchases_list_model.h"

#include "acc/admin_book.h"
#include "acc/parties_book.h"
#include "acc/purchases_book.h"
#include "acc/store_core.h"
#include "acc/views/purchase_view.h"
#include "acc/views/supplier_view.h"
#include "core/format/money.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "core/js/number_text.h"
#include "core/js/packed_fields.h"
#include "models/kit/number_reader.h"
#include "models/purchases/purchase_invoice_form.h"
#include "models/purchases/purchasing_access.h"
#include "models/sales/sale_edit_form.h"

#include <cmath>
#include <vector>

namespace vamlor::models {

using namespace Qt::StringLiterals;

QString PurchasesListModel::vanishedMessage()
{
    return acc::PurchasesBook::purchaseGoneMessage();
}

QStringList PurchasesListModel::supplierNames() const
{
    QStringList out;
    for (const js::Value &v : acc::partiesBook().getSuppliers(pid_))
        out.append(acc::SupplierView(v.toMap()).name());
    return out;
}

bool PurchasesListModel::shows(const js::Record &purchase, const QString &q) const
{
    const acc::PurchaseView p(purchase);
    // q must come in lower-cased, as only the record's texts are lowered here. The search accepts
    // a part of the invoice number or of the supplier name; the supplier filter below needs the
    // whole name, case included.
    if (!q.isEmpty() && !p.givenInvoiceNo().toLower().contains(q) && !p.givenSupplierName().toLower().contains(q))
        return false;
    if (!supplierFilter.isEmpty() && p.supplierName() != supplierFilter)
        return false;
    // With both dates empty the date is not looked at, so a purchase without one still shows; a
    // single bound is enough to bring the range test in.
    return (fromDate.isEmpty() && toDate.isEmpty()) ||
           js::dateInRange(p.date(), js::Value(fromDate), js::Value(toDate));
}

namespace {

// The register's search among the loader params, lower-cased.
QString searchOf(const js::Record &params)
{
    return js::escStr(params.value(ListPage::kQuery)).toLower();
}

// What the filters read of a purchase, the pharmacy first: a year of
// purchases is filtered at each load without decoding one.
const QList<QLatin1StringView> &filteredFields()
{
    // The order matters: fetch compares place 0 with the pharmacy and decodes the places from 1 on
    // for the filters. A field that shows() tests must be listed here, or fetch would filter as
    // though the purchase lacked it.
    static const QList<QLatin1StringView> fields{acc::PurchaseView::kPharmacyId, acc::PurchaseView::kInvoiceNo,
                                                 acc::PurchaseView::kSupplierName, acc::PurchaseView::kDate};
    return fields;
}

} // namespace

ListPage PurchasesListModel::fetch(const js::Record &params) const
{
    const QString q = searchOf(params);
    const QList<QLatin1StringView> &fields = filteredFields();
    const acc::StoreCore::FieldsSnapshot rows =
        acc::purchasesBook().accFieldsSnapshot(acc::CollectionKeys::kPurchases(), fields);
    // The pharmacy is compared by its stored bytes and the other fields are
    // decoded only under a search or a filter; only the purchases of the page
    // shown are decoded whole.
    const bool filtered = !q.isEmpty() || !supplierFilter.isEmpty() || !fromDate.isEmpty() || !toDate.isEmpty();
    const QByteArray pidText = pid_.isString() ? pid_.toString().toUtf8() : QByteArray();
    js::PackedFields purchase(fields);
    std::vector<qsizetype> places;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        rows.readAt(i, purchase);
        if (!purchase.at(0).equals(pid_, pidText))
            continue;
        if (filtered) {
            // shows() takes a record, so the decoded fields go into a small one under their own
            // names; a field the row lacks is left out, not inserted as undefined.
            js::Record read;
            for (qsizetype k = 1; k < fields.size(); ++k)
                if (const js::Value v = purchase.at(k).value(); !v.isUndefined())
                    read.insert(fields.at(k), v);
            if (!shows(read, q))
                continue;
        }
        places.push_back(i);
    }
    // n counts matches, not stored rows: if rows 2, 5 and 9 match, the total is 3 and n = 1 reads
    // row 5. The reader holds rows and places by reference, so it is good only while this call
    // runs.
    return ListPage::local(qint64(places.size()),
                           [&](qint64 n) { return js::Value(rows.recordAt(places[size_t(n)])); }, params);
}

ListBooksRows PurchasesListModel::booksRows() const
{
    ListBooksRows rows;
    rows.rowsKey = acc::CollectionKeys::kPurchases();
    rows.idOf = [](const js::Value &item) { return acc::PurchaseView(item.toMap()).id(); };
    rows.itemOf = [this](const js::Value &shown, const js::Record &params) -> std::optional<js::Value> {
        const std::optional<js::Record> purchase =
            acc::storeCore().findById(acc::CollectionKeys::kPurchases(), acc::PurchaseView(shown.toMap()).idValue());
        // The purchase is judged as it is stored now, not as it was shown; no value means it is
        // gone or no longer passes the filters.
        if (!purchase || !shows(*purchase, searchOf(params)))
            return std::nullopt;
        return js::Value(*purchase);
    };
    return rows;
}

QString PurchasesListModel::shortNo(const js::Record &purchase)
{
    return acc::PurchaseView(purchase).shortNo();
}

QString PurchasesListModel::supplierInvoiceText(const js::Record &purchase)
{
    const QString t = acc::PurchaseView(purchase).givenInvoiceNo();
    return t.isEmpty() ? u"—"_s : t;
}

int PurchasesListModel::itemCount(const js::Record &purchase)
{
    return int(acc::PurchaseView(purchase).items().size());
}

bool PurchasesListModel::isPaid(const js::Record &purchase)
{
    const acc::PurchaseView p(purchase);
    // Judged by the amounts, not by the stored payment status, with the same comparison saveEdit
    // uses to set that status: 100 paid of 100 is paid, and so is a total of 0 with nothing paid.
    return p.paidAmount() >= p.totalAmount();
}

std::optional<js::Record> PurchasesListModel::find(const js::Value &id) const
{
    return findIn(pid_, id);
}

std::optional<js::Record> PurchasesListModel::findIn(const js::Value &pid, const js::Value &id)
{
    // Through the books' index by id; every purchase is read only when that
    // finds none of the pharmacy's (an id another pharmacy holds too).
    const acc::PurchasesBook &book = acc::purchasesBook();
    if (std::optional<js::Record> found = book.findById(acc::CollectionKeys::kPurchases(), id);
        found && acc::PurchaseView(*found).pharmacyIdValue() == pid)
        return found;
    for (const js::Value &v : book.getPurchases(pid)) {
        const acc::PurchaseView p(v.toMap());
        if (p.idValue() == id)
            return p.record();
    }
    return std::nullopt;
}

QString PurchasesListModel::moneyUsd(const js::Record &purchase) const
{
    const acc::PurchaseView p(purchase);
    // Only an absent rate falls back to the pharmacy's current one; a rate that is present but
    // zero, negative or not finite ends in the empty text. A total of 15000 at a rate of 1500
    // gives "≈ $10.00".
    const double r = p.exchangeRate().value_or(acc::adminBook().getCurrentRate(pid_));
    if (!std::isfinite(r) || r <= 0)
        return {};
    return u"≈ $"_s + js::toFixed(2, p.totalAmount() / r);
}

QList<QStringList> PurchasesListModel::viewRows(const js::Record &purchase)
{
    QList<QStringList> rows;
    const QString symbol = u" "_s + format::currentCurrencySymbol();
    for (const js::Value &v : acc::PurchaseView(purchase).items()) {
        const acc::PurchaseLineView l(v.toMap());
        const QString gift = l.givenGiftQty();
        rows.append({l.name(), l.qtyText(), gift.isEmpty() ? u"—"_s : u"+"_s + gift, l.unitCostShown() + symbol,
                     l.lineTotalShown() + symbol});
    }
    return rows;
}

QString PurchasesListModel::methodOf(const js::Record &purchase)
{
    const acc::PurchaseView p(purchase);
    const QString stored = p.givenPaymentMethod();
    // A stored method the invoice form does not know is treated like a missing one. The status
    // then decides: credit, whose text serves as both status and method, stays credit, and the
    // rest become cash.
    if (PurchaseInvoiceForm::methods().contains(stored))
        return stored;
    return p.paymentStatus() == PurchaseInvoiceForm::credit()
               ? PurchaseInvoiceForm::credit()
               : u"نقدي"_s;
}

PurchasesListModel::EditForm PurchasesListModel::editFormOf(const js::Record &purchase)
{
    EditForm f;
    const acc::PurchaseView p(purchase);
    f.supplierName = p.supplierName();
    f.invoiceNo = p.invoiceNo();
    f.method = methodOf(purchase);
    f.total = p.totalAmountText();
    const QString paid = p.givenPaidAmount();
    f.paid = paid.isEmpty() ? u"0"_s : paid;
    return f;
}

// The arguments are taken by value because the coroutine can suspend, and references to the
// caller's objects could dangle by then. The checks that need no waiting come first, so a refused
// or unreadable edit ends before the books are read.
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
    // Rounding comes before the comparison that sets the status: a total typed as 100.004 against
    // 100 paid becomes 100 and counts as paid.
    const double total = js::roundMoney(*typedTotal), paid = js::roundMoney(*typedPaid);
    // Copied before the wait; what follows uses this copy and static methods, so it does not reach
    // into the model after resuming.
    const js::Value pid = pid_;
    const QString who = co_await PurchasingAccess::actorName(pid);
    // Read after the wait, since the purchase may have been changed or deleted meanwhile. This is
    // also the earlier state that the log entry keeps.
    const std::optional<js::Record> before = findIn(pid, id);
    if (!before)
        co_return acc::OpResult<>::refused(vanishedMessage());

    js::Record patch;
    using acc::PurchaseView;
    patch.insert(PurchaseView::kSupplierName, js::jsTrim(form.supplierName));
    patch.insert(PurchaseView::kInvoiceNo, js::jsTrim(form.invoiceNo));
    patch.insert(PurchaseView::kPaymentMethod,
                 PurchaseInvoiceForm::methods().contains(form.method) ? form.method : u"نقدي"_s);
    patch.insert(PurchaseView::kTotalAmount, acc::jn(total));
    patch.insert(PurchaseView::kPaidAmount, acc::jn(paid));
    // The status follows the amounts and not the chosen method: for a total of 50, paying 50 or 60
    // stores paid, and 49.99 stores credit.
    patch.insert(PurchaseView::kPaymentStatus, total <= paid ? u"مدفوع"_s : u"آجل"_s);
    co_return acc::refusingOnError([&]() -> acc::OpResult<> {
        acc::StoreCore::Operation op(acc::storeCore());
        const acc::OpResult<js::Record> updated = acc::purchasesBook().updatePurchase(id, patch);
        // A refused update returns before the logging, so the log gets no entry for a change that
        // was not made.
        if (!updated)
            return acc::OpResult<>::refusalOf(updated);
        js::Record details;
        details.insert("purchaseId"_L1, id);
        // The entry names the purchase by the number it had before the edit; a new number appears
        // under the changes.
        details.insert("invoiceNo"_L1, shortNo(*before));
        details.insert("before"_L1, acc::cloneRecord(*before));
        details.insert("changes"_L1, patch);
        acc::adminBook().logActivity(pid, who, u"تعديل فاتورة شراء #"_s + shortNo(*before), details);
        return acc::OpResult<>::ok();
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
    co_return acc::refusingOnError([&]() -> acc::OpResult<> {
        acc::StoreCore::Operation op(acc::storeCore());
        const acc::OpResult<> deleted = acc::purchasesBook().deletePurchase(id);
        if (!deleted)
            return deleted;
        js::Record details;
        details.insert("purchaseId"_L1, id);
        // The whole purchase goes into the log, not just its id, from the copy read before
        // deletePurchase; a lookup at this point could no longer supply it.
        details.insert("purchase"_L1, acc::cloneRecord(*before));
        acc::adminBook().logActivity(pid, who, u"حذف فاتورة شراء #"_s + shortNo(*before), details);
        return acc::OpResult<>::ok();
    });
}

} // namespace vamlor::models
