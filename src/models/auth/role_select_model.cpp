/*
 * Reads, checks and stores the server address for the role page's dialog. The check and the save
 * both go through answerFor(), so they agree on what is blank and on the trimmed text.
 */
#include "models/auth/role_select_model.h"

#include "core/js/bidi_text.h"

#include "core/api/api_client.h"
#include "core/settings/app_settings.h"

namespace vamlor::models {

QString RoleSelectModel::officialServerNote()
{
    return QStringLiteral("الخادم الرسمي: ") + settings::AppSettings::defaultApiBaseUrl();
}

QString RoleSelectModel::currentServerAddress()
{
    return settings::AppSettings::instance().apiBaseUrl();
}

std::optional<QString> RoleSelectModel::answerFor(const QString &typed)
{
    const QString trimmed = typed.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// None has two meanings here: the text is blank, or the address is accepted.
std::optional<QString> RoleSelectModel::addressProblem(const QString &typed)
{
    const std::optional<QString> answer = answerFor(typed);
    if (!answer)
        return std::nullopt;
    return settings::AppSettings::validateApiBaseUrl(*answer);
}

QCoro::Task<std::optional<QString>> RoleSelectModel::saveServerAddress(QString answer)
{
    const std::optional<QString> address = answerFor(answer);
    if (!address)
        co_return std::nullopt;
    co_await settings::AppSettings::instance().setApiBaseUrl(*address);
    // Reached only after the address is stored; if storing throws, the client is not reset.
    api::ApiClient::instance().resetClient();
    // The address reads left to right inside the Arabic sentence.
    co_return QStringLiteral("تم حفظ عنوان الخادم: ") + js::isolateLtr(*address);
}

} // namespace vamlor::models
