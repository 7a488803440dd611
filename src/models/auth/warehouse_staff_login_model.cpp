/*
 * Signs warehouse staff in with the texts this model holds. submit() copies them, marks the form
 * busy and awaits the login, then either asks for the portal or keeps the failure for error().
 */
#include "models/auth/warehouse_staff_login_model.h"

#include "core/api/api_exception.h"
#include "core/async/detach.h"
#include "core/auth/warehouse_staff_auth.h"
#include "models/auth/auth_locations.h"

#include <QDebug>
#include <QPointer>

#include <exception>

namespace vamlor::models {

WarehouseStaffLoginModel::WarehouseStaffLoginModel(QObject *parent) : QObject(parent) {}

QString WarehouseStaffLoginModel::buttonLabel() const
{
    return busy_ ? QStringLiteral("جارٍ التحقق...") : QStringLiteral("دخول");
}

void WarehouseStaffLoginModel::setBusy(bool busy)
{
    busy_ = busy;
    Q_EMIT changed();
}

QCoro::Task<> WarehouseStaffLoginModel::submit()
{
    if (busy_)
        co_return;
    const QString name = username_.trimmed();
    const QString secret = password_;
    // Ends silently: no signal is sent and an earlier error stays.
    if (name.isEmpty() || secret.isEmpty())
        co_return;

    error_.reset();
    setBusy(true);

    QPointer<WarehouseStaffLoginModel> self(this);
    bool signedIn = false;
    std::optional<QString> failure;
    try {
        co_await auth::WarehouseStaffAuth::instance().login(name, secret);
        signedIn = true;
    } catch (const api::ApiException &e) {
        failure = e.message().isEmpty() ? failedText() : e.message();
    } catch (...) {
        qWarning().noquote() << "STAFF SIGN-IN FAILED: " << async::describe(std::current_exception());
        failure = failedText();
    }
    if (!self)
        co_return;
    // Sent while busy_ is still true, so a submit() started by a listener returns at once.
    if (signedIn)
        Q_EMIT navigateTo(AuthLocations::warehouseStaffPortal());
    // Tested a second time because a listener of navigateTo() may delete this model, and the lines
    // below write to its members.
    if (!self)
        co_return;
    error_ = failure;
    setBusy(false);
}

} // namespace vamlor::models
