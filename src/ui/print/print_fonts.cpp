#include "ui/print/print_fonts.h"

#include "ui/theme/app_fonts.h"

#include <stdexcept>

namespace vamlor::ui {
namespace {

QFont printFont(QFont::Weight weight)
{
    QFont font(QString::fromLatin1(kAppFontFamily));
    font.setWeight(weight);
    // Unhinted outlines: the layout is measured once and drawn on PDF and on
    // printers of any resolution, so advances must scale exactly.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);
    return font;
}

} // namespace

PrintTheme PrintFonts::theme()
{
    if (!registerAppFonts())
        throw std::runtime_error("the print fonts could not be loaded");
    return PrintTheme{printFont(QFont::Normal), printFont(QFont::Bold)};
}

} // namespace vamlor::ui
