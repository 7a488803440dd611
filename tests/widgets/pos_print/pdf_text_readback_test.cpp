// The text a printed PDF carries reads back as the words written, with
// poppler's pdftotext (what a user's search and copy see) and with Qt's PDF
// reader: a receipt on the roll and a table on A4, joined Arabic letters
// included (the medial teh and yeh that the print font builds from parts), and
// no presentation forms in their place.

#include "ui/print/table_print.h"
#include "ui/screens/pos/receipt_print.h"

#include "core/js/json.h"
#include "support/settle.h"
#include "widgets/print/recording_print_sink.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QPdfDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

using namespace vamlor;
using namespace vamlor::ui;
using models::ReceiptContent;
using test::RecordingPrintSink;
using test::ScopedPrintSink;
using test::settle;

namespace {

QString utf8(const char *text)
{
    return QString::fromUtf8(text);
}

// Runs one print job to its end with a recording sink in place and hands back the bytes of the
// first job. The sink is declared before the scope that points to it, so the scope is gone before
// the sink is destroyed. With no job recorded the result is an empty array, which the test stops
// on.
QByteArray printed(const std::function<QCoro::Task<>()> &print)
{
    RecordingPrintSink sink;
    ScopedPrintSink scope(&sink);
    EXPECT_TRUE(settle(print()).ok());
    return sink.jobs.isEmpty() ? QByteArray() : sink.jobs.first().pdf;
}

QByteArray receipt()
{
    return printed([] {
        js::List cart;
        // Each line carries its own total, 2 × 12.5 = 25.0, beside the quantity and the unit
        // price.
        for (const char *name : {"باراسيتامول 500", "شراب السعال للأطفال", "كريم مرطب"}) {
            js::Record line;
            line.insert(QStringLiteral("name"), utf8(name));
            line.insert(QStringLiteral("qty"), 2);
            line.insert(QStringLiteral("unitPrice"), 12.5);
            line.insert(QStringLiteral("_total"), 25.0);
            cart.append(line);
        }
        // The fixed moment keeps the printed date known: 15 December 2026 has to read back as
        // "15/12/2026", and a day above 12 cannot pass for a month.
        return printReceipt(ReceiptContent::fromCart(cart, ReceiptContent::receiptTitle(), utf8("صيدلية الشفاء"),
                                                     QDateTime(QDate(2026, 12, 15), QTime(10, 4, 5))));
    });
}

QByteArray a4Table()
{
    return printed([] {
        TablePrint doc;
        doc.title = utf8("فاتورة مبيع");
        doc.pairs = {{utf8("العميل"), utf8("سامر الأحمد")}, {utf8("التاريخ"), QStringLiteral("15/12/2026")}};
        doc.columns = {{utf8("الصنف"), 3}, {utf8("الكمية"), 1, true}, {utf8("الإجمالي"), 1, true}};
        doc.rows = {{utf8("باراسيتامول 500 ملغ"), QStringLiteral("2"), QStringLiteral("25.00")},
                    {utf8("شراب السعال"), QStringLiteral("1"), QStringLiteral("12.50")}};
        doc.notes = {{utf8("ملاحظات"), utf8("عميل دائم")}};
        return printTable(doc);
    });
}

// Writes the PDF to a temporary file, runs the tool on it and returns what it prints. A missing
// tool fails the test instead of skipping it. Each early return gives empty text, so the word
// checks fail too.
QString pdftotext(const QByteArray &pdf)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    if (program.isEmpty()) {
        ADD_FAILURE() << "pdftotext is missing (package poppler-utils; scripts/setup installs it)";
        return {};
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("printed.pdf"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size())
        return {};
    // Closing flushes the buffered bytes to disk; without it the other process could read a
    // cut-off file.
    file.close();
    QProcess run;
    // The last "-" sends the text to standard output, and the encoding asked for matches the
    // fromUtf8 that decodes it below.
    run.start(program, {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    // Waits 20 seconds at most. A failure is recorded but does not return, so whatever output
    // there is still goes to the checks.
    if (!run.waitForFinished(20000) || run.exitCode() != 0)
        ADD_FAILURE() << "pdftotext failed: " << run.readAllStandardError().toStdString();
    return QString::fromUtf8(run.readAllStandardOutput());
}

// The document reads from the buffer, so the buffer is declared first and outlives it. A PDF that
// does not load has no pages and gives empty text.
QString qtPdfText(const QByteArray &pdf)
{
    QBuffer buffer;
    buffer.setData(pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument doc;
    doc.load(&buffer);
    QString text;
    for (int page = 0; page < doc.pageCount(); ++page)
        text += doc.getAllText(page).text() + u'\n';
    return text;
}

// The print member is a function pointer, so a PDF is made only when its own test runs, not when
// the cases are listed.
struct ReadbackCase
{
    const char *name;
    QByteArray (*print)();
    QList<const char *> words;
    // What Qt's PDF reader finds (it breaks the heading lines of an A4 page
    // into single letters whatever draws them, Qt's own text included).
    QList<const char *> qtReaderWords;
};

const QList<const char *> kReceiptWords{"صيدلية", "الشفاء", "إيصال",  "التاريخ", "باراسيتامول", "شراب",
                                        "السعال", "للأطفال", "كريم",   "مرطب",    "الإجمالي",    "15/12/2026"};

class PdfTextReadback : public ::testing::TestWithParam<ReadbackCase>
{
};

TEST_P(PdfTextReadback, TheWordsWrittenAreTheWordsRead)
{
    const ReadbackCase &c = GetParam();
    const QByteArray pdf = c.print();
    ASSERT_FALSE(pdf.isEmpty());
    // The two ranges are the Arabic presentation forms: a medial teh must read back as U+062A, not
    // as its shaped form U+FE98.
    static const QRegularExpression presentationForms(QStringLiteral("[\\x{FB50}-\\x{FDFF}\\x{FE70}-\\x{FEFF}]"));
    // The program's marks; pdftotext writes embeddings of its own (U+202A to
    // U+202C) around the lines it reads right to left.
    static const QRegularExpression directionMarks(QStringLiteral("[\\x{061C}\\x{200E}\\x{200F}\\x{2066}-\\x{2069}]"));
    const QList<std::tuple<const char *, QString, QList<const char *>>> readers{
        {"pdftotext", pdftotext(pdf), c.words}, {"QPdfDocument", qtPdfText(pdf), c.qtReaderWords}};
    for (const auto &[reader, text, words] : readers) {
        SCOPED_TRACE(reader);
        // Words are looked up one by one, so their order and line breaks do not matter. This loop
        // also catches empty text, which would pass both checks after it.
        for (const char *word : words)
            EXPECT_TRUE(text.contains(utf8(word))) << word << " missing from:\n" << text.toStdString();
        EXPECT_FALSE(text.contains(presentationForms)) << "shaped glyphs without their text:\n"
                                                       << text.toStdString();
        EXPECT_FALSE(text.contains(directionMarks)) << "direction marks read as text:\n" << text.toStdString();
    }
}

// The case name ends the test name, as in
// "Prints/PdfTextReadback.TheWordsWrittenAreTheWordsRead/A4Table", so it must be unique and hold
// only letters, digits or underscores. The shorter A4 list for Qt's reader leaves out the title,
// the two pairs and the amounts.
INSTANTIATE_TEST_SUITE_P(
    Prints, PdfTextReadback,
    ::testing::Values(ReadbackCase{"Receipt", &receipt, kReceiptWords, kReceiptWords},
                      ReadbackCase{"A4Table", &a4Table,
                                   {"فاتورة", "مبيع", "العميل", "سامر", "الأحمد", "التاريخ", "15/12/2026", "الصنف",
                                    "الكمية", "باراسيتامول", "ملغ", "شراب", "السعال", "عميل", "دائم", "25.00",
                                    "12.50"},
                                   {"الصنف", "الكمية", "باراسيتامول", "ملغ", "شراب", "السعال", "عميل", "دائم"}}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
