// A change pull larger than one step: it lands whole and in the server's
// order, each step committed on its own, and a step that fails to commit
// leaves books that the next pull from the same cursor completes.

#include "sync_fixture.h"

#include "acc/local_acc_persistence.h"
#include "acc/lookup_warmup.h"
#include "core/db/local_db.h"
#include "core/js/js_values.h"
#include "support/failing_persistence.h"

#include <QCoreApplication>
#include <QElapsedTimer>

namespace vamlor::test::accsync {
namespace {

const QString kSteppedSales = acc::AccountingDB::kSales();

QStringList steppedIds(const js::List &list)
{
    QStringList out;
    for (const js::Value &v : list)
        out.append(js::jsStr(v.toMap().value(QLatin1StringView("id"))));
    return out;
}

QString steppedId(int i)
{
    return QStringLiteral("n%1").arg(i, 2, 10, QLatin1Char('0'));
}

class PullStepsTest : public SyncTest
{
protected:
    // A cursor of this pharmacy and token, taken now.
    void holdCursor()
    {
        store().pullCursor = acc::AccountingDB::PullCursor{7, platform::Clock::instance().nowMs(),
                                                           QStringLiteral("7"), *store().tokenTag};
    }

    // The changes feed answers once with these sales and removals, and
    // cursor 9.
    void feed(const QList<js::Record> &sales, const QStringList &removed = {})
    {
        js::List records;
        for (const js::Record &s : sales) {
            js::Record item;
            item.insert(QStringLiteral("id"), s.value(QLatin1StringView("id")));
            item.insert(QStringLiteral("entity"), QStringLiteral("sales"));
            item.insert(QStringLiteral("data"), s);
            records.append(item);
        }
        js::List deletes;
        for (const QString &id : removed) {
            js::Record item;
            item.insert(QStringLiteral("id"), id);
            item.insert(QStringLiteral("entity"), QStringLiteral("sales"));
            deletes.append(item);
        }
        js::Record answer;
        answer.insert(QStringLiteral("records"), records);
        answer.insert(QStringLiteral("deletes"), deletes);
        answer.insert(QStringLiteral("cursor"), 9);
        http_.script("GET", QStringLiteral("/pharmacy-data-changes"), FakeReply::json(200, js::toJson(answer)));
    }

    bool pull()
    {
        const auto done = settle(store().pullChanges());
        EXPECT_TRUE(done.ok());
        return done.value.value_or(false);
    }

