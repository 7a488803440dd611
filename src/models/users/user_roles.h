#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace vamlor::models {

// The staff roles the users page offers, in the order of every role select.
// A role only labels a member: what a member may see is decided by the pages
// and sections hidden from them, so the permission lists are shown, never
// stored or applied.
struct UserRole
{
    QString key;
    QString label;
    QStringList permissions;
};

class UserRoles
{
public:
    UserRoles() = delete;

    static const QList<UserRole> &all();
    static bool known(const QString &key);
    // The role's label; an unknown key is shown as itself, no key as "—".
    static QString label(const QString &key);
    // The role's permission list joined by "، "; "—" for an unknown role.
    static QString permissionLine(const QString &key);
    // The role a new member gets unless another is chosen.
    static QString defaultKey() { return QStringLiteral("pharmacist"); }
};

} // namespace vamlor::models
