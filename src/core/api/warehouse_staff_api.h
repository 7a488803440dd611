#pragma once

#include "core/js/value.h"

#include <QString>

#include <QCoro/QCoroTask>

namespace vamlor::api {

// The warehouse staff portal's requests ("/warehouse-staff/..."), with the
// staff token. Reads follow ApiClient::get (the offline cache answers when
// there is no connection). Actions and attendance scans are sent now or
// never (ApiClient::direct) with the caller's Idempotency-Key: a scan is
// never replayed hours later from the outbox, and an action sent again
// after a lost answer is applied once. Ids are percent-encoded path
// segments. Answers that are not maps become empty maps. UI thread only.
class WarehouseStaffApi
{
public:
    static WarehouseStaffApi &instance();

    QCoro::Task<js::Value> me(QString token);
    QCoro::Task<js::Value> attendanceToday(QString token);
    QCoro::Task<js::Value> scan(QString code, QString token, QString idempotencyKey);

    QCoro::Task<js::Value> orders(QString token);
    QCoro::Task<js::Value> pickingList(QString orderId, QString token);
    QCoro::Task<js::Value> routes(QString token);
    QCoro::Task<js::Value> deliveryOrders(QString token);

    // POST of an action path built by the paths below, with its body (none:
    // no body).
    QCoro::Task<js::Value> act(QString path, js::Value body, QString token, QString idempotencyKey);
    static QString startPrepPath(const QString &orderId);
    static QString completePrepPath(const QString &orderId);
    static QString startRoutePath(const QString &routeId);
    static QString completeRoutePath(const QString &routeId);
    static QString skipStopPath(const QString &stopId);
    static QString deliverPath(const QString &orderId);
    static QString scanPath();
};

} // namespace vamlor::api
