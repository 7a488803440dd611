// The reports page over a small store: the shown tab's print read back from
// its PDF, an alert leading to its tab by keyboard, the CSV file and its
// failure, and the sections a staff member may not see kept out of both.

#include "acc/accounting_db.h"
#include "acc/collection_keys.h"
#include "core/files/downloads.h"
#include "models/access/staff_access_scope.h"
#include "models/customers/customer_figures.h"
#include "models/reports/report_tabs.h"
#include "models/suppliers/supplier_figures.h"
#include "support/acc_store_test.h"
#include "support/page_probe.h"
#include "support/settle.h"
#include "ui/kit/kv_alert.h"
#include "ui/kit/kv_mini_tab.h"
#include "ui/kit/kv_mini_tabs.h"
#include "ui/kit/kv_section.h"
#include "ui/screens/reports/report_view.h"
#include "ui/screens/reports/reports_screen.h"

#include "../print/recording_print_sink.h"

#include <QApplication>

#include <algorithm>
#include <QFile>
#include <QPdfDocument>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace vamlor;
using namespace vamlor::ui;
using namespace vamlor::test;
using namespace vamlor::test::accstore;
using namespace Qt::StringLiterals;
namespace rep = vamlor::models::reports;

namespace {

const js::Value kPid{7};

class ReportsPage : public StoreTest<>
{
protected:
    ReportsPage() : StoreTest(localMs(2026, 11, 18, 10), 3) {}

    void SetUp() override
    {
        StoreTest::SetUp();
        forgetKeptFigures();
        js::Record item = rec(R"({"id":"s1","name":"Panadol","qty":1,"reorderLevel":5,"unitCostPrice":600})");
        item.insert(u"pharmacyId"_s, kPid);
        db().accPrepend(acc::CollectionKeys::kStock(), item);
        js::Record sale = rec(R"({"id":"a","totalAmount":2000,"paymentMethod":"cash",
                                  "items":[{"stockId":"s1","name":"Panadol","qty":2,"unitPrice":1000,"lineTotal":2000}]})");
        sale.insert(u"pharmacyId"_s, kPid);
        sale.insert(u"date"_s, localIso(2026, 11, 16, 11));
        db().accPrepend(acc::CollectionKeys::kSales(), sale);
        ASSERT_TRUE(folder_.isValid());
        files::setDownloadFolderOverride(folder_.path());
    }
    void TearDown() override
    {
        files::setDownloadFolderOverride(QString());
        forgetKeptFigures();
        StoreTest::TearDown();
    }
    // The overview counts owing parties from the figures the pages keep:
    // those of another test's books are not these.
    static void forgetKeptFigures()
    {
        models::CustomerFigures::instance().forget();
        models::SupplierFigures::instance().forget();
    }

    void open(QWidget &window, ReportsScreen &page)
    {
        window.resize(1300, 900);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(spinUntil([&] { return page.model().data() && !page.model().computing(); }));
    }
    QByteArray savedCsv(const ReportsScreen &page) const
    {
        QFile f(folder_.filePath(page.model().csvName()));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir folder_;
};

// Each page's text with the blanks and direction marks a reader adds left out.
QString pdfText(const QByteArray &pdf)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"doc.pdf"_s);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(pdf);
    f.close();
    QPdfDocument doc;
    EXPECT_EQ(doc.load(path), QPdfDocument::Error::None);
    QString out;
    for (int i = 0; i < doc.pageCount(); ++i) {
        QString t = doc.getAllText(i).text();
        for (const char16_t c : {u' ', u'\n', u'\r', u'\u200e', u'\u200f', u'\u2066', u'\u2067', u'\u2068', u'\u2069'})
            t.remove(QChar(c));
        out += t;
    }
    return out;
}

// The reader gives a right-to-left line in logical or in visual order
// (depending on what else the page holds); Arabic pieces are looked for in
// either, lines and figures in their order.
void expectInOrder(const QString &text, const QStringList &pieces)
{
    qsizetype at = 0;
    for (const QString &piece : pieces) {
        QString reversed = piece;
        std::reverse(reversed.begin(), reversed.end());
        const qsizetype logical = text.indexOf(piece, at);
        const qsizetype visual = text.indexOf(reversed, at);
        const qsizetype found = logical < 0 ? visual : (visual < 0 ? logical : std::min(logical, visual));
        ASSERT_GE(found, 0) << piece.toStdString() << " after " << at << " in " << text.toStdString();
        at = found + piece.size();
    }
}

TEST_F(ReportsPage, TheOverviewPrintHoldsTitlesRowsAndTotalsInOrder)
{
    RecordingPrintSink sink;
    ScopedPrintSink scope(&sink);
    ReportsScreen page(kPid);
    open(page, page);
    ASSERT_TRUE(settle(page.print()).ok());
    ASSERT_EQ(sink.jobs.size(), 1);
    EXPECT_EQ(sink.jobs.first().title, u"نظرة عامة"_s);
    // 2 sold in 18 days against 1 in stock: the forecast table comes first.
    const QString text = pdfText(sink.jobs.first().pdf);
    expectInOrder(text, {u"نظرةعامة"_s, u"توقّعنفادالمخزون"_s, u"أياممتبقيةتقريبًا"_s, u"Panadol"_s,
                         u"قائمةالدخلالمبسّطة"_s, u"إجماليالمبيعات"_s, u"صافيالمبيعات"_s, u"إجماليالربح"_s,
                         u"صافيالربح"_s, u"الأكثرمبيعًا"_s, u"Panadol"_s});
    // Figures inside right-to-left lines come back in either direction.
    EXPECT_TRUE(text.contains(u"9يوم"_s));
    EXPECT_TRUE(text.contains(u"2000.00"_s) || text.contains(u"00.2000"_s));
    EXPECT_TRUE(text.contains(u"800.00"_s) || text.contains(u"00.800"_s));
}

