/*
 * Keeps one map for the whole process from session token to server address, and gives the API
 * client a function that reads it. Entries are added by remember() and stay until clearForTests()
 * empties the map.
 */
#include "core/auth/token_address_book.h"

#include "core/api/api_client.h"

#include <QHash>

namespace vamlor::auth {
namespace {

QHash<QString, QString> &book()
{
    static QHash<QString, QString> addresses;
    return addresses;
}

QString lookUp(const QString &token)
{
    return TokenAddressBook::addressOf(token);
}

} // namespace

void TokenAddressBook::remember(const QString &token, const QString &baseUrl)
{
    // Noting a token again replaces its earlier address.
    if (!token.isEmpty() && !baseUrl.isEmpty())
        book().insert(token, baseUrl);
}

QString TokenAddressBook::addressOf(const QString &token)
{
    return book().value(token);
}

void TokenAddressBook::install()
{
    api::ApiClient::tokenBaseUrl = &lookUp;
}

void TokenAddressBook::clearForTests()
{
    book().clear();
}

} // namespace vamlor::auth
