/*
 * Reads and changes the users of one pharmacy in the store, and shapes them and the activity log
 * into rows for display. Lookups, the check for a taken login name and the rows all start from
 * users(). Adding, updating, toggling and removing each pass through access(), which refuses while
 * a staff member is at the controls; the last three also resolve the member through target().
 * Adding has to wait for a password hash, so its checks run both before and after that wait.
 */
#include "models/users/users_model.h"

#include "acc/admin_book.h"
#include "acc/books_change.h"
#include "acc/collection_keys.h"
#include "acc/views/activity_view.h"
#include "acc/views/user_view.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "core/security/secret_hash.h"
#include "models/users/user_roles.h"

#include <QCoro/QCoroFuture>

namespace vamlor::models {

using namespace Qt::StringLiterals;
using acc::OpResult;
using acc::UserView;

namespace {

// The search text of the loader's parameters, lower-cased.
QString searchOf(const js::Record &params)
{
    static constexpr QLatin1StringView kSearch{"q"};
    return js::escStr(params.value(kSearch)).toLower();
}

} // namespace

UsersModel::UsersModel(js::Value pharmacyId, StaffAtControls staffAtControls)
    : pid_(std::move(pharmacyId)), staffAtControls_(std::move(staffAtControls))
{
}

QString UsersModel::ownerOnlyMessage()
{
    return u"إدارة المستخدمين للمالك فقط — بدّل إلى المالك من زر \"🔑 المالك / 👤 الموظف\" أولاً"_s;
}

QString UsersModel::vanishedMessage()
{
    return u"لم يعد هذا المستخدم موجودًا — ربما حُذف من جهاز آخر"_s;
}

QString UsersModel::takenUsernameMessage()
{
    return u"اسم المستخدم مستخدم بالفعل"_s;
}

OpResult<> UsersModel::access() const
{
    // Without a callback access is granted, just as when the callback reports nobody.
    if (staffAtControls_ && staffAtControls_())
        return OpResult<>::refused(ownerOnlyMessage());
    return OpResult<>::ok();
}

js::List UsersModel::users() const
{
    // Reading hashes a plain password left by an older version and writes
    // the users back; on a disk that takes nothing the users are still shown
    // as stored (the password is hashed at the next read that can write).
    try {
        return acc::adminBook().getUsers(pid_);
    } catch (...) {
        return acc::storeCore().recordsOf(acc::CollectionKeys::kUsers(), pid_);
    }
}

std::optional<js::Record> UsersModel::find(const js::Value &id) const
{
    // Ids are compared as text, so the number 7 and the text "7" find the same member. Callers
    // that write need the stored form back, which target() gives them.
    const QString wanted = js::jsStr(id);
    for (const js::Value &v : users()) {
        if (v.isMap() && UserView(v.toMap()).id() == wanted)
            return v.toMap();
    }
    return std::nullopt;
}

bool UsersModel::usernameTaken(const QString &username, const std::optional<js::Value> &exceptId) const
{
    const QString except = exceptId ? js::jsStr(*exceptId) : QString();
    for (const js::Value &v : users()) {
        if (!v.isMap())
            continue;
        const UserView user(v.toMap());
        // Login names are compared exactly, case included, and stopped members count too. Without
        // an exceptId any match is a clash; with one, the member of that id may keep the name.
        if (user.username() == username && (!exceptId || user.id() != except))
            return true;
    }
    return false;
}

QList<UsersModel::Row> UsersModel::rows() const
{
    QList<Row> out;
    for (const js::Value &v : users()) {
        if (!v.isMap())
            continue;
        const UserView user(v.toMap());
        Row row;
        row.id = user.raw(UserView::kId);
        // Counted from the rows made so far, so a skipped entry leaves no gap: with two rows in
        // the list the next one gets 3, whatever was passed over before it.
        row.number = QString::number(out.size() + 1);
        row.name = user.name();
        row.username = user.username();
        row.roleLabel = UserRoles::label(user.role());
        row.lastLogin = js::escStr(user.lastLogin()).isEmpty() ? u"—"_s : js::shortDate(user.lastLogin());
        row.stopped = user.isStopped();
        const QString status = js::escStr(user.raw(UserView::kStatus));
        // A member without a status text is shown with the active one, so the column is not left
        // blank.
        row.status = status.isEmpty() ? UserView::activeStatus() : status;
        out.append(row);
    }
    return out;
}

OpResult<UsersModel::NewUser> UsersModel::checkNew(const NewUser &given) const
{
    if (const OpResult<> allowed = access(); !allowed)
        return OpResult<NewUser>::refusalOf(allowed);
    // The result holds the trimmed fields and the default role where none was given. Callers must
    // store this copy and not the typed input, because the checks below speak only for the trimmed
    // values.
    NewUser user{js::jsTrim(given.name), js::jsTrim(given.username), js::jsTrim(given.password),
                 given.role.isEmpty() ? UserRoles::defaultKey() : given.role};
    if (user.name.isEmpty() || user.username.isEmpty() || user.password.isEmpty())
        return OpResult<NewUser>::refused(u"املأ كل الحقول"_s);
    if (usernameTaken(user.username))
        return OpResult<NewUser>::refused(takenUsernameMessage());
    return OpResult<NewUser>::ok(user);
}

QCoro::Task<OpResult<QString>> UsersModel::hashPassword(QString password)
{
    QFuture<QString> hashing = security::hashSecretOffThread(password);
    const QString hash = co_await hashing;
    // An empty hash means the hashing failed. It becomes a refusal here, so that neither a new
    // member nor an edit goes on to store an empty password hash.
    if (hash.isEmpty())
        co_return OpResult<QString>::refused(u"تعذّر حفظ كلمة المرور، حاول مرة أخرى"_s);
    co_return OpResult<QString>::ok(hash);
}

QCoro::Task<OpResult<>> UsersModel::add(NewUser user) const
{
    // The static coroutine gets its own copy of the model, so the task does not depend on this
    // object outliving the wait for the hash.
    return addHashed(*this, std::move(user));
}

QCoro::Task<OpResult<>> UsersModel::addHashed(UsersModel model, NewUser given)
{
    const OpResult<NewUser> first = model.checkNew(given);
    if (!first)
        co_return OpResult<>::refusalOf(first);
    QCoro::Task<OpResult<QString>> hashing = hashPassword(first.value().password);
    const OpResult<QString> hash = co_await hashing;
    if (!hash)
        co_return OpResult<>::refusalOf(hash);
    // The books or the person at the controls may have changed meanwhile.
    const OpResult<NewUser> checked = model.checkNew(given);
    if (!checked)
        co_return OpResult<>::refusalOf(checked);
    // The values come from the second check, yet the hash made after the first still fits: both
    // checks trim the same unchanged input and so yield the same password.
    const NewUser &user = checked.value();
    js::Record record;
    record.insert(UserView::kPharmacyId, model.pid_);
    record.insert(UserView::kName, user.name);
    record.insert(UserView::kUsername, user.username);
    record.insert(UserView::kPasswordHash, hash.value());
    record.insert(UserView::kRole, user.role);
    record.insert(UserView::kStatus, UserView::activeStatus());
    record.insert(UserView::kLastLogin, js::Value(nullptr));
    co_return acc::refusingOnError([&] {
        // The member and the log line are one write: both or neither.
        acc::AdminBook &book = acc::adminBook();
        // The operation has to be opened before the first write and stay in scope until the log
        // line is written, or the two would no longer belong together.
        acc::StoreCore::Operation op(acc::storeCore());
        book.addUser(record);
        book.logActivity(model.pid_, user.name, u"إضافة مستخدم جديد"_s,
                         js::Value(u"الدور: "_s + UserRoles::label(user.role)));
    });
}

OpResult<js::Value> UsersModel::target(const js::Value &id) const
{
    // Access is asked before the lookup, so a staff member gets the owner-only message whether or
    // not the member still exists.
    if (const OpResult<> allowed = access(); !allowed)
        return OpResult<js::Value>::refusalOf(allowed);
    const std::optional<js::Record> user = find(id);
    if (!user)
        return OpResult<js::Value>::refused(vanishedMessage());
    // The id as stored: a number id is not the same as its text to the store.
    return OpResult<js::Value>::ok(UserView(*user).raw(UserView::kId));
}

OpResult<> UsersModel::update(const js::Value &id, const js::Record &patch) const
{
    const OpResult<js::Value> user = target(id);
    if (!user)
        return OpResult<>::refusalOf(user);
    return acc::refusingOnError([&] { acc::adminBook().updateUser(user.value(), patch); });
}

OpResult<> UsersModel::toggle(const js::Value &id) const
{
    // update() refuses a member who is gone and a staff member's hand.
    const std::optional<js::Record> user = find(id);
    js::Record patch;
    // Whatever does not count as stopped becomes stopped. A member who was not found takes that
    // branch too, but update() looks the id up again and refuses, so the patch goes nowhere.
    patch.insert(UserView::kStatus, user && UserView(*user).isStopped() ? UserView::activeStatus()
                                                                        : UserView::stoppedStatus());
    return update(id, patch);
}

OpResult<> UsersModel::remove(const js::Value &id) const
{
    const OpResult<js::Value> user = target(id);
    if (!user)
        return OpResult<>::refusalOf(user);
    return acc::refusingOnError([&] { acc::adminBook().deleteUser(user.value()); });
}

ListPage UsersModel::activity(const js::Record &params) const
{
    const QString q = searchOf(params);
    js::List kept;
    for (const js::Value &v : acc::adminBook().getActivityLog(pid_)) {
        if (!v.isMap())
            continue;
        const acc::ActivityView entry(v.toMap());
        // An empty search keeps every entry that is a map. Filtering comes before the paging, so a
        // page is cut from the matches and not from the whole log.
        if (q.isEmpty() || entry.userName().toLower().contains(q) || entry.action().toLower().contains(q) ||
            entry.details().toLower().contains(q))
            kept.append(v);
    }
    return ListPage::local(kept, params);
}

UsersModel::ActivityRow UsersModel::activityRow(const js::Value &item)
{
    const acc::ActivityView entry(item.toMap());
    ActivityRow row;
    row.time = js::shortDate(entry.at()) + u' ' + js::shortTime(entry.at());
    row.user = entry.userName().isEmpty() ? u"—"_s : entry.userName();
    row.action = entry.action();
    // Details follow the action after a dash, so a new member's entry reads "إضافة مستخدم جديد —
    // الدور: " and then the role's label. Without details the action stands alone, with no
    // trailing dash.
    if (!entry.details().isEmpty())
        row.action += u" — "_s + entry.details();
    return row;
}

ListBooksRows UsersModel::activityRows()
{
    ListBooksRows rows;
    rows.rowsKey = acc::CollectionKeys::kActivity();
    return rows;
}

bool UsersModel::concerns(const acc::BooksChange &change)
{
    // Only the users collection counts here: a change that touches nothing but the activity log
    // gives false, as the log has its own description in activityRows().
    return change.touches(acc::CollectionKeys::kUsers());
}

} // namespace vamlor::models
