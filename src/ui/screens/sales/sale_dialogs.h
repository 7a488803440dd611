#pragma once

#include "core/js/value.h"

#include <QCoro/QCoroTask>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace vamlor::ui {

class KvGrid;

// The read-only views of a sale, a sales return and a customer payment, the
// header edit and the deletion of a sale, and the A4 print of a sale. Each
// looks its record up when it opens and does nothing when it is gone. A
// follow-up dialog opens only after the first has closed and only while the
// calling widget still exists. Dialogs open outside the page's staff scope:
// the caller says whether the edit may be offered (mayEdit); the edit and the
// deletion ask for the member's access again before they write.

// Completes after the view (and an edit opened from it) has closed;
// onChanged runs after a successful edit.
QCoro::Task<> viewSale(QWidget *context, js::Value pharmacyId, js::Value saleId, bool mayEdit,
                       std::function<void()> onChanged = {});
// True after a successful save.
QCoro::Task<bool> editSale(QWidget *context, js::Value pharmacyId, js::Value saleId,
                           std::function<void()> onChanged = {});
// Asks, deletes, reports; true after a deletion (onDone has then run).
QCoro::Task<bool> deleteSale(QWidget *context, js::Value pharmacyId, js::Value saleId,
                             std::function<void()> onDone = {});
QCoro::Task<> viewSalesReturn(QWidget *context, js::Value pharmacyId, js::Value returnId,
                              bool mayEdit = true);
QCoro::Task<> viewCustomerPayment(QWidget *context, js::Value pharmacyId, js::Value paymentId,
                                  js::Value customerId);
// The sale on A4 through the print dialog.
QCoro::Task<> printSale(js::Record sale);

// Pieces shared by the document dialogs: label-value texts two to a row, and
// the lines table (name, quantity, price, total).
QWidget *labelValueGrid(const QList<QPair<QString, QString>> &pairs, QWidget *parent);
KvGrid *documentItemsTable(const QList<QStringList> &rows, QWidget *parent);

} // namespace vamlor::ui
