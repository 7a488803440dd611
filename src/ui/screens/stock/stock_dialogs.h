#pragma once

#include "core/js/value.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

class QWidget;

// The dialogs the stock list and the expiry page open on stock items. Each
// opens over context's window, calls onDone once after it saved, never when
// cancelled, and completes when it has closed.
namespace vamlor::ui {

QCoro::Task<> openBulkPriceModal(QWidget *context, js::List items, std::function<void()> onDone);
QCoro::Task<> setShelf(QWidget *context, js::Value pharmacyId, js::Value id, std::function<void()> onDone);
QCoro::Task<> deleteStock(QWidget *context, js::Value pharmacyId, js::Value id, std::function<void()> onDone);
// The catalogue issue report of a stock item linked to a material.
QCoro::Task<> reportStockIssue(QWidget *context, js::Value pharmacyId, js::Value id);
QCoro::Task<> reportMaterialIssueFlow(QWidget *context, js::Value materialId, QString name, js::Record info);
// Writes the CSV of the pharmacy's whole stock to the Downloads folder; a
// failed write says so and names the file.
QCoro::Task<> exportStockCsv(QWidget *context, js::Value pharmacyId);
// Writes bytes to the Downloads folder: the ok toast, or an error toast that
// names the file. True when written.
QCoro::Task<bool> saveExport(QWidget *context, QString fileName, QByteArray bytes, QString okToast);

} // namespace vamlor::ui
