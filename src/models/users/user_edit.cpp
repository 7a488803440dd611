/*
 * Loads one member's stored values into an editable copy and turns that copy into a patch when it
 * is saved. A save has two halves: patchOf() checks the fields and builds the patch from the state
 * at that moment, then saveTask() hashes a typed password and hands the finished record to the
 * model's update(). The edited fields reach the store only in that last step, so a refusal at an
 * earlier one leaves them unwritten.
 */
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

OpResult<js::Record> UserEdit::patchOf(const UsersModel &model) const
{
    if (const OpResult<> allowed = model.access(); !allowed)
        return OpResult<js::Record>::refusalOf(allowed);
    const QString trimmedName = js::jsTrim(name);
    const QString trimmedUsername = js::jsTrim(username);
    if (trimmedName.isEmpty() || trimmedUsername.isEmpty())
        return OpResult<js::Record>::refused(u"الاسم واسم المستخدم مطلوبان"_s);
    // The member's own id is left out of the search, otherwise saving with an unchanged login name
    // would be refused as taken.
    if (model.usernameTaken(trimmedUsername, id_))
        return OpResult<js::Record>::refused(UsersModel::takenUsernameMessage());
    js::Record patch;
    patch.insert(UserView::kName, trimmedName);
    patch.insert(UserView::kUsername, trimmedUsername);
    patch.insert(UserView::kRole, role);
    // The sets still hold each hidden value read at the opening. Those that no choice offers drop
    // out here, even when the user changed no tick.
    const HiddenLists lists = hiddenLists();
    patch.insert(UserView::kHiddenPages, js::Value(js::List::fromStringList(lists.pages)));
    patch.insert(UserView::kHiddenSections, js::Value(js::List::fromStringList(lists.sections)));
    return OpResult<js::Record>::ok(patch);
}

QCoro::Task<OpResult<>> UserEdit::save(const UsersModel &model) const
{
    // The patch is built before the coroutine is entered, and everything is passed by value: a
    // reference to this object or to the model could dangle once the task waits.
    return saveTask(model, id_, patchOf(model), js::jsTrim(newPassword));
}

QCoro::Task<OpResult<>> UserEdit::saveTask(UsersModel model, js::Value id, OpResult<js::Record> patch,
                                           QString newPassword)
{
    if (!patch)
        co_return OpResult<>::refusalOf(patch);
    js::Record record = patch.value();
    // The text arrives trimmed, so a password of blanks only counts as not typed and the record
    // then carries no hash entry.
    if (!newPassword.isEmpty()) {
        QCoro::Task<OpResult<QString>> hashing = UsersModel::hashPassword(newPassword);
        const OpResult<QString> hash = co_await hashing;
        if (!hash)
            co_return OpResult<>::refusalOf(hash);
        record.insert(UserView::kPasswordHash, hash.value());
    }
    // update() asks again who is at the controls and whether the member is
    // still there: either may have changed while the password was hashed.
    co_return model.update(id, record);
}

} // namespace vamlor::models
