/*
 * Tries the stored sessions one after the other and turns the first one found into a location. A
 * restore that throws is logged and leaves its optional empty, so control moves on to the next
 * choice.
 */
#include "models/auth/splash_model.h"

#include "core/async/detach.h"
#include "core/auth/pharmacy_auth.h"
#include "core/auth/warehouse_staff_auth.h"
#include "models/auth/auth_locations.h"
#include "models/auth/session_start.h"

#include <QDebug>

#include <exception>
#include <optional>

namespace vamlor::models {

QCoro::Task<QString> SplashModel::decide()
{
    // Declared outside the try block, so it is still empty after an exception and the staff
    // session gets its turn.
    std::optional<auth::Pharmacy> pharmacy;
    try {
        pharmacy = co_await auth::PharmacyAuth::instance().restoreSession();
    } catch (...) {
        qWarning().noquote() << "SESSION RESTORE FAILED: " << async::describe(std::current_exception());
    }
    if (pharmacy) {
        SessionStart::applyCurrencyOf(pharmacy->id);
        co_return AuthLocations::dashboard();
    }

    std::optional<auth::WarehouseStaff> staff;
    try {
        staff = co_await auth::WarehouseStaffAuth::instance().restoreSession();
    } catch (...) {
        qWarning().noquote() << "STAFF SESSION RESTORE FAILED: " << async::describe(std::current_exception());
    }
    co_return staff ? AuthLocations::warehouseStaffPortal() : AuthLocations::roleSelect();
}

} // namespace vamlor::models
