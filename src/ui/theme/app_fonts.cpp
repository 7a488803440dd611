#include "ui/theme/app_fonts.h"

#include <QFontDatabase>

namespace vamlor::ui {

bool registerAppFonts()
{
    static const bool loaded = [] {
        bool ok = true;
        for (const auto *path : {":/fonts/Vazirmatn-Regular.ttf", ":/fonts/Vazirmatn-Bold.ttf"}) {
            if (QFontDatabase::addApplicationFont(QString::fromLatin1(path)) < 0)
                ok = false;
        }
        return ok;
    }();
    return loaded;
}

} // namespace vamlor::ui
