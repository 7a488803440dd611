#include "ui/theme/app_fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QStringList>

namespace vamlor::ui {

namespace {

// The pictures the program draws (the bin of a delete button, the tiles'
// figures, the badge's dots) are colour emoji. Where the platform's emoji
// family is missing (every Linux desktop) the distribution's colour emoji
// font stands in for it, and text set in the application font reaches it
// before the system's own fallback, which would draw an empty box.
void substituteEmojiFamily()
{
    const QStringList colourEmoji{QString::fromLatin1(kColourEmojiFamily)};
    QFont::insertSubstitutions(QStringLiteral("Segoe UI Emoji"), colourEmoji);
    QFont::insertSubstitutions(QString::fromLatin1(kAppFontFamily), colourEmoji);
}

} // namespace

bool registerAppFonts()
{
    static const bool loaded = [] {
        bool ok = true;
        for (const auto *path : {":/fonts/Vazirmatn-Regular.ttf", ":/fonts/Vazirmatn-Bold.ttf"}) {
            if (QFontDatabase::addApplicationFont(QString::fromLatin1(path)) < 0)
                ok = false;
        }
        substituteEmojiFamily();
        return ok;
    }();
    return loaded;
}

} // namespace vamlor::ui
