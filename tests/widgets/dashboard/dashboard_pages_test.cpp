// The dashboard laid out by the page's width, its cards and links going to
// their routes, its tiles following the books; the forecast page's reorder
// plan saved as CSV, refused when empty, and a failed write named.

#include "ui/screens/dashboard/dashboard_screen.h"
#include "ui/screens/forecast/forecast_screen.h"

#include "acc/acc_notifiers.h"
#include "core/files/downloads.h"
#include "core/format/money.h"
#include "support/acc_store_test.h"
#include "support/page_probe.h"
#include "ui/kit/kv_stat.h"
#include "ui/kit/kv_stats.h"
#include "ui/router/router.h"
#include "ui/screens/dashboard/dashboard_cards.h"
#include "ui/theme/ui_scale.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace vamlor;
using namespace vamlor::ui;
using namespace vamlor::test;
using namespace vamlor::test::accstore;
using namespace Qt::StringLiterals;
using acc::AccountingDB;

namespace {

// The records the tests store carry this same pharmacyId, so the pages built with it count them.
const js::Value kPagesPid(7);

// Gives each test a store, a settable clock and a download folder of its own. Tests write the
// books first or while a page is open, then wait for the page to catch up.
class DashboardPages : public StoreTest<>
{
protected:
    // The clock starts at 10:00 on 15 March 2026; the sales below are dated 09:00 that day, so
    // they belong to the day the page shows.
    DashboardPages() : StoreTest(localMs(2026, 3, 15, 10, 0), 4) {}

    void SetUp() override
    {
        StoreTest::SetUp();
        format::setCurrentCurrencySymbol(u"ل.س"_s);
        // A fatal failure in SetUp keeps the test body from running, so no export is tried without
        // a folder to take it.
        ASSERT_TRUE(downloads_.isValid());
        files::setDownloadFolderOverride(downloads_.path());
    }
    void TearDown() override
    {
        // The override is not part of the fixture and would outlive it, naming a folder that is
        // deleted together with downloads_.
        files::setDownloadFolderOverride(QString());
        StoreTest::TearDown();
    }

    // One item below its minimum: 2 on hand against a reorder level of 5. Filling it to 12 takes
    // 10 more, which at 2.5 each cost 25. Its name begins like a spreadsheet formula, which the
    // export has to defuse.
    static void putPlanStock()
    {
        db().accWriteAll(AccountingDB::kStock(), json(R"j([
          {"id":"a","pharmacyId":7,"name":"=1+1","qty":2,"reorderLevel":5,"maxLevel":12,"unitCostPrice":2.5}
        ])j")
                                                      .toArray());
    }

    QTemporaryDir downloads_;
};

TEST_F(DashboardPages, ColumnsAndTheSideColumnFollowThePageWidth)
{
    DashboardScreen page(kPagesPid);
    page.show();
    // Both edges are tried from each side. At 0.75 px a unit, 975 px are 1300 units and still give
    // three columns, while 976 px are just past that and give four. The side column changes only
    // at the first edge.
    struct Case
    {
        int widthPx;
        int columns;
        bool beside;
    };
    // 750 px are 1000 layout units; a pixel more is past the first edge.
    for (const Case &c : {Case{700, 2, false}, Case{750, 2, false}, Case{751, 3, true}, Case{975, 3, true},
                          Case{976, 4, true}}) {
        page.resize(c.widthPx, 700);
        // Delivers the layout work posted by the resize before the columns are read.
        QCoreApplication::processEvents();
        EXPECT_EQ(page.launcherGrid()->columns(), c.columns) << c.widthPx;
        EXPECT_EQ(page.moduleGrid()->columns(), c.columns) << c.widthPx;
        EXPECT_EQ(page.sideBySide(), c.beside) << c.widthPx;
    }
}

TEST_F(DashboardPages, CardsAndLinksGoToTheirRoutes)
{
    DashboardScreen page(kPagesPid);
    page.resize(1200, 800);
    page.show();
    // Fatal, since the indexed launchers below would be out of range in a shorter list.
    ASSERT_EQ(page.launchers().size(), 8);
    QTest::mouseClick(page.launchers().at(1), Qt::LeftButton);
    EXPECT_EQ(Router::instance().location(), u"/app/purchase-invoice"_s);
    // The module cards are made and join the page once it has painted the rest.
    ASSERT_TRUE(spinUntil([&] { return !page.modules().isEmpty() && page.modules().last()->isVisible(); }));
    // Made after the rest, the module links still follow the launchers in
    // the Tab order, as they stand on the page.
    QWidget *next = page.launchers().last()->nextInFocusChain();
    // The focus chain also holds widgets that Tab passes over, being hidden or without Tab focus;
    // skipping them lands where a press of Tab would.
    while (next && !((next->focusPolicy() & Qt::TabFocus) && next->isVisibleTo(&page)))
        next = next->nextInFocusChain();
    EXPECT_EQ(next, page.modules().first()->links().first());
    DashLink *dose = page.modules().last()->links().first();
    QTest::mouseClick(dose, Qt::LeftButton);
    EXPECT_EQ(Router::instance().location(), u"/app/dose-calculator"_s);
}

