// The reports page in the program's real window on an X server, signed in
// against the cloud stand-in: opened from the ribbon by keys, a period
// preset chosen by keys, every tab visited from the tab strip, the amounts
// shown in dollars, the shown tab saved as CSV and printed; every control
// reached shows its focus frame, no text is cut and the Arabic is joined.
// Pictures: <build>/tests/screenshots/xvfb/reports_*.png.

#include "acc/accounting_db.h"
#include "acc/collection_keys.h"
#include "core/files/downloads.h"
#include "models/access/current_session.h"
#include "models/reports/report_tabs.h"
#include "ui/app/vamlor_app.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_date_input.h"
#include "ui/kit/kv_mini_tab.h"
#include "ui/kit/kv_mini_tabs.h"
#include "ui/kit/kv_select.h"
#include "ui/kit/kv_stat.h"
#include "ui/print/print_sink.h"
#include "ui/router/router.h"
#include "ui/screens/reports/reports_routes.h"
#include "ui/screens/reports/reports_screen.h"
#include "ui/shell/acc_shell.h"
#include "ui/shell/icon_toolbar.h"
#include "ui/shell/ribbon_bar.h"
#include "widgets/print/recording_print_sink.h"
#include "xvfb/walk_support.h"

#include <QDir>
#include <QFile>
#include <QPdfDocument>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace vamlor;
using namespace vamlor::ui;
using namespace Qt::StringLiterals;
namespace rep = vamlor::models::reports;

namespace {

acc::AccountingDB &db()
{
    return acc::AccountingDB::instance();
}

void seed(const js::Value &pid)
{
    js::Record item;
    item.insert(u"id"_s, u"walk-s1"_s);
    item.insert(u"pharmacyId"_s, pid);
    item.insert(u"name"_s, u"بانادول 500"_s);
    item.insert(u"qty"_s, 3);
    item.insert(u"reorderLevel"_s, 10);
    item.insert(u"unitCostPrice"_s, 600);
    item.insert(u"category"_s, u"مسكنات"_s);
    db().accPrepend(acc::CollectionKeys::kStock(), item);
    js::Record sale;
    sale.insert(u"id"_s, u"walk-sale"_s);
    sale.insert(u"pharmacyId"_s, pid);
    sale.insert(u"date"_s, QDateTime::currentDateTime().toString(Qt::ISODateWithMs));
    sale.insert(u"totalAmount"_s, 24000);
    sale.insert(u"paymentMethod"_s, u"cash"_s);
    js::Record line;
    line.insert(u"stockId"_s, u"walk-s1"_s);
    line.insert(u"name"_s, u"بانادول 500"_s);
    line.insert(u"qty"_s, 12);
    line.insert(u"unitPrice"_s, 2000);
    line.insert(u"lineTotal"_s, 24000);
    sale.insert(u"items"_s, js::List{line});
    db().accPrepend(acc::CollectionKeys::kSales(), sale);
}

bool settled(ReportsScreen *page)
{
    return page->model().data() && !page->model().computing();
}

class ReportsWindow : public test::WindowWalk
{};

TEST_F(ReportsWindow, OpensByKeysVisitsEveryTabInDollarsAndSavesAndPrints)
{
    ASSERT_NO_FATAL_FAILURE(startSignedIn({&registerReportsRoutes}));
    VamlorApp *window = window_;
    const js::Value pid = models::CurrentSession::currentAccPid();
    seed(pid);
    db().recordExchangeRate(pid, u"manual"_s, 12000);

    // 1. From the ribbon's reports tab and its toolbar, by Tab and Enter.
    auto *shell = window->findChild<AccShell *>();
    ASSERT_TRUE(shell);
    RibbonTabCell *reports = shell->ribbon()->cell(u"reports"_s);
    ASSERT_TRUE(reports);
    ASSERT_TRUE(test::tabTo(reports, false, 200)) << "the ribbon is not reached with Tab";
    test::press(Qt::Key_Return);
    ToolbarButton *open = nullptr;
    ASSERT_TRUE(test::spinUntil(
        [&] {
            for (ToolbarButton *b : shell->toolbar()->buttons())
                if (b->item().label == u"تقارير مالية" && b->isVisible())
                    open = b;
            return open != nullptr;
        },
        3000));
    ASSERT_TRUE(test::tabTo(open, false, 40)) << "the toolbar is not reached with Tab";
    test::press(Qt::Key_Return);
    auto *page = test::waitForPage<ReportsScreen>(u"/app/reports"_s);
    ASSERT_TRUE(page);
    ASSERT_TRUE(test::spinUntil([&] { return settled(page); }, test::kWalkLimitMs));
    EXPECT_EQ(page->model().period(), u"month"_s);
    test::shoot(window, u"reports_overview"_s);
    {
        SCOPED_TRACE("overview");
        test::expectTextsFit(page);
    }

    // 2. A preset by keys: this year, applied at once.
    ASSERT_NO_FATAL_FAILURE(test::pickByKeys(page->periodSelect(), u"هذه السنة"_s));
    ASSERT_TRUE(test::spinUntil([&] { return settled(page); }, test::kWalkLimitMs));
    EXPECT_EQ(page->fromInput()->value(), QString::number(QDate::currentDate().year()) + u"-01-01"_s);
    EXPECT_EQ(page->model().applied().from, page->fromInput()->value());
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(page->applyButton()));
    EXPECT_TRUE(test::spinUntil([&] { return test::toastTexts(window).contains(u"تم تطبيق الفلترة"_s); }, 3000));

