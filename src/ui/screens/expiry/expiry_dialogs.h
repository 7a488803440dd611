#pragma once

#include "core/js/value.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

class QWidget;

// The dialogs of the expiry page: single and bulk write-offs, the expiry
// date correction, and the way to a return to the supplier.
namespace vamlor::ui {

QCoro::Task<> expWriteOff(QWidget *context, js::Value pharmacyId, js::Value id, std::function<void()> onDone);
QCoro::Task<> openBulkWriteOffModal(QWidget *context, js::Value pharmacyId, js::List records,
                                    std::function<void()> onDone);
QCoro::Task<> expEditExpiry(QWidget *context, js::Value pharmacyId, js::Value id, std::function<void()> onDone);
void expReturnToSupplier(const QString &name);

} // namespace vamlor::ui
