#pragma once

#include "core/js/value.h"
#include "models/purchases/purchases_list_model.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace vamlor::ui {

// The view, edit and delete dialogs of one stored purchase. Each calls
// onChanged after it changed the books; a refused change shows its reason.
QCoro::Task<> viewPurchase(QPointer<QWidget> context, models::PurchasesListModel model, js::Value id,
                           std::function<void()> onChanged);
QCoro::Task<> editPurchase(QPointer<QWidget> context, models::PurchasesListModel model, js::Value id,
                           std::function<void()> onChanged);
QCoro::Task<> deletePurchase(QPointer<QWidget> context, models::PurchasesListModel model, js::Value id,
                             std::function<void()> onChanged);

} // namespace vamlor::ui
