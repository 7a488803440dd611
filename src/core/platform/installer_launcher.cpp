/*
 * Keeps the launcher of the process and builds the argument text for a Windows program.
 * windowsCommandLine() quotes each argument on its own and joins the results with single blanks,
 * so a blank inside an argument must be within quotes.
 */
#include "core/platform/installer_launcher.h"

namespace vamlor::platform {
namespace {
InstallerLauncher *g_installerLauncherOverride = nullptr;

QString quoted(const QString &argument)
{
    // An empty argument is not plain: without its pair of quotes it would vanish from the list.
    const bool plain = !argument.isEmpty() && !argument.contains(QLatin1Char(' ')) &&
                       !argument.contains(QLatin1Char('\t')) && !argument.contains(QLatin1Char('\n')) &&
                       !argument.contains(QLatin1Char('\v')) && !argument.contains(QLatin1Char('"'));
    if (plain)
        return argument;
    QString out = QStringLiteral("\"");
    // Length of the backslash run not yet written; how many go out depends on the character after
    // the run.
    int backslashes = 0;
    for (const QChar c : argument) {
        if (c == QLatin1Char('\\')) {
            ++backslashes;
            continue;
        }
        // With one backslash before a quote, three go out: two stand for the one, the third
        // escapes the quote.
        if (c == QLatin1Char('"')) {
            // Each backslash before a quote is doubled, and the quote escaped.
            out += QString(backslashes * 2 + 1, QLatin1Char('\\'));
        } else {
            // Before any other character backslashes are literal, so the one in C:\My App stays
            // single.
            out += QString(backslashes, QLatin1Char('\\'));
        }
        backslashes = 0;
        out += c;
    }
    // Backslashes before the closing quote would escape it.
    out += QString(backslashes * 2, QLatin1Char('\\'));
    out += QLatin1Char('"');
    return out;
}
} // namespace

InstallerLauncher &InstallerLauncher::instance()
{
    static const std::unique_ptr<InstallerLauncher> system = createSystem();
    return g_installerLauncherOverride ? *g_installerLauncherOverride : *system;
}

void InstallerLauncher::setInstance(InstallerLauncher *launcher)
{
    g_installerLauncherOverride = launcher;
}

QString InstallerLauncher::windowsCommandLine(const QStringList &arguments)
{
    QStringList parts;
    parts.reserve(arguments.size());
    for (const QString &argument : arguments)
        parts << quoted(argument);
    return parts.join(QLatin1Char(' '));
}

} // namespace vamlor::platform
