// Right after start-up the large collections are still being read: nothing
// may work on the books while they are half there. What can wait waits and
// then sees them all; what cannot wait takes them whole first; a restart in
// the middle loses nothing.

#include "sync_fixture.h"

#include "acc/books_copy.h"
#include "acc/material_link.h"
#include "core/db/local_db.h"
#include "core/js/js_values.h"

#include <QCoreApplication>

#include <functional>

namespace vamlor::test::accsync {
namespace {

const QString kLoadedSales = acc::AccountingDB::kSales();
const QString kLoadedJournal = acc::AccountingDB::kJournal();

QStringList idsIn(const js::List &list)
{
    QStringList out;
    for (const js::Value &v : list)
        out.append(js::jsStr(v.toMap().value(QLatin1StringView("id"))));
    out.sort();
    return out;
}

js::Record journalEntry(const QString &id)
{
    js::Record r;
    r.insert(QStringLiteral("id"), id);
    r.insert(QStringLiteral("pharmacyId"), 7);
    return r;
}

QCoro::Task<> markDone(QCoro::Task<> step, bool *done)
{
    co_await step;
    *done = true;
}

QCoro::Task<> pullStep(acc::AccountingDB *books)
{
    QCoro::Task<bool> pulling = books->pullChanges();
    co_await pulling;
}

// The counter asks for the catalogue's prices as it opens, which can be while
// the books are still read.
QCoro::Task<> priceRefresh()
{
    QCoro::Task<bool> refreshing = acc::syncDrugSalePrices(js::Value(7));
    co_await refreshing;
}

QCoro::Task<> saleOnceWhole(acc::AccountingDB *books, bool *done)
{
    QCoro::Task<> ready = books->booksReady();
    co_await ready;
    books->accPrepend(kLoadedSales, sale(QStringLiteral("sl3"), 7, 4));
    *done = true;
}

class BooksLoading : public SyncTest
{
protected:
    void SetUp() override
    {
        SyncTest::SetUp();
        store().accWriteAll(kLoadedSales, {sale(QStringLiteral("sl1"), 7, 1), sale(QStringLiteral("sl2"), 7, 2)});
        store().accWriteAll(kLoadedJournal,
                            {journalEntry(QStringLiteral("je1")), journalEntry(QStringLiteral("je2"))});
        waitIdle();
    }

    void TearDown() override
    {
        acc::AccBootstrap::holdReadingForTests(false);
        SyncTest::TearDown();
    }

    // A new process over the same data folder whose large collections are
    // read but not yet handed to the books.
    void restartLoading()
    {
        acc::AccBootstrap::holdReadingForTests(true);
        books_.emplace();
        ASSERT_TRUE(settle(acc::AccBootstrap::load()).ok());
        ASSERT_TRUE(store().booksLoading());
    }

    static void turnEvents()
    {
        for (int i = 0; i < 50; ++i)
            QCoreApplication::processEvents();
    }

    static QStringList storedSales()
    {
        return idsIn(db::LocalDb::instance().loadEntityOrdered(QStringLiteral("sales")));
    }
};

TEST_F(BooksLoading, SyncStepsASaleAndThePriceRefreshWaitForTheBooksThenSeeThemAll)
{
    restartLoading();
    bool bound = false;
    bool pulled = false;
    bool sold = false;
    bool refreshed = false;
    QCoro::Task<> binding = markDone(acc::AccBootstrap::syncSession(), &bound);
    QCoro::Task<> pulling = markDone(pullStep(&store()), &pulled);
    QCoro::Task<> selling = saleOnceWhole(&store(), &sold);
    QCoro::Task<> refreshing = markDone(priceRefresh(), &refreshed);
    turnEvents();
    EXPECT_FALSE(bound);
    EXPECT_FALSE(pulled);
    EXPECT_FALSE(sold);
    EXPECT_FALSE(refreshed);
    EXPECT_TRUE(store().booksLoading());

    acc::AccBootstrap::holdReadingForTests(false);
    ASSERT_TRUE(spinUntil([&] { return bound && pulled && sold && refreshed; }));
    EXPECT_EQ(store().booksTakenAtOnce(), 0);
    const QStringList all{QStringLiteral("sl1"), QStringLiteral("sl2"), QStringLiteral("sl3")};
    EXPECT_EQ(idsIn(store().accReadAll(kLoadedSales)), all);
    EXPECT_EQ(store().accCount(kLoadedJournal), 2);
    waitIdle();
    EXPECT_EQ(storedSales(), all);
}

struct ImpatientCase
{
    const char *name;
    std::function<void()> act;
    QStringList salesAfter;
};

class ImpatientUse : public BooksLoading, public ::testing::WithParamInterface<ImpatientCase> {};

TEST_P(ImpatientUse, TakesTheBooksWholeFirst)
{
    restartLoading();
    GetParam().act();
    EXPECT_FALSE(store().booksLoading());
    EXPECT_EQ(store().booksTakenAtOnce(), 1);
    EXPECT_EQ(idsIn(store().accReadAll(kLoadedSales)), GetParam().salesAfter);
    EXPECT_EQ(store().accCount(kLoadedJournal), 2);
    // The reading held meanwhile hands nothing over twice.
    acc::AccBootstrap::holdReadingForTests(false);
    turnEvents();
    EXPECT_EQ(idsIn(store().accReadAll(kLoadedSales)), GetParam().salesAfter);
    waitIdle();
    EXPECT_EQ(storedSales(), GetParam().salesAfter);
}

const QStringList kTwoSales{QStringLiteral("sl1"), QStringLiteral("sl2")};
const QStringList kThreeSales{QStringLiteral("sl1"), QStringLiteral("sl2"), QStringLiteral("sl3")};

INSTANTIATE_TEST_SUITE_P(
    Books, ImpatientUse,
    ::testing::Values(
        ImpatientCase{"write", [] { acc::AccountingDB::instance().accPrepend(kLoadedSales, sale(QStringLiteral("sl3"), 7, 4)); }, kThreeSales},
        ImpatientCase{"settings_write",
                      [] { acc::AccountingDB::instance().writeMap(acc::AccountingDB::kCounters(), jr(R"({"7_S":4})")); }, kTwoSales},
        ImpatientCase{"read", [] { EXPECT_EQ(acc::AccountingDB::instance().accCount(kLoadedSales), 2); }, kTwoSales},
        ImpatientCase{"copy", [] { (void)acc::BooksCopy::take(acc::AccountingDB::instance()); }, kTwoSales}),
    vamlor::test::CaseName());

TEST_F(BooksLoading, ARestartWhileTheBooksLoadLosesNothing)
{
    restartLoading();
    // The process ends here, its reading unfinished; the next one reads the
    // books whole and its first sale joins them.
    acc::AccBootstrap::holdReadingForTests(false);
    books_.emplace();
    ASSERT_TRUE(settle(acc::AccBootstrap::load()).ok());
    ASSERT_TRUE(settle(acc::AccBootstrap::syncSession()).ok());
    store().accPrepend(kLoadedSales, sale(QStringLiteral("sl3"), 7, 4));
    turnEvents();
    EXPECT_EQ(idsIn(store().accReadAll(kLoadedSales)), kThreeSales);
    EXPECT_EQ(store().accCount(kLoadedJournal), 2);
    waitIdle();
    EXPECT_EQ(storedSales(), kThreeSales);
}

} // namespace
} // namespace vamlor::test::accsync
