/*
 * Keeps the sign-in locations as functions in one place, so the models that return a location or
 * send one through navigateTo() use the same spelling of it.
 */
#pragma once

#include <QString>

namespace vamlor::models {

// The locations the sign-in pages lead to.
struct AuthLocations
{
    static QString splash() { return QStringLiteral("/splash"); }
    static QString roleSelect() { return QStringLiteral("/role-select"); }
    static QString pharmacyLogin() { return QStringLiteral("/pharmacy/login"); }
    static QString warehouseStaffLogin() { return QStringLiteral("/warehouse-staff/login"); }
    static QString dashboard() { return QStringLiteral("/app/dashboard"); }
    static QString warehouseStaffPortal() { return QStringLiteral("/warehouse-staff/portal"); }
};

} // namespace vamlor::models
