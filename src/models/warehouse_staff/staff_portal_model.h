#pragma once

#include "core/js/value.h"
#include "models/kit/send_keys.h"
#include "models/warehouse/wh_values.h"
#include "models/warehouse_staff/staff_portal_rules.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace vamlor::models {

// The warehouse staff portal without widgets: the session, the role tabs,
// attendance, the picker queue and the courier routes, refreshed every 25 s.
// Actions and scans are sent now or never with an Idempotency-Key (a scan
// sent without a connection is never replayed later), kept for a retry only
// while the server has not answered; their outcome is one toast. An action
// or scan already out is not sent again. Loads overtaken by a newer load of
// the same list are dropped.
class StaffPortalModel : public QObject
{
    Q_OBJECT

public:
    static constexpr int kRefreshMs = 25000;
    static QString loginPath() { return QStringLiteral("/warehouse-staff/login"); }

    explicit StaffPortalModel(QObject *parent = nullptr);

    QCoro::Task<> start();
    QCoro::Task<> refreshAll();
    QCoro::Task<> logout();

    const std::optional<js::Record> &staff() const { return staff_; }
    QString role() const;
    // The session is kept after no connection or a server error at start.
    bool awaitingRetry() const { return retry_; }
    const QString &tab() const { return tab_; }
    void setTab(const QString &tab);
    const StaffAttendance &attendance() const { return attendance_; }

    const QString &pendingCount() const { return pendingCount_; }
    const QString &doneToday() const { return doneToday_; }
    const std::optional<QList<js::Record>> &orders() const { return orders_; }
    const std::optional<QString> &ordersError() const { return ordersError_; }
    const std::optional<QList<js::Record>> &routes() const { return routes_; }
    const std::optional<QString> &routesError() const { return routesError_; }
    const QList<js::Record> &direct() const { return direct_; }

    // The gate code; true when it was answered (the field is then cleared).
    // A blank code, or one already out, does nothing and answers false.
    QCoro::Task<bool> scan(QString code);
    QCoro::Task<> startPrep(QString orderId);
    QCoro::Task<> completePrep(QString orderId);
    QCoro::Task<> startRoute(QString routeId);
    QCoro::Task<> completeRoute(QString routeId);
    // The prompt's answer: none (cancelled or dismissed) skips nothing.
    QCoro::Task<> skipStop(QString stopId, std::optional<QString> promptAnswer);
    // True when delivered (the dialog closes); a blank code is refused.
    QCoro::Task<bool> deliver(QString orderId, QString code, QString recipient);
    QCoro::Task<js::Value> pickingList(QString orderId);

    QCoro::Task<> loadAttendance();
    QCoro::Task<> loadPicker();
    QCoro::Task<> loadRoutes();
    QCoro::Task<> loadDirect();

Q_SIGNALS:
    void changed();
    void toast(const QString &message);
    void navigate(const QString &path);

private:
    QCoro::Task<std::optional<QString>> token();
    // POSTs an action; true when answered. Toasts the outcome.
    QCoro::Task<bool> act(QString path, js::Value body, QString success);

    std::optional<js::Record> staff_;
    bool retry_ = false;
    QString tab_ = QStringLiteral("picker");
    StaffAttendance attendance_;
    QString pendingCount_ = QStringLiteral("0");
    QString doneToday_ = QStringLiteral("0");
    std::optional<QList<js::Record>> orders_;
    std::optional<QString> ordersError_;
    std::optional<QList<js::Record>> routes_;
    std::optional<QString> routesError_;
    QList<js::Record> direct_;
    WhLatest attendanceLoads_, pickerLoads_, routeLoads_, directLoads_;
    std::shared_ptr<SendKeys> keys_ = std::make_shared<SendKeys>(SendKeys::kMaxAgeMs);
    QTimer timer_;
};

} // namespace vamlor::models
