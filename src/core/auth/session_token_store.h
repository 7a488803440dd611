#pragma once

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace vamlor::auth {

// A session token kept in the preferences under one key, with the server
// address it was issued for under another. A token is good only at that
// address; one without an address is of unknown origin and never used.
//
// UI thread only.
class SessionTokenStore
{
public:
    SessionTokenStore(QString tokenKey, QString baseUrlKey);

    // The stored token when it was issued for the current server address,
    // else none. A stored token is noted in the TokenAddressBook either way.
    std::optional<QString> usableNow() const;
    // Stores the token and its address; the caller notes it in the
    // TokenAddressBook first.
    QCoro::Task<> write(QString token, QString baseUrl) const;
    // Deletes the token and its address.
    QCoro::Task<> remove() const;

private:
    QString tokenKey_;
    QString baseUrlKey_;
};

} // namespace vamlor::auth
