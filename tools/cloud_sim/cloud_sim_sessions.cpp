// Sign-in, registration and session endpoints of pharmacies and of drug
// warehouse staff.

#include "cloud_sim.h"

#include "core/security/secret_hash.h"
#include "sim_fields.h"

namespace vamlor::cloudsim {

using js::List;
using js::Record;
using js::Value;
using Kind = SimState::Session::Kind;

namespace {

// Shared by pharmacyLogin and warehouseLogin for an unknown user name and for a wrong password, so
// the answer does not reveal which of the two failed.
const QString kBadCredentials = QStringLiteral("بيانات الدخول غير صحيحة.");

// The body's device_id wins over the header's; one that is missing or only spaces falls back to
// the header. Only owner sessions use this, from login and registration; staff and warehouse
// sessions take call.deviceId as it is.
QString deviceIdOf(const Record &body, const QString &headerDeviceId)
{
    const QString fromBody = fields::text(body, QStringLiteral("device_id")).trimmed();
    return fromBody.isEmpty() ? headerDeviceId : fromBody;
}

// What a sign-in by user name and password lacks; both are required.
QList<QPair<QString, QString>> missingCredentials(const QString &username, const QString &password)
{
    // Both checks always run, so an empty form gets two errors in one answer. An empty list means
    // the sign-in may go on. Callers trim the user name first, so one made of spaces counts as
    // missing, while a password of spaces does not.
    QList<QPair<QString, QString>> errors;
    if (username.isEmpty())
        errors.append({QStringLiteral("username"), QStringLiteral("حقل اسم المستخدم مطلوب.")});
    if (password.isEmpty())
        errors.append({QStringLiteral("password"), QStringLiteral("حقل كلمة المرور مطلوب.")});
    return errors;
}

void insertBearerToken(Record &answer, const QString &token)
{
    answer.insert(QStringLiteral("token"), token);
    answer.insert(QStringLiteral("token_type"), QStringLiteral("Bearer"));
}

// The record of a pharmacy's staff member, or none when there is no such user.
std::optional<Record> staffUser(const SimState::Pharmacy &ph, const QString &userId)
{
    // The "users" collection may not exist yet for a pharmacy, so its iterator is tested before it
    // is read. The result holds its own Record, and changing it does not touch the stored user.
    const auto users = ph.data.constFind(QStringLiteral("users"));
    if (users == ph.data.cend() || !users->byId.contains(userId))
        return std::nullopt;
    return users->byId.value(userId).data;
}

} // namespace

// Matches whole paths only. A known path with the wrong method is answered here with 405, while
// nullopt means that the path is not a session endpoint and the caller may still offer the call to
// other routes.
std::optional<CloudSim::Reply> CloudSim::routeSessions(Call &call)
{
    const QString &p = call.path;
    const bool get = call.method == "GET";
    const bool post = call.method == "POST";
    const Reply wrongMethod = message(405, QStringLiteral("Method not allowed."));

    if (p == u"/pharmacy/login")
        return post ? pharmacyLogin(call) : wrongMethod;
    if (p == u"/pharmacy/register")
        return post ? pharmacyRegister(call) : wrongMethod;
    if (p == u"/pharmacy/logout")
        return post ? pharmacyLogout(call) : wrongMethod;
    if (p == u"/pharmacy/staff-session")
        return post ? staffSession(call) : wrongMethod;
    if (p == u"/pharmacy/me")
        return get ? pharmacyMe(call) : wrongMethod;
    if (p == u"/warehouse-staff/login")
        return post ? warehouseLogin(call) : wrongMethod;
    if (p == u"/warehouse-staff/logout")
        return post ? warehouseLogout(call) : wrongMethod;
    if (p == u"/warehouse-staff/me")
        return get ? warehouseMe(call) : wrongMethod;
    return std::nullopt;
}

CloudSim::Reply CloudSim::pharmacyLogin(const Call &call)
{
    const Record body = call.json.toMap();
    const QString username = fields::text(body, QStringLiteral("username")).trimmed();
    // Not trimmed, unlike the user name: spaces are part of a password, and pharmacyRegister keeps
    // them as well.
    const QString password = fields::text(body, QStringLiteral("password"));
    if (const auto errors = missingCredentials(username, password); !errors.isEmpty())
        return invalid(errors);

    // Owners sign in with their user name (any letter case) or their phone.
    const SimState::Pharmacy *found = nullptr;
    for (const SimState::Pharmacy &ph : state_.pharmacies) {
        // The user name matches in any letter case, but the phone must be equal character for
        // character. The first match ends the search, which is why pharmacyRegister refuses a user
        // name or phone that is already taken.
        if (ph.username.compare(username, Qt::CaseInsensitive) == 0
            || (!ph.phone.isEmpty() && ph.phone == username)) {
            found = &ph;
            break;
        }
    }
    // The hash is computed with the found pharmacy's own salt, so the pharmacy has to be known
    // before the password can be checked. The test for null must stay first, as the second half
    // reads through found.
    if (!found || passwordHash(found->passwordSalt, password) != found->passwordHash)
        return invalid(QStringLiteral("username"), kBadCredentials);
    // Comes after the password check, so only someone who knows the password learns that the
    // account is still waiting for approval.
    if (!found->approved)
        return message(403, QStringLiteral("الحساب بانتظار موافقة الإدارة."));

    Record answer;
    insertBearerToken(answer, newSession(Kind::Owner, found->id, {}, deviceIdOf(body, call.deviceId)));
    answer.insert(QStringLiteral("pharmacy"), found->profile);
    return json(200, answer);
}

CloudSim::Reply CloudSim::pharmacyRegister(const Call &call)
{
    const Record body = call.json.toMap();
    // Reads a body field as trimmed text, so a value of spaces counts as empty in the checks below
    // and is left out of the profile.
    const auto t = [&](const char *key) { return fields::text(body, QString::fromLatin1(key)).trimmed(); };
    const QString username = t("username");
    const QString phone = t("phone");
    const QString email = t("email");
    // Read without t() so that outer spaces survive: "ab" with two spaces on each side has 6
    // characters and passes the length check.
    const QString password = fields::text(body, QStringLiteral("password"));

    // Errors are gathered over all fields before answering, so the form can mark every problem at
    // once. Nothing is stored until this list has proved empty.
    QList<QPair<QString, QString>> errors;
    if (t("name").isEmpty())
        errors.append({QStringLiteral("name"), QStringLiteral("حقل اسم الصيدلية مطلوب.")});
    if (t("owner_name").isEmpty())
        errors.append({QStringLiteral("owner_name"), QStringLiteral("حقل اسم المالك مطلوب.")});
    // The email is optional; only one that was given must contain an @.
    if (!email.isEmpty() && !email.contains(u'@'))
        errors.append({QStringLiteral("email"), QStringLiteral("البريد الإلكتروني غير صالح.")});
    if (username.isEmpty()) {
        errors.append({QStringLiteral("username"), QStringLiteral("حقل اسم المستخدم مطلوب.")});
    } else {
        // Ignores letter case because pharmacyLogin does: if "Noor" and "noor" were both accepted,
        // sign-in could reach only the first of them.
        for (const SimState::Pharmacy &ph : state_.pharmacies) {
            if (ph.username.compare(username, Qt::CaseInsensitive) == 0) {
                errors.append({QStringLiteral("username"), QStringLiteral("اسم المستخدم مستخدم مسبقًا.")});
                break;
            }
        }
    }
    // The program's registration form asks for 6 characters; a stricter rule
    // here would refuse what the form has just accepted.
    if (password.size() < 6)
        errors.append({QStringLiteral("password"), QStringLiteral("كلمة المرور يجب ألا تقل عن 6 أحرف.")});
    else if (password != fields::text(body, QStringLiteral("password_confirmation")))
        errors.append({QStringLiteral("password"), QStringLiteral("تأكيد كلمة المرور غير مطابق.")});
    if (phone.isEmpty()) {
        errors.append({QStringLiteral("phone"), QStringLiteral("حقل رقم الهاتف مطلوب.")});
    } else {
        // The phone has to be unique because it also works as a sign-in name in pharmacyLogin,
        // which compares it just as exactly.
        for (const SimState::Pharmacy &ph : state_.pharmacies) {
            if (ph.phone == phone) {
                errors.append({QStringLiteral("phone"), QStringLiteral("رقم الهاتف مستخدم مسبقًا.")});
                break;
            }
        }
    }
    if (!errors.isEmpty())
        return invalid(errors);

    Record profile;
    // Fields left empty are not stored as empty strings; their keys are simply absent from the
    // profile. The user name and password are handed to createPharmacy separately and are not
    // added here.
    for (const char *key : {"name", "owner_name", "city", "address", "phone", "email"}) {
        const QString value = t(key);
        if (!value.isEmpty())
            profile.insert(QString::fromLatin1(key), value);
    }
    const bool needsApproval = state_.registrationNeedsApproval;
    const QString id = createPharmacy(username, password, profile);
    SimState::Pharmacy *ph = pharmacy(id);
    // Must be set before answering: pharmacyLogin refuses the account with 403 for as long as this
    // is false.
    ph->approved = !needsApproval;

    Record answer;
    // A registration that awaits approval still answers 201, as the account exists, but carries
    // only a message. Without a token the owner is not signed in; otherwise registration doubles
    // as the first sign-in.
    if (needsApproval) {
        answer.insert(QStringLiteral("message"),
                      QStringLiteral("تم استلام طلب التسجيل، سيُفعَّل الحساب بعد موافقة الإدارة."));
        return json(201, answer);
    }
    answer.insert(QStringLiteral("message"), QStringLiteral("تم إنشاء الحساب."));
    insertBearerToken(answer, newSession(Kind::Owner, id, {}, deviceIdOf(body, call.deviceId)));
    answer.insert(QStringLiteral("pharmacy"), ph->profile);
    return json(201, answer);
}

CloudSim::Reply CloudSim::pharmacyLogout(const Call &call)
{
    if (!pharmacySessionOf(call))
        return unauthenticated();
    // Ends only the session of the token that was sent; the pharmacy's other sessions stay open.
    state_.sessions.remove(call.token);
    return message(200, QStringLiteral("تم تسجيل الخروج."));
}

// The public view of a staff member, used by staffSession and pharmacyMe. Gives an empty record
// when the pharmacy or the user is not found.
js::Record CloudSim::staffView(const QString &pharmacyId, const QString &userId) const
{
    const SimState::Pharmacy *ph = pharmacy(pharmacyId);
    const std::optional<Record> user = ph ? staffUser(*ph, userId) : std::nullopt;
    if (!user)
        return {};
    Record staff;
    // Fields are picked by name instead of copying the whole user, because that record may also
    // hold password and passwordHash. A field the user lacks is sent as null, so all four keys are
    // present.
    for (const char *key : {"id", "name", "username", "role"}) {
        const QString k = QString::fromLatin1(key);
        staff.insert(k, user->value(k).isUndefined() ? Value(nullptr) : user->value(k));
    }
    return staff;
}

// Turns a pharmacy session into one for a single staff member. The caller must already hold a
// pharmacy token, which fixes the pharmacy in which user_id is looked up; the caller's own token
// is not removed here.
CloudSim::Reply CloudSim::staffSession(const Call &call)
{
    const SimState::Session *session = pharmacySessionOf(call);
    if (!session)
        return unauthenticated();
    const Record body = call.json.toMap();
    const QString userId = fields::idText(body.value(QStringLiteral("user_id")));
    const QString password = fields::text(body, QStringLiteral("password"));
    QList<QPair<QString, QString>> errors;
    if (userId.isEmpty())
        errors.append({QStringLiteral("user_id"), QStringLiteral("حقل الموظف مطلوب.")});
    if (password.isEmpty())
        errors.append({QStringLiteral("password"), QStringLiteral("حقل كلمة المرور مطلوب.")});
    if (!errors.isEmpty())
        return invalid(errors);

    // Copied out of the session so that nothing below reads through the session pointer once
    // newSession has run.
    const QString pharmacyId = session->pharmacyId;
    const SimState::Pharmacy *ph = pharmacy(pharmacyId);
    const std::optional<Record> user = staffUser(*ph, userId);
    if (!user)
        return message(404, QStringLiteral("الموظف غير موجود."));
    // Checked before the password, so a suspended member gets 403 whatever password was typed.
    if (fields::text(*user, QStringLiteral("status")) == u"متوقّف")
        return message(403, QStringLiteral("حساب الموظف موقوف."));

    const QString stored = fields::text(*user, QStringLiteral("passwordHash"));
    const QString plain = fields::text(*user, QStringLiteral("password"));
    // A stored hash decides alone: if it does not verify, a matching plain password does not help.
    // The plain one counts only when there is no hash, and a user with neither cannot sign in.
    const bool ok = !stored.isEmpty() ? security::verifySecret(password, stored) : (!plain.isEmpty() && plain == password);
    if (!ok)
        return invalid(QStringLiteral("password"), QStringLiteral("كلمة مرور غير صحيحة"));

    Record answer;
    insertBearerToken(answer, newSession(Kind::Staff, pharmacyId, userId, call.deviceId));
    answer.insert(QStringLiteral("staff"), staffView(pharmacyId, userId));
    answer.insert(QStringLiteral("pharmacy"), ph->profile);
    return json(200, answer);
}

CloudSim::Reply CloudSim::pharmacyMe(const Call &call)
{
    const SimState::Session *session = pharmacySessionOf(call);
    if (!session)
        return unauthenticated();
    Record answer;
    answer.insert(QStringLiteral("pharmacy"), pharmacy(session->pharmacyId)->profile);
    // An owner's session gets role "owner" and a null staff. For a staff session the view is built
    // anew from the pharmacy's users on each call, so a changed name or role shows without signing
    // in again.
    const bool staff = session->kind == Kind::Staff;
    answer.insert(QStringLiteral("role"), staff ? QStringLiteral("staff") : QStringLiteral("owner"));
    answer.insert(QStringLiteral("staff"), staff ? Value(staffView(session->pharmacyId, session->staffId)) : Value(nullptr));
    return json(200, answer);
}

CloudSim::Reply CloudSim::warehouseLogin(const Call &call)
{
    const Record body = call.json.toMap();
    const QString username = fields::text(body, QStringLiteral("username")).trimmed();
    const QString password = fields::text(body, QStringLiteral("password"));
    if (const auto errors = missingCredentials(username, password); !errors.isEmpty())
        return invalid(errors);

    // The first matching user name settles the result: a wrong password leaves the loop and ends
    // in the same answer as an unknown name.
    for (const SimState::WarehouseStaff &ws : state_.warehouseStaff) {
        if (ws.username.compare(username, Qt::CaseInsensitive) != 0)
            continue;
        if (passwordHash(ws.passwordSalt, password) != ws.passwordHash)
            break;
        Record answer;
        // The session has no pharmacy, and its staffId is what warehouseMe later searches for.
        // Unlike the pharmacy answers, this one has no token_type.
        answer.insert(QStringLiteral("token"), newSession(Kind::WarehouseStaff, {}, ws.id, call.deviceId));
        answer.insert(QStringLiteral("staff"), ws.profile);
        return json(200, answer);
    }
    return invalid(QStringLiteral("username"), kBadCredentials);
}

CloudSim::Reply CloudSim::warehouseLogout(const Call &call)
{
    // sessionOf does not settle the kind of session, so it is tested here; an owner's or pharmacy
    // staff member's token is refused as if it were no session.
    const SimState::Session *session = sessionOf(call);
    if (!session || session->kind != Kind::WarehouseStaff)
        return unauthenticated();
    state_.sessions.remove(call.token);
    return message(200, QStringLiteral("تم تسجيل الخروج."));
}

CloudSim::Reply CloudSim::warehouseMe(const Call &call)
{
    const SimState::Session *session = sessionOf(call);
    if (!session || session->kind != Kind::WarehouseStaff)
        return unauthenticated();
    // The profile is looked up by id on every call, not kept in the session. If the staff member
    // is no longer in the list, the token counts as unauthenticated.
    for (const SimState::WarehouseStaff &ws : state_.warehouseStaff) {
        if (ws.id == session->staffId) {
            Record answer;
            answer.insert(QStringLiteral("staff"), ws.profile);
            return json(200, answer);
        }
    }
    return unauthenticated();
}

} // namespace vamlor::cloudsim
