/*
 * Follows a write to the books on its way to the server as a delta, and the answer on its way
 * back. accWriteAllLocal lays down records as if the server had sent them, accWriteAll then
 * compares the new list with the held one, and waitIdle lets the upload finish before the recorded
 * PATCH bodies are read. A body lists upserts, with the version each change started from as its
 * base, and deletes. Tests that need something to happen between sending and answering hold the
 * scripted reply and release it later.
 */
#include "sync_fixture.h"

#include "core/sync/outbox_store.h"

namespace vamlor::test::accsync {
namespace {

// Ids run on from the first number: sales(1, 3) gives sl1, sl2 and sl3, all with the same total. A
// count of 0 gives an empty list, which the batch test uses to delete everything.
js::List sales(int from, int count, double total = 1)
{
    js::List out;
    for (int i = from; i < from + count; ++i)
        out.append(sale(QStringLiteral("sl%1").arg(i), 7, total));
    return out;
}

TEST_F(SyncTest, ASaleShapedWriteSendsOnlyTheChangedRecords)
{
    store().accWriteAllLocal(acc::AccountingDB::kSales(), sales(1, 3));
    js::List next = store().accReadAll(acc::AccountingDB::kSales());
    js::Record changed = next.at(1).toMap();
    changed.insert(QStringLiteral("total"), 5);
    next[1] = changed;
    next.prepend(sale(QStringLiteral("sl9"), 7, 2));
    store().accWriteAll(acc::AccountingDB::kSales(), next);
    waitIdle();

    const QList<js::Record> bodies = deltasTo(QStringLiteral("sales"));
    ASSERT_EQ(bodies.size(), 1);
    // Upserts follow the order of the written list, so the new sl9 at the front comes before the
    // edited sl2. The untouched sl1 and sl3 stay out.
    EXPECT_EQ(upsertIds(bodies[0]), (QStringList{QStringLiteral("sl9"), QStringLiteral("sl2")}));
    const js::List ups = bodies[0].value(QLatin1StringView("upserts")).toArray();
    // A new record has no earlier version, hence a null base. The edited sl2 carries its version
    // from before the edit, total 1 against the new 5.
    EXPECT_TRUE(ups.at(0).toMap().value(QLatin1StringView("base")).isNull());
    EXPECT_EQ(ups.at(1).toMap().value(QLatin1StringView("base")).toMap().value(QLatin1StringView("total")).toInteger(), 1);
    EXPECT_TRUE(deleteIds(bodies[0]).isEmpty());
}

TEST_F(SyncTest, WritingWithoutChangeQueuesNothing)
{
    store().accWriteAllLocal(acc::AccountingDB::kSales(), sales(1, 3));
    // Writes back exactly what was read: it is the difference in content that queues an upload,
    // not the call.
    store().accWriteAll(acc::AccountingDB::kSales(), store().accReadAll(acc::AccountingDB::kSales()));
    waitIdle();
    EXPECT_TRUE(deltasTo(QStringLiteral("sales")).isEmpty());
}

struct BatchCase
{
    const char *name;
    int stored;  // records there before the write
    int written; // records the write leaves (new ones beyond `stored`)
    // One number for each body sent, so {400, 1} beside {0, 0} means two bodies, neither with a
    // delete.
    QList<int> upsertsPerBatch;
    QList<int> deletesPerBatch;
};

class DeltaBatches : public SyncTest, public ::testing::WithParamInterface<BatchCase> {};

TEST_P(DeltaBatches, CutsChangesIntoBatchesOf400)
{
    const BatchCase &c = GetParam();
    store().accWriteAllLocal(acc::AccountingDB::kSales(), sales(1, c.stored));
    // When the list grows, the total becomes 2, so records already stored would count as changed
    // along with the new ones. When it shrinks, the total stays 1 and only the missing records
    // differ.
    js::List next = c.written <= c.stored ? sales(1, c.written) : sales(1, c.written, 2);
    store().accWriteAll(acc::AccountingDB::kSales(), next);
    waitIdle();
    QList<int> ups, dels;
    for (const js::Record &body : deltasTo(QStringLiteral("sales"))) {
        ups.append(int(upsertIds(body).size()));
        dels.append(int(deleteIds(body).size()));
    }
    EXPECT_EQ(ups, c.upsertsPerBatch);
    EXPECT_EQ(dels, c.deletesPerBatch);
}

// 401 is one past the limit and leaves a second batch of 1; 450 deletes split into 400 and 50.
INSTANTIATE_TEST_SUITE_P(Sync, DeltaBatches,
                         ::testing::Values(BatchCase{"changes_401", 0, 401, {400, 1}, {0, 0}},
                                           BatchCase{"deletes_450", 450, 0, {0, 0}, {400, 50}}),
                         vamlor::test::CaseName());

TEST_F(SyncTest, RecordsCutByACapAreNeverSentAsDeletes)
{
    const QString key = acc::AccountingDB::kActivity();
    js::List log;
    // Fills the log to its cap of 1000. The prepended entry makes 1001, so the store cuts the
    // oldest, log999, which is then missing from the list just as a deleted record would be.
    for (int i = 0; i < 1000; ++i)
        log.append(sale(QStringLiteral("log%1").arg(i), 7, 1));
    store().accWriteAllLocal(key, log);
    js::List next = store().accReadAll(key);
    next.prepend(sale(QStringLiteral("logNew"), 7, 1));
    store().accWriteAll(key, next);
    waitIdle();

    EXPECT_EQ(store().accReadAll(key).size(), 1000);
    const QList<js::Record> bodies = deltasTo(QStringLiteral("activity_log"));
    ASSERT_EQ(bodies.size(), 1);
    EXPECT_EQ(upsertIds(bodies[0]), QStringList{QStringLiteral("logNew")});
    EXPECT_TRUE(deleteIds(bodies[0]).isEmpty());
}

TEST_F(SyncTest, AChangeThatCannotBeQueuedIsReportedAndSentWithTheNextWrite)
{
    QStringList rejections;
    // Context object for the connection: declared after the list the lambda writes to, it is
    // destroyed first and ends the connection while that list still exists.
    QObject listener;
    QObject::connect(&acc::AccNotifiers::instance(), &acc::AccNotifiers::accSyncRejection, &listener,
                     [&rejections](const QString &m) { rejections.append(m); });
    // The token is gone, the store is still bound.
    ASSERT_TRUE(settle(auth_->clearSession()).ok());
    store().accWriteAll(acc::AccountingDB::kSales(), sales(1, 1));
    waitIdle();
    EXPECT_TRUE(deltasTo(QStringLiteral("sales")).isEmpty());
    ASSERT_EQ(rejections.size(), 1);
    EXPECT_FALSE(rejections.at(0).isEmpty());
    // The failed queueing must leave the change marked as unsent; that mark is what brings sl1
    // along with the next write.
    EXPECT_TRUE(store().hasUnsyncedChanges(acc::AccountingDB::kSales()));

    signIn(QStringLiteral("tok7b"));
    js::List next = store().accReadAll(acc::AccountingDB::kSales());
    next.prepend(sale(QStringLiteral("sl2"), 7, 1));
    store().accWriteAll(acc::AccountingDB::kSales(), next);
    waitIdle();
    const QList<js::Record> bodies = deltasTo(QStringLiteral("sales"));
    ASSERT_EQ(bodies.size(), 1);
    // One body carries both: sl2 from this write and sl1, which this write left unchanged, from
    // the earlier one.
    EXPECT_EQ(upsertIds(bodies[0]), (QStringList{QStringLiteral("sl2"), QStringLiteral("sl1")}));
}

struct RefusalCase
{
    const char *name;
    int status;
};

class Refusals : public SyncTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusals, AreReportedAndBringOneFullDownload)
{
    QStringList rejections;
    QObject listener;
    QObject::connect(&acc::AccNotifiers::instance(), &acc::AccNotifiers::accSyncRejection, &listener,
                     [&rejections](const QString &m) { rejections.append(m); });
    http_.script("PATCH", QStringLiteral("/pharmacy-data/sales"),
                 FakeReply::json(GetParam().status, R"({"message":"مرفوض"})"));
    store().accWriteAll(acc::AccountingDB::kSales(), sales(1, 1));
    // The rejection is awaited first, since the hydrating flag is also down before the download
    // begins and would end the second wait too early.
    ASSERT_TRUE(spinUntil([&] { return !rejections.isEmpty(); }));
    ASSERT_TRUE(spinUntil([] { return !sync::SessionSync::instance().isHydrating(); }));
    waitIdle();
    // The server's message, then the documents it refused; they stay here,
    // held back until they change again.
    EXPECT_TRUE(rejections.at(0).startsWith(QStringLiteral("مرفوض"))) << rejections.at(0).toStdString();
    EXPECT_TRUE(rejections.at(0).contains(QStringLiteral("sl1")));
    // This request is made by a full download, so the count shows that the refusal brought exactly
    // one.
    EXPECT_EQ(http_.count("GET", QStringLiteral("/pharmacy-data-changes")), 1);
    EXPECT_EQ(store().accReadAll(acc::AccountingDB::kSales()).size(), 1);
    const auto mark = store().uploadMarkOf(acc::AccountingDB::kSales(), QStringLiteral("sl1"));
    ASSERT_TRUE(mark.has_value());
    EXPECT_TRUE(mark->held);
}

INSTANTIATE_TEST_SUITE_P(Sync, Refusals,
                         ::testing::Values(RefusalCase{"forbidden_403", 403}, RefusalCase{"invalid_422", 422},
                                           RefusalCase{"not_found_404", 404}),
                         vamlor::test::CaseName());

TEST_F(SyncTest, AMergedAnswerReplacesOnlyARecordStillAsSent)
{
    // The held reply opens a window in which sl2 can change while its first version, total 1, is
    // still unanswered.
    http_.script("PATCH", QStringLiteral("/pharmacy-data/sales"),
                 FakeReply::json(200, R"({"records":[{"id":"sl1","pharmacyId":7,"total":1,"server":true},)"
                                      R"({"id":"sl2","pharmacyId":7,"total":1,"server":true}]})")
                     .hold());
    store().accWriteAll(acc::AccountingDB::kSales(), sales(1, 2));
    ASSERT_TRUE(spinUntil([&] { return http_.heldCount() == 1; }));
    // sl2 is edited again before the answer comes.
    js::List next = store().accReadAll(acc::AccountingDB::kSales());
    js::Record edited = next.at(1).toMap();
    edited.insert(QStringLiteral("total"), 9);
    next[1] = edited;
    store().accWriteAll(acc::AccountingDB::kSales(), next);
    // By now sl1 is still as sent and takes the server's version with its extra field. sl2 stands
    // at 9, so the merged record built from total 1 must not replace it.
    http_.release();
    waitIdle();

    const js::List now = store().accReadAll(acc::AccountingDB::kSales());
    EXPECT_TRUE(now.at(0).toMap().value(QLatin1StringView("server")).isTrue());
    // Undefined rather than false: the field must be missing altogether, showing that nothing of
    // the answer was mixed into the newer edit.
    EXPECT_TRUE(now.at(1).toMap().value(QLatin1StringView("server")).isUndefined());
    EXPECT_EQ(now.at(1).toMap().value(QLatin1StringView("total")).toInteger(), 9);
}

// Every answer gives the records back. Those that came back as they were
// sent change nothing; a changed one is written on its own, never by
// rewriting the whole collection (the journal would be read whole for it).
TEST_F(SyncTest, AMergedAnswerWritesOnlyTheRecordsItChanged)
{
    js::List entries;
    for (int i = 1; i <= 3; ++i) {
        js::Record e;
        e.insert(QStringLiteral("id"), QStringLiteral("je%1").arg(i));
        e.insert(QStringLiteral("pharmacyId"), 7);
        e.insert(QStringLiteral("ref"), QStringLiteral("sl%1").arg(i));
        entries.append(e);
    }
    // je1 and je3 come back exactly as sent; only je2 gains a field.
    http_.script("PATCH", QStringLiteral("/pharmacy-data/journal"),
                 FakeReply::json(200, R"({"records":[{"id":"je1","pharmacyId":7,"ref":"sl1"},)"
                                      R"({"id":"je2","pharmacyId":7,"ref":"sl2","server":true},)"
                                      R"({"id":"je3","pharmacyId":7,"ref":"sl3"}]})")
                     .hold());
    store().accWriteAll(acc::AccountingDB::kJournal(), entries);
    ASSERT_TRUE(spinUntil([&] { return http_.heldCount() == 1; }));
    QList<acc::BooksChange> told;
    // Set only once the upload is held, so the commit of the local write is already past and the
    // list receives only what the answer causes.
    store().onCommitted = [&told](const acc::BooksChange &c) { told.append(c); };
    http_.release();
    waitIdle();
    // The callback refers to a local list and the store outlives this block of the test, so it is
    // cleared before anything else can commit.
    store().onCommitted = nullptr;

    ASSERT_EQ(told.size(), 1);
    // Three records were answered but only je2 is named as changed, which rules out a rewrite of
    // the whole journal.
    EXPECT_EQ(told.at(0).collections.value(acc::AccountingDB::kJournal()).changed, QSet<QString>{QStringLiteral("je2")});
    EXPECT_TRUE(told.at(0).fromServer);
    const js::List now = store().accReadAll(acc::AccountingDB::kJournal());
    ASSERT_EQ(now.size(), 3);
    EXPECT_TRUE(now.at(1).toMap().value(QLatin1StringView("server")).isTrue());
    // Taking over the server's version is no local change: je2 must not be marked for upload
    // again, or each answer would lead to another send.
    EXPECT_FALSE(store().uploadMarkOf(acc::AccountingDB::kJournal(), QStringLiteral("je2")).has_value());
}

} // namespace
} // namespace vamlor::test::accsync
