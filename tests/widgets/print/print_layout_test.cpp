/*
 * Paints laid-out pages into bitmaps and measures the ink, so placement is judged by what is drawn
 * and not by the layout's own numbers. render paints one page at kScale, inkBox finds the extent
 * of the dark pixels and turns it back into points, and the placement tests compare that box with
 * the margins of the format. The table header and dashed rule tests read single pixels instead.
 */
#include "ui/print/print_fonts.h"
#include "ui/print/print_layout.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

using namespace vamlor::ui;

namespace {

// One pixel is a quarter of a point, so a tolerance of 0.5 points allows two pixels.
constexpr double kScale = 4; // pixels per point when pages are looked at

QImage render(const PrintLayout &layout, int page)
{
    QImage image((layout.pageSize() * kScale).toSize(), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, and leftovers could pass for ink.
    image.fill(Qt::white);
    QPainter painter(&image);
    // The layout paints in points; the scale turns them into pixels.
    painter.scale(kScale, kScale);
    layout.paintPage(painter, page);
    return image;
}

bool inked(QRgb pixel)
{
    // One channel below 160 is enough, so coloured areas count as ink: 0xFF2A75C6 has red 42. Pale
    // anti-aliased edges do not count.
    return qRed(pixel) < 160 || qGreen(pixel) < 160 || qBlue(pixel) < 160;
}

// The box around everything drawn, in points; empty when nothing is.
QRectF inkBox(const QImage &image, int fromRow = 0, int toRow = -1)
{
    // Rows are image pixels, not points, and toRow itself is excluded. A negative value means down
    // to the last row.
    if (toRow < 0)
        toRow = image.height();
    // The bounds start inside out, so the first inked pixel sets all four, and right still at -1
    // means that the page is blank.
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = fromRow; y < toRow; ++y) {
        // Reading the line as QRgb relies on the 32-bit format render chose.
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (!inked(line[x]))
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0)
        return {};
    // Both end pixels belong to the box, hence the +1: columns 40 to 199 give 160 pixels, which is
    // 40 points.
    return QRectF(left / kScale, top / kScale, (right - left + 1) / kScale, (bottom - top + 1) / kScale);
}

PageFormat label()
{
    return PageFormat::a6(PageFormat::mm(10));
}

struct AlignCase
{
    const char *name;
    PrintAlign align;
    bool leftToRight;
    // The side of the paper where the ink must be. For start and end it turns with leftToRight,
    // while left and right stay put.
    enum Side { right, left, middle } side;
};

class TextAlignment : public ::testing::TestWithParam<AlignCase>
{
};

TEST_P(TextAlignment, ShortTextStandsWhereTheBlockSaysOnARightToLeftPage)
{
    const AlignCase &c = GetParam();
    const PageFormat format = label();
    PrintText text;
    text.text = QStringLiteral("حسب إرشادات الطبيب");
    text.align = c.align;
    text.leftToRight = c.leftToRight;
    const PrintLayout layout(format, PrintFonts::theme(), {text});
    const QRectF ink = inkBox(render(layout, 0));
    ASSERT_FALSE(ink.isEmpty());
    const double contentLeft = format.marginLeft;
    const double contentRight = format.width - format.marginRight;
    EXPECT_GE(ink.left(), contentLeft - 1);
    EXPECT_LE(ink.right(), contentRight + 1);
    // A text filling the line would touch both margins and make the three sides impossible to tell
    // apart.
    EXPECT_LT(ink.width(), format.contentWidth() / 2) << "a short text";
    switch (c.side) {
    case AlignCase::right:
        EXPECT_NEAR(ink.right(), contentRight, 3);
        break;
    case AlignCase::left:
        EXPECT_NEAR(ink.left(), contentLeft, 3);
        break;
    case AlignCase::middle:
        EXPECT_NEAR(ink.center().x(), (contentLeft + contentRight) / 2, 3);
        break;
    }
    // Ink starts below the top of the line box because of the space above the letters, so this
    // tolerance is wider than the sideways one.
    EXPECT_NEAR(ink.top(), format.marginTop, 8) << "the first block starts at the top margin";
}

INSTANTIATE_TEST_SUITE_P(
    Print, TextAlignment,
    ::testing::Values(AlignCase{"start_is_right", PrintAlign::start, false, AlignCase::right},
                      AlignCase{"end_is_left", PrintAlign::end, false, AlignCase::left},
                      AlignCase{"center", PrintAlign::center, false, AlignCase::middle},
                      AlignCase{"absolute_left", PrintAlign::left, false, AlignCase::left},
                      AlignCase{"absolute_right_in_left_to_right_text", PrintAlign::right, true, AlignCase::right},
                      AlignCase{"start_of_left_to_right_text_is_left", PrintAlign::start, true, AlignCase::left}),
    vamlor::test::CaseName());

TEST(PrintLayoutPages, LongParagraphContinuesOnTheNextPageInsideTheMargins)
{
    const PageFormat format = label();
    QStringList lines;
    for (int i = 0; i < 60; ++i)
        lines << QStringLiteral("سطر رقم %1").arg(i);
    PrintText text;
    // One block with 60 line breaks, not 60 blocks, so the layout has to split inside a paragraph.
    text.text = lines.join(u'\n');
    text.size = 14;
    const PrintLayout layout(format, PrintFonts::theme(), {text});
    ASSERT_GE(layout.pageCount(), 3);
    for (int page = 0; page < layout.pageCount(); ++page) {
        SCOPED_TRACE(page);
        const QRectF ink = inkBox(render(layout, page));
        ASSERT_FALSE(ink.isEmpty()) << "no empty page";
        EXPECT_GE(ink.top(), format.marginTop - 1);
        EXPECT_LE(ink.bottom(), format.height - format.marginBottom + 1) << "a line never crosses the bottom margin";
        if (page + 1 < layout.pageCount()) {
            // 2 * 14 * 1.6 is 44.8 points: a page may stop about two lines short of the margin,
            // but not more. The last page is exempt because the text simply ends there.
            EXPECT_GT(ink.bottom(), format.height - format.marginBottom - 2 * 14 * 1.6) << "a full page is used";
        }
    }
}

TEST(PrintLayoutPages, BlockThatDoesNotFitMovesToTheNextPageWhole)
{
    const PageFormat format = label();
    // Leaves 10 points free on the first page, too few for the 40-point image.
    PrintSpace filler{format.contentHeight() - 10};
    PrintImage box;
    box.image = QImage(4, 4, QImage::Format_ARGB32);
    box.image.fill(Qt::black);
    box.width = 40;
    box.height = 40;
    const PrintLayout layout(format, PrintFonts::theme(), {filler, box});
    ASSERT_EQ(layout.pageCount(), 2);
    // The filler draws nothing, so ink here would be a slice of the image.
    EXPECT_TRUE(inkBox(render(layout, 0)).isEmpty());
    const QRectF ink = inkBox(render(layout, 1));
    EXPECT_NEAR(ink.top(), format.marginTop, 0.5);
    EXPECT_NEAR(ink.height(), 40, 0.5);
}

TEST(PrintLayoutPages, TableHeaderIsRepeatedOnEveryPage)
{
    const PageFormat format = label();
    PrintTable table;
    table.header = {QStringLiteral("الصنف"), QStringLiteral("الكمية")};
    table.headerBackground = 0xFF2A75C6;
    for (int i = 0; i < 80; ++i)
        table.rows.append({QStringLiteral("صنف %1").arg(i), QString::number(i)});
    const PrintLayout layout(format, PrintFonts::theme(), {table});
    ASSERT_GE(layout.pageCount(), 2);
    for (int page = 0; page < layout.pageCount(); ++page) {
        SCOPED_TRACE(page);
        const QImage image = render(layout, page);
        // Two points in from the top left corner of the content, so the sample falls on the
        // header's fill and not on its edge.
        const QPoint atHeader((format.marginLeft + 2) * kScale, (format.marginTop + 2) * kScale);
        // The OR sets the alpha byte to full on the pixel's side, which leaves just the colour to
        // compare.
        EXPECT_EQ(image.pixel(atHeader) | 0xFF000000, 0xFF2A75C6u);
    }
}

TEST(PrintLayoutRules, DashedRuleAlternatesDashAndGap)
{
    const PageFormat format = PageFormat::roll80();
    PrintText total;
    total.text = QStringLiteral("الإجمالي: 0.00 ل.س");
    total.paddingTop = 6;
    total.topRule = PrintRule{2, 0xFF000000, 3, 3};
    const PrintLayout layout(format, PrintFonts::theme(), {total});
    const QImage image = render(layout, 0);
    // The rule is 2 points thick and starts at the top margin, so 1 point down is its middle.
    const int y = int((format.marginTop + 1) * kScale);
    // Walk the rule: runs of ink and of paper, each 3 points long.
    QList<int> runs;
    // The walk starts and ends one pixel inside the margins to keep clear of the blurred ends.
    bool ink = inked(image.pixel(int(format.marginLeft * kScale) + 1, y));
    int run = 0;
    for (int x = int(format.marginLeft * kScale) + 1; x < int((format.width - format.marginRight) * kScale) - 1; ++x) {
        const bool here = inked(image.pixel(x, y));
        if (here == ink) {
            ++run;
            continue;
        }
        // A run is stored when the colour changes, so the last one, which the margin may cut
        // short, is not recorded.
        runs.append(run);
        run = 1;
        ink = here;
    }
    ASSERT_GE(runs.size(), 10) << "a dashed line, not a solid one";
    // Run 0 is skipped because it starts a pixel late. The others should be 3 * 4 = 12 pixels, and
    // 10 to 14 pass.
    for (qsizetype i = 1; i < runs.size(); ++i)
        EXPECT_NEAR(runs[i], 3 * kScale, 2) << "run " << i;
}

TEST(PrintLayoutFormat, NoRoomForContentIsRefused)
{
    PageFormat format = label();
    // A left margin as wide as the page leaves no content width. The block list is empty, so the
    // refusal comes from the format alone.
    format.marginLeft = format.width;
    EXPECT_THROW(PrintLayout(format, PrintFonts::theme(), {}), std::invalid_argument);
}

} // namespace