    // 3. Every tab from the strip, by Tab and Enter.
    for (int i = 0; i < rep::kTabCount; ++i) {
        KvMiniTab *tab = page->tabs()->tab(i);
        ASSERT_TRUE(tab);
        ASSERT_TRUE(test::reach(tab)) << i;
        test::press(Qt::Key_Return);
        ASSERT_TRUE(test::spinUntil([&] { return page->model().tab() == i && settled(page); }, test::kWalkLimitMs))
            << i;
        QTest::qWait(50);
        const QString key = rep::reportTabs().at(i).key;
        test::shoot(window, u"reports_tab_"_s + key);
        SCOPED_TRACE(key.toStdString());
        test::expectTextsFit(page);
    }

    // 4. Back on the overview, in dollars at the recorded rate.
    ASSERT_TRUE(test::reach(page->tabs()->tab(0)));
    test::press(Qt::Key_Return);
    ASSERT_NO_FATAL_FAILURE(test::pickByKeys(page->currencySelect(), u"$ دولار (بالسعر الحالي)"_s));
    ASSERT_TRUE(test::spinUntil([&] { return settled(page) && page->model().data()->context.currency == u"USD"; },
                                test::kWalkLimitMs));
    KvStat *netSales = nullptr;
    for (KvStat *s : page->tabBody()->findChildren<KvStat *>())
        if (s->label() == u"صافي المبيعات")
            netSales = s;
    ASSERT_TRUE(netSales);
    EXPECT_TRUE(netSales->value().startsWith(u'$')) << netSales->value().toStdString();
    test::shoot(window, u"reports_overview_usd"_s);
    {
        SCOPED_TRACE("overview in dollars");
        test::expectTextsFit(page);
    }

    // 5. The overview's tables as CSV in the Downloads folder.
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(page->exportButton()));
    ASSERT_TRUE(test::spinUntil([&] { return test::toastTexts(window).contains(u"تم التصدير"_s); }, test::kWalkLimitMs))
        << test::toastTexts(window).join(u" | "_s).toStdString();
    QFile csv(QDir(files::downloadFolder()).filePath(page->model().csvName()));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << csv.fileName().toStdString();
    const QString csvText = QString::fromUtf8(csv.readAll());
    EXPECT_TRUE(csvText.contains(u"\"💰 قائمة الدخل المبسّطة\""_s));
    EXPECT_TRUE(csvText.contains(u"\"بانادول 500\""_s));

    // 6. And printed.
    test::RecordingPrintSink sink;
    PrintSink::setInstance(&sink);
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(page->printButton()));
    ASSERT_TRUE(test::spinUntil([&] { return !sink.jobs.isEmpty(); }, test::kWalkLimitMs));
    PrintSink::setInstance(nullptr);
    EXPECT_EQ(sink.jobs.first().title, u"نظرة عامة"_s);
    QPdfDocument pdf;
    ASSERT_NO_FATAL_FAILURE(test::readPdf(
        sink.jobs.first().pdf, QDir(test::screenshotFolder()).filePath(u"reports_overview.pdf"_s), pdf));
    // The reader gives this page's glyphs one to a line, right-to-left runs
    // in either order: look for the pieces with the blanks taken out.
    QString text = test::pdfText(pdf);
    text.remove(QRegularExpression(u"\\s"_s));
    for (QString piece : {u"قائمةالدخل"_s, u"الكمية"_s, u"500"_s}) {
        QString reversed = piece;
        std::reverse(reversed.begin(), reversed.end());
        EXPECT_TRUE(text.contains(piece) || text.contains(reversed)) << piece.toStdString() << " in " << text.toStdString();
    }
    ASSERT_NO_FATAL_FAILURE(
        test::savePdfPage(pdf, 0, (pdf.pagePointSize(0) * 2).toSize(), u"reports_overview_pdf"_s));
}

} // namespace
