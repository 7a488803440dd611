#pragma once

#include <QString>

#include <memory>

namespace vamlor::platform {

// Where the operating system keeps its font files. The text symbol font is
// made from a symbol font found here at start-up.
//
// Windows: "%WINDIR%\Fonts" ("C:\Windows\Fonts" when WINDIR is not set).
// Linux: the folder named by VAMLOR_FONTS_DIR when that is set, else the
// user's and the system's font folders with their subfolders.
class FontFolder
{
public:
    virtual ~FontFolder() = default;

    // Full path of the named font file; empty when no folder holds it.
    virtual QString filePath(const QString &fileName) const = 0;

    static FontFolder &instance();
    // Replaces the process source; nullptr restores the system one. Not owned.
    static void setInstance(FontFolder *folder);
    static std::unique_ptr<FontFolder> createSystem();
    // A source that looks in this one folder only (not its subfolders).
    static std::unique_ptr<FontFolder> createFixed(const QString &folder);
};

} // namespace vamlor::platform
