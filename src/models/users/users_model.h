#pragma once

#include "acc/op_result.h"
#include "core/js/value.h"
#include "models/kit/list_books_rows.h"
#include "models/kit/list_page.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace vamlor::acc {
struct BooksChange;
}

namespace vamlor::models {

// The users page without widgets: the pharmacy's staff as the table shows
// them, adding, stopping and deleting a member, and the activity log with its
// search. The page belongs to the owner: while a staff member is at the
// controls (or access failed closed) every action is refused, whatever path
// opened the page. A write the disk cannot take is refused with the store's
// message and changes nothing.
class UsersModel
{
public:
    // Whether a staff member is at the controls now (asked at every action).
    using StaffAtControls = std::function<bool()>;

    explicit UsersModel(js::Value pharmacyId, StaffAtControls staffAtControls = {});

    const js::Value &pharmacyId() const { return pid_; }

    static QString ownerOnlyMessage();
    static QString vanishedMessage();
    static QString takenUsernameMessage();
    // Refused while a staff member is at the controls.
    acc::OpResult<> access() const;

    struct Row
    {
        js::Value id;
        QString number;    // from 1, in stored order
        QString name;
        QString username;
        QString roleLabel;
        QString lastLogin; // date, "—" when never
        QString status;    // "نشط" when none is stored
        bool stopped = false;
    };
    QList<Row> rows() const;

    // The pharmacy's user records, in stored order.
    js::List users() const;
    // The pharmacy's user with this id (another pharmacy's is not found).
    std::optional<js::Record> find(const js::Value &id) const;
    // Whether another user of the pharmacy than `exceptId` has exactly this
    // login name.
    bool usernameTaken(const QString &username, const std::optional<js::Value> &exceptId = std::nullopt) const;

    struct NewUser
    {
        QString name;
        QString username;
        QString password;
        QString role;
    };
    // Adds an active member and logs it, both in one write. The password is
    // hashed on a pool thread first; the task keeps its own copy of the
    // model, so the page may close meanwhile.
    QCoro::Task<acc::OpResult<>> add(NewUser user) const;
    // The stored form of a password, made on a pool thread: key derivation
    // takes a good part of a second by design, and the page must keep
    // painting. Refused when the crypto library fails.
    static QCoro::Task<acc::OpResult<QString>> hashPassword(QString password);
    // Stops an active member, activates a stopped one.
    acc::OpResult<> toggle(const js::Value &id) const;
    acc::OpResult<> remove(const js::Value &id) const;
    // Merges the patch into the pharmacy's user with this id.
    acc::OpResult<> update(const js::Value &id, const js::Record &patch) const;

    // One page of the pharmacy's activity log, newest first, narrowed by the
    // parameter "q" (letter case aside) to the entries whose user, action or
    // details contain it.
    ListPage activity(const js::Record &params) const;
    struct ActivityRow
    {
        QString time; // date and time
        QString user; // "—" when none
        QString action; // with " — " and the details when there are any
    };
    static ActivityRow activityRow(const js::Value &entry);
    // What the activity list follows in the books.
    static ListBooksRows activityRows();
    // Whether a change of the books concerns the users table.
    static bool concerns(const acc::BooksChange &change);

private:
    // The member as it will be stored (trimmed), or the refusal.
    acc::OpResult<NewUser> checkNew(const NewUser &given) const;
    static QCoro::Task<acc::OpResult<>> addHashed(UsersModel model, NewUser given);

    // The stored id of the pharmacy's user with this id, or the refusal
    // (staff at the controls, no such user).
    acc::OpResult<js::Value> target(const js::Value &id) const;

    js::Value pid_;
    StaffAtControls staffAtControls_;
};

} // namespace vamlor::models
