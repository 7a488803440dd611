// The A4 table print, read back from the PDF: page size and turn, the texts
// of a sale's print, and a long list over several pages.

#include "ui/print/table_print.h"
#include "ui/screens/sales/sale_dialogs.h"

#include "../print/recording_print_sink.h"
#include "core/js/json.h"
#include "support/settle.h"

#include <QPdfDocument>
#include <QPdfSelection>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vamlor;
using namespace vamlor::ui;
using vamlor::test::RecordingPrintSink;
using vamlor::test::ScopedPrintSink;

namespace {

// The PDF as a reader sees it: page sizes and each page's text.
struct ReadPdf
{
    // One entry per page, in points; texts runs parallel to it, so the same index means the same
    // page in both.
    QList<QSizeF> sizes;
    QStringList texts;
};

ReadPdf readBack(const QByteArray &pdf)
{
    // Declared before the document, so it is destroyed after it: the PDF is let go before the
    // folder and its file are removed.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("doc.pdf"));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(pdf);
    f.close();
    QPdfDocument doc;
    // EXPECT rather than ASSERT, since a function that returns a value cannot use ASSERT; a failed
    // load is recorded and the function goes on.
    EXPECT_EQ(doc.load(path), QPdfDocument::Error::None);
    // Set this variable to a path to look at the first page by eye; 1190 by 1684 is about twice
    // A4's 595 by 842 points.
    if (!qEnvironmentVariableIsEmpty("VAMLOR_PDF_PNG") && doc.pageCount() > 0)
        doc.render(0, QSize(1190, 1684)).save(qEnvironmentVariable("VAMLOR_PDF_PNG"));
    ReadPdf out;
    for (int i = 0; i < doc.pageCount(); ++i) {
        out.sizes.append(doc.pagePointSize(i));
        out.texts.append(doc.getAllText(i).text());
    }
    return out;
}

// Texts compared without the marks a reader may add between glyph runs.
QString squeezed(QString text)
{
    text.remove(QChar(u'\u200f'));
    text.remove(QChar(u'\u200e'));
    // Spaces and line ends go too, so an expected text must be written without them: "Panadol
    // Extra" is looked for as "PanadolExtra".
    text.remove(QChar(u' '));
    text.remove(QChar(u'\n'));
    text.remove(QChar(u'\r'));
    for (const char16_t c : {u'\u2066', u'\u2067', u'\u2068', u'\u2069'})
        text.remove(QChar(c));
    return text;
}

TEST(TablePrint, SaleOnA4PortraitReadsBackItsTexts)
{
    RecordingPrintSink sink;
    // Declared after the sink it points to, so the scope ends while the sink still exists.
    ScopedPrintSink scope(&sink);
    // Two at 50 would make 100, but the line total is 90: the print has to show both "50.00" and
    // "90.00".
    const js::Record sale =
        js::parseJson(QByteArrayView(R"({"id":"sl1","invoiceNo":"INV-77","date":"2026-03-15T07:00:00.000Z",
        "userName":"Layla","customerName":"Rami","paymentMethod":"بطاقة","totalAmount":90,"paidAmount":90,"note":"Fragile",
        "items":[{"name":"Panadol Extra","qty":2,"unitPrice":50,"lineTotal":90}]})"))
            .value.toMap();
    // The recorded job is looked at only once the print task has ended without an error.
    ASSERT_TRUE(test::settle(printSale(sale)).ok());
    ASSERT_EQ(sink.jobs.size(), 1);
    EXPECT_EQ(sink.jobs.first().title, QStringLiteral("فاتورة #INV-77"));
    const ReadPdf pdf = readBack(sink.jobs.first().pdf);
    ASSERT_EQ(pdf.sizes.size(), 1);
    // A4 is 210 by 297 mm; at 72 points to 25.4 mm that gives 595.28 by 841.89.
    EXPECT_NEAR(pdf.sizes.first().width(), 595.28, 0.5);
    EXPECT_NEAR(pdf.sizes.first().height(), 841.89, 0.5);
    const QString text = squeezed(pdf.texts.first());
    for (const char *expected : {"INV-77", "Layla", "Rami", "PanadolExtra", "50.00", "90.00", "Fragile"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << " in " << text.toStdString();
}

TEST(TablePrint, LongListInLandscapeRunsOverSeveralPages)
{
    RecordingPrintSink sink;
    ScopedPrintSink scope(&sink);
    TablePrint doc;
    doc.title = QStringLiteral("Expiry list");
    doc.landscape = true;
    doc.tableSize = 8;
    doc.columns = {{QStringLiteral("Name"), 3}, {QStringLiteral("Qty"), 1, true}};
    // The rows run from Item0 to Item119, so "Item119" below can come from the last row alone.
    for (int i = 0; i < 120; ++i)
        doc.rows.append({QStringLiteral("Item%1").arg(i), QString::number(i)});
    ASSERT_TRUE(test::settle(printTable(doc)).ok());
    const ReadPdf pdf = readBack(sink.jobs.first().pdf);
    ASSERT_GT(pdf.sizes.size(), 1);
    // Turned on its side, the page has A4's long edge as its width.
    EXPECT_NEAR(pdf.sizes.first().width(), 841.89, 0.5);
    // The header row repeats on every page; the last row is on the last page.
    for (const QString &page : pdf.texts)
        EXPECT_TRUE(squeezed(page).contains(QStringLiteral("Name"))) << squeezed(page).left(80).toStdString();
    EXPECT_TRUE(squeezed(pdf.texts.last()).contains(QStringLiteral("Item119")));
}

} // namespace
