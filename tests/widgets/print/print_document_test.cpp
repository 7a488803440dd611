/*
 * Prints into a RecordingPrintSink and examines the job that arrives: title, PDF bytes and
 * laid-out pages. Tests that print put the sink in scope, hand printDocument a block builder and
 * let settle finish before they read sink.jobs. receiptBlocks supplies one receipt at different
 * lengths, so the row count and the page format decide how the pages flow. The roll test at the
 * end skips the sink and builds PrintLayout directly.
 */
#include "ui/print/print_document.h"
#include "ui/print/print_fonts.h"
#include "ui/print/print_layout.h"

#include "recording_print_sink.h"
#include "support/settle.h"

#include <QImage>
#include <QPainter>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace vamlor::ui;
using vamlor::test::RecordingPrintSink;
using vamlor::test::ScopedPrintSink;
using vamlor::test::settle;

namespace {

// The row count changes the table alone. Heading, divider and total are there even with 0 rows.
QList<PrintBlock> receiptBlocks(int rows)
{
    QList<PrintBlock> blocks;
    blocks.append(PrintText{.text = QStringLiteral("صيدلية الشفاء"), .size = 14, .bold = true, .align = PrintAlign::center,
                            .marginTop = 5, .marginBottom = 5});
    blocks.append(PrintDivider{});
    PrintTable table;
    // Three columns for the three cells appended per row below; the two lists have to stay in
    // step.
    table.columns = {PrintColumn{}, PrintColumn{1, PrintAlign::left, true}, PrintColumn{1, PrintAlign::left, true}};
    for (int i = 0; i < rows; ++i)
        table.rows.append({QStringLiteral("بانادول %1").arg(i), QStringLiteral("2×12.50"), QStringLiteral("25.00")});
    blocks.append(table);
    blocks.append(PrintText{.text = QStringLiteral("الإجمالي: 0.00 ل.س"), .size = 14, .bold = true,
                            .align = PrintAlign::left, .marginTop = 8, .paddingTop = 6,
                            .topRule = PrintRule{2, 0xFF000000, 3, 3}});
    return blocks;
}

TEST(PrintDocument, HandsAPdfWithTheEmbeddedFontToTheSink)
{
    RecordingPrintSink sink;
    sink.pdfPath = QStringLiteral("print_document_receipt.pdf");
    // Declared after the sink, so the scope ends before the sink it points to is destroyed.
    ScopedPrintSink scope(&sink);
    const auto done = settle(printDocument(QStringLiteral("إيصال"), PageFormat::roll80(),
                                           [](const PrintContext &) { return receiptBlocks(3); }));
    ASSERT_TRUE(done.ok());
    // Fatal, because first() must not be called on an empty list.
    ASSERT_EQ(sink.jobs.size(), 1);
    const PrintJob &job = sink.jobs.first();
    EXPECT_EQ(job.title, QStringLiteral("إيصال"));
    // On failure just the first 16 bytes are shown, not the whole binary file.
    EXPECT_TRUE(job.pdf.startsWith("%PDF-")) << job.pdf.left(16).toStdString();
    // Trimmed because a line break may follow the end marker.
    EXPECT_TRUE(job.pdf.trimmed().endsWith("%%EOF"));
    // A search rather than an exact match, since an embedded subset carries a tag in front of the
    // font's name.
    EXPECT_TRUE(job.pdf.contains("Vazirmatn")) << "the print font is embedded";
    EXPECT_TRUE(job.pdf.contains("/FontFile2")) << "as a TrueType font program";
}

TEST(PrintDocument, BuilderSeesTheCallersFormatAndThePrintFonts)
{
    RecordingPrintSink sink;
    ScopedPrintSink scope(&sink);
    // Filled by the builder through a reference, so it has to outlive the settled print.
    PrintContext seen;
    const PageFormat format = PageFormat::a6(PageFormat::mm(10));
    const auto done = settle(printDocument(QStringLiteral("طباعة الجرعة"), format, [&seen](const PrintContext &c) {
        seen = c;
        return QList<PrintBlock>{PrintText{.text = QStringLiteral("حبة واحدة")}};
    }));
    ASSERT_TRUE(done.ok());
    EXPECT_DOUBLE_EQ(seen.format.width, format.width);
    EXPECT_DOUBLE_EQ(seen.format.height, format.height);
    EXPECT_EQ(seen.theme.base.family(), QStringLiteral("Vazirmatn"));
    EXPECT_EQ(seen.theme.bold.weight(), QFont::Bold);
}

// The page boxes the PDF declares, in points.
QList<QSizeF> mediaBoxes(const QByteArray &pdf)
{
    QList<QSizeF> boxes;
    // A box that does not start at 0 0 would be missing from the result, which the caller's
    // comparison with the page count would reveal.
    static const QRegularExpression box(QStringLiteral(R"(/MediaBox\s*\[\s*0\s+0\s+([\d.]+)\s+([\d.]+)\s*\])"));
    auto it = box.globalMatch(QString::fromLatin1(pdf));
    while (it.hasNext()) {
        const auto m = it.next();
        boxes.append(QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()));
    }
    return boxes;
}

