#include "core/platform/font_folder.h"

#include <QDirIterator>
#include <QStandardPaths>

namespace vamlor::platform {
namespace {

// Distributions file fonts in subfolders per package
// (/usr/share/fonts/truetype/<package>/), so the folders are searched whole;
// file names match without regard to case, as they do on Windows.
class SystemFontFolders final : public FontFolder
{
public:
    QString filePath(const QString &fileName) const override
    {
        const QStringList roots = QStandardPaths::standardLocations(QStandardPaths::FontsLocation);
        for (const QString &root : roots) {
            QDirIterator it(root, {fileName}, QDir::Files, QDirIterator::Subdirectories);
            if (it.hasNext())
                return it.next();
        }
        return {};
    }
};

} // namespace

std::unique_ptr<FontFolder> FontFolder::createSystem()
{
    const QString folder = qEnvironmentVariable("VAMLOR_FONTS_DIR");
    if (!folder.isEmpty())
        return createFixed(folder);
    return std::make_unique<SystemFontFolders>();
}

} // namespace vamlor::platform
