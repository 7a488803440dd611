/*
 * Runs the switch between the owner and staff members, from picking a person through the password
 * check to recording the result. pick() sets the chosen person and opens the password step,
 * attempt() verifies through the backend, and on success the backend's complete step runs before
 * switched() is emitted. The default backend signs in through PharmacyAuth and saves through
 * StaffAccessStore. The running flag spans the whole verification, including the complete step,
 * and keeps a second one out.
 */
#include "models/access/staff_switch.h"

#include "acc/acc_bootstrap.h"
#include "acc/views/staff_member_view.h"
#include "core/auth/pharmacy_auth.h"
#include "core/js/js_values.h"
#include "models/access/staff_access_store.h"

#include <QDebug>
#include <QPointer>

namespace vamlor::models {
namespace {

const QString kWrongPassword = QStringLiteral("كلمة مرور غير صحيحة");

QCoro::Task<bool> ownerLogin(QString password)
{
    auth::PharmacyAuth &session = auth::PharmacyAuth::instance();
    const std::optional<auth::Pharmacy> p = session.pharmacy();
    if (!p)
        co_return false;
    // Any normal return from login counts as accepted; an exception passes through to attempt(),
    // which turns it into a refusal. False is returned only when no pharmacy is signed in.
    co_await session.login(p->username, password);
    co_return true;
}

QCoro::Task<StaffSwitch::StaffReply> staffSession(QString userId, QString password)
{
    const auth::PharmacyAuth::StaffSessionResult r =
        co_await auth::PharmacyAuth::instance().startStaffSession(js::Value(userId), password);
    co_return StaffSwitch::StaffReply{r.ok, r.message, r.staff};
}

QCoro::Task<> completeSwitch(std::optional<ActiveStaff> member)
{
    try {
        // The pharmacy is read again here, after the verification, and the member is saved before
        // the store is bound to the session. An empty member makes save() delete the key, which
        // stands for the owner.
        if (const std::optional<auth::Pharmacy> p = auth::PharmacyAuth::instance().pharmacy()) {
            co_await StaffAccessStore::instance().save(p->id, member);
            co_await acc::AccBootstrap::syncSession();
        }
    } catch (const std::exception &e) {
        qWarning().noquote() << "the staff switch could not be recorded:" << e.what();
    }
}

} // namespace

StaffSwitch::Backend StaffSwitch::sessionBackend()
{
    return Backend{&ownerLogin, &staffSession, &completeSwitch};
}

StaffSwitch::StaffSwitch(Backend backend, QObject *parent) : QObject(parent), backend_(std::move(backend)) {}

void StaffSwitch::open(StaffAccessSnapshot snapshot)
{
    snapshot_ = std::move(snapshot);
    open_ = true;
    // The snapshot is replaced in any case, but a running verification keeps its person and
    // password step, so the reopened panel shows what is being checked.
    if (!running_) {
        passwordView_ = false;
        chosen_.reset();
        error_.clear();
    }
    Q_EMIT changed();
}

void StaffSwitch::close()
{
    // Leaves the password step and a running verification alone; the next open() resets the step
    // if nothing is running.
    open_ = false;
    Q_EMIT changed();
}

QString StaffSwitch::ownerRowText()
{
    return QStringLiteral("🔑 المالك (كل الصلاحيات)");
}

QString StaffSwitch::noStaffText()
{
    return QStringLiteral("لا يوجد موظفون مسجَّلون بعد");
}

QString StaffSwitch::heading() const
{
    return chosen_ ? QStringLiteral("👤 كلمة مرور الموظف: ") + chosen_->name
                   : QStringLiteral("🔑 كلمة مرور صاحب الصيدلية");
}

bool StaffSwitch::pick(std::optional<ActiveStaff> person)
{
    const std::optional<ActiveStaff> &active = snapshot_.active();
    // The owner's row counts as the current person only when the snapshot is not locked. With a
    // locked snapshot there may be no active member either, and treating that as the owner would
    // close the panel without asking for a password. Staff are compared by id, so a changed name
    // makes no difference.
    const bool same = (!person && !active && !snapshot_.isLocked()) || (person && active && person->id == active->id);
    if (same) {
        Q_EMIT closeRequested();
        return true;
    }
    chosen_ = std::move(person);
    passwordView_ = true;
    error_.clear();
    Q_EMIT changed();
    // Comes after changed(), so the view has had the chance to show the password step before it is
    // told to focus the input.
    Q_EMIT passwordViewOpened();
    return false;
}

void StaffSwitch::back()
{
    if (running_)
        return;
    // The chosen person stays set; the next pick() overwrites it.
    passwordView_ = false;
    error_.clear();
    Q_EMIT changed();
}

QCoro::Task<> StaffSwitch::attempt(QString password)
{
    if (running_ || !passwordView_)
        co_return;
    if (password.isEmpty()) {
        error_ = QStringLiteral("أدخل كلمة المرور");
        Q_EMIT changed();
        co_return;
    }
    // Set before the first co_await, so another attempt made while the server answers returns at
    // the guard above.
    running_ = true;
    Q_EMIT changed();

    // Kept in the frame of this task: the switch must complete even if
    // this object goes away while the server answers.
    const Backend backend = backend_;
    const std::optional<ActiveStaff> chosen = chosen_;
    const QPointer<StaffSwitch> self(this);

    bool ok = false;
    // The default reason, kept when the backend function is not set, when the owner's login
    // returns false or when a staff refusal carries no message.
    QString failure = kWrongPassword;
    std::optional<ActiveStaff> member = chosen;
    try {
        if (!chosen) {
            if (backend.ownerLogin) {
                const bool accepted = co_await backend.ownerLogin(password);
                ok = accepted;
            }
        } else if (backend.staffSession) {
            const StaffReply reply = co_await backend.staffSession(chosen->id, password);
            if (!reply.ok) {
                if (reply.message)
                    failure = *reply.message;
            } else {
                ok = true;
                // A record in the reply replaces the picked id and name, so what gets saved is the
                // server's version; without one the picked person stands.
                if (reply.staff) {
                    const acc::StaffMemberView staff(*reply.staff);
                    member = ActiveStaff{staff.idText(), staff.name(chosen->name)};
                }
            }
        }
    } catch (...) {
        ok = false;
        failure = kWrongPassword;
    }

    if (ok) {
        // Runs from the local copies before self is tested, so the switch is recorded even when
        // this object is gone.
        if (backend.complete)
            co_await backend.complete(member);
        // Tested only after the last co_await, since the object may be destroyed during any of
        // them. The state is reset before the signals, so their listeners already find the switch
        // idle.
        if (self) {
            self->running_ = false;
            self->passwordView_ = false;
            self->chosen_.reset();
            Q_EMIT self->switched(member);
            Q_EMIT self->changed();
        }
        co_return;
    }
    // Past this test the members are used directly, as no further co_await follows.
    if (!self)
        co_return;
    // The password step and the chosen person stay as they are, so the next attempt is for the
    // same person.
    running_ = false;
    error_ = failure;
    Q_EMIT changed();
    Q_EMIT passwordRefused();
}

} // namespace vamlor::models
