#pragma once

#include "acc/op_result.h"
#include "core/js/value.h"
#include "models/users/hide_choices.h"
#include "models/users/user_roles.h"

#include <QList>
#include <QSet>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace vamlor::models {

class UsersModel;

// The edit dialog of one member without widgets: the fields as typed, the
// role, the ticked pages and sections (ticked = hidden from the member) and
// the save with its refusals.
class UserEdit
{
public:
    // None when the pharmacy has no user with this id.
    static std::optional<UserEdit> open(const UsersModel &model, const js::Value &id);

    QString name;
    QString username;
    QString newPassword; // blank keeps the stored password
    QString role;

    // The six roles, then the member's stored role when it is none of them:
    // an edit keeps a role this program does not know instead of turning the
    // member into an owner.
    const QList<UserRole> &roleOptions() const { return roleOptions_; }
    // The default permissions of the role the member had at the opening.
    const QString &permissionLine() const { return permissionLine_; }

    bool isHidden(const HideChoice &choice) const;
    void setHidden(const HideChoice &choice, bool hidden);
    // The lists a save stores now.
    HiddenLists hiddenLists() const { return HideChoices::listsOf(pages_, sections_); }

    // Saves name, login name, role, both hidden lists and a new password when
    // one was typed (hashed on a pool thread first). The task keeps copies
    // of what it needs, so the dialog may close meanwhile.
    QCoro::Task<acc::OpResult<>> save(const UsersModel &model) const;

private:
    // The patch a save stores, or the refusal.
    acc::OpResult<js::Record> patchOf(const UsersModel &model) const;
    static QCoro::Task<acc::OpResult<>> saveTask(UsersModel model, js::Value id, acc::OpResult<js::Record> patch,
                                                 QString newPassword);

    js::Value id_;
    QList<UserRole> roleOptions_;
    QString permissionLine_;
    QSet<QString> pages_;
    QSet<QString> sections_;
};

} // namespace vamlor::models
