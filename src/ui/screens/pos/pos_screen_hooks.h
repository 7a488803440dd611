#pragma once

#include "core/js/value.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace vamlor::models {
class PosController;
}

namespace vamlor::ui {

// What the sale screen opens but does not build itself: the printed
// receipt and dosage label, the item quick-info dialog, the information
// panel's catalogue tabs and the new-customer dialog. The application wires
// them at start; an unset hook leaves its action doing nothing (its tab
// shows a plain note). UI thread only.
struct PosScreenHooks
{
    // The receipt of the active cart under the title ("إيصال", "فاتورة ضريبية", "طباعة الباركود").
    std::function<QCoro::Task<>(QWidget *context, models::PosController *pos, QString title)> printReceipt;
    // One dosage label: dosage text, item name, pharmacy name, warning line.
    std::function<QCoro::Task<>(QWidget *context, QString dosage, QString itemName, QString pharmacyName,
                                QString warning)>
        printDosageLabel;
    std::function<void(QWidget *context, models::PosController *pos, js::Value stockId)> openItemQuickInfo;
    // The content of the information panel's tab "alternatives",
    // "pricehistory" or "medinfo" for the selected line; the panel owns the
    // widget it gets and asks again when the line or the tab changes.
    std::function<QWidget *(const QString &tab, models::PosController *pos, bool costHidden, QWidget *parent)>
        infoTab;
    // A new registered customer; none when the dialog was closed.
    std::function<QCoro::Task<std::optional<js::Record>>(QWidget *context, js::Value pharmacyId)> addCustomer;

    static PosScreenHooks &instance();
};

} // namespace vamlor::ui
