/*
 * Picks the font source of the process and supplies the one that looks in a single folder.
 * instance() builds the system source on its first call even when an override is set.
 */
#include "core/platform/font_folder.h"

#include <QDir>
#include <QFileInfo>

namespace vamlor::platform {
namespace {
FontFolder *g_fontFolderOverride = nullptr;

class FixedFontFolder final : public FontFolder
{
public:
    explicit FixedFontFolder(QString folder) : folder_(std::move(folder)) {}

    QString filePath(const QString &fileName) const override
    {
        // Joins folder and name. isFile() is false for a missing file and for a folder of that
        // name, so both give an empty path.
        const QFileInfo file(QDir(folder_), fileName);
        return file.isFile() ? file.absoluteFilePath() : QString();
    }

private:
    QString folder_;
};
} // namespace

FontFolder &FontFolder::instance()
{
    static const std::unique_ptr<FontFolder> system = createSystem();
    return g_fontFolderOverride ? *g_fontFolderOverride : *system;
}

void FontFolder::setInstance(FontFolder *folder) { g_fontFolderOverride = folder; }

std::unique_ptr<FontFolder> FontFolder::createFixed(const QString &folder)
{
    return std::make_unique<FixedFontFolder>(folder);
}

} // namespace vamlor::platform
