#pragma once

#include <QString>

namespace vamlor::auth {

// Which server address each session token of this process was issued for.
// A token is a password for one server: after the user points the program at
// another address, the old token must not be sent there, not even to sign it
// out. The session services note every token they store or read here, and the
// API client asks through its tokenBaseUrl hook before it sends one.
//
// Lives as long as the process, in memory only (the services keep each
// token's address beside it in the preferences). UI thread only.
class TokenAddressBook
{
public:
    TokenAddressBook() = delete;

    // Notes the address a token was issued for; empty texts are ignored.
    static void remember(const QString &token, const QString &baseUrl);
    // The address noted for the token; empty when the token is unknown.
    static QString addressOf(const QString &token);
    // Makes the API client consult this book (api::ApiClient::tokenBaseUrl).
    static void install();
    static void clearForTests();
};

} // namespace vamlor::auth
