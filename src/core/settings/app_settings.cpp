/*
 * Decides which server address the program talks to. apiBaseUrl() takes the first acceptable one
 * of the environment variable, the stored preference and the built-in default, and passes over an
 * unacceptable one without an error to the caller. It works this out again on each call, so a
 * changed preference needs no restart. setApiBaseUrl() checks an address before storing it.
 */
#include "core/settings/app_settings.h"

#include "core/settings/invalid_api_base_url.h"
#include "core/settings/local_prefs.h"

#include <QDebug>
#include <QHostAddress>
#include <QUrl>

#ifndef VAMLOR_DEFAULT_API_BASE_URL
#define VAMLOR_DEFAULT_API_BASE_URL "https://api.vamlor.app/api"
#endif

namespace vamlor::settings {
namespace {

const QString kKey = QStringLiteral("app_api_base_url");

AppSettings *g_override = nullptr;

bool isHttpsWithHost(const QString &text)
{
    const QUrl url(text, QUrl::TolerantMode);
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

// The environment override may name a local server over plain http (tests,
// the demo stand-in), but nothing else: tokens would cross the network in the
// clear. Loopback is 127.0.0.0/8, ::1 and the name localhost.
bool isAcceptableOverride(const QString &text)
{
    if (isHttpsWithHost(text))
        return true;
    // Strict parsing here refuses a malformed http address, where the tolerant mode would try to
    // repair it.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("http") || url.host().isEmpty())
        return false;
    const QString host = url.host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

AppSettings::AppSettings(LocalPrefs *prefs) : prefs_(prefs) {}

AppSettings &AppSettings::instance()
{
    static AppSettings defaultSettings;
    return g_override ? *g_override : defaultSettings;
}

void AppSettings::setInstance(AppSettings *settings)
{
    g_override = settings;
}

LocalPrefs &AppSettings::prefs()
{
    return prefs_ ? *prefs_ : LocalPrefs::instance();
}

QString AppSettings::defaultApiBaseUrl()
{
    return QStringLiteral(VAMLOR_DEFAULT_API_BASE_URL);
}

QString AppSettings::apiBaseUrl()
{
    const QString override = qEnvironmentVariable("VAMLOR_API_BASE_URL").trimmed();
    if (!override.isEmpty()) {
        if (isAcceptableOverride(override))
            return override;
        // Limits the warning to one per process, since each address lookup comes through here
        // again.
        static bool told = false;
        if (!told) {
            told = true;
            qWarning().noquote() << "VAMLOR_API_BASE_URL ignored: it must be https, or http to a loopback address:"
                                 << override;
        }
    }
    // Stored loopback addresses are passed over even with https, unlike those in the environment
    // variable.
    const QString stored = prefs().readNow(kKey).value_or(QString()).trimmed();
    // An address stored before addresses were checked may be plain http or a
    // bare word; the built-in endpoint is safer than sending tokens there.
    if (!stored.isEmpty() && !isLoopback(stored) && isHttpsWithHost(stored))
        return stored;
    return defaultApiBaseUrl();
}

QCoro::Task<> AppSettings::setApiBaseUrl(const QString &url)
{
    // This is not a coroutine, so the exception leaves the call itself, before there is a task to
    // await.
    if (const auto error = validateApiBaseUrl(url))
        throw InvalidApiBaseUrl(*error);
    return prefs().write(kKey, url.trimmed());
}

std::optional<QString> AppSettings::validateApiBaseUrl(const QString &url)
{
    if (isHttpsWithHost(url.trimmed()))
        return std::nullopt;
    return QStringLiteral("عنوان الخادم غير صالح: يجب أن يبدأ بـ https:// ويتضمن اسم الخادم");
}

bool AppSettings::isLoopback(const QString &url)
{
    // QUrl gives the host in lower case and an IPv6 host without its brackets, so plain comparison
    // with the three spellings is enough. Text that does not parse gives an empty host and counts
    // as not loopback.
    const QUrl parsed(url, QUrl::TolerantMode);
    const QString host = parsed.isValid() ? parsed.host() : QString();
    return host == QLatin1String("127.0.0.1") || host == QLatin1String("localhost") ||
           host == QLatin1String("::1");
}

} // namespace vamlor::settings
