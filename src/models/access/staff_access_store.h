#pragma once

#include "core/js/value.h"
#include "models/access/active_staff.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace vamlor::models {

// Which staff member is at the controls of a pharmacy, remembered across
// restarts in the preference "zr_active_staff_<pharmacy id as given>"; no
// key means the owner.
class StaffAccessStore
{
public:
    // What the preference says.
    struct Stored
    {
        enum class Kind { owner, staff, unreadable };
        Kind kind = Kind::owner;
        std::optional<ActiveStaff> staff; // with kind staff
    };

    static StaffAccessStore &instance();

    static QString keyFor(const QString &pharmacyId);

    // The active member, or none for the owner and for a stored value that
    // cannot be read.
    QCoro::Task<std::optional<ActiveStaff>> load(QString pharmacyId);
    // The same, telling an unreadable value apart from the owner: access
    // must fail closed on it while a staff session runs.
    QCoro::Task<Stored> loadStored(QString pharmacyId);
    // None deletes the key (the owner).
    QCoro::Task<> save(QString pharmacyId, std::optional<ActiveStaff> staff);

    // The pharmacy's users as the books hold them.
    static js::List usersOf(const QString &pharmacyId);
    // A staff session hides the users' password hashes from the books.
    static bool secretsHidden();
};

} // namespace vamlor::models
