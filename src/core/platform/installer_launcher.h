#pragma once

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>

namespace vamlor::platform {

// Starts a downloaded installer with administrator rights. The program and
// its arguments go to the operating system as they are, never through a shell
// or a command text that a path could break out of.
//
// Windows: ShellExecuteExW with the verb "runas" (the system asks the user to
// allow it). Linux: not supported; throws update::UpdateException.
class InstallerLauncher
{
public:
    virtual ~InstallerLauncher() = default;

    // True once the installer runs; false when it did not start (the user
    // refused the administrator prompt, or the system could not start it).
    virtual QCoro::Task<bool> launchElevated(QString program, QStringList arguments) = 0;

    static InstallerLauncher &instance();
    // Replaces the process launcher; nullptr restores the system one. Not owned.
    static void setInstance(InstallerLauncher *launcher);
    static std::unique_ptr<InstallerLauncher> createSystem();

    // The arguments as one Windows command-line text that the C runtime of the
    // started program splits back into the same list: an argument with a blank,
    // a tab or a double quote (or an empty one) is quoted, with backslashes
    // before a quote doubled.
    static QString windowsCommandLine(const QStringList &arguments);
};

} // namespace vamlor::platform
