/*
 * Finds the Windows font folder from the environment and serves it through the fixed-folder
 * source.
 */
#include "core/platform/font_folder.h"

#include <QDir>

namespace vamlor::platform {

std::unique_ptr<FontFolder> FontFolder::createSystem()
{
    QString windows = qEnvironmentVariable("WINDIR");
    if (windows.isEmpty())
        windows = QStringLiteral("C:\\Windows");
    // Qt paths use forward slashes, so C:\Windows becomes C:/Windows/Fonts.
    return createFixed(QDir(QDir::fromNativeSeparators(windows)).filePath(QStringLiteral("Fonts")));
}

} // namespace vamlor::platform
