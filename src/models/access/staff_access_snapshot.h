#pragma once

#include "models/access/active_staff.h"

#include "core/js/value.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace vamlor::models {

// One hideable page section: the key the owner ticks in the users page, the
// heading and description it is offered under, the page(s) it acts on, and
// what it hides there (sections whose title contains the block title, stat
// tiles whose trimmed label is one of the stat labels).
struct SectionEntry
{
    QString key;
    QString group;
    QString description;
    std::optional<QString> route;
    QStringList extraRoutes;
    std::optional<QString> blockTitle;
    QStringList statLabels;

    bool actsOn(const QString &baseLocation) const
    {
        return (route && *route == baseLocation) || extraRoutes.contains(baseLocation);
    }
};

// Who is at the controls and what is hidden from them; immutable, replaced
// whole. The owner (no active member) sees everything; a staff member never
// sees the users page and not the pages and sections the owner hid.
//
// Staff access fails closed: a member whose user record is gone, a stored
// member that cannot be read while a staff session runs, and a staff session
// without a stored member are "locked": only the dashboard is shown (with
// every hideable section of it hidden) and the staff picker stays usable,
// until someone signs in through it.
class StaffAccessSnapshot
{
public:
    static constexpr auto kDashboard = "/app/dashboard";
    static constexpr auto kUsersPage = "/app/users";

    // The empty snapshot: the owner, no users.
    StaffAccessSnapshot() = default;
    // users: the pharmacy's user records (loaded only with a member active).
    StaffAccessSnapshot(std::optional<ActiveStaff> active, js::List users);
    // Nobody known at the controls although a staff session runs.
    static StaffAccessSnapshot locked(js::List users = {});

    const std::optional<ActiveStaff> &active() const { return active_; }
    const js::List &users() const { return users_; }
    // Whether access failed closed (see above).
    bool isLocked() const;

    bool isPageHidden(const QString &location) const;
    bool isSectionHidden(const QString &key) const;
    // Block titles hidden on the page, in table order.
    QStringList hiddenSectionMatches(const QString &baseLocation) const;
    // Stat labels hidden on the page, as stored.
    QSet<QString> hiddenStatLabels(const QString &baseLocation) const;
    // The user records the staff picker offers: every member not stopped,
    // and the active member's own record even when stopped.
    js::List pickableUsers() const;

    // The 20 hideable sections, in their order.
    static const QList<SectionEntry> &sectionTable();

private:
    std::optional<js::Record> activeUser() const;
    bool sectionKeyHidden(const QString &key, const std::optional<js::Record> &user) const;

    std::optional<ActiveStaff> active_;
    js::List users_;
    bool unknownStaff_ = false;
};

} // namespace vamlor::models
