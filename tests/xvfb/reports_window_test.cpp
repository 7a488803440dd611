// The reports page in the program's real window on an X server, signed in
// against the cloud stand-in to the demo pharmacy's three months of books:
// opened from the ribbon by keys, a period preset chosen by keys (its net
// sales those of the store's own totals), every tab visited from the tab
// strip (the balance sheet non-zero and balanced), the amounts shown in
// dollars, the shown tab saved as CSV and printed; every control reached
// shows its focus frame, no text is cut and the Arabic is joined.
// Pictures: <build>/tests/screenshots/xvfb/reports_*.png.

#include "acc/accounting_db.h"
#include "acc/admin_book.h"
#include "acc/views/trial_balance_view.h"
#include "core/files/downloads.h"
#include "core/format/money.h"
#include "core/js/js_values.h"
#include "models/access/current_session.h"
#include "models/reports/report_tabs.h"
#include "ui/app/vamlor_app.h"
#include "ui/kit/kv_badge.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_date_input.h"
#include "ui/kit/kv_grid.h"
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
#include "xvfb/demo_walk.h"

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

// Net sales of the applied range through the store's own period totals.
double storeNetSales(const js::Value &pid, const rep::ReportRange &range)
{
    return db().totalSales(pid, range.storeRange()) - db().totalSalesReturns(pid, range.storeRange());
}

// Total assets of the trial balance up to the range's end: what the balance
// sheet's both sides must come to.
double storeAssets(const js::Value &pid, const rep::ReportRange &range)
{
    const acc::TrialBalanceView tb(db().trialBalance(pid, range.to ? js::Value(*range.to) : js::Value()));
    double assets = 0;
    for (const acc::TrialBalanceRowView &r : tb.rows())
        if (r.type() == u"asset")
            assets += r.debitBalance() - r.creditBalance();
    return assets;
}

// The figure beside a label in the tab's grids, "" when none shows it.
QString figureBeside(QWidget *body, const QString &label)
{
    for (KvGrid *grid : body->findChildren<KvGrid *>()) {
        const QStringList labels = test::gridColumn(grid, 0);
        const int row = labels.indexOf(label);
        if (row >= 0)
            return test::gridColumn(grid, 1).value(row);
    }
    return {};
}

KvStat *tileNamed(QWidget *body, const QString &label)
{
    for (KvStat *s : body->findChildren<KvStat *>())
        if (s->label() == label)
            return s;
    return nullptr;
}

bool settled(ReportsScreen *page)
{
    return page->model().data() && !page->model().computing();
}

class ReportsWindow : public test::DemoBooksWalk
{};

TEST_F(ReportsWindow, OpensByKeysVisitsEveryTabInDollarsAndSavesAndPrints)
{
    ASSERT_NO_FATAL_FAILURE(startOnDemoBooks({&registerReportsRoutes}));
    VamlorApp *window = window_;
    const js::Value pid = models::CurrentSession::currentAccPid();
    const QString symbol = format::currentCurrencySymbol();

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
    ASSERT_TRUE(test::spinUntil([&] { return settled(page); }, test::kWalkLimitMs));
    const rep::ReportRange year = page->model().applied();
    const double netSales = storeNetSales(pid, year);
    ASSERT_GT(netSales, 0) << "the demo's sales fall in this year";
    KvStat *netTile = tileNamed(page->tabBody(), u"صافي المبيعات"_s);
    ASSERT_TRUE(netTile);
    EXPECT_EQ(netTile->value(), js::fmt(js::Value(netSales)) + u' ' + symbol);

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
        test::expectGridFiguresFit(page);
        if (i != int(rep::TabIndex::financial))
            continue;
        // The balance sheet of three months: both sides the trial
        // balance's assets, and the check says so.
        const double assets = storeAssets(pid, year);
        EXPECT_GT(assets, 0);
        const QString total = js::fmt(js::Value(assets)) + u' ' + symbol;
        EXPECT_EQ(figureBeside(page->tabBody(), u"إجمالي الأصول"_s), total);
        EXPECT_EQ(figureBeside(page->tabBody(), u"إجمالي الخصوم وحقوق الملكية"_s), total);
        QStringList badges;
        for (KvBadge *b : page->tabBody()->findChildren<KvBadge *>())
            badges << b->text();
        EXPECT_TRUE(badges.contains(u"✔ الميزانية متوازنة (الأصول = الخصوم + حقوق الملكية)"_s))
            << badges.join(u" | "_s).toStdString();
    }

    // 4. Back on the overview, in dollars at the recorded rate.
    ASSERT_TRUE(test::reach(page->tabs()->tab(0)));
    test::press(Qt::Key_Return);
    ASSERT_NO_FATAL_FAILURE(test::pickByKeys(page->currencySelect(), u"$ دولار (بالسعر الحالي)"_s));
    ASSERT_TRUE(test::spinUntil([&] { return settled(page) && page->model().data()->context.currency == u"USD"; },
                                test::kWalkLimitMs));
    const double rate = acc::adminBook().getCurrentRate(pid);
    ASSERT_GT(rate, 0) << "the demo records the dollar's rate";
    const QString netInDollars = u'$' + js::fmt(js::Value(netSales / rate));
    netTile = tileNamed(page->tabBody(), u"صافي المبيعات"_s);
    ASSERT_TRUE(netTile);
    EXPECT_EQ(netTile->value(), netInDollars);
    test::shoot(window, u"reports_overview_usd"_s);
    {
        SCOPED_TRACE("overview in dollars");
        test::expectTextsFit(page);
        test::expectGridFiguresFit(page);
    }

    // 5. The overview's tables as CSV in the Downloads folder.
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(page->exportButton()));
    ASSERT_TRUE(test::spinUntil([&] { return test::toastTexts(window).contains(u"تم التصدير"_s); }, test::kWalkLimitMs))
        << test::toastTexts(window).join(u" | "_s).toStdString();
    QFile csv(QDir(files::downloadFolder()).filePath(page->model().csvName()));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << csv.fileName().toStdString();
    const QString csvText = QString::fromUtf8(csv.readAll());
    EXPECT_TRUE(csvText.contains(u"\"💰 قائمة الدخل المبسّطة\""_s));
    EXPECT_TRUE(csvText.contains(netInDollars)) << netInDollars.toStdString() << " in " << csvText.toStdString();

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
    // in either order: look for the chunks with the blanks taken out.
    QString text = test::pdfText(pdf);
    text.remove(QRegularExpression(u"\\s"_s));
    for (QString chunk : {u"قائمةالدخل"_s, u"الكمية"_s}) {
        QString reversed = chunk;
        std::reverse(reversed.begin(), reversed.end());
        EXPECT_TRUE(text.contains(chunk) || text.contains(reversed)) << chunk.toStdString() << " in " << text.toStdString();
    }
    // A number within Arabic comes back with its whole and decimal parts in
    // either order around the point.
    const QStringList parts = netInDollars.mid(1).split(u'.');
    ASSERT_EQ(parts.size(), 2);
    EXPECT_TRUE(text.contains(parts.join(u'.')) || text.contains(parts.at(1) + u'.' + parts.at(0)))
        << netInDollars.toStdString() << " in " << text.toStdString();
    ASSERT_NO_FATAL_FAILURE(
        test::savePdfPage(pdf, 0, (pdf.pagePointSize(0) * 2).toSize(), u"reports_overview_pdf"_s));
}

} // namespace
