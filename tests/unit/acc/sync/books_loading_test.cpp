// Right after start-up the large collections are still being read: nothing
// may work on the books while they are half there. What can wait waits and
// then sees them all; what cannot wait takes them whole first; a restart in
// the middle loses nothing; the end of start-up's work is told.

#include "sync_fixture.h"

#include "acc/acc_notifiers.h"
#include "acc/books_copy.h"
#include "acc/books_loading.h"
#include "acc/lookup_warmup.h"
#include "acc/material_link.h"
#include "core/db/local_db.h"
#include "core/js/js_values.h"

#include <QCoreApplication>
#include <QScopeGuard>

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

// As a page waits: told, not thrown at.
QCoro::Task<> pageWait(std::shared_ptr<test::Settled<acc::OpResult<>>> out)
{
    QCoro::Task<acc::OpResult<>> ready = acc::booksReady();
    out->value = co_await ready;
    out->finished = true;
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
        acc::AccBootstrap::failReadingForTests(false);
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

// The side reading fails: the books stay loading for good, and everything
// that would see or change them is refused with the one message, changing
// nothing on the disk; whoever waited is told rather than left waiting.
struct UnreadCase
{
    const char *name;
    std::function<void()> act;
};

class UnreadBooks : public BooksLoading, public ::testing::WithParamInterface<UnreadCase> {};

TEST_P(UnreadBooks, RefuseWithTheMessageAndWriteNothing)
{
    acc::AccBootstrap::failReadingForTests(true);
    restartLoading();
    bool pulled = false;
    QCoro::Task<> pulling = markDone(pullStep(&store()), &pulled);
    const auto waiting = std::make_shared<test::Settled<acc::OpResult<>>>();
    QCoro::Task<> facing = pageWait(waiting);
    const js::Record counters = store().readMap(acc::AccountingDB::kCounters());
    ASSERT_TRUE(spinUntil([] { return store().booksUnread(); }));
    EXPECT_TRUE(store().booksLoading());
    ASSERT_TRUE(spinUntil([&] { return waiting->finished; }));
    EXPECT_FALSE(waiting->value->isOk());
    EXPECT_EQ(waiting->value->msg(), acc::AccountingDB::booksUnreadMessage());
    EXPECT_FALSE(pulled) << "a sync step never goes on over unread books";

    const int takenBefore = store().booksTakenAtOnce();
    try {
        GetParam().act();
        ADD_FAILURE() << "not refused";
    } catch (const acc::AccError &e) {
        EXPECT_EQ(e.message, acc::AccountingDB::booksUnreadMessage());
    }
    EXPECT_EQ(store().booksTakenAtOnce(), takenBefore) << "a failed reading is not tried again";
    EXPECT_TRUE(store().booksUnread());
    const test::Settled<void> ready = settle(store().booksReady());
    EXPECT_EQ(ready.errorAs<acc::AccError>().value_or(acc::AccError(QString())).message,
              acc::AccountingDB::booksUnreadMessage());
    // Nothing reached the disk: a restart reads the books as they were.
    acc::AccBootstrap::failReadingForTests(false);
    acc::AccBootstrap::holdReadingForTests(false);
    books_.emplace();
    ASSERT_TRUE(settle(acc::AccBootstrap::load()).ok());
    ASSERT_TRUE(spinUntil([] { return !store().booksLoading(); }));
    EXPECT_EQ(idsIn(store().accReadAll(kLoadedSales)), kTwoSales);
    EXPECT_EQ(storedSales(), kTwoSales);
    EXPECT_EQ(store().readMap(acc::AccountingDB::kCounters()), counters);
}

INSTANTIATE_TEST_SUITE_P(
    Books, UnreadBooks,
    ::testing::Values(
        UnreadCase{"write", [] { acc::AccountingDB::instance().accPrepend(kLoadedSales, sale(QStringLiteral("sl3"), 7, 4)); }},
        UnreadCase{"settings_write",
                   [] { acc::AccountingDB::instance().writeMap(acc::AccountingDB::kCounters(), jr(R"({"7_S":4})")); }},
        UnreadCase{"read", [] { (void)acc::AccountingDB::instance().accCount(kLoadedSales); }},
        UnreadCase{"copy", [] { (void)acc::BooksCopy::take(acc::AccountingDB::instance()); }}),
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

// Work done ahead of need (the journal's figures) starts once start-up has
// the books whole and their lookups built, and never while they load.
TEST_F(BooksLoading, TellsOnceTheBooksAreWholeAndTheirLookupsBuilt)
{
    int told = 0;
    const QMetaObject::Connection counted = QObject::connect(
        &acc::AccNotifiers::instance(), &acc::AccNotifiers::booksWarm, [&told] { ++told; });
    const auto drop = qScopeGuard([counted] { QObject::disconnect(counted); });
    restartLoading();
    turnEvents();
    EXPECT_EQ(told, 0);
    acc::AccBootstrap::holdReadingForTests(false);
    ASSERT_TRUE(spinUntil([&told] { return told > 0; }));
    EXPECT_FALSE(store().booksLoading());
    EXPECT_TRUE(acc::LookupWarmup::isWarm(store(), acc::LookupWarmup::afterLoad()));
    EXPECT_EQ(told, 1);
}

} // namespace
} // namespace vamlor::test::accsync