TEST_F(DashboardPages, TilesAndAlertsFollowTheBooksByThemselves)
{
    DashboardScreen page(kPagesPid);
    page.resize(1200, 800);
    page.show();
    // The pointer is kept through the wait below, so the refresh has to change this tile in place
    // rather than put a new one there.
    auto *sales = qobject_cast<KvStat *>(page.stats()->tiles().at(0).data());
    ASSERT_TRUE(sales);
    EXPECT_EQ(sales->value(), u"0.00"_s);
    EXPECT_TRUE(page.alertsBody()->findChildren<DashLink *>().isEmpty());

    // Another device's sale and stock arrive with a pull.
    js::Record sale = rec(R"j({"id":"x","pharmacyId":7,"totalAmount":12.5})j");
    sale.insert(u"date"_s, localIso(2026, 3, 15, 9));
    db().accWriteAllLocal(AccountingDB::kSales(), js::List{sale});
    db().accWriteAllLocal(AccountingDB::kStock(), json(R"j([{"id":"s","pharmacyId":7,"name":"n","qty":3}])j").toArray());
    // Raised once both lists are written, so a reading it sets off finds the sale and the stock
    // together.
    acc::AccNotifiers::instance().raiseRemoteRevision();
    ASSERT_TRUE(spinUntil([&] { return sales->value() == u"12.50"_s; }, 3000));
    // Stock on hand without an open till: the alert and its link.
    ASSERT_TRUE(spinUntil([&] { return page.alertsBody()->findChildren<DashLink *>().size() == 1; }, 3000));
    EXPECT_EQ(page.alertsBody()->findChildren<DashLink *>().first()->route(), u"/app/till"_s);
}

TEST_F(DashboardPages, AHiddenDashboardReadsTheBooksWhenItShowsAgain)
{
    DashboardScreen page(kPagesPid);
    page.resize(1200, 800);
    page.show();
    auto *sales = qobject_cast<KvStat *>(page.stats()->tiles().at(0).data());
    ASSERT_TRUE(sales);
    page.hide();
    js::Record sale = rec(R"j({"id":"y","pharmacyId":7,"totalAmount":7})j");
    sale.insert(u"date"_s, localIso(2026, 3, 15, 9));
    db().accWriteAllLocal(AccountingDB::kSales(), js::List{sale});
    acc::AccNotifiers::instance().raiseRemoteRevision();
    QCoreApplication::processEvents();
    EXPECT_EQ(sales->value(), u"0.00"_s) << "nobody looks at it: the counter does not wait for it";
    // No further change is raised after this, so showing the page must itself bring the reading it
    // put off.
    page.show();
    ASSERT_TRUE(spinUntil([&] { return sales->value() == u"7.00"_s; }, 3000));
}

TEST_F(DashboardPages, TheReorderPlanIsSavedAsCsv)
{
    // Stored before the page is made, because the grid is checked right after show, without a
    // wait.
    putPlanStock();
    ForecastScreen page(kPagesPid);
    page.show();
    EXPECT_EQ(columnTexts(page.planGrid(), 1), (QStringList{u"—"_s}));
    QTest::mouseClick(page.exportButton(), Qt::LeftButton);
    ASSERT_TRUE(waitForToast(&page, u"تم تصدير اقتراح الطلبية"_s));
    // The name carries the clock's milliseconds; it matches only while the test clock reads the
    // same here as it did at the export.
    const QString name = u"reorder-plan-%1.csv"_s.arg(clock_.nowMs());
    QFile file(QDir(downloads_.path()).filePath(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    // The UTF-8 byte order mark lets spreadsheets read the Arabic headings. Texts are quoted,
    // figures have one decimal, and the apostrophe before =1+1 keeps it from being run as a
    // formula. The last row ends without a line break.
    EXPECT_EQ(file.readAll(), QByteArray("\xEF\xBB\xBF") +
                                  u"الصنف,الرف,المتاح,الحد الأدنى,الحد الأعلى,الكمية المقترحة,التكلفة التقديرية\n"
                                  "\"'=1+1\",\"\",2.0,5.0,12.0,10.0,25.0"_s.toUtf8());
}

TEST_F(DashboardPages, AnEmptyPlanIsRefusedAndAFailedWriteNamesTheFile)
{
    // Nothing is in stock yet, so the plan has no rows; the stock for the second half is put in
    // only after this refusal is checked.
    ForecastScreen empty(kPagesPid);
    empty.show();
    QTest::mouseClick(empty.exportButton(), Qt::LeftButton);
    ASSERT_TRUE(waitForToast(&empty, u"لا توجد أصناف بلغت حدّها الأدنى"_s));
    EXPECT_TRUE(QDir(downloads_.path()).entryList(QDir::Files).isEmpty());

    // A folder that cannot be made: its parent is a file.
    QFile blocker(QDir(downloads_.path()).filePath(u"blocker"_s));
    // Opening for writing creates the file, and a path below a plain file cannot become a folder,
    // whatever rights the user has.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const QString folder = QDir(downloads_.path()).filePath(u"blocker/inside"_s);
    files::setDownloadFolderOverride(folder);
    putPlanStock();
    ForecastScreen page(kPagesPid);
    page.show();
    QTest::mouseClick(page.exportButton(), Qt::LeftButton);
    const QString name = u"reorder-plan-%1.csv"_s.arg(clock_.nowMs());
    // The toast must give the whole path in the platform's own separators; if it does not come,
    // the toasts that are showing are printed.
    ASSERT_TRUE(waitForToast(&page, u"تعذّر حفظ الملف "_s + QDir::toNativeSeparators(QDir(folder).filePath(name))))
        << toastTexts(&page).join(u" | "_s).toStdString();
}

} // namespace
