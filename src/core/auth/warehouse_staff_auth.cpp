#include "core/auth/warehouse_staff_auth.h"

#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/auth/session_outage.h"
#include "core/auth/token_address_book.h"
#include "core/db/local_db.h"
#include "core/settings/local_prefs.h"

#include <memory>
#include <stdexcept>

namespace vamlor::auth {
namespace {

const QString kTokenKey = QStringLiteral("warehouse_staff_api_token");
const QString kTokenBaseUrlKey = QStringLiteral("warehouse_staff_api_token_base_url");
const QString kMePath = QStringLiteral("/warehouse-staff/me");

WarehouseStaffAuth *g_override = nullptr;

std::unique_ptr<WarehouseStaffAuth> &defaultAuth()
{
    static std::unique_ptr<WarehouseStaffAuth> auth;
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

// The staff member is the answer's `staff` object, or the whole answer when
// the server puts the member's fields at the top.
WarehouseStaff staffOf(const js::Value &answer)
{
    const js::Value staff =
        answer.isMap() ? answer.toMap().value(QLatin1StringView("staff")) : js::jsUndefined();
    return WarehouseStaff::fromJson(staff.isMap() ? staff : answer);
}

} // namespace

WarehouseStaffAuth::WarehouseStaffAuth(QObject *parent) : QObject(parent)
{
    TokenAddressBook::install();
    tokenNow();
}

WarehouseStaffAuth::~WarehouseStaffAuth() = default;

WarehouseStaffAuth &WarehouseStaffAuth::instance()
{
    if (g_override)
        return *g_override;
    auto &auth = defaultAuth();
    if (!auth)
        auth = std::make_unique<WarehouseStaffAuth>();
    return *auth;
}

void WarehouseStaffAuth::setInstance(WarehouseStaffAuth *auth)
{
    g_override = auth;
}

void WarehouseStaffAuth::resetForTests()
{
    defaultAuth().reset();
}

std::optional<QString> WarehouseStaffAuth::tokenNow()
{
    const std::optional<QString> stored = prefs().readNow(kTokenKey);
    if (!stored || stored->isEmpty())
        return std::nullopt;
    const QString issuedFor = prefs().readNow(kTokenBaseUrlKey).value_or(QString());
    TokenAddressBook::remember(*stored, issuedFor);
    if (issuedFor.isEmpty() || issuedFor != currentAddress())
        return std::nullopt;
    return stored;
}

QCoro::Task<std::optional<QString>> WarehouseStaffAuth::token()
{
    co_return tokenNow();
}

void WarehouseStaffAuth::keepStaff(std::optional<WarehouseStaff> staff)
{
    if (staff == staff_)
        return;
    staff_ = std::move(staff);
    Q_EMIT staffChanged();
}

QCoro::Task<> WarehouseStaffAuth::setToken(std::optional<QString> token, QString baseUrl)
{
    if (token && !token->isEmpty()) {
        TokenAddressBook::remember(*token, baseUrl);
        co_await prefs().write(kTokenBaseUrlKey, baseUrl);
        co_await prefs().write(kTokenKey, *token);
    } else {
        co_await prefs().remove(kTokenKey);
        co_await prefs().remove(kTokenBaseUrlKey);
    }
}

QCoro::Task<WarehouseStaff> WarehouseStaffAuth::login(QString username, QString password)
{
    js::Record body;
    body.insert(QLatin1StringView("username"), username);
    body.insert(QLatin1StringView("password"), password);
    const QString address = currentAddress();
    const js::Value answer = co_await api::ApiClient::instance().post(
        QStringLiteral("/warehouse-staff/login"), body, QString(), QString(), false);
    const js::Value token =
        answer.isMap() ? answer.toMap().value(QLatin1StringView("token")) : js::jsUndefined();
    if (!token.isString() || token.toString().isEmpty())
        throw std::runtime_error("the sign-in answer carries no token");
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

    js::Value answer;
    std::optional<api::ApiException> failure;
    try {
        answer = co_await api::ApiClient::instance().get(kMePath, *token);
    } catch (const api::ApiException &e) {
        failure = e;
    } catch (...) {
        co_return staff_;
    }

    try {
        if (failure) {
            if (!failure->offline() && failure->statusCode() == 401) {
                co_await setToken(std::nullopt, QString());
                co_return std::nullopt;
            }
            if (failure->offline() || !countsAsNoAnswer(*failure))
                co_return std::nullopt;
            const std::optional<js::Value> cached = db::LocalDb::instance().readCachedGet(
                api::ApiClient::cacheKey(*token, QStringLiteral("GET"), kMePath, {}));
            if (!cached)
                co_return std::nullopt;
            answer = *cached;
        }
        const WarehouseStaff staff = staffOf(answer);
        keepStaff(staff);
        co_return staff;
    } catch (...) {
        co_return staff_;
    }
}

QCoro::Task<> WarehouseStaffAuth::logout()
{
    if (const std::optional<QString> token = tokenNow()) {
        try {
            co_await api::ApiClient::instance().post(QStringLiteral("/warehouse-staff/logout"), js::Value(),
                                                     *token, QString(), false);
        } catch (...) {
            // Signed out here either way; the server lets the token expire.
        }
    }
    co_await forget();
}

QCoro::Task<> WarehouseStaffAuth::forget()
{
    keepStaff(std::nullopt);
    co_await setToken(std::nullopt, QString());
}

} // namespace vamlor::auth
