/*
 * Pins the exact bytes of the CSV export and the name of its file. Tables go through reportCsv,
 * which writes a title line, the column headers where shown, then the rows and the foot, with a
 * blank line between tables. Cells are trimmed, then marked against being read as formulas, then
 * quoted, and the column decides whether the mark applies.
 */
#include "models/reports/report_csv.h"

#include <gtest/gtest.h>

namespace vamlor::models::reports {
namespace {

QString u8(const char *text)
{
    return QString::fromUtf8(text);
}

ReportTable lowStock()
{
    ReportTable t;
    t.title = u8("📉 تقرير المخزون المنخفض");
    t.columns = {kvColumn(u8("الصنف")), kvColumn(u8("المتاح"), 70, true)};
    t.emptyText = u8("لا يوجد نقص حاليًا");
    return t;
}

TEST(ReportCsv, EmptyTableGivesItsHeaderAndEmptyText)
{
    // The three leading bytes are the UTF-8 byte order mark, by which spreadsheet programs
    // recognise the encoding of the Arabic text.
    const QByteArray bytes = reportCsv({lowStock()});
    EXPECT_EQ(bytes, QByteArray("\xEF\xBB\xBF")
                         + u8("\"📉 تقرير المخزون المنخفض\"\n\"الصنف\",\"المتاح\"\n\"لا يوجد نقص حاليًا\"\n").toUtf8());
}

TEST(ReportCsv, TrimsQuotesAndDefusesTextColumnsOnly)
{
    ReportTable t = lowStock();
    // The first column is text, so a leading =, +, - or @ gets an apostrophe in front. The second
    // column was made with the flag true and is left alone: -150.00 must stay a negative amount,
    // and even =1+1 passes unchanged.
    t.rows = {{{u8("  Panadol \"Extra\" ")}, {u8("-150.00 ل.س")}},
              {{u8("=HYPERLINK(\"x\")")}, {u8("=1+1")}},
              {{u8("+961")}, {u8("3.00")}},
              {{u8("-minus")}, {u8("4.00")}},
              {{u8("@SUM(A1)")}, {u8("5.00")}},
              {{u8("\tTab")}, {u8("6.00")}}};
    t.foot = QList<ReportCell>{{u8("الإجمالي")}, {u8("-150.00 ل.س")}};
    // Skips the three bytes of the byte order mark.
    const QString text = QString::fromUtf8(reportCsv({t}).mid(3));
    const QString expected = u8("\"📉 تقرير المخزون المنخفض\"\n"
                                "\"الصنف\",\"المتاح\"\n"
                                "\"Panadol \"\"Extra\"\"\",\"-150.00 ل.س\"\n"
                                "\"'=HYPERLINK(\"\"x\"\")\",\"=1+1\"\n"
                                "\"'+961\",\"3.00\"\n"
                                "\"'-minus\",\"4.00\"\n"
                                "\"'@SUM(A1)\",\"5.00\"\n"
                                // A tab at the start is trimmed away first; nothing is left to defuse.
                                "\"Tab\",\"6.00\"\n"
                                "\"الإجمالي\",\"-150.00 ل.س\"\n");
    EXPECT_EQ(text, expected);
}

TEST(ReportCsv, HeaderlessTablesBadgesAndSpansFollowTheirColumns)
{
    ReportTable income;
    income.title = u8("💰 قائمة الدخل المبسّطة");
    income.showHeader = false;
    income.columns = {kvColumn(QString()), kvColumn(QString(), 140, true)};
    income.rows = {{{u8("إجمالي المبيعات")}, {u8("1000.00 ل.س")}}, {{u8("- المرتجعات")}, {u8("-150.00 ل.س")}}};
    ReportTable expiring;
    expiring.title = u8("⏳");
    expiring.columns = {kvColumn(u8("الحالة")), kvColumn(u8("x"), 60, true)};
    ReportCell spanned{u8("=all")};
    // A cell spanning both columns comes out as one field, under the rule of the first column it
    // covers, hence the apostrophe before =all.
    spanned.span = 2;
    expiring.rows = {{{u8("badge:expired:منتهي الصلاحية")}, {u8("-1")}}, {spanned}};
    ReportTable nothing; // no header, no rows, no empty text: left out
    nothing.showHeader = false;
    const QString text = QString::fromUtf8(reportCsv({income, nothing, expiring}).mid(3));
    // The badge cell keeps only its label, without the prefix and state before it. The table with
    // nothing to show adds no blank line of its own.
    EXPECT_EQ(text, u8("\"💰 قائمة الدخل المبسّطة\"\n"
                       "\"إجمالي المبيعات\",\"1000.00 ل.س\"\n"
                       "\"'- المرتجعات\",\"-150.00 ل.س\"\n"
                       "\n"
                       "\"⏳\"\n"
                       "\"الحالة\",\"x\"\n"
                       "\"منتهي الصلاحية\",\"-1\"\n"
                       "\"'=all\"\n"));
}

TEST(ReportCsv, NothingToExportGivesNoBytes)
{
    ReportTable headerless;
    headerless.showHeader = false;
    // With nothing to write, even the byte order mark is left out, so an empty result means there
    // is no file to save.
    EXPECT_TRUE(reportCsv({}).isEmpty());
    EXPECT_TRUE(reportCsv({headerless}).isEmpty());
}

TEST(ReportCsv, FileNameCarriesTheTitleAndDay)
{
    EXPECT_EQ(reportCsvName(u8("تقرير المخزون"), QDate(2026, 11, 18)), u8("تقرير-تقرير المخزون-2026-11-18.csv"));
}

} // namespace
} // namespace vamlor::models::reports
