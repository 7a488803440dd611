/*
 * Passes valid links to QDesktopServices, with the launcher chosen in instance(): the override if
 * set, otherwise a system one built at the first call.
 */
#include "ui/platform/url_launcher.h"

#include <QDesktopServices>

namespace vamlor::ui {
namespace {
UrlLauncher *g_urlLauncherOverride = nullptr;

class DesktopUrlLauncher final : public UrlLauncher
{
public:
    // An invalid URL gives false without reaching the desktop.
    bool openUrl(const QUrl &url) override { return url.isValid() && QDesktopServices::openUrl(url); }
};
} // namespace

UrlLauncher &UrlLauncher::instance()
{
    static const std::unique_ptr<UrlLauncher> system = createSystem();
    return g_urlLauncherOverride ? *g_urlLauncherOverride : *system;
}

void UrlLauncher::setInstance(UrlLauncher *launcher) { g_urlLauncherOverride = launcher; }

std::unique_ptr<UrlLauncher> UrlLauncher::createSystem() { return std::make_unique<DesktopUrlLauncher>(); }

} // namespace vamlor::ui
