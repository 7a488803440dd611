#pragma once

#include "acc/op_result.h"
#include "core/js/value.h"
#include "models/access/staff_access_snapshot.h"
#include "models/kit/list_books_rows.h"
#include "models/kit/list_page.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>

namespace vamlor::models {

// The purchases register and its dialogs (view, edit, delete) without
// widgets: filters, the page loader, cell texts, the edit form's start values
// and the two writes, each checked against the staff member's access and
// written to the activity log.
class PurchasesListModel
{
public:
    static constexpr auto kLocation = "/app/purchases";

    explicit PurchasesListModel(js::Value pharmacyId) : pid_(std::move(pharmacyId)) {}

    const js::Value &pharmacyId() const { return pid_; }
    QString supplierFilter;
    QString fromDate;
    QString toDate;
    void clearFilters() { supplierFilter.clear(); fromDate.clear(); toDate.clear(); }

    // The names of the supplier select, store order.
    QStringList supplierNames() const;
    // One page of the register for the list's parameters (q, page, per_page).
    ListPage fetch(const js::Record &params) const;
    // The register as it follows the store's change notices: purchases,
    // each read again by its id under the filters as they are then (the
    // model outlives the list that follows them).
    ListBooksRows booksRows() const;

    // Cell texts.
    static QString shortNo(const js::Record &purchase);
    static QString supplierInvoiceText(const js::Record &purchase);
    static int itemCount(const js::Record &purchase);
    static bool isPaid(const js::Record &purchase);

    std::optional<js::Record> find(const js::Value &id) const;
    static std::optional<js::Record> findIn(const js::Value &pharmacyId, const js::Value &id);

    // The purchase's total as "≈ $10.00" at its stored rate, else the
    // pharmacy's current rate; "" without a usable rate.
    QString moneyUsd(const js::Record &purchase) const;
    // The view's item rows: name, qty, gift, price, total.
    static QList<QStringList> viewRows(const js::Record &purchase);

    struct EditForm
    {
        QString supplierName;
        QString invoiceNo;
        QString method;
        QString total;
        QString paid;
    };
    // The edit opens with the stored method; a purchase stored without one
    // shows the method its payment status implies, so an unrelated edit
    // keeps it.
    static EditForm editFormOf(const js::Record &purchase);
    static QString methodOf(const js::Record &purchase);

    // The edit's write: access, a purchase still there, readable amounts;
    // the change and its log entry in one store operation.
    QCoro::Task<acc::OpResult<>> saveEdit(StaffAccessSnapshot access, js::Value id, EditForm form) const;
    QCoro::Task<acc::OpResult<>> remove(StaffAccessSnapshot access, js::Value id) const;
    static QString vanishedMessage();

private:
    // Whether the search (lower-cased) and the filters show the purchase.
    bool shows(const js::Record &purchase, const QString &q) const;

    js::Value pid_;
};

} // namespace vamlor::models
