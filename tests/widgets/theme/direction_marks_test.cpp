// The marks the program writes around figures and Latin words inside Arabic
// lines are answered by the application font itself, in both faces: none is
// left for another font of the computer to draw. A monospaced font found for
// them brings its own advance and line height, takes the line's text out of
// the application font and splits a printed line's text.

#include "core/fonts/direction_marks.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/ui_scale.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QRawFont>
#include <QSet>
#include <QTextLayout>

#include <gtest/gtest.h>

using namespace vamlor;

namespace {

QSet<QString> familiesOf(const QFont &font, const QString &text)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setTextDirection(Qt::RightToLeft);
    layout.setTextOption(option);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QSet<QString> families;
    for (const QGlyphRun &run : layout.glyphRuns())
        families.insert(run.rawFont().familyName());
    return families;
}

TEST(DirectionMarks, TheApplicationFontAnswersEveryMarkAndDrawsNothingForIt)
{
    ASSERT_TRUE(ui::registerAppFonts());
    QString marks;
    for (const char32_t mark : fonts::directionMarks())
        marks += QChar(char16_t(mark));
    const QString plain = QStringLiteral("الرصيد -500.00 ل.س عبر Google Drive");
    const QString marked = QStringLiteral("الرصيد ") + QChar(0x2066) + QStringLiteral("-500.00") + QChar(0x2069) +
                           QStringLiteral(" ل.س عبر ") + QChar(0x2068) + QStringLiteral("Google Drive") +
                           QChar(0x2069) + marks;
    for (const int weight : {int(QFont::Normal), int(QFont::Bold)}) {
        SCOPED_TRACE(weight);
        const QFont font = ui::appFont(14, weight);
        const QRawFont raw = QRawFont::fromFont(font);
        ASSERT_EQ(raw.familyName(), QString::fromLatin1(ui::kAppFontFamily));
        for (const char32_t mark : fonts::directionMarks())
            EXPECT_TRUE(raw.supportsCharacter(mark)) << "U+" << QString::number(mark, 16).toStdString();
        EXPECT_EQ(familiesOf(font, marked), QSet<QString>{QString::fromLatin1(ui::kAppFontFamily)});
        EXPECT_NEAR(QFontMetricsF(font).horizontalAdvance(marked), QFontMetricsF(font).horizontalAdvance(plain), 0.5);
    }
}

} // namespace
