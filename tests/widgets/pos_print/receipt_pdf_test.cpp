// The receipt and the dosage label as PDF: read back with the PDF reader, the
// receipt holds the pharmacy, its lines and the total in print order on one
// 80 mm page that grows with the lines; the label is one A6 page.

#include "ui/screens/pos/dosage_label_print.h"
#include "ui/screens/pos/receipt_print.h"

#include "acc/accounting_db.h"
#include "acc/fresh_books.h"
#include "core/js/json.h"
#include "core/platform/clock.h"
#include "support/settle.h"
#include "widgets/print/recording_print_sink.h"

#include <QBuffer>

#include <algorithm>
#include <QDir>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QStandardPaths>

#include <gtest/gtest.h>

using namespace vamlor;
using namespace vamlor::ui;
using models::DosageLabelContent;
using models::ReceiptContent;
using test::RecordingPrintSink;
using test::ScopedPrintSink;
using test::settle;

namespace {

QString u8(const char *text)
{
    return QString::fromUtf8(text);
}

struct ReadPdf
{
    int pages = 0;
    QSizeF size; // points
    QString text;
};

ReadPdf readPdf(const QByteArray &pdf)
{
    ReadPdf out;
    QBuffer buffer;
    buffer.setData(pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument doc;
    doc.load(&buffer);
    out.pages = doc.pageCount();
    if (out.pages > 0) {
        out.size = doc.pagePointSize(0);
        out.text = doc.getAllText(0).text();
    }
    return out;
}

js::List cartOf(int lines)
{
    js::List cart;
    for (int i = 1; i <= lines; ++i) {
        js::Record line;
        line.insert(QStringLiteral("name"), u8("بانادول اكسترا %1").arg(i));
        line.insert(QStringLiteral("qty"), 2);
        line.insert(QStringLiteral("unitPrice"), 12.5);
        line.insert(QStringLiteral("_total"), 25.0 + i);
        cart.append(line);
    }
    return cart;
}

QByteArray printCart(int lines)
{
    RecordingPrintSink sink;
    sink.pdfPath = QStringLiteral("pos_receipt_%1_lines.pdf").arg(lines);
    ScopedPrintSink scope(&sink);
    const ReceiptContent content = ReceiptContent::fromCart(cartOf(lines), ReceiptContent::receiptTitle(),
                                                            u8("صيدلية الشفاء"),
                                                            QDateTime(QDate(2026, 3, 15), QTime(10, 4, 5)));
    const auto done = settle(printReceipt(content));
    EXPECT_TRUE(done.ok());
    EXPECT_EQ(sink.jobs.size(), 1);
    return sink.jobs.isEmpty() ? QByteArray() : sink.jobs.first().pdf;
}

// The PDF reader gives right-to-left lines that hold figures in the order
// they are drawn (left to right), a figure inside such a line split at its
// point ("81.00" as "00.81"), and the cells of a table row as lines of their
// own. So a printed line is found by its words, in any order, within a few
// lines of text, and a figure also by its halves swapped.
bool lineHolds(const QString &line, const QString &word)
{
    if (line.contains(word))
        return true;
    const qsizetype dot = word.indexOf(u'.');
    return dot > 0 && line.contains(word.mid(dot + 1) + u'.' + word.left(dot));
}

// Index of the first line at or after `from` that, with the two lines after
// it, holds every word; -1 when none.
qsizetype lineOf(const QStringList &lines, const QStringList &words, qsizetype from)
{
    for (qsizetype i = from; i < lines.size(); ++i) {
        const QString window = lines.mid(i, 3).join(u'\n');
        if (std::all_of(words.cbegin(), words.cend(), [&](const QString &w) { return lineHolds(window, w); }))
            return i;
    }
    return -1;
}

// Every expected line is found, each below the one before.
void expectLinesInOrder(const QString &text, const QList<QStringList> &expected)
{
    const QStringList lines = text.split(u'\n');
    qsizetype from = 0;
    for (const QStringList &words : expected) {
        const qsizetype at = lineOf(lines, words, from);
        EXPECT_GE(at, 0) << words.join(u' ').toStdString() << " missing after line " << from << " of:\n"
                         << text.toStdString();
        if (at >= 0)
            from = at + 1;
    }
}

TEST(ReceiptPdf, HoldsThePharmacyTheLinesAndTheTotalInOrder)
{
    const ReadPdf pdf = readPdf(printCart(3));
    ASSERT_EQ(pdf.pages, 1);
    EXPECT_NEAR(pdf.size.width(), 226.77, 0.5);
    expectLinesInOrder(pdf.text, {{u8("صيدلية"), u8("الشفاء")},
                                  {u8("إيصال")},
                                  {QStringLiteral("15/03/2026"), QStringLiteral("10:04:05")},
                                  {u8("بانادول"), u8("اكسترا"), QStringLiteral("1"), QStringLiteral("2×12.50"),
                                   QStringLiteral("26.00")},
                                  {u8("بانادول"), u8("اكسترا"), QStringLiteral("2"), QStringLiteral("27.00")},
                                  {u8("بانادول"), u8("اكسترا"), QStringLiteral("3"), QStringLiteral("28.00")},
                                  {u8("الإجمالي:"), QStringLiteral("81.00"), u8("ل.س")}});
    EXPECT_TRUE(pdf.text.contains(QStringLiteral("2×12.50"))) << pdf.text.toStdString();
}

TEST(ReceiptPdf, TheRollGrowsWithTheLines)
{
    const ReadPdf few = readPdf(printCart(3));
    const ReadPdf many = readPdf(printCart(30));
    ASSERT_EQ(few.pages, 1);
    ASSERT_EQ(many.pages, 1) << "a roll is one continuous page";
    EXPECT_NEAR(many.size.width(), few.size.width(), 0.01);
    EXPECT_GT(many.size.height(), few.size.height() + 27 * 12) << "each line adds at least its 12 pt text";
    expectLinesInOrder(many.text, {{u8("اكسترا"), QStringLiteral("29"), QStringLiteral("54.00")},
                                   {u8("اكسترا"), QStringLiteral("30"), QStringLiteral("55.00")}});
}

TEST(ReceiptPdf, AnEmptyCartStillPrintsItsFrame)
{
    RecordingPrintSink sink;
    ScopedPrintSink scope(&sink);
    const ReceiptContent content = ReceiptContent::fromCart({}, ReceiptContent::barcodeTitle(), u8("الصيدلية"),
                                                            QDateTime(QDate(2026, 3, 15), QTime(10, 0)));
    ASSERT_TRUE(settle(printReceipt(content)).ok());
    ASSERT_EQ(sink.jobs.size(), 1);
    EXPECT_EQ(sink.jobs.first().title, u8("طباعة الباركود"));
    const ReadPdf pdf = readPdf(sink.jobs.first().pdf);
    expectLinesInOrder(pdf.text, {{u8("الإجمالي:"), QStringLiteral("0.00")}});
}

TEST(DosageLabelPdf, FitsOneA6Sheet)
{
    RecordingPrintSink sink;
    sink.pdfPath = QStringLiteral("pos_dosage_label.pdf");
    ScopedPrintSink scope(&sink);
    // A long dosage text of several lines and a warning still fit one sheet.
    const QString dosage = u8("قرص واحد كل 8 ساعات بعد الأكل\nلمدة خمسة أيام\nمع كأس ماء كامل");
    const auto done = settle(printDosageLabel(dosage, u8("أموكسيسيلين 500 ملغ"), u8("صيدلية الشفاء"),
                                              u8("تحذير: لا يُستعمل مع الكحول")));
    ASSERT_TRUE(done.ok());
    ASSERT_EQ(sink.jobs.size(), 1);
    EXPECT_EQ(sink.jobs.first().title, u8("طباعة الجرعة"));
    const ReadPdf pdf = readPdf(sink.jobs.first().pdf);
    ASSERT_EQ(pdf.pages, 1);
    EXPECT_NEAR(pdf.size.width(), 297.64, 0.5);
    EXPECT_NEAR(pdf.size.height(), 419.53, 0.5);
    expectLinesInOrder(pdf.text, {{u8("صيدلية"), u8("الشفاء")},
                                  {QStringLiteral("500"), u8("ملغ")},
                                  {u8("الاستعمال:")},
                                  {u8("قرص"), u8("واحد"), QStringLiteral("8")},
                                  {u8("لمدة"), u8("خمسة"), u8("أيام")},
                                  {u8("ماء"), u8("كامل")},
                                  {u8("الكحول")}});
}

TEST(ReceiptPdf, AStoredSaleIsPrintedAgain)
{
    acc::FreshBooks books;
    acc::AccountingDB &db = books.store();
    const js::Record sale = js::parseJson(QByteArrayView(R"({"id":"sl1","pharmacyId":7,"date":"2026-03-15T08:00:00.000Z",
        "totalAmount":40,"items":[{"name":"Panadol","qty":4,"unitPrice":10,"lineTotal":40}]})")).value.toMap();
    db.accWriteAllLocal(acc::AccountingDB::kSales(), js::List{sale});
    RecordingPrintSink sink;
    ScopedPrintSink scope(&sink);
    const auto missing = settle(printSaleReceipt(js::Value(7), js::Value(QStringLiteral("nope")), u8("إيصال")));
    EXPECT_FALSE(missing.value.value_or(true));
    const auto printed = settle(printSaleReceipt(js::Value(7), js::Value(QStringLiteral("sl1")), u8("إيصال")));
    EXPECT_TRUE(printed.value.value_or(false));
    ASSERT_EQ(sink.jobs.size(), 1);
    const ReadPdf pdf = readPdf(sink.jobs.first().pdf);
    EXPECT_TRUE(pdf.text.contains(QStringLiteral("Panadol")));
    EXPECT_TRUE(pdf.text.contains(QStringLiteral("4×10.00")));
    EXPECT_TRUE(pdf.text.contains(QStringLiteral("40.00")));
}

} // namespace