// The page count is given as a range because breaks depend on line heights; equal bounds, as in 1
// and 1, demand an exact number.
struct FlowCase
{
    const char *name;
    PageFormat format;
    int rows;
    int minPages;
    int maxPages;
};

class PageFlow : public ::testing::TestWithParam<FlowCase>
{
};

TEST_P(PageFlow, ContentLongerThanAPageTakesMorePagesOfTheSameFormat)
{
    const FlowCase &c = GetParam();
    RecordingPrintSink sink;
    ScopedPrintSink scope(&sink);
    const int rows = c.rows;
    ASSERT_TRUE(settle(printDocument(QStringLiteral("تقرير"), c.format, [rows](const PrintContext &) {
                           return receiptBlocks(rows);
                       })).ok());
    ASSERT_EQ(sink.jobs.size(), 1);
    // Refers to the layout held through the recorded job, so sink.jobs must stay untouched while
    // it is in use.
    const PrintLayout &pages = *sink.jobs.first().pages;
    EXPECT_GE(pages.pageCount(), c.minPages);
    EXPECT_LE(pages.pageCount(), c.maxPages);
    const QList<QSizeF> boxes = mediaBoxes(sink.jobs.first().pdf);
    // Comparing the PDF's boxes with the layout's pages shows that no page was lost or added on
    // the way into the file.
    ASSERT_EQ(boxes.size(), pages.pageCount());
    for (const QSizeF &box : boxes) {
        // The PDF writer rounds the page box to whole points.
        EXPECT_NEAR(box.width(), c.format.width, 1.0);
        // A roll has no fixed height to compare with; its page ends where the content does.
        if (!c.format.continuous()) {
            EXPECT_NEAR(box.height(), c.format.height, 1.0);
        }
    }
}

// 120 rows must break on A4 while 200 rows on the roll must not, so it is the format and not the
// length that keeps the roll on one page.
INSTANTIATE_TEST_SUITE_P(
    Print, PageFlow,
    ::testing::Values(FlowCase{"short_on_a6", PageFormat::a6(), 3, 1, 1},
                      FlowCase{"long_on_a6", PageFormat::a6(), 60, 3, 8},
                      FlowCase{"long_on_a4", PageFormat::a4(), 120, 3, 6},
                      FlowCase{"long_on_a_roll_stays_one_page", PageFormat::roll80(), 200, 1, 1}),
    vamlor::test::CaseName());

TEST(PrintLayoutRoll, PageGrowsWithTheContentAndKeepsItsWidth)
{
    // Both layouts share one theme, so the row count is all that differs between them.
    const PrintTheme theme = PrintFonts::theme();
    const PrintLayout few(PageFormat::roll80(), theme, receiptBlocks(2));
    const PrintLayout many(PageFormat::roll80(), theme, receiptBlocks(40));
    EXPECT_EQ(few.pageCount(), 1);
    EXPECT_EQ(many.pageCount(), 1);
    // Exact, unlike the PDF checks, because the layout's own size has not been through the
    // writer's rounding.
    EXPECT_DOUBLE_EQ(few.pageSize().width(), PageFormat::mm(80));
    // 40 rows against 2 makes 38 more; at 12 points or more each, the roll must grow by over 456
    // points.
    EXPECT_GT(many.pageSize().height(), few.pageSize().height() + 38 * 12)
        << "each row adds at least its text height";
}

} // namespace