    // The sales as the local database holds them, once what is queued is written.
    QStringList storedSales()
    {
        EXPECT_TRUE(settle(acc::AccBootstrap::persistence().flush()).ok());
        return steppedIds(db::LocalDb::instance().loadEntityOrdered(QStringLiteral("sales")));
    }
};

TEST_F(PullStepsTest, APullLargerThanAStepLandsWholeInOrderOneOperationPerStep)
{
    store().accWriteAll(kSteppedSales, {sale(QStringLiteral("old1"), 7, 1), sale(QStringLiteral("old2"), 7, 1)});
    waitIdle();
    holdCursor();
    // Forty new sales large enough that the answer is read on the thread
    // pool, an edit of a sale held here among them, and a removal.
    QList<js::Record> sales;
    QStringList expected;
    for (int i = 1; i <= 40; ++i) {
        js::Record s = sale(steppedId(i), 7, i);
        s.insert(QStringLiteral("note"), QString(8000, QLatin1Char('x')));
        sales.append(s);
        expected.prepend(steppedId(i));
        if (i == 20)
            sales.append(sale(QStringLiteral("old1"), 7, 9));
    }
    expected.append(QStringLiteral("old1"));
    feed(sales, {QStringLiteral("old2")});
    store().pullStepRecords = 7;

    QList<acc::BooksChange> notices;
    QObject listening;
    QObject::connect(&acc::AccNotifiers::instance(), &acc::AccNotifiers::booksChanged, &listening,
                     [&notices](const acc::BooksChange &c) { notices.append(c); });
    const int revision = acc::AccNotifiers::instance().remoteRevision();
    ASSERT_TRUE(pull());

    const js::List held = store().accReadAll(kSteppedSales);
    EXPECT_EQ(steppedIds(held), expected);
    EXPECT_EQ(js::pi(store().findById(kSteppedSales, QStringLiteral("old1"))->value(QLatin1StringView("total"))), 9);
    EXPECT_EQ(storedSales(), expected) << "the local database holds what the books hold";
    EXPECT_EQ(store().pullCursor->cursor, 9);
    EXPECT_FALSE(store().hasUnsyncedChanges(kSteppedSales)) << "server data is not sent back";
    EXPECT_EQ(acc::AccNotifiers::instance().remoteRevision(), revision + 1) << "told once, at the end";

    // 42 items in steps of at most 7: each step its own committed operation,
    // its notice naming only its own records.
    QSet<QString> changed;
    QSet<QString> removed;
    for (const acc::BooksChange &c : std::as_const(notices)) {
        const acc::BooksChange::Ids ids = c.idsOf(kSteppedSales);
        EXPECT_TRUE(c.fromServer);
        EXPECT_FALSE(ids.replaced);
        EXPECT_LE(ids.changed.size() + ids.removed.size(), 7);
        changed.unite(ids.changed);
        removed.unite(ids.removed);
    }
    EXPECT_GE(notices.size(), 6);
    for (qsizetype i = 0; i < notices.size(); ++i)
        EXPECT_EQ(notices.at(i).pullGoesOn, i + 1 < notices.size()) << "only the last step's notice ends the pull";
    EXPECT_EQ(changed.size(), 41);
    EXPECT_EQ(removed, QSet<QString>{QStringLiteral("old2")});
}

TEST_F(PullStepsTest, AStepThatFailsLosesNothingAndTheNextPullFromTheSameCursorCompletesIt)
{
    // What signing in queued goes out first: a pull waits for it.
    waitIdle();
    holdCursor();
    QList<js::Record> sales;
    QStringList expected;
    for (int i = 1; i <= 10; ++i) {
        sales.append(sale(steppedId(i), 7, i));
        expected.prepend(steppedId(i));
    }
    feed(sales);
    store().pullStepRecords = 3;
    {
        // The first step commits, the second does not.
        CommitFailsAt disk(1);
        EXPECT_FALSE(pull());
    }
    EXPECT_EQ(store().pullCursor->cursor, 7) << "the cursor stays before what did not land";
    // Whole steps landed, the failed one nowhere, and the disk holds what
    // the books hold.
    const QStringList landed = steppedIds(store().accReadAll(kSteppedSales));
    EXPECT_FALSE(landed.isEmpty());
    EXPECT_LT(landed.size(), expected.size());
    EXPECT_EQ(landed.size() % 3, 0);
    EXPECT_EQ(landed, expected.mid(expected.size() - landed.size()));
    EXPECT_EQ(storedSales(), landed);

    waitIdle();
    feed(sales);
    ASSERT_TRUE(pull());
    EXPECT_EQ(steppedIds(store().accReadAll(kSteppedSales)), expected);
    EXPECT_EQ(storedSales(), expected);
    EXPECT_EQ(store().pullCursor->cursor, 9);
    EXPECT_FALSE(store().hasUnsyncedChanges(kSteppedSales));
}

// The sales found by their total, for a lookup made on the thread pool.
QStringList steppedTotalsOf(const js::Record &r)
{
    return {js::jsStr(r.value(QLatin1StringView("total")))};
}

// A lookup being made on the thread pool over many sales shares their table
// of ids until it is done: a pull that writes those sales waits for it (the
// event loop running) instead of copying the table on the interface thread,
// the lookup is taken as made, and the pull then lands whole.
TEST_F(PullStepsTest, APullWaitsForALookupMadeOverTheSalesItWrites)
{
    waitIdle();
    const int count = int(acc::LookupWarmup::kIndexedInAStep) + 50;
    js::List many;
    for (int i = 0; i < count; ++i)
        many.append(sale(QStringLiteral("m%1").arg(i), 7, 1));
    store().accWriteAllLocal(kSteppedSales, many);
    const QString index = QStringLiteral("test.totals");
    store().accDefineIndex(kSteppedSales, index, &steppedTotalsOf, {QLatin1StringView("total")});
    std::shared_ptr<acc::AccountingDB::IndexBuild> build = store().accIndexBuild(kSteppedSales, index);
    ASSERT_TRUE(build);

    js::List records;
    for (int i = 0; i < 10; ++i) {
        js::Record item;
        item.insert(QStringLiteral("id"), QStringLiteral("m%1").arg(i * 100));
        item.insert(QStringLiteral("entity"), QStringLiteral("sales"));
        item.insert(QStringLiteral("data"), sale(QStringLiteral("m%1").arg(i * 100), 7, 5));
        records.append(item);
    }
    js::Record changes;
    changes.insert(QStringLiteral("records"), records);
    QCoro::Task<std::optional<int>> applying = store().applyRemoteChangesInSteps(store().pharmacyId, changes);

    // The pull reads the answer on the pool and comes back; while the
    // lookup is being made, none of its steps writes.
    QElapsedTimer spun;
    spun.start();
    while (spun.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(js::pi(store().findById(kSteppedSales, QStringLiteral("m0"))->value(QLatin1StringView("total"))), 1);

    build->build();
    EXPECT_TRUE(store().accAdoptIndex(*build)) << "nothing was written while the lookup was made";
    build.reset();
    const auto applied = settle(std::move(applying));
    ASSERT_TRUE(applied.ok());
    EXPECT_EQ(applied.value->value_or(-1), 1);
    QStringList five;
    for (const js::Value &v : store().accLookup(kSteppedSales, index, QStringLiteral("5")))
        five.append(js::jsStr(v.toMap().value(QLatin1StringView("id"))));
    five.sort();
    QStringList expected;
    for (int i = 0; i < 10; ++i)
        expected.append(QStringLiteral("m%1").arg(i * 100));
    expected.sort();
    EXPECT_EQ(five, expected) << "the lookup taken follows the pull's writes";
    EXPECT_EQ(store().accLookup(kSteppedSales, index, QStringLiteral("1")).size(), count - 10);
}

} // namespace
} // namespace vamlor::test::accsync
