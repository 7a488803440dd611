#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace vamlor::settings {

class LocalPrefs;

// The one application setting the network layer needs: the base URL of the
// cloud REST API, kept in the preferences under "app_api_base_url".
//
// Tokens and queued writes are sent to whatever this returns, so only an https
// address with a host is stored or used; a loopback address stored by hand is
// ignored. Tests and the demo reach a local server through the environment
// variable VAMLOR_API_BASE_URL, which wins over everything when it is an https
// address or a plain http one on a loopback host (127.0.0.0/8, ::1,
// localhost); any other value is ignored with a warning.
class AppSettings
{
public:
    // prefs null: LocalPrefs::instance() at the time of each call.
    explicit AppSettings(LocalPrefs *prefs = nullptr);

    static AppSettings &instance();
    // Replaces the process settings; nullptr restores the default. Not owned.
    static void setInstance(AppSettings *settings);

    // The base URL to use for the REST API.
    QString apiBaseUrl();
    // Stores the trimmed URL. Throws InvalidApiBaseUrl, storing nothing, when
    // it is not an https URL with a host. The caller rebuilds the HTTP client.
    QCoro::Task<> setApiBaseUrl(const QString &url);

    // The refusal message for a typed address, or none when it is acceptable.
    static std::optional<QString> validateApiBaseUrl(const QString &url);
    // True when the text's host is exactly "127.0.0.1", "localhost" or "::1".
    static bool isLoopback(const QString &url);
    // The built-in endpoint (a build setting).
    static QString defaultApiBaseUrl();

private:
    LocalPrefs &prefs();

    LocalPrefs *prefs_;
};

} // namespace vamlor::settings
