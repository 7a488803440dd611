/*
 * Builds the application font, sized in pixels from layout units.
 */
#include "ui/theme/ui_scale.h"

#include "ui/theme/app_fonts.h"

namespace vamlor::ui {

QFont appFont(double sizeUnits, int weight)
{
    QFont font(QString::fromLatin1(kAppFontFamily));
    // Qt refuses a pixel size of 0: px(0.5) gives 0, raised to 1 here.
    font.setPixelSize(std::max(1, px(sizeUnits)));
    font.setWeight(static_cast<QFont::Weight>(weight));
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    return font;
}

} // namespace vamlor::ui
