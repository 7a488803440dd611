#include "core/auth/session_token_store.h"

#include "core/api/api_client.h"
#include "core/auth/token_address_book.h"
#include "core/settings/local_prefs.h"

#include <utility>

namespace vamlor::auth {

SessionTokenStore::SessionTokenStore(QString tokenKey, QString baseUrlKey)
    : tokenKey_(std::move(tokenKey)), baseUrlKey_(std::move(baseUrlKey))
{
}

std::optional<QString> SessionTokenStore::usableNow() const
{
    settings::LocalPrefs &prefs = settings::LocalPrefs::instance();
    const std::optional<QString> stored = prefs.readNow(tokenKey_);
    if (!stored || stored->isEmpty())
        return std::nullopt;
    const QString issuedFor = prefs.readNow(baseUrlKey_).value_or(QString());
    TokenAddressBook::remember(*stored, issuedFor);
    // A token without its address is of unknown origin: better signed out
    // than sent to a server that never issued it.
    if (issuedFor.isEmpty() || issuedFor != api::ApiClient::instance().baseUrl())
        return std::nullopt;
    return stored;
}

QCoro::Task<> SessionTokenStore::write(QString token, QString baseUrl) const
{
    // The keys are copied before the first suspension, so the store itself
    // need not outlive the writes. The address goes first: cut short between
    // the two writes, the file then holds an address without a token, never
    // the reverse.
    const QString tokenKey = tokenKey_;
    co_await settings::LocalPrefs::instance().write(baseUrlKey_, baseUrl);
    co_await settings::LocalPrefs::instance().write(tokenKey, token);
}

QCoro::Task<> SessionTokenStore::remove() const
{
    const QString baseUrlKey = baseUrlKey_;
    co_await settings::LocalPrefs::instance().remove(tokenKey_);
    co_await settings::LocalPrefs::instance().remove(baseUrlKey);
}

} // namespace vamlor::auth
