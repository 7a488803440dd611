/*
 * Drives the reports page model as a page would: construct it, set inputs, then let the event loop
 * run until computing() is false. The model takes a copy of the books, computes on the shared work
 * pool and hands the result back to the interface thread, so data() must not be read before that.
 * Several tests cut the pool to one thread and block it with a semaphore to fix the order of
 * events; they restore the thread count afterwards, since the pool is shared by the whole process.
 */
#include "reports_fixture.h"

#include "acc/acc_notifiers.h"
#include "acc/books_copy.h"
#include "core/async/work_pool.h"
#include "models/reports/report_csv.h"
#include "models/reports/report_day_sums.h"
#include "models/reports/report_tabs.h"
#include "models/reports/reports_model.h"

#include <QCoreApplication>
#include <QPromise>
#include <QSemaphore>
#include <QThreadPool>

#include <QCoro/QCoroFuture>

#include <memory>

namespace vamlor::test::reports {
namespace {

using rep::ReportsModel;

class ReportsModelTest : public ReportsTest<>
{
protected:
    // The model keeps a pointer to the fixture's clock, so it must not outlive the test.
    // lookupsReady is left unset, and a test that wants the first computation to wait sets it
    // itself.
    ReportsModel::Sources sources(double rate = 0)
    {
        ReportsModel::Sources s;
        s.takeBooks = [] { return acc::BooksCopy::take(); };
        s.rate = [rate] { return rate; };
        s.currencySymbol = [] { return QString::fromUtf8("ل.س"); };
        s.clock = &clock_;
        return s;
    }
    // Reads the first tile of the overview. Call it once data() is set: the pointer is not checked
    // here.
    static QString overviewNetSales(const ReportsModel &m)
    {
        return std::get<QList<rep::StatTile>>(m.data()->tabs.at(0).body.front().content).at(0).value;
    }
};

// The page opens on the first of the month up to today, so the sale of 30 October stays out and
// the net sales are 100.
TEST_F(ReportsModelTest, OpensOnTheMonthAndComputesOffTheInterfaceThread)
{
    addSale(QStringLiteral("a"), localIso(2026, 11, 2, 9), {}, 100);
    addSale(QStringLiteral("old"), localIso(2026, 10, 30, 9), {}, 999);
    ReportsModel m(kPid, sources());
    EXPECT_EQ(m.fromInput(), QStringLiteral("2026-11-01"));
    EXPECT_EQ(m.toInput(), QStringLiteral("2026-11-18"));
    EXPECT_EQ(m.tab(), 0);
    // Holds right after construction, because the result can arrive only once the event loop runs.
    EXPECT_TRUE(m.computing());
    ASSERT_TRUE(waitFor([&] { return !m.computing(); }));
    ASSERT_TRUE(m.data());
    EXPECT_EQ(m.data()->tabs.size(), rep::kTabCount);
    EXPECT_EQ(overviewNetSales(m), QString::fromUtf8("100.00 ل.س"));
}

TEST_F(ReportsModelTest, TypedDatesWaitForApply)
{
    addSale(QStringLiteral("old"), localIso(2026, 10, 30, 9), {}, 999);
    ReportsModel m(kPid, sources());
    ASSERT_TRUE(waitFor([&] { return !m.computing(); }));
    // Typing changes the input alone; the applied range and the shown figures stay as they were
    // until apply().
    m.setFromInput(QStringLiteral("2026-10-01"));
    EXPECT_EQ(*m.applied().from, QStringLiteral("2026-11-01"));
    EXPECT_FALSE(m.computing());
    EXPECT_EQ(m.apply(), QString::fromUtf8("تم تطبيق الفلترة"));
    EXPECT_EQ(*m.applied().from, QStringLiteral("2026-10-01"));
    ASSERT_TRUE(waitFor([&] { return !m.computing(); }));
    EXPECT_EQ(overviewNetSales(m), QString::fromUtf8("999.00 ل.س"));
}

// An empty period key removes both bounds. The model is destroyed here while its computation may
// still be running, which it has to bear.
TEST_F(ReportsModelTest, CustomPeriodClearsBothDatesAndShowsAllTime)
{
    ReportsModel m(kPid, sources());
    m.choosePeriod(QString());
    EXPECT_TRUE(m.fromInput().isEmpty());
    EXPECT_TRUE(m.toInput().isEmpty());
    EXPECT_FALSE(m.applied().from);
    EXPECT_FALSE(m.applied().to);
}

TEST_F(ReportsModelTest, DollarsWithoutARateStayInPounds)
{
    addSale(QStringLiteral("a"), localIso(2026, 11, 2, 9), {}, 24000);
    ReportsModel noRate(kPid, sources(0));
    // The choice is kept although a message comes back. The amounts stay in pounds, as there is no
    // rate to divide by.
    EXPECT_EQ(noRate.chooseCurrency(QStringLiteral("USD")), ReportsModel::noRateMessage());
    EXPECT_EQ(noRate.currency(), QStringLiteral("USD"));
    ASSERT_TRUE(waitFor([&] { return !noRate.computing(); }));
    EXPECT_EQ(overviewNetSales(noRate), QString::fromUtf8("24000.00 ل.س"));

    ReportsModel rated(kPid, sources(12000));
    // No message means the rate was usable: 24000 / 12000 gives $2.00.
    EXPECT_FALSE(rated.chooseCurrency(QStringLiteral("USD")));
    ASSERT_TRUE(waitFor([&] { return !rated.computing(); }));
    EXPECT_EQ(overviewNetSales(rated), QStringLiteral("$2.00"));
}

TEST_F(ReportsModelTest, AlertsLeadToTheirTabs)
{
    ReportsModel m(kPid, sources());
    // An alert with no tab key is not followed. A known key switches the tab, and the print title
    // changes with it.
    EXPECT_FALSE(m.followAlert(QString()));
    EXPECT_TRUE(m.followAlert(QStringLiteral("customers")));
    EXPECT_EQ(m.tab(), 3);
    EXPECT_EQ(m.printTitle(), QString::fromUtf8("تقرير العملاء والمديونية"));
}

TEST_F(ReportsModelTest, AnOvertakenResultIsDropped)
{
    addSale(QStringLiteral("a"), localIso(2026, 11, 2, 9), {}, 100);
    // One worker, held until both requests are queued: the first result
    // arrives after the second request was made.
    QThreadPool *pool = &async::workPool();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    // Starts at zero, so the task below blocks the single worker until release() is called.
    QSemaphore hold;
    pool->start([&hold] { hold.acquire(); });
    int results = 0;
    {
        ReportsModel m(kPid, sources());
        QObject::connect(&m, &ReportsModel::computed, [&] { ++results; });
        m.choosePeriod(QStringLiteral("year"));
        // Released only after the second request, so both computations are queued by then and the
        // first is already out of date when it ends.
        hold.release();
        ASSERT_TRUE(waitFor([&] { return !m.computing(); }));
        // The signal fires once, for the year; the month's result must neither be shown nor
        // announced.
        EXPECT_EQ(results, 1);
        EXPECT_EQ(m.data()->context.range.from, QStringLiteral("2026-01-01"));
    }
    pool->waitForDone();
    pool->setMaxThreadCount(threads);
}

TEST_F(ReportsModelTest, TheShownTabComesFirstAndTheOthersFollow)
{
    addSale(QStringLiteral("a"), localIso(2026, 11, 2, 9), {}, 100);
    ReportsModel m(kPid, sources());
    // The first computation must be over before the handler is connected, or its signal would be
    // counted too.
    ASSERT_TRUE(waitFor([&] { return !m.computing(); }));
    const int statements = int(rep::TabIndex::financial);
    bool shownFirst = false;
    QObject::connect(&m, &ReportsModel::computed, [&] {
        // Each signal overwrites the flag, so a later one sent after computing has ended would
        // turn it back to false. The test thus expects the last computed signal to come while
        // other tabs are still being built.
        shownFirst = !m.data()->tabs.at(statements).body.empty() && m.computing();
    });
    m.chooseTab(statements);
    ASSERT_TRUE(waitFor([&] { return !m.computing(); }));
    EXPECT_TRUE(shownFirst) << "the shown tab is handed over before the others are built";
    ASSERT_EQ(m.data()->tabs.size(), rep::kTabCount);
    // When computing ends the remaining tabs are filled in without a further request.
    for (int i = 0; i < rep::kTabCount; ++i)
        EXPECT_FALSE(m.data()->tabs.at(i).body.empty()) << i;
    EXPECT_EQ(overviewNetSales(m), QString::fromUtf8("100.00 ل.س"));
}

// The page closes while its work may still be queued or running. Draining the pool and then the
// events gives a late result the chance to reach the destroyed model; the test passes if nothing
// breaks.
TEST_F(ReportsModelTest, AResultForAClosedPageGoesNowhere)
{
    {
        ReportsModel m(kPid, sources());
    }
    async::workPool().waitForDone();
    QCoreApplication::processEvents();
}

// On books just opened the first computation waits for the lookups (off the
// interface thread), then runs with the inputs as they are by then; a page
// closed meanwhile computes nothing.
TEST_F(ReportsModelTest, TheFirstComputationWaitsForTheLookups)
{
    addSale(QStringLiteral("old"), localIso(2026, 10, 30, 9), {}, 999);
    for (const bool closeFirst : {false, true}) {
        SCOPED_TRACE(closeFirst ? "closed while waiting" : "open");
        QPromise<void> lookups;
        lookups.start();
        ReportsModel::Sources s = sources();
        // Counts the copies of the books, which shows how many computations were really started.
        int takes = 0;
        s.takeBooks = [&takes] {
            ++takes;
            return acc::BooksCopy::take();
        };
        QFuture<void> built = lookups.future();
        s.lookupsReady = [built]() -> QCoro::Task<> { co_await built; };
        // On the heap so that the page can be closed in the middle of the wait.
        auto m = std::make_unique<ReportsModel>(kPid, s);
        EXPECT_TRUE(m->computing());
        // These changes are made during the wait. They must not start computations of their own,
        // but the one that follows has to use them.
        m->setFromInput(QStringLiteral("2026-10-01"));
        m->apply();
        m->chooseTab(int(rep::TabIndex::sales));
        QCoreApplication::processEvents();
        EXPECT_EQ(takes, 0) << "no copy before the lookups are built";
        EXPECT_FALSE(m->data());
        if (closeFirst)
            m.reset();
        lookups.finish();
        if (closeFirst) {
            // The events let the waiting code resume, the pool then finishes whatever that
            // started, and the second round delivers its results. A copy taken in any of these
            // steps would show in the count.
            QCoreApplication::processEvents();
            async::workPool().waitForDone();
            QCoreApplication::processEvents();
            EXPECT_EQ(takes, 0);
            continue;
        }
        ASSERT_TRUE(waitFor([&] { return !m->computing(); }));
        EXPECT_EQ(takes, 1) << "one computation, with the latest inputs";
        EXPECT_EQ(overviewNetSales(*m), QString::fromUtf8("999.00 ل.س"));
        m->apply();
        // Checked before the event loop runs again: apply() takes its copy of the books at once,
        // in the calling thread.
        EXPECT_EQ(takes, 2) << "later computations wait for nothing";
        ASSERT_TRUE(waitFor([&] { return !m->computing(); }));
    }
}

// The day sums the first computation reads are kept and follow a sale
// deleted afterwards, as the program tells it; books written without a
// notice are read again.
TEST_F(ReportsModelTest, KeptDaySumsFollowTheBooks)
{
    // Must be connected before the books change, since it is how the kept sums learn of a change.
    db().onCommitted = [](const acc::BooksChange &change) { acc::AccNotifiers::instance().tellBooksChanged(change); };
    addSale(QStringLiteral("a"), localIso(2026, 11, 2, 9), {}, 100);
    addSale(QStringLiteral("b"), localIso(2026, 11, 3, 9), {}, 50);
    ReportsModel m(kPid, sources());
    ASSERT_TRUE(waitFor([&] { return !m.computing(); }));
    EXPECT_EQ(overviewNetSales(m), QString::fromUtf8("150.00 ل.س"));
    ASSERT_TRUE(rep::KeptDaySums::instance().sums(kPid));
    // The sale of 50 goes, so the net falls from 150 to 100 while the kept sums remain in place.
    ASSERT_TRUE(db().deleteSale(Value(QStringLiteral("b"))).isOk());
    ASSERT_TRUE(rep::KeptDaySums::instance().sums(kPid)) << "followed, not dropped";
    m.apply();
    ASSERT_TRUE(waitFor([&] { return !m.computing(); }));
    EXPECT_EQ(overviewNetSales(m), QString::fromUtf8("100.00 ل.س"));

    // From here on writes are not announced. The sums must notice that they no longer match the
    // books and withdraw, or the next total would miss the 25.
    db().onCommitted = nullptr;
    addSale(QStringLiteral("c"), localIso(2026, 11, 4, 9), {}, 25);
    EXPECT_FALSE(rep::KeptDaySums::instance().sums(kPid)) << "written without a notice";
    m.apply();
    ASSERT_TRUE(waitFor([&] { return !m.computing(); }));
    EXPECT_EQ(overviewNetSales(m), QString::fromUtf8("125.00 ل.س"));
}

TEST_F(ReportsModelTest, ExportLeavesOutTablesOfHiddenSections)
{
    addStock(QStringLiteral("s1"), QStringLiteral("Panadol"), 1, 1);
    ReportsModel m(kPid, sources());
    ASSERT_TRUE(waitFor([&] { return !m.computing(); }));
    m.chooseTab(int(rep::TabIndex::stock));
    ASSERT_TRUE(waitFor([&] { return !m.computing(); }));
    // Without a filter the shown tab gives all its tables. The filter answers true for a title to
    // leave out: here the first of the three goes, and the former second one leads.
    const auto all = m.exportTables({});
    ASSERT_EQ(all->size(), 3);
    const auto some = m.exportTables([](const QString &title) { return title.contains(QString::fromUtf8("المنخفض")); });
    ASSERT_EQ(some->size(), 2);
    EXPECT_EQ(some->first().title, all->at(1).title);
}

// Print and CSV carry the figures of the applied range, or nothing: right
// after the page opens and right after another range, while its figures are
// computed, they are refused, saying so (a worker held by the test keeps the
// computation waiting).
TEST_F(ReportsModelTest, ExportWaitsForTheFiguresOfTheAppliedRange)
{
    addSale(QStringLiteral("a"), localIso(2026, 11, 2, 9), {}, 100);
    addSale(QStringLiteral("old"), localIso(2026, 3, 2, 9), {}, 999);
    QThreadPool *pool = &async::workPool();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    {
        // Declared before the model and used twice; each held task needs a release() of its own.
        QSemaphore hold;
        pool->start([&hold] { hold.acquire(); });
        ReportsModel m(kPid, sources());
        EXPECT_EQ(m.exportTables({}).msg(), ReportsModel::figuresPendingMessage());
        hold.release();
        ASSERT_TRUE(waitFor([&] { return !m.computing(); }));
        const auto month = m.exportTables({});
        ASSERT_TRUE(month.isOk());
        ASSERT_FALSE(month->isEmpty());

        // The month's figures are still in the model at this point, so the refusal must come from
        // the pending range and not from a lack of data.
        pool->start([&hold] { hold.acquire(); });
        m.choosePeriod(QStringLiteral("year"));
        EXPECT_EQ(m.exportTables({}).msg(), ReportsModel::figuresPendingMessage());
        hold.release();
        ASSERT_TRUE(waitFor([&] { return !m.computing(); }));
        const auto year = m.exportTables({});
        ASSERT_TRUE(year.isOk());
        // The year takes in the sale of 2 March, worth 999, which the month's tables lack.
        EXPECT_NE(rep::reportCsv(*year), rep::reportCsv(*month)) << "the year's figures, not the month's";
    }
    pool->waitForDone();
    pool->setMaxThreadCount(threads);
}

TEST_F(ReportsModelTest, TheCopyDoesNotSeeLaterWrites)
{
    addSale(QStringLiteral("a"), localIso(2026, 11, 2, 9), {}, 100);
    acc::BooksCopy copy = acc::BooksCopy::take();
    addSale(QStringLiteral("b"), localIso(2026, 11, 3, 9), {}, 50);
    // The copy was taken between the two sales and yields 100, while the live store already yields
    // 150.
    const rep::ReportFigures f = rep::computeFigures(copy.open(), ctx());
    EXPECT_DOUBLE_EQ(f.totals.sales, 100);
    EXPECT_DOUBLE_EQ(rep::computeFigures(db(), ctx()).totals.sales, 150);
}

} // namespace
} // namespace vamlor::test::reports
