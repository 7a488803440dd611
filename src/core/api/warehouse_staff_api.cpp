/*
 * Builds each portal request's path from one root and hands it to the shared ApiClient. Reads go
 * through its get; scan and the other actions go through act, which posts with direct. The static
 * path builders send nothing: a caller passes their result to act with its own body and key. The
 * class has no data members, so a request depends only on its arguments.
 */
#include "core/api/warehouse_staff_api.h"

#include "core/api/api_client.h"
#include "core/api/path_segment.h"

#include <QLatin1StringView>

namespace vamlor::api {

namespace {

const QString kRoot = QStringLiteral("/warehouse-staff");

// Only the id is encoded; what and action are joined as they stand and must bring their own
// slashes. "/orders/", "7" and "/start-prep" give "/warehouse-staff/orders/7/start-prep".
QString under(const QString &what, const QString &id, const QString &action)
{
    return kRoot + what + pathSegment(id) + action;
}

} // namespace

WarehouseStaffApi &WarehouseStaffApi::instance()
{
    static WarehouseStaffApi api;
    return api;
}

QCoro::Task<js::Value> WarehouseStaffApi::me(QString token)
{
    co_return co_await ApiClient::instance().get(kRoot + QStringLiteral("/me"), token);
}

QCoro::Task<js::Value> WarehouseStaffApi::attendanceToday(QString token)
{
    co_return co_await ApiClient::instance().get(kRoot + QStringLiteral("/attendance/today"), token);
}

// The code travels in the body, not the path, so it needs no percent-encoding.
QCoro::Task<js::Value> WarehouseStaffApi::scan(QString code, QString token, QString idempotencyKey)
{
    js::Record body;
    body.insert(QLatin1StringView("code"), code);
    co_return co_await act(scanPath(), body, token, idempotencyKey);
}

QCoro::Task<js::Value> WarehouseStaffApi::orders(QString token)
{
    co_return co_await ApiClient::instance().get(kRoot + QStringLiteral("/orders"), token);
}

QCoro::Task<js::Value> WarehouseStaffApi::pickingList(QString orderId, QString token)
{
    co_return co_await ApiClient::instance().get(under(QStringLiteral("/orders/"), orderId,
                                                       QStringLiteral("/picking-list")),
                                                 token);
}

QCoro::Task<js::Value> WarehouseStaffApi::routes(QString token)
{
    co_return co_await ApiClient::instance().get(kRoot + QStringLiteral("/routes"), token);
}

QCoro::Task<js::Value> WarehouseStaffApi::deliveryOrders(QString token)
{
    co_return co_await ApiClient::instance().get(kRoot + QStringLiteral("/delivery-orders"), token);
}

// The path is passed on unencoded, so any id in it must already have gone through under(). The
// arguments are taken by value because the coroutine outlives the call that starts it, and
// references could dangle while it waits.
QCoro::Task<js::Value> WarehouseStaffApi::act(QString path, js::Value body, QString token, QString idempotencyKey)
{
    co_return co_await ApiClient::instance().direct(QStringLiteral("POST"), path, body, {}, token, 15000,
                                                    idempotencyKey);
}

QString WarehouseStaffApi::startPrepPath(const QString &orderId)
{
    return under(QStringLiteral("/orders/"), orderId, QStringLiteral("/start-prep"));
}

QString WarehouseStaffApi::completePrepPath(const QString &orderId)
{
    return under(QStringLiteral("/orders/"), orderId, QStringLiteral("/complete-prep"));
}

QString WarehouseStaffApi::startRoutePath(const QString &routeId)
{
    return under(QStringLiteral("/routes/"), routeId, QStringLiteral("/start"));
}

QString WarehouseStaffApi::completeRoutePath(const QString &routeId)
{
    return under(QStringLiteral("/routes/"), routeId, QStringLiteral("/complete"));
}

// Takes the stop's own id; the route is not named in the path.
QString WarehouseStaffApi::skipStopPath(const QString &stopId)
{
    return under(QStringLiteral("/route-stops/"), stopId, QStringLiteral("/skip"));
}

QString WarehouseStaffApi::deliverPath(const QString &orderId)
{
    return under(QStringLiteral("/orders/"), orderId, QStringLiteral("/deliver"));
}

QString WarehouseStaffApi::scanPath()
{
    return kRoot + QStringLiteral("/attendance/scan");
}

} // namespace vamlor::api