TEST_F(ReportsPage, AnAlertLeadsToItsTabByKeyboard)
{
    ReportsScreen page(kPid);
    open(page, page);
    ReportAlertButton *alert = nullptr;
    for (ReportAlertButton *b : page.tabBody()->findChildren<ReportAlertButton *>()) {
        if (b->alert()->text().contains(u"حد إعادة الطلب"_s))
            alert = b;
    }
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->focusPolicy(), Qt::StrongFocus);
    alert->setFocus(Qt::TabFocusReason);
    QTest::keyClick(alert, Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return page.tabs()->selected() == int(rep::TabIndex::stock); }));
    // The new tab's body shows the low-stock table, and the focus stays visible on the tab strip.
    bool low = false;
    for (KvSection *s : page.tabBody()->findChildren<KvSection *>())
        low = low || s->title().contains(u"تقرير المخزون المنخفض"_s);
    EXPECT_TRUE(low);
    EXPECT_TRUE(page.tabs()->isAncestorOf(QApplication::focusWidget()));
}

TEST_F(ReportsPage, ExportWritesTheShownTabAndSaysSo)
{
    ReportsScreen page(kPid);
    open(page, page);
    ASSERT_TRUE(settle(page.exportCsv()).ok());
    EXPECT_TRUE(waitForToast(&page, u"تم التصدير"_s));
    const QByteArray csv = savedCsv(page);
    ASSERT_TRUE(csv.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(QString::fromUtf8(csv).contains(u"\"🏆 الأكثر مبيعًا (الكمية)\"\n\"الصنف\",\"الكمية\",\"المبيعات\"\n"_s));
}

TEST_F(ReportsPage, AFailedWriteNamesTheFile)
{
    // A folder whose parent is a plain file cannot be made, even by root.
    QFile plain(folder_.filePath(u"plain"_s));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    files::setDownloadFolderOverride(folder_.filePath(u"plain/reports"_s));
    ReportsScreen page(kPid);
    open(page, page);
    ASSERT_TRUE(settle(page.exportCsv()).ok());
    ASSERT_TRUE(spinUntil([&] { return !toastTexts(&page).isEmpty(); }));
    const QString toast = toastTexts(&page).first();
    EXPECT_TRUE(toast.startsWith(u"تعذّر حفظ الملف «"_s + page.model().csvName() + u"»"_s)) << toast.toStdString();
    EXPECT_FALSE(toastTexts(&page).contains(u"تم التصدير"_s));
}

TEST_F(ReportsPage, HiddenSectionsStayOutOfPrintAndCsv)
{
    RecordingPrintSink sink;
    ScopedPrintSink scope(&sink);
    QWidget window;
    auto *staff = new models::StaffAccessScope(&window);
    staff->setHidden({u"الأكثر مبيعًا"_s}, {u"صافي الربح"_s});
    auto *page = new ReportsScreen(kPid, &window);
    open(window, *page);
    ASSERT_TRUE(settle(page->exportCsv()).ok());
    const QString csv = QString::fromUtf8(savedCsv(*page));
    EXPECT_TRUE(csv.contains(u"قائمة الدخل المبسّطة"_s));
    EXPECT_FALSE(csv.contains(u"الأكثر مبيعًا"_s));
    ASSERT_TRUE(settle(page->print()).ok());
    ASSERT_EQ(sink.jobs.size(), 1);
    EXPECT_FALSE(pdfText(sink.jobs.first().pdf).contains(u"الأكثرمبيعًا"_s));
    // On screen too: the section and the tile are hidden.
    for (KvSection *s : page->tabBody()->findChildren<KvSection *>()) {
        if (s->title().contains(u"الأكثر مبيعًا"_s))
            EXPECT_FALSE(s->isVisible());
    }
}

TEST_F(ReportsPage, ATabWithoutTablesRefusesTheExportAndPrintsItsTitle)
{
    RecordingPrintSink sink;
    ScopedPrintSink scope(&sink);
    ReportsScreen page(kPid);
    open(page, page);
    QTest::mouseClick(page.tabs()->tab(int(rep::TabIndex::expenses)), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !page.model().computing(); }));
    ASSERT_TRUE(settle(page.exportCsv()).ok());
    EXPECT_TRUE(waitForToast(&page, u"لا يوجد جدول لتصديره في هذا التبويب"_s));
    ASSERT_TRUE(settle(page.print()).ok());
    ASSERT_EQ(sink.jobs.size(), 1);
    EXPECT_EQ(pdfText(sink.jobs.first().pdf), u"تقريرالمصروفات"_s);
}

} // namespace
