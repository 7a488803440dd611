/*
 * Keeps the session token and the pharmacy profile in step between memory, the preferences and the
 * server. A sign-in notes which session it replaces, asks the server, then stores the token, the
 * profile and an offline record with a password hash, and last settles the old session: its queued
 * writes, its local data and its sign-out. When the server gives no usable answer, the offline
 * record decides instead. Token changes end in keepToken and profile changes in keepPharmacy,
 * which emit the signals. Coroutines hold tokens, ids and addresses in locals, because members can
 * change during an await.
 */
#include "core/auth/pharmacy_auth.h"

#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/async/detach.h"
#include "core/auth/session_check.h"
#include "core/auth/session_outage.h"
#include "core/auth/session_token_store.h"
#include "core/auth/token_address_book.h"
#include "core/js/js_values.h"
#include "core/js/json.h"
#include "core/security/device_identity.h"
#include "core/security/secret_hash.h"
#include "core/settings/local_prefs.h"
#include "core/sync/outbox.h"
#include "core/sync/sync_engine.h"

#include <QCoro/QCoroFuture>
#include <QDebug>

#include <memory>
#include <stdexcept>

namespace vamlor::auth {
namespace {

const QString kTokenKey = QStringLiteral("pharmacy_api_token");
const QString kTokenBaseUrlKey = QStringLiteral("pharmacy_api_token_base_url");
const SessionTokenStore kTokens(kTokenKey, kTokenBaseUrlKey);
const QString kOfflineKey = QStringLiteral("zr_offline_login");
const QString kActiveStaffPrefix = QStringLiteral("zr_active_staff_");

const QString kWrongCredentials = QStringLiteral("اسم المستخدم أو كلمة المرور غير صحيحة.");
const QString kFirstLoginNeedsInternet = QStringLiteral(
    "لا يوجد اتصال بالخادم — أول تسجيل دخول لهذه الصيدلية على هذا الجهاز يحتاج اتصالاً بالإنترنت، وبعدها يعمل "
    "التطبيق بدونه.");
const QString kAwaitingApproval = QStringLiteral("تم إرسال طلب إنشاء الحساب، سيُفعَّل بعد موافقة الإدارة.");
const QString kSignInFirst = QStringLiteral("سجّل الدخول أولاً");
const QString kWritesPending =
    QStringLiteral("توجد عمليات بانتظار المزامنة — تحقّق من الاتصال ثم أعد المحاولة");
const QString kTooManyAttempts = QStringLiteral("محاولات كثيرة — انتظر دقيقة ثم أعد المحاولة");
const QString kCouldNotSignIn = QStringLiteral("تعذّر تسجيل الدخول — حاول مرة أخرى");
const QString kPasswordEdgeBlanks = QStringLiteral("كلمة المرور يجب ألا تبدأ بمسافة أو تنتهي بمسافة.");

const QLatin1StringView kUsername("username");
const QLatin1StringView kHash("hash");
const QLatin1StringView kPharmacy("pharmacy");
const QLatin1StringView kToken("token");
const QLatin1StringView kBaseUrl("base_url");

// Not owned, and looked at before the default instance, which stays alive behind it.
PharmacyAuth *g_pharmacyAuthOverride = nullptr;
// A plain int is enough because session code runs on the UI thread only. It counts tasks wrapped
// in inBackground; the sync detached after a sign-in is not among them.
int g_background = 0;

// Returned by reference to the owning pointer, so that instance() can fill it on first use and
// resetForTests() can empty it again.
std::unique_ptr<PharmacyAuth> &defaultAuth()
{
    static std::unique_ptr<PharmacyAuth> auth;
    return auth;
}

settings::LocalPrefs &prefs()
{
    return settings::LocalPrefs::instance();
}

QString currentAddress()
{
    return api::ApiClient::instance().baseUrl();
}

// A value that is not a string reads as empty, so a token sent as the number 7 counts as no token.
// idOf differs on purpose: there 7 becomes "7".
QString textOf(const js::Record &map, QLatin1StringView key)
{
    const js::Value v = map.value(key);
    return v.isString() ? v.toString() : QString();
}

// An id as text ("7" for 7); none when absent or null.
std::optional<QString> idOf(const js::Value &object)
{
    if (!object.isMap())
        return std::nullopt;
    const js::Value id = object.toMap().value(QLatin1StringView("id"));
    if (id.isUndefined() || id.isNull())
        return std::nullopt;
    return js::jsStr(id);
}

// The token parked in the offline record, when it can be read and was issued
// for this address.
std::optional<QString> parkedToken(const std::optional<js::Record> &record, const QString &address)
{
    if (!record || !record->value(kToken).isString())
        return std::nullopt;
    const std::optional<QString> token =
        settings::LocalPrefs::unprotectValue(record->value(kToken).toString());
    // The address must match exactly. A record without `base_url` reads as an empty address and so
    // matches no server address that is set.
    if (!token || token->isEmpty() || textOf(*record, kBaseUrl) != address)
        return std::nullopt;
    return token;
}

// Takes the body by value so the coroutine owns it while the device fields are awaited. A key the
// caller already set under one of the three names is overwritten.
QCoro::Task<js::Record> deviceBody(js::Record body)
{
    const QMap<QString, QString> device = co_await security::DeviceIdentity::instance().fields();
    for (const char *key : {"device_id", "device_name", "platform"})
        body.insert(QLatin1StringView(key), device.value(QLatin1StringView(key)));
    co_return body;
}

// Runs without a caller waiting for it, so it must not touch the session
// object, and nothing it meets may reach the event loop.
QCoro::Task<> signOutOnServer(QString token)
{
    if (token.isEmpty())
        co_return;
    try {
        api::ApiClient &client = api::ApiClient::instance();
        co_await client.purgeCacheFor(token);
        co_await client.post(QStringLiteral("/pharmacy/logout"), js::Value(), token, QString(), false);
    } catch (...) {
        // A token we cannot sign out stays valid on the server until it
        // expires there; nothing here depends on it.
        qWarning().noquote() << "sign-out on the server failed:" << async::describe(std::current_exception());
    }
}

// QCoro tasks start running when they are called, so the count is already up by the time the
// caller detaches this task. Catching everything here means the decrement below is reached after a
// failure too; otherwise a shutdown waiting for 0 would wait forever.
QCoro::Task<> inBackground(QCoro::Task<> task)
{
    ++g_background;
    try {
        co_await task;
    } catch (...) {
        qWarning().noquote() << "session background work failed:" << async::describe(std::current_exception());
    }
    --g_background;
}

QCoro::Task<> syncIgnoringErrors(async::SharedTask<> run)
{
    try {
        co_await run;
    } catch (...) {
        // The engine reports its own state; sign-in does not depend on it.
        qWarning().noquote() << "sync after sign-in failed:" << async::describe(std::current_exception());
    }
}

} // namespace

std::function<QCoro::Task<>()> PharmacyAuth::beforeStaffSession;
std::function<QCoro::Task<>(QString pharmacyId)> PharmacyAuth::onStaffSession;
std::function<QCoro::Task<>(QString pharmacyId)> PharmacyAuth::purgeLocalPharmacy;

PharmacyAuth::PharmacyAuth(QObject *parent) : QObject(parent)
{
    // Tokens read now must be known to the API client before anyone sends
    // them: the parked one too, which the sync engine may send for queued
    // writes.
    TokenAddressBook::install();
    const std::optional<QString> stored = prefs().readNow(kTokenKey);
    if (stored && !stored->isEmpty())
        TokenAddressBook::remember(*stored, prefs().readNow(kTokenBaseUrlKey).value_or(QString()));
    if (const std::optional<js::Record> record = offlineRecord();
        record && record->value(kToken).isString()) {
        // The parked token is registered with the address from its own record, whatever the
        // current server address is. parkedToken() makes that comparison later, when a sign-in
        // wants to use it.
        if (const auto parked = settings::LocalPrefs::unprotectValue(record->value(kToken).toString()))
            TokenAddressBook::remember(*parked, textOf(*record, kBaseUrl));
    }
    // Fills currentToken_ so that currentToken() can answer without reading the preferences. The
    // tokenChanged this may emit reaches nobody, as nothing can be connected to an object still
    // being built.
    tokenNow();
}

PharmacyAuth::~PharmacyAuth() = default;

PharmacyAuth &PharmacyAuth::instance()
{
    if (g_pharmacyAuthOverride)
        return *g_pharmacyAuthOverride;
    // The default is built on the first call, so that is when its constructor reads the
    // preferences. While an override is set, no default is created.
    auto &auth = defaultAuth();
    if (!auth)
        auth = std::make_unique<PharmacyAuth>();
    return *auth;
}

void PharmacyAuth::setInstance(PharmacyAuth *auth)
{
    g_pharmacyAuthOverride = auth;
}

// References that instance() gave out for the default object dangle after this. An override set by
// setInstance() stays in force.
void PharmacyAuth::resetForTests()
{
    defaultAuth().reset();
}

int PharmacyAuth::backgroundTasks()
{
    return g_background;
}

QString PharmacyAuth::signInFailedText()
{
    return kCouldNotSignIn;
}

// Only the edges count: " abc" and "abc " are refused, while "a b" passes. An empty password
// passes as well, since trimming leaves it unchanged.
std::optional<QString> PharmacyAuth::registrationPasswordProblem(const QString &password)
{
    if (password != password.trimmed())
        return kPasswordEdgeBlanks;
    return std::nullopt;
}

// Reading the token can emit tokenChanged: after the server address changes, the stored token is
// no longer usable, currentToken_ becomes none and listeners are told. Code calling this from a
// tokenChanged slot relies on the equality test in keepToken to end the recursion.
std::optional<QString> PharmacyAuth::tokenNow()
{
    const std::optional<QString> usable = kTokens.usableNow();
    keepToken(usable);
    return usable;
}

QCoro::Task<std::optional<QString>> PharmacyAuth::token()
{
    co_return tokenNow();
}

void PharmacyAuth::keepToken(std::optional<QString> token)
{
    if (token == currentToken_)
        return;
    // Assigned before the signal, so a slot that calls currentToken() sees the new value.
    currentToken_ = std::move(token);
    Q_EMIT tokenChanged();
}

void PharmacyAuth::keepPharmacy(std::optional<Pharmacy> pharmacy)
{
    // Compares every field of the profile, so a restore that brings only a new phone number still
    // emits, and one that brings the same data does not.
    if (pharmacy == pharmacy_)
        return;
    pharmacy_ = std::move(pharmacy);
    Q_EMIT pharmacyChanged();
}

QCoro::Task<> PharmacyAuth::setToken(std::optional<QString> token, QString baseUrl)
{
    if (token && !token->isEmpty()) {
        // The address has to be registered before keepToken: its signal runs slots at once, and a
        // slot may send a request with the new token. Memory is updated before the write is
        // awaited, so readers see the new token while it is still being stored.
        TokenAddressBook::remember(*token, baseUrl);
        keepToken(token);
        co_await kTokens.write(*token, baseUrl);
    } else {
        keepToken(std::nullopt);
        co_await kTokens.remove();
    }
}

// A missing, empty, unparsable or non-object record all give none, so callers treat a damaged
// record like a computer where nobody has signed in yet.
std::optional<js::Record> PharmacyAuth::offlineRecord()
{
    const std::optional<QString> text = prefs().readNow(kOfflineKey);
    if (!text || text->isEmpty())
        return std::nullopt;
    const js::JsonParseResult parsed = js::parseJson(text->toUtf8());
    if (!parsed.ok() || !parsed.value.isMap())
        return std::nullopt;
    return parsed.value.toMap();
}

// Replaces the whole record. Callers that change one key start from a copy of the stored record,
// or the username, hash and profile would be lost.
QCoro::Task<> PharmacyAuth::writeOfflineRecord(js::Record record)
{
    co_await prefs().write(kOfflineKey, QString::fromUtf8(js::toJson(record)));
}

QCoro::Task<> PharmacyAuth::rememberForOffline(QString username, QString password, js::Value pharmacy)
{
    if (!pharmacy.isMap())
        co_return;
    QFuture<QString> hashing = security::hashSecretOffThread(password);
    const QString hash = co_await hashing;
    // Built from nothing rather than from the stored record, so a token parked there is dropped.
    // signIn must therefore read the parked token before it calls this.
    js::Record record;
    record.insert(kUsername, username.trimmed());
    record.insert(kHash, hash);
    record.insert(kPharmacy, pharmacy);
    co_await writeOfflineRecord(record);
}

// Narrows every failure to ApiException. Server refusals and the offline texts pass through
// unchanged; anything else, such as the std::invalid_argument of a profile without an id, is
// logged and replaced by the general text.
QCoro::Task<Pharmacy> PharmacyAuth::login(QString username, QString password)
{
    std::exception_ptr local;
    try {
        co_return co_await signIn(std::move(username), std::move(password));
    } catch (const api::ApiException &) {
        throw;
    } catch (...) {
        local = std::current_exception();
    }
    // A refused certificate or a broken local store says nothing about the
    // password; telling the user it was wrong would send them hunting for
    // the wrong problem.
    qWarning().noquote() << QStringLiteral("LOGIN FAILED: ") + async::describe(local);
    throw api::ApiException(kCouldNotSignIn, std::nullopt, js::jsUndefined(), false);
}

QCoro::Task<Pharmacy> PharmacyAuth::signIn(QString username, QString password)
{
    // The record, the old token and the old pharmacy id are taken before the first await, because
    // the steps below overwrite all three and afterOwnerLogin still needs the old values.
    const std::optional<js::Record> record = offlineRecord();
    std::optional<QString> previousToken = tokenNow();
    std::optional<QString> previousPharmacyId =
        pharmacy_ ? std::optional<QString>(pharmacy_->id) : std::nullopt;
    if (!previousToken) {
        // After a logout the owner's token waits in the offline record;
        // it is the session this sign-in replaces.
        if (const std::optional<QString> parked = parkedToken(record, currentAddress())) {
            previousToken = parked;
            previousPharmacyId = idOf(record->value(kPharmacy));
        }
    }

    js::Record body;
    body.insert(kUsername, username);
    body.insert(QLatin1StringView("password"), password);
    body = co_await deviceBody(body);

    // Read once, before the request: the token belongs to the address that was asked, even if the
    // program is pointed elsewhere while the answer is awaited.
    const QString address = currentAddress();
    js::Value answer;
    // C++ allows no co_await inside a catch handler, so the handler only sets this flag and the
    // offline sign-in is awaited after it.
    bool noAnswer = false;
    try {
        answer = co_await api::ApiClient::instance().post(QStringLiteral("/pharmacy/login"), body, QString(),
                                                          QString(), false);
    } catch (const api::ApiException &e) {
        // A 401 is an answer about the credentials and goes to the caller; a 503 says nothing
        // about them and leads to offlineLogin.
        if (!countsAsNoAnswer(e))
            throw;
        noAnswer = true;
    }
    if (noAnswer)
        co_return co_await offlineLogin(username, password, record);

    const js::Record answerMap = answer.isMap() ? answer.toMap() : js::Record();
    const QString token = textOf(answerMap, kToken);
    if (token.isEmpty())
        throw std::runtime_error("the sign-in answer carries no token");
    const js::Value profile = answerMap.value(kPharmacy);
    // Parsed before anything is stored: a profile that is no object or has no id throws here and
    // leaves the previous session as it was.
    const Pharmacy pharmacy = Pharmacy::fromJson(profile);

    // The token goes first, so listeners of pharmacyChanged already find the matching token.
    // Settling the old session comes last, once the new one is stored.
    co_await setToken(token, address);
    keepPharmacy(pharmacy);
    co_await rememberForOffline(username, password, profile);
    co_await afterOwnerLogin(pharmacy.id, previousPharmacyId, previousToken, token);
    co_return pharmacy;
}

QCoro::Task<Pharmacy> PharmacyAuth::offlineLogin(QString username, QString password,
                                                 std::optional<js::Record> record)
{
    // The typed name is trimmed and both sides are lowercased, so " Ali " matches a record for
    // "ali". Another pharmacy's name gets the text about a first sign-in, not the one about wrong
    // credentials.
    const bool applies = record && record->value(kPharmacy).isMap() && record->value(kUsername).isString() &&
                         record->value(kUsername).toString().toLower() == username.trimmed().toLower();
    if (!applies)
        throw api::ApiException(kFirstLoginNeedsInternet, std::nullopt, js::jsUndefined(), true);

    const QString stored = textOf(*record, kHash);
    QFuture<bool> verifying = security::verifySecretOffThread(password, stored);
    const bool verified = co_await verifying;
    if (!verified)
        throw api::ApiException(kWrongCredentials, std::nullopt, js::jsUndefined(), true);

    // Changes are collected in a copy. The original is still needed to find the parked token and
    // to tell whether there is anything to write.
    js::Record updated = *record;
    // Records of older versions hold a fast hash; the password is known now,
    // so the slow form replaces it.
    if (security::secretNeedsUpgrade(stored)) {
        QFuture<QString> hashing = security::hashSecretOffThread(password);
        const QString upgraded = co_await hashing;
        updated.insert(kHash, upgraded);
    }

    const QString address = currentAddress();
    // A stored token wins over a parked one, and either must belong to the current address.
    std::optional<QString> token = tokenNow();
    if (!token)
        token = parkedToken(record, address);
    // The right password alone opens no session, because later calls to the server need a token.
    // An upgraded hash is still saved before the refusal, so the work is not repeated next time.
    if (!token) {
        if (updated != *record)
            co_await writeOfflineRecord(updated);
        throw api::ApiException(kFirstLoginNeedsInternet, std::nullopt, js::jsUndefined(), true);
    }

    const Pharmacy pharmacy = Pharmacy::fromJson(record->value(kPharmacy));
    co_await setToken(token, address);
    // The parked token is in use again; a second offline sign-in finds it as
    // the stored token.
    updated.insert(kToken, js::Value(nullptr));
    co_await writeOfflineRecord(updated);
    co_await prefs().remove(kActiveStaffPrefix + pharmacy.id);
    keepPharmacy(pharmacy);
    co_return pharmacy;
}

// Settles the session that was replaced. If pharmacy 7 signs in again, its queued writes move to
// the new token and the old one is signed out. If pharmacy 8 follows 7, the old token is signed
// out only when nothing of 7 waits in the outbox and its local data could be purged.
QCoro::Task<> PharmacyAuth::afterOwnerLogin(QString pharmacyId, std::optional<QString> previousPharmacyId,
                                            std::optional<QString> previousToken, QString newToken)
{
    co_await prefs().remove(kActiveStaffPrefix + pharmacyId);

    const bool samePharmacy = previousPharmacyId && *previousPharmacyId == pharmacyId;
    const bool hadToken = previousToken && !previousToken->isEmpty();
    sync::Outbox outbox = sync::Outbox::current();
    // The old token is named only for the same pharmacy. Passing it for another one would put that
    // pharmacy's queued writes under the new owner's token.
    outbox.retag(newToken, samePharmacy && hadToken ? previousToken : std::nullopt, pharmacyId,
                 api::ApiClient::instance().baseUrl());
    // Started after the retagging, so queued writes go out under the new token, and detached so
    // that the sign-in does not wait for the network.
    async::detach(syncIgnoringErrors(sync::SyncEngine::instance().trySync()));

    // The server may answer with the token already in use; signing that one out would end the
    // session just opened.
    if (!hadToken || *previousToken == newToken)
        co_return;
    if (!samePharmacy) {
        // Another pharmacy's session: its writes still waiting must go out
        // under its own token, so neither its data nor its token is touched.
        if (!previousPharmacyId || outbox.hasToken(*previousToken) || outbox.hasPharmacy(*previousPharmacyId))
            co_return;
        // While the hook is unset nothing is purged, and the old token is still signed out.
        if (const auto purge = purgeLocalPharmacy) {
            try {
                co_await purge(*previousPharmacyId);
            } catch (...) {
                // Half-purged data of a session whose token still works can
                // be purged again later; a revoked one could not.
                qWarning().noquote() << QStringLiteral("PHARMACY PURGE FAILED: ") +
                                            async::describe(std::current_exception());
                co_return;
            }
        }
    }
    async::detach(inBackground(signOutOnServer(*previousToken)));
}

QCoro::Task<std::optional<QString>> PharmacyAuth::registerPharmacy(Registration form)
{
    if (const std::optional<QString> problem = registrationPasswordProblem(form.password))
        throw api::ApiException(*problem, std::nullopt, js::jsUndefined(), false);

    // Taken before the request, for the same reason as in signIn: setToken and keepPharmacy
    // replace both values.
    const std::optional<QString> previousToken = tokenNow();
    const std::optional<QString> previousPharmacyId =
        pharmacy_ ? std::optional<QString>(pharmacy_->id) : std::nullopt;

    js::Record body;
    body.insert(QLatin1StringView("name"), form.name);
    body.insert(QLatin1StringView("owner_name"), form.ownerName);
    body.insert(QLatin1StringView("email"), form.email);
    body.insert(kUsername, form.username);
    body.insert(QLatin1StringView("password"), form.password);
    body.insert(QLatin1StringView("password_confirmation"), form.passwordConfirmation);
    body.insert(QLatin1StringView("address"), form.address);
    body.insert(QLatin1StringView("phone"), form.phone);
    if (!form.city.isEmpty())
        body.insert(QLatin1StringView("city"), form.city);
    body = co_await deviceBody(body);

    const QString address = currentAddress();
    // There is no offline path here: an outage reaches the caller as an ApiException, like a
    // refusal.
    const js::Value answer = co_await api::ApiClient::instance().post(QStringLiteral("/pharmacy/register"),
                                                                      body, QString(), QString(), false);
    const js::Record answerMap = answer.isMap() ? answer.toMap() : js::Record();
    const QString token = textOf(answerMap, kToken);
    // No token means nobody is signed in yet: the function returns before touching the stored
    // token, profile or offline record, so a session already open goes on.
    if (token.isEmpty()) {
        const js::Value message = answerMap.value(QLatin1StringView("message"));
        if (message.isUndefined() || message.isNull())
            co_return kAwaitingApproval;
        co_return js::jsStr(message);
    }

    const js::Value profile = answerMap.value(kPharmacy);
    const Pharmacy pharmacy = Pharmacy::fromJson(profile);
    co_await setToken(token, address);
    keepPharmacy(pharmacy);
    co_await rememberForOffline(form.username, form.password, profile);
    co_await afterOwnerLogin(pharmacy.id, previousPharmacyId, previousToken, token);
    co_return std::nullopt;
}

QCoro::Task<PharmacyAuth::StaffSessionResult> PharmacyAuth::startStaffSession(js::Value userId,
                                                                              QString password)
{
    const std::optional<QString> ownerToken = tokenNow();
    // Both are needed: a stored token whose pharmacy has not been restored yet is refused too,
    // since the id is required for the hook below.
    if (!pharmacy_ || !ownerToken)
        co_return StaffSessionResult{kSignInFirst, false, std::nullopt};
    const QString pharmacyId = pharmacy_->id;

    try {
        // The flush comes before the sync, so that writes it puts in the outbox can still be sent
        // in the same round.
        if (const auto flush = beforeStaffSession)
            co_await flush();
        co_await sync::SyncEngine::instance().trySync();
    } catch (...) {
        // Whatever could not be sent is seen in the outbox just below.
        qWarning().noquote() << "saving before the staff switch failed:" << async::describe(std::current_exception());
    }
    // Owner writes still queued would be re-tagged to the staff token by a
    // later sign-in or refused under the owner's revoked token; the switch
    // waits until they are out.
    if (sync::Outbox::current().hasToken(*ownerToken))
        co_return StaffSessionResult{kWritesPending, false, std::nullopt};

    js::Record body;
    body.insert(QLatin1StringView("user_id"), userId);
    body.insert(QLatin1StringView("password"), password);
    const QString address = currentAddress();
    js::Value answer;
    std::optional<StaffSessionResult> refused;
    try {
        answer = co_await api::ApiClient::instance().post(QStringLiteral("/pharmacy/staff-session"), body,
                                                          *ownerToken, QString(), false);
    } catch (const api::ApiException &e) {
        // Only ApiException becomes a message; another kind of exception goes on to the caller. A
        // 429 gets the program's own text, every other status the message the exception carries.
        refused =
            StaffSessionResult{e.statusCode() == 429 ? kTooManyAttempts : e.message(), false, std::nullopt};
    }
    if (refused)
        co_return *refused;

    const js::Record answerMap = answer.isMap() ? answer.toMap() : js::Record();
    const QString staffToken = textOf(answerMap, kToken);
    if (staffToken.isEmpty())
        co_return StaffSessionResult{kCouldNotSignIn, false, std::nullopt};

    // Up to here every return leaves the owner's session in place. Only the token changes now;
    // pharmacy_ stays, because the staff member belongs to the same pharmacy.
    co_await setToken(staffToken, address);
    if (const auto hide = onStaffSession)
        co_await hide(pharmacyId);
    // Signed out only after the staff token is stored and the hook has finished, so a hook that
    // throws leaves the owner's token valid on the server.
    async::detach(inBackground(signOutOnServer(*ownerToken)));

    const js::Value staff = answerMap.value(QLatin1StringView("staff"));
    // A missing or malformed `staff` value does not undo the switch: the result is ok with no
    // staff record.
    co_return StaffSessionResult{std::nullopt, true,
                                 staff.isMap() ? std::optional<js::Record>(staff.toMap()) : std::nullopt};
}

QCoro::Task<std::optional<Pharmacy>> PharmacyAuth::restoreSession()
{
    const std::optional<QString> token = tokenNow();
    if (!token)
        co_return std::nullopt;

    const SessionCheck check = co_await checkSession(QStringLiteral("/pharmacy/me"), *token);
    // Gives what memory holds, which is none at a fresh start. The stored token is kept, so a
    // later start can check it again.
    if (check.outcome == SessionCheck::Outcome::failed)
        co_return pharmacy_;
    try {
        if (check.outcome == SessionCheck::Outcome::unauthorized)
            co_await setToken(std::nullopt, QString());
        if (check.outcome != SessionCheck::Outcome::answered)
            co_return std::nullopt;
        const js::Value &answer = check.answer;
        // An answer that is no object is passed on as undefined, which makes fromJson throw; the
        // handler below then keeps the session.
        const Pharmacy pharmacy =
            Pharmacy::fromJson(answer.isMap() ? answer.toMap().value(kPharmacy) : js::jsUndefined());
        keepPharmacy(pharmacy);
        co_return pharmacy;
    } catch (...) {
        // The session stays as it was; the next start checks again.
        qWarning().noquote() << "session restore failed:" << async::describe(std::current_exception());
        co_return pharmacy_;
    }
}

// Hands the token to a free coroutine that uses no member, so the work can outlive this object.
QCoro::Task<> PharmacyAuth::revoke(QString token)
{
    return signOutOnServer(std::move(token));
}

// Works on this computer only: it neither calls the server nor touches a token parked in the
// offline record. The pharmacy goes first, so listeners of tokenChanged find no pharmacy beside
// the missing token.
QCoro::Task<> PharmacyAuth::clearSession()
{
    keepPharmacy(std::nullopt);
    co_await setToken(std::nullopt, QString());
}

QCoro::Task<bool> PharmacyAuth::parkSession(QString pharmacyId, QString token)
{
    const std::optional<js::Record> record = offlineRecord();
    // idOf gives none for a record without a pharmacy id, and none equals no text, so such a
    // record is refused as well.
    if (!record || token.isEmpty() || idOf(record->value(kPharmacy)) != pharmacyId)
        co_return false;
    // Without a protected form the token is not parked at all, rather than written as plain text.
    const std::optional<QString> sealed = settings::LocalPrefs::protectedValue(token);
    if (!sealed)
        co_return false;
    // parkedToken() later compares this with the server address, so the address of issue is stored
    // even if the program now points elsewhere. The current address stands in only when none is
    // known for the token.
    QString issuedFor = TokenAddressBook::addressOf(token);
    if (issuedFor.isEmpty())
        issuedFor = currentAddress();
    js::Record updated = *record;
    updated.insert(kToken, *sealed);
    updated.insert(kBaseUrl, issuedFor);
    co_await writeOfflineRecord(updated);
    co_return true;
}

} // namespace vamlor::auth
