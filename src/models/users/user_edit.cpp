#include "models/users/user_edit.h"

#include "acc/views/user_view.h"
#include "core/js/js_values.h"
#include "models/users/users_model.h"

namespace vamlor::models {

using namespace Qt::StringLiterals;
using acc::OpResult;
using acc::UserView;

std::optional<UserEdit> UserEdit::open(const UsersModel &model, const js::Value &id)
{
    const std::optional<js::Record> record = model.find(id);
    if (!record)
        return std::nullopt;
    const UserView user(*record);
    UserEdit edit;
    edit.id_ = user.raw(UserView::kId);
    edit.name = user.name();
    edit.username = user.username();
    edit.role = user.role();
    edit.roleOptions_ = UserRoles::all();
    if (!UserRoles::known(edit.role))
        edit.roleOptions_.append({edit.role, UserRoles::label(edit.role), {}});
    edit.permissionLine_ = UserRoles::permissionLine(edit.role);
    const QStringList pages = user.hiddenPages();
    const QStringList sections = user.hiddenSections();
    edit.pages_ = QSet<QString>(pages.cbegin(), pages.cend());
    edit.sections_ = QSet<QString>(sections.cbegin(), sections.cend());
    return edit;
}

bool UserEdit::isHidden(const HideChoice &choice) const
{
    return (choice.section ? sections_ : pages_).contains(choice.value);
}

void UserEdit::setHidden(const HideChoice &choice, bool hidden)
{
    QSet<QString> &set = choice.section ? sections_ : pages_;
    if (hidden)
        set.insert(choice.value);
    else
        set.remove(choice.value);
}

OpResult<> UserEdit::save(const UsersModel &model) const
{
    if (const OpResult<> allowed = model.access(); !allowed)
        return allowed;
    const QString trimmedName = js::jsTrim(name);
    const QString trimmedUsername = js::jsTrim(username);
    if (trimmedName.isEmpty() || trimmedUsername.isEmpty())
        return OpResult<>::refused(u"الاسم واسم المستخدم مطلوبان"_s);
    if (model.usernameTaken(trimmedUsername, id_))
        return OpResult<>::refused(UsersModel::takenUsernameMessage());
    js::Record patch;
    patch.insert(UserView::kName, trimmedName);
    patch.insert(UserView::kUsername, trimmedUsername);
    patch.insert(UserView::kRole, role);
    const QString password = js::jsTrim(newPassword);
    if (!password.isEmpty())
        patch.insert(UserView::kPassword, password);
    const HiddenLists lists = hiddenLists();
    patch.insert(UserView::kHiddenPages, js::Value(js::List::fromStringList(lists.pages)));
    patch.insert(UserView::kHiddenSections, js::Value(js::List::fromStringList(lists.sections)));
    return model.update(id_, patch);
}

} // namespace vamlor::models
