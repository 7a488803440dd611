/*
 * Keeps the fixed table of role keys with their permission names, built at first use with labels
 * taken from AdminBook, and answers the other questions by walking that table or asking AdminBook
 * directly.
 */
#include "models/users/user_roles.h"

#include "acc/admin_book.h"

namespace vamlor::models {

using namespace Qt::StringLiterals;

const QList<UserRole> &UserRoles::all()
{
    static const QList<UserRole> roles = [] {
        const QList<std::pair<QString, QStringList>> table = {
            {u"owner"_s, {u"all"_s}},
            {u"head_pharmacist"_s,
             {u"stock"_s, u"sales"_s, u"purchases"_s, u"reports"_s, u"customers"_s, u"suppliers"_s, u"compounding"_s}},
            {u"pharmacist"_s, {u"sales"_s, u"purchases"_s, u"compounding"_s}},
            {u"cashier"_s, {u"sales"_s, u"till"_s}},
            {u"accountant"_s, {u"reports"_s, u"expenses"_s}},
            {u"sales_manager"_s, {u"reports:sales"_s}},
        };
        QList<UserRole> out;
        for (const auto &[key, permissions] : table)
            out.append({key, acc::AdminBook::roleLabel(key), permissions});
        return out;
    }();
    return roles;
}

// The match is exact, case included, so "Owner" and an empty key are both unknown.
bool UserRoles::known(const QString &key)
{
    for (const UserRole &role : all())
        if (role.key == key)
            return true;
    return false;
}

QString UserRoles::label(const QString &key)
{
    return key.isEmpty() ? u"—"_s : acc::AdminBook::roleLabel(key);
}

QString UserRoles::permissionLine(const QString &key)
{
    // The permission names are joined as they stand in the table: "cashier" gives "sales، till".
    // An unknown key runs through the loop and falls to the dash.
    for (const UserRole &role : all())
        if (role.key == key && !role.permissions.isEmpty())
            return role.permissions.join(u"، "_s);
    return u"—"_s;
}

} // namespace vamlor::models
