/*
 * Reads, writes and deletes the preference that remembers the active staff member, and reaches the
 * books for the users and the secrets flag. Reading sorts the outcome into owner, staff or
 * unreadable, and load() then drops that distinction.
 */
#include "models/access/staff_access_store.h"

#include "acc/admin_book.h"
#include "acc/store_sync.h"
#include "core/settings/local_prefs.h"

namespace vamlor::models {

StaffAccessStore &StaffAccessStore::instance()
{
    static StaffAccessStore store;
    return store;
}

// The id goes in unchanged, so "5" gives "zr_active_staff_5"; loading and saving must use the same
// spelling of the id.
QString StaffAccessStore::keyFor(const QString &pharmacyId)
{
    return QStringLiteral("zr_active_staff_") + pharmacyId;
}

QCoro::Task<StaffAccessStore::Stored> StaffAccessStore::loadStored(QString pharmacyId)
{
    std::optional<QString> text;
    try {
        text = co_await settings::LocalPrefs::instance().read(keyFor(pharmacyId));
    } catch (...) {
        // A failed read must not look like a missing key, which would mean the owner.
        co_return Stored{Stored::Kind::unreadable, std::nullopt};
    }
    if (!text || text->isEmpty())
        co_return Stored{};
    if (std::optional<ActiveStaff> staff = ActiveStaff::fromJsonString(*text))
        co_return Stored{Stored::Kind::staff, std::move(staff)};
    co_return Stored{Stored::Kind::unreadable, std::nullopt};
}

QCoro::Task<std::optional<ActiveStaff>> StaffAccessStore::load(QString pharmacyId)
{
    const Stored stored = co_await loadStored(std::move(pharmacyId));
    co_return stored.staff;
}

// Unlike loadStored(), this catches nothing, so a failed write or removal reaches the awaiting
// caller.
QCoro::Task<> StaffAccessStore::save(QString pharmacyId, std::optional<ActiveStaff> staff)
{
    if (staff)
        co_await settings::LocalPrefs::instance().write(keyFor(pharmacyId), staff->toJsonString());
    else
        co_await settings::LocalPrefs::instance().remove(keyFor(pharmacyId));
}

js::List StaffAccessStore::usersOf(const QString &pharmacyId)
{
    // The books are asked with the normalised id, unlike the preference key.
    return acc::adminBook().getUsers(acc::normPid(pharmacyId));
}

bool StaffAccessStore::secretsHidden()
{
    return acc::storeSync().hideSecrets;
}

} // namespace vamlor::models
