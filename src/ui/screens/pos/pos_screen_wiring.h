#pragma once

#include "core/js/value.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

namespace vamlor::models {
class PosController;
}

// What the sale screen's panes share to open the item dialogs and print:
// the staff access of the page, the quick card with its actions bound to
// the screen's controller, and a print whose failure is told to the cashier.
namespace vamlor::ui {

// The purchase prices are hidden for the active staff member ("pos-cost-info"
// in the frame's staff access above the widget; false outside a frame).
bool posCostHidden(const QWidget *widget);

// The quick card of a stock item from a cart line: adds to the cart through
// the controller, goes to the item ledger, opens the item card through the
// hook the stock pages set. Cost hidden as the page says.
void openPosItemQuickInfo(QWidget *context, models::PosController *pos, js::Value stockId);

// Waits for a print; a failure of the print layer or of the dialog is shown
// as an error toast on the context (when it is still there).
QCoro::Task<> posPrint(QPointer<QWidget> context, QCoro::Task<> print);

} // namespace vamlor::ui
