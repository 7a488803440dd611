/*
 * Signs portal staff in and out and restores their session at start. The token and its address
 * live in the preferences through kTokens, while the member is held in memory and changes through
 * keepStaff(), which announces the change. Signing in and restoring both read the member with
 * staffOf(), and both ways of signing out end in forget().
 */
#include "core/auth/warehouse_staff_auth.h"

#include "core/api/api_client.h"
#include "core/auth/session_check.h"
#include "core/auth/session_token_store.h"
#include "core/auth/token_address_book.h"
#include "core/async/detach.h"
#include <QDebug>

#include <memory>
#include <stdexcept>

namespace vamlor::auth {
namespace {

// The constructor only stores the two key names and reads no preferences, so this object can be
// built during static initialization.
const SessionTokenStore kTokens(QStringLiteral("warehouse_staff_api_token"),
                                QStringLiteral("warehouse_staff_api_token_base_url"));

WarehouseStaffAuth *g_warehouseStaffAuthOverride = nullptr;

std::unique_ptr<WarehouseStaffAuth> &defaultAuth()
{
    static std::unique_ptr<WarehouseStaffAuth> auth;
    return auth;
}

QString currentAddress()
{
    return api::ApiClient::instance().baseUrl();
}

// The staff member is the answer's `staff` object, or the whole answer when
// the server puts the member's fields at the top.
WarehouseStaff staffOf(const js::Value &answer)
{
    const js::Value staff =
        answer.isMap() ? answer.toMap().value(QLatin1StringView("staff")) : js::jsUndefined();
    // A `staff` value that is not an object also leads to the whole answer, and fromJson() throws
    // if that has no id.
    return WarehouseStaff::fromJson(staff.isMap() ? staff : answer);
}

} // namespace

WarehouseStaffAuth::WarehouseStaffAuth(QObject *parent) : QObject(parent)
{
    // The hook is set first, then tokenNow() is called for its side effect: reading the stored
    // token notes its address in the book, so the client can look it up before the first request.
    TokenAddressBook::install();
    tokenNow();
}

WarehouseStaffAuth::~WarehouseStaffAuth() = default;

WarehouseStaffAuth &WarehouseStaffAuth::instance()
{
    if (g_warehouseStaffAuthOverride)
        return *g_warehouseStaffAuthOverride;
    auto &auth = defaultAuth();
    if (!auth)
        auth = std::make_unique<WarehouseStaffAuth>();
    return *auth;
}

void WarehouseStaffAuth::setInstance(WarehouseStaffAuth *auth)
{
    g_warehouseStaffAuthOverride = auth;
}

void WarehouseStaffAuth::resetForTests()
{
    defaultAuth().reset();
}

std::optional<QString> WarehouseStaffAuth::tokenNow()
{
    return kTokens.usableNow();
}

QCoro::Task<std::optional<QString>> WarehouseStaffAuth::token()
{
    co_return tokenNow();
}

void WarehouseStaffAuth::keepStaff(std::optional<WarehouseStaff> staff)
{
    // The comparison is by value, so signing in again as the same member with the same name and
    // role emits nothing.
    if (staff == staff_)
        return;
    // Stored before the signal, so a slot that calls staff() sees the new member.
    staff_ = std::move(staff);
    Q_EMIT staffChanged();
}

QCoro::Task<> WarehouseStaffAuth::setToken(std::optional<QString> token, QString baseUrl)
{
    if (token && !token->isEmpty()) {
        // Noted before the write can suspend, so a request made meanwhile already finds the
        // token's address.
        TokenAddressBook::remember(*token, baseUrl);
        co_await kTokens.write(*token, baseUrl);
    } else {
        co_await kTokens.remove();
    }
}

QCoro::Task<WarehouseStaff> WarehouseStaffAuth::login(QString username, QString password)
{
    js::Record body;
    body.insert(QLatin1StringView("username"), username);
    body.insert(QLatin1StringView("password"), password);
    // Read before the request suspends: if the address setting changes while the answer is
    // awaited, the token is still filed under the address in force when the sign-in began.
    const QString address = currentAddress();
    const js::Value answer = co_await api::ApiClient::instance().post(
        QStringLiteral("/warehouse-staff/login"), body, QString(), QString(), false);
    const js::Value token =
        answer.isMap() ? answer.toMap().value(QLatin1StringView("token")) : js::jsUndefined();
    if (!token.isString() || token.toString().isEmpty())
        throw std::runtime_error("the sign-in answer carries no token");
    // Parsed before anything is stored, so an answer without a valid member throws here and leaves
    // the earlier session in place.
    const WarehouseStaff staff = staffOf(answer);
    co_await setToken(token.toString(), address);
    keepStaff(staff);
    co_return staff;
}

QCoro::Task<std::optional<WarehouseStaff>> WarehouseStaffAuth::restoreSession()
{
    const std::optional<QString> token = tokenNow();
    if (!token)
        co_return std::nullopt;

    const SessionCheck check = co_await checkSession(QStringLiteral("/warehouse-staff/me"), *token);
    // An error that says nothing about the session must not end it, so the member known so far is
    // returned.
    if (check.outcome == SessionCheck::Outcome::failed)
        co_return staff_;
    try {
        if (check.outcome == SessionCheck::Outcome::unauthorized)
            co_await setToken(std::nullopt, QString());
        if (check.outcome != SessionCheck::Outcome::answered)
            co_return std::nullopt;
        const WarehouseStaff staff = staffOf(check.answer);
        keepStaff(staff);
        co_return staff;
    } catch (...) {
        // The session stays as it was; the next start checks again.
        qWarning().noquote() << "staff session restore failed:" << async::describe(std::current_exception());
        co_return staff_;
    }
}

QCoro::Task<> WarehouseStaffAuth::logout()
{
    // The server is told first because the request needs the token that forget() deletes. Without
    // a usable token no request is made.
    if (const std::optional<QString> token = tokenNow()) {
        try {
            co_await api::ApiClient::instance().post(QStringLiteral("/warehouse-staff/logout"), js::Value(),
                                                     *token, QString(), false);
        } catch (...) {
            // Signed out here either way; the server lets the token expire.
            qWarning().noquote() << "staff sign-out on the server failed:" << async::describe(std::current_exception());
        }
    }
    co_await forget();
}

QCoro::Task<> WarehouseStaffAuth::forget()
{
    // Cleared before the first suspension, so listeners learn of the sign-out without waiting for
    // the preferences.
    keepStaff(std::nullopt);
    co_await setToken(std::nullopt, QString());
}

} // namespace vamlor::auth
