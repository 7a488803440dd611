#pragma once

#include <QUrl>

#include <memory>

namespace vamlor::ui {

// Opens links (a WhatsApp chat, a web page) in the program the system has for
// them. Tests replace it with a recording fake so nothing leaves the machine.
class UrlLauncher
{
public:
    virtual ~UrlLauncher() = default;

    // False when the system had no program for the link or could not start it.
    virtual bool openUrl(const QUrl &url) = 0;

    static UrlLauncher &instance();
    // Replaces the process launcher; nullptr restores the system one. Not owned.
    static void setInstance(UrlLauncher *launcher);
    static std::unique_ptr<UrlLauncher> createSystem();
};

} // namespace vamlor::ui
