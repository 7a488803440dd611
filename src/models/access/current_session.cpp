/*
 * Answers whose books are open and whose name goes into records, falling back at each step rather
 * than failing.
 */
#include "models/access/current_session.h"

#include "acc/store_core.h"
#include "core/auth/pharmacy_auth.h"
#include "models/access/staff_access_store.h"
#include "models/providers/pharmacy_session_provider.h"

namespace vamlor::models {

js::Value CurrentSession::currentAccPid()
{
    std::optional<auth::Pharmacy> p = pharmacySessionProvider().value();
    if (!p)
        p = auth::PharmacyAuth::instance().pharmacy();
    return acc::normPid(p ? p->id : QStringLiteral("p_demo"));
}

QCoro::Task<QString> CurrentSession::currentUserName(QString pharmacyId)
{
    try {
        const std::optional<ActiveStaff> staff = co_await StaffAccessStore::instance().load(pharmacyId);
        // A member stored with an empty name yields that empty text; only a missing member turns
        // into the owner's name.
        co_return staff ? staff->name : ownerName();
    } catch (...) {
        co_return ownerName();
    }
}

} // namespace vamlor::models
