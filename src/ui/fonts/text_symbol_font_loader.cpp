/*
 * Builds a symbol font in memory out of two system font files and hands it to Qt under a family
 * name of its own. Each step feeds the next, and a step that yields nothing ends the chain with
 * -1, so a half-built font is not registered.
 */
#include "ui/fonts/text_symbol_font_loader.h"

#include "core/fonts/text_symbol_font.h"
#include "core/platform/font_folder.h"
#include "core/async/detach.h"
#include <QDebug>

#include <QFile>
#include <QFontDatabase>

#include <stdexcept>

namespace vamlor::ui {
namespace {

QByteArray readFont(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("font file cannot be read");
    return file.readAll();
}

} // namespace

int registerTextSymbolFont()
{
    try {
        const platform::FontFolder &fonts = platform::FontFolder::instance();
        const QString symbolPath = fonts.filePath(QStringLiteral("seguisym.ttf"));
        if (symbolPath.isEmpty())
            return -1;
        // Stays without a value when the emoji font is not found, and the build goes on. An emoji
        // file that is found but cannot be opened throws instead and ends the registration.
        std::optional<QSet<char32_t>> emoji;
        const QString emojiPath = fonts.filePath(QStringLiteral("seguiemj.ttf"));
        if (!emojiPath.isEmpty())
            emoji = fonts::fontCodepoints(readFont(emojiPath));
        const std::optional<QByteArray> built = fonts::buildTextSymbolFont(readFont(symbolPath), emoji);
        if (!built)
            return -1;
        // Qt takes a font's family from its own name table; the copy must not
        // pose as the installed symbol font it was made from.
        QMap<QByteArray, QByteArray> names;
        names.insert(QByteArrayLiteral("name"), fonts::buildNameTable(QLatin1String(fonts::kTextSymbolFamily)));
        const std::optional<QByteArray> named = fonts::rebuildFont(*built, names);
        if (!named)
            return -1;
        return QFontDatabase::addApplicationFontFromData(*named);
    } catch (...) {
        qWarning().noquote() << "text symbol font not built:" << async::describe(std::current_exception());
        return -1;
    }
}

QCoro::Task<> loadTextSymbolFont()
{
    // Nothing is awaited here, so the work is finished before the caller gets the task back. The
    // font id is dropped.
    registerTextSymbolFont();
    co_return;
}

} // namespace vamlor::ui
