#pragma once

#include "core/auth/warehouse_staff.h"

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace vamlor::auth {

// The session of a drug-warehouse staff member in the staff portal. It has
// its own token ("warehouse_staff_api_token", protected, with the address it
// was issued for beside it in "warehouse_staff_api_token_base_url") and is
// independent of the pharmacy session: both may be stored at once. There is
// no offline sign-in for the portal.
//
// As for the pharmacy session, a token issued for another server address
// than the current one counts as signed out here and is never sent.
//
// UI thread only.
class WarehouseStaffAuth : public QObject
{
    Q_OBJECT

public:
    explicit WarehouseStaffAuth(QObject *parent = nullptr);
    ~WarehouseStaffAuth() override;

    static WarehouseStaffAuth &instance();
    // Replaces the process instance; nullptr restores the default. Not owned.
    static void setInstance(WarehouseStaffAuth *auth);
    static void resetForTests();

    // The signed-in staff member, or none.
    std::optional<WarehouseStaff> staff() const { return staff_; }

    // The stored portal token when it was issued for the current address.
    std::optional<QString> tokenNow();
    QCoro::Task<std::optional<QString>> token();

    // Errors (ApiException) go to the caller unchanged.
    QCoro::Task<WarehouseStaff> login(QString username, QString password);
    // The staff member of the stored session, or none; a 401 deletes the
    // token. An outage answer (0, 408, 429, 5xx) is treated like no answer:
    // the cached answer is used.
    QCoro::Task<std::optional<WarehouseStaff>> restoreSession();
    // Signs out on the server (errors ignored), then forgets the session.
    QCoro::Task<> logout();
    // Forgets the session without calling the server.
    QCoro::Task<> forget();

Q_SIGNALS:
    void staffChanged();

private:
    QCoro::Task<> setToken(std::optional<QString> token, QString baseUrl);
    void keepStaff(std::optional<WarehouseStaff> staff);

    std::optional<WarehouseStaff> staff_;
};

} // namespace vamlor::auth
