#include "ui/theme/app_fonts.h"

#include "core/fonts/direction_marks.h"

#include <QFile>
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

// The face registered with every direction mark the program writes answered
// by the face itself, so that what is drawn and printed does not change with
// the other fonts installed on the computer.
bool registerFace(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return QFontDatabase::addApplicationFontFromData(fonts::withDirectionMarks(file.readAll())) >= 0;
}

} // namespace

bool registerAppFonts()
{
    static const bool loaded = [] {
        bool ok = true;
        for (const auto *path : {":/fonts/Vazirmatn-Regular.ttf", ":/fonts/Vazirmatn-Bold.ttf"}) {
            if (!registerFace(QString::fromLatin1(path)))
                ok = false;
        }
        substituteEmojiFamily();
        return ok;
    }();
    return loaded;
}

} // namespace vamlor::ui
