/*
 * Exercises how server data reaches the local books: single changes handed to applyRemoteChanges,
 * incremental pulls through pullChanges, and full downloads through hydrateFromServer. The
 * SyncTest cases write through the store, usually let the uploads finish, then bring in remote
 * data and compare what the store reads back. The FeedTest cases put a FeedServer behind the HTTP
 * fake; the `since` and `page` values it records show which route a pull took. Time moves when a
 * test advances `clock`, so the order of write, wait, clock step and pull decides what is being
 * tested.
 */
#include "sync_fixture.h"

#include "acc/local_acc_persistence.h"
#include "core/db/local_db.h"
#include "core/js/js_values.h"

#include <QUrlQuery>

#include <algorithm>

namespace vamlor::test::accsync {
namespace {

// Keeps the list's order, so comparing the result checks row order as well as membership. It reads
// ids with toString(); the customer tests, whose ids are partly numbers, use idTexts instead.
QStringList ids(const js::List &list)
{
    QStringList out;
    for (const js::Value &v : list)
        out.append(v.toMap().value(QLatin1StringView("id")).toString());
    return out;
}

TEST_F(SyncTest, LocalDatabaseFollowsTheWritesRowByRow)
{
    // The second write combines three kinds of change: from [sl1, sl2] it drops sl2 and puts a new
    // sl3 in front, giving [sl3, sl1]. The surviving row therefore also changes position.
    store().accWriteAll(acc::AccountingDB::kSales(), {sale(QStringLiteral("sl1"), 7, 1), sale(QStringLiteral("sl2"), 7, 1)});
    js::List next = store().accReadAll(acc::AccountingDB::kSales());
    next.removeAt(1);
    next.prepend(sale(QStringLiteral("sl3"), 7, 1));
    store().accWriteAll(acc::AccountingDB::kSales(), next);
    // The comparison below reads the database and not the store, so pending persistence has to be
    // flushed first.
    ASSERT_TRUE(settle(acc::AccBootstrap::persistence().flush()).ok());
    EXPECT_EQ(ids(db::LocalDb::instance().loadEntityOrdered(QStringLiteral("sales"))),
              (QStringList{QStringLiteral("sl3"), QStringLiteral("sl1")}));
}

// Wraps one record in the shape of a change feed answer: {"records":[{"id","entity","data"}]}. The
// outer id is copied from the data, so the two agree. There is no cursor and no deletes list; a
// test that needs a cursor inserts it itself.
js::Record changeOf(const char *entity, const js::Record &data)
{
    js::Record item;
    item.insert(QStringLiteral("id"), data.value(QLatin1StringView("id")));
    item.insert(QStringLiteral("entity"), QString::fromLatin1(entity));
    item.insert(QStringLiteral("data"), data);
    js::List records;
    records.append(item);
    js::Record changes;
    changes.insert(QStringLiteral("records"), records);
    return changes;
}

TEST_F(SyncTest, APulledRecordNeverOverwritesAnUnsentLocalChange)
{
    store().accWriteAll(acc::AccountingDB::kSales(), {sale(QStringLiteral("sl1"), 7, 1)});
    // Lets the first version finish uploading, so the edit to 5 is the one change still unsent
    // later.
    waitIdle();
    // Edited while the store could not send.
    store().remoteEnabled = false;
    store().accWriteAll(acc::AccountingDB::kSales(), {sale(QStringLiteral("sl1"), 7, 5)});
    // Sending is switched back on before the remote change is applied, so a refusal cannot be put
    // down to a disabled store. No wait follows, which leaves the edit to 5 unsent when the remote
    // 3 arrives.
    store().remoteEnabled = true;
    const int revision = acc::AccNotifiers::instance().remoteRevision();

    // The return value counts applied records. Here it is 0, the local 5 stays, and the revision
    // does not move because nothing in the books changed.
    EXPECT_EQ(store().applyRemoteChanges(store().pharmacyId, changeOf("sales", sale(QStringLiteral("sl1"), 7, 3))), 0);
    EXPECT_EQ(store().accReadAll(acc::AccountingDB::kSales()).at(0).toMap().value(QLatin1StringView("total")).toInteger(), 5);
    EXPECT_EQ(acc::AccNotifiers::instance().remoteRevision(), revision);
}

TEST_F(SyncTest, APulledChangeOfASynchronisedRecordIsAppliedAndAnnounced)
{
    store().accWriteAll(acc::AccountingDB::kSales(), {sale(QStringLiteral("sl1"), 7, 1)});
    waitIdle();
    // The notifier is a shared instance, so the test compares against a starting value and not a
    // fixed number.
    const int revision = acc::AccNotifiers::instance().remoteRevision();
    EXPECT_EQ(store().applyRemoteChanges(store().pharmacyId, changeOf("sales", sale(QStringLiteral("sl1"), 7, 3))), 1);
    EXPECT_EQ(store().accReadAll(acc::AccountingDB::kSales()).at(0).toMap().value(QLatin1StringView("total")).toInteger(), 3);
    EXPECT_EQ(acc::AccNotifiers::instance().remoteRevision(), revision + 1);
    // The applied version is the baseline: writing it back sends nothing.
    store().accWriteAll(acc::AccountingDB::kSales(), store().accReadAll(acc::AccountingDB::kSales()));
    waitIdle();
    // The single delta is the first write with total 1. Neither applying the remote 3 nor writing
    // the same list back adds a second one.
    EXPECT_TRUE(deltasTo(QStringLiteral("sales")).size() == 1);
}

// `pulled` is the server's value for a counter that already stands at 5 locally, and `expected` is
// what the store must hold afterwards.
struct CounterCase
{
    const char *name;
    qint64 pulled;
    qint64 expected;
};
class PulledCounters : public SyncTest, public ::testing::WithParamInterface<CounterCase> {};

// The larger value wins: a pulled 3 leaves the local 5, a pulled 9 replaces it. Were a counter
// able to fall, numbers already handed out from it could come up again.
TEST_P(PulledCounters, OnlyMergeUpwards)
{
    js::Record local;
    local.insert(QStringLiteral("7_S"), 5);
    store().writeMap(acc::AccountingDB::kCounters(), local);
    js::Record pulled;
    // Counters are kept as one map, not a list of rows, so the feed carries them as a single
    // record with the id "default" and the counter names as its fields.
    pulled.insert(QStringLiteral("id"), QStringLiteral("default"));
    pulled.insert(QStringLiteral("7_S"), GetParam().pulled);
    store().applyRemoteChanges(store().pharmacyId, changeOf("counters", pulled));
    EXPECT_EQ(js::pi(store().readMap(acc::AccountingDB::kCounters()).value(QLatin1StringView("7_S"))),
              GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(Sync, PulledCounters,
                         ::testing::Values(CounterCase{"lower_ignored", 3, 5}, CounterCase{"higher_taken", 9, 9}),
                         vamlor::test::CaseName());

TEST_F(SyncTest, PulledSettingsSoonAfterALocalSaveAreIgnored)
{
    store().saveSettings(store().pharmacyId, jr(R"({"pharmacyName":"محلي"})"));
    // The upload of the local save is finished here, so what shields the settings below is the
    // time since the save and not an unsent change.
    waitIdle();
    clock.advanceMs(5000);
    const js::Record pulled = jr(R"({"id":"default","pharmacyName":"بعيد"})");
    store().applyRemoteChanges(store().pharmacyId, changeOf("settings", pulled));
    EXPECT_EQ(store().getSettings(store().pharmacyId).value(QLatin1StringView("pharmacyName")).toString(),
              QStringLiteral("محلي"));
    // The same pulled record is tried twice: 5000 ms after the save it is ignored, and at 5000 +
    // 6000 = 11000 ms it is taken. The test fixes the protected period between those two points,
    // not its exact length.
    clock.advanceMs(6000);
    store().applyRemoteChanges(store().pharmacyId, changeOf("settings", pulled));
    EXPECT_EQ(store().getSettings(store().pharmacyId).value(QLatin1StringView("pharmacyName")).toString(),
              QStringLiteral("بعيد"));
}

TEST_F(SyncTest, AFullDownloadKeepsALocalWriteMadeWhileItWasFetching)
{
    clock.advanceMs(20000);
    // hold() keeps the answer back until release(), which opens a window in which the download has
    // asked for sales but not yet received them.
    http_.script("GET", QStringLiteral("/pharmacy-data/sales"),
                 FakeReply::json(200, R"({"results":[{"id":"srv1","pharmacyId":7,"total":4}]})").hold());
    QCoro::Task<bool> task = store().hydrateFromServer();
    // The local write must come after the request has gone out; without this wait it could precede
    // the fetch and test something else.
    ASSERT_TRUE(spinUntil([&] { return http_.heldCount() == 1; }));
    // Moves time on, so the local write is stamped later than the start of the fetch.
    clock.advanceMs(1);
    store().accWriteAll(acc::AccountingDB::kSales(), {sale(QStringLiteral("sl1"), 7, 1)});
    http_.release();
    const auto done = settle(std::move(task));
    ASSERT_TRUE(done.ok());
    // The local list stays whole: srv1 from the late answer is not even merged in beside sl1.
    EXPECT_EQ(ids(store().accReadAll(acc::AccountingDB::kSales())), QStringList{QStringLiteral("sl1")});
}

// The feed answers with the records as they were when it was asked. A sale
// removed here and a sale edited here while it was on its way, whose
// uploads the server took and answered before the feed's answer came, stay
// as the books hold them: no mark is left to protect them.
TEST_F(SyncTest, APullKeepsWhatTheServerTookWhileItWasOnItsWay)
{
    const QString key = acc::AccountingDB::kSales();
    store().accWriteAll(key, {sale(QStringLiteral("sl1"), 7, 1), sale(QStringLiteral("sl2"), 7, 1)});
    waitIdle();
    // Both sales must be acknowledged before the feed is asked, otherwise an old unsent mark could
    // protect them and hide what is being tested.
    ASSERT_FALSE(store().hasUnsyncedChanges(key));
    // A cursor taken now, with the current token tag, makes pullChanges ask the change feed
    // instead of starting a full download.
    store().pullCursor = acc::AccountingDB::PullCursor{7, platform::Clock::instance().nowMs(), QStringLiteral("7"),
                                                       *store().tokenTag};
    // Builds the outdated answer by hand: both sales with total 1, as they stood before the local
    // edits, and the new cursor 9.
    js::Record feed = changeOf("sales", sale(QStringLiteral("sl1"), 7, 1));
    js::List records = feed.value(QLatin1StringView("records")).toArray();
    records.append(changeOf("sales", sale(QStringLiteral("sl2"), 7, 1)).value(QLatin1StringView("records")).toArray());
    feed.insert(QStringLiteral("records"), records);
    feed.insert(QStringLiteral("cursor"), 9);
    http_.script("GET", QStringLiteral("/pharmacy-data-changes"), FakeReply::json(200, js::toJson(feed)).hold());
    QCoro::Task<bool> pulling = store().pullChanges();
    ASSERT_TRUE(spinUntil([this] { return http_.heldCount() == 1; }));

    // One write does both edits: leaving sl1 out removes it, and sl2 goes from 1 to 5.
    store().accWriteAll(key, {sale(QStringLiteral("sl2"), 7, 5)});
    // Waits until the server has taken both changes and the upload run has ended, while the feed's
    // answer is still held. Releasing earlier would leave unsent marks that protect the records by
    // another rule.
    ASSERT_TRUE(spinUntil([&] { return !store().hasUnsyncedChanges(key) && !engine().isDraining(); }));
    http_.release();
    EXPECT_TRUE(settle(std::move(pulling)).value.value_or(false));

    const js::List held = store().accReadAll(key);
    ASSERT_EQ(ids(held), QStringList{QStringLiteral("sl2")}) << "a sale removed here is back";
    EXPECT_EQ(held.at(0).toMap().value(QLatin1StringView("total")).toInteger(), 5) << "an edit made here is undone";
    // The cursor still moves to 9 although neither record was taken from the answer, so the next
    // pull does not ask for them again.
    EXPECT_EQ(store().pullCursor->cursor, 9);
}

TEST_F(SyncTest, DuringAStaffSessionPulledPasswordHashesAreStrippedAndNotUploaded)
{
    store().accWriteAll(acc::AccountingDB::kUsers(), {jr(R"({"id":"usr1","pharmacyId":7,"name":"سارة"})")});
    waitIdle();
    // Set after the first upload, so it governs just the pulled change and the write that follows.
    store().hideSecrets = true;
    store().applyRemoteChanges(store().pharmacyId,
                               changeOf("users", jr(R"({"id":"usr1","pharmacyId":7,"name":"سارة ع","passwordHash":"sha256$x","password":"p"})")));
    const js::Record user = store().accReadAll(acc::AccountingDB::kUsers()).at(0).toMap();
    EXPECT_EQ(user.value(QLatin1StringView("name")).toString(), QStringLiteral("سارة ع"));
    EXPECT_FALSE(user.contains(QLatin1StringView("passwordHash")));
    EXPECT_FALSE(user.contains(QLatin1StringView("password")));
    // Writes the stripped record back unchanged. It must match the stored baseline; if the removed
    // fields counted as a difference, a second delta would go out.
    store().accWriteAll(acc::AccountingDB::kUsers(), store().accReadAll(acc::AccountingDB::kUsers()));
    waitIdle();
    EXPECT_EQ(deltasTo(QStringLiteral("users")).size(), 1); // only the first write
}

// ---- cursor age, reset answers, customer pages ------------------------------------

// A server that answers the change feed and the customer pages; every other
// request gets an empty acknowledgement. The change feed hands out `cursor`
// to a full download (since -1) and `next` to an incremental pull (never
// below the cursor asked from, as a feed's does not fall), or a reset.
struct FeedServer
{
    qint64 cursor = 100;
    qint64 next = 150;
    // Affects incremental requests alone; a request with since -1 is answered with a cursor even
    // while this is set.
    bool reset = false;
    int lastPage = 1;
    int failingPage = 0; // 0: none
    QList<qint64> sinceAsked;
    QList<int> pagesAsked;

    // Records what was asked before choosing an answer, so failed and reset requests show up in
    // the lists too. The lists grow until a test clears them.
    FakeReply answer(const api::HttpRequest &request, const QString &path)
    {
        const QUrlQuery query(request.url);
        if (path == QStringLiteral("/pharmacy-data-changes")) {
            const qint64 since = query.queryItemValue(QStringLiteral("since")).toLongLong();
            sinceAsked.append(since);
            // Checked before `reset`, so the full download that follows a reset can still obtain
            // its cursor.
            if (since == -1)
                return FakeReply::json(200, QByteArray(R"({"cursor":)") + QByteArray::number(cursor) + "}");
            if (reset)
                return FakeReply::json(200, R"({"reset":true,"cursor":999,"records":[{"id":"srvX","entity":"sales","data":{"id":"srvX","pharmacyId":7,"total":1}}]})");
            // With next = 150, a pull from 100 is given 150, while a pull from 200 is given 200
            // back.
            return FakeReply::json(200, QByteArray(R"({"records":[],"deletes":[],"cursor":)") +
                                            QByteArray::number(std::max(next, since)) + "}");
        }
        if (path == QStringLiteral("/customers") && request.method == "GET") {
            const int page = query.queryItemValue(QStringLiteral("page")).toInt();
            pagesAsked.append(page);
            // Pages are asked for from 1, so the default failingPage of 0 matches none of them.
            if (page == failingPage)
                return FakeReply::json(500, R"({"message":"boom"})");
            // The id is a number derived from the page, so page 2 brings customer 502 and the
            // order of ids shows the order of pages.
            return FakeReply::json(200, QByteArray(R"({"results":[{"id":)") + QByteArray::number(500 + page) +
                                            R"(,"pharmacy_id":7,"name":"زبون","loyalty_points":3,"created_at":"2025-01-01T00:00:00.000Z"}],"meta":{"last_page":)" +
                                            QByteArray::number(lastPage) + "}}");
        }
        return FakeReply::json(200, "{}");
    }
};

class FeedTest : public SyncTest
{
protected:
    // The handler goes in after the base set-up. It reads `server` when a request arrives, so a
    // test can change the fields between pulls.
    void SetUp() override
    {
        SyncTest::SetUp();
        http_.setHandler([this](const api::HttpRequest &r, const QString &path) { return server.answer(r, path); });
    }

    // Stands for the number of full downloads, because an incremental pull does not request this
    // path.
    int salesDownloads() const { return http_.count("GET", QStringLiteral("/pharmacy-data/sales")); }

    // A full download that leaves a cursor taken now.
    void download()
    {
        const auto done = settle(store().hydrateFromServer());
        ASSERT_TRUE(done.ok() && *done.value);
        ASSERT_TRUE(store().validCursor());
        // What the download left to send has gone: a pull waits for it.
        waitIdle();
    }

    // Uses EXPECT because a fatal ASSERT cannot be used in a function that returns a value. A task
    // that ended without a value counts as false.
    bool pull()
    {
        const auto done = settle(store().pullChanges());
        EXPECT_TRUE(done.ok());
        return done.value.value_or(false);
    }

    FeedServer server;
};

struct CursorAgeCase
{
    const char *name;
    qint64 ageMs;
    bool fullDownload;
};
class CursorAge : public FeedTest, public ::testing::WithParamInterface<CursorAgeCase> {};

TEST_P(CursorAge, DecidesBetweenAnIncrementalPullAndAFullDownload)
{
    download();
    const qint64 downloadedAt = store().pullCursor->obtainedAtMs;
    const int downloads = salesDownloads();
    // The download itself asked with since -1; clearing leaves just what the pull under test asks.
    server.sinceAsked.clear();
    clock.advanceMs(GetParam().ageMs);

    EXPECT_TRUE(pull());
    if (GetParam().fullDownload) {
        EXPECT_EQ(server.sinceAsked, QList<qint64>{-1});
        EXPECT_EQ(salesDownloads(), downloads + 1);
        EXPECT_EQ(store().pullCursor->cursor, 100);
        EXPECT_EQ(store().pullCursor->obtainedAtMs, platform::Clock::instance().nowMs());
    } else {
        // The pull goes from 100 to 150 but keeps the old obtainedAtMs: the age is counted from
        // the last full download.
        EXPECT_EQ(server.sinceAsked, QList<qint64>{100});
        EXPECT_EQ(salesDownloads(), downloads);
        EXPECT_EQ(store().pullCursor->cursor, 150);
        EXPECT_EQ(store().pullCursor->obtainedAtMs, downloadedAt);
    }
}
// The limit is inclusive: at 600000 ms the cursor still serves, one millisecond later it does not.
INSTANTIATE_TEST_SUITE_P(Sync, CursorAge,
                         ::testing::Values(CursorAgeCase{"just_taken", 0, false},
                                           CursorAgeCase{"at_the_limit", 600000, false},
                                           CursorAgeCase{"past_the_limit", 600001, true},
                                           CursorAgeCase{"an_hour_old", 3600000, true}),
                         vamlor::test::CaseName());

TEST_F(FeedTest, IncrementalPullsDoNotRenewTheCursorSoTheTenthMinuteDownloadsAgain)
{
    download();
    const int downloads = salesDownloads();
    server.sinceAsked.clear();
    // The steps add up to 400000, then 500000, both within the limit, and finally 600001, which is
    // past it although the last pull was only 100001 ms ago.
    clock.advanceMs(400000);
    EXPECT_TRUE(pull());
    server.next = 160;
    clock.advanceMs(100000);
    EXPECT_TRUE(pull());
    EXPECT_EQ(salesDownloads(), downloads);
    // Each pull continues from the cursor the last one brought.
    EXPECT_EQ(server.sinceAsked, (QList<qint64>{100, 150}));
    clock.advanceMs(100001);
    EXPECT_TRUE(pull());
    EXPECT_EQ(server.sinceAsked, (QList<qint64>{100, 150, -1}));
    EXPECT_EQ(salesDownloads(), downloads + 1);
}

TEST_F(FeedTest, AResetAnswerDropsTheCursorAndBringsOneFullDownload)
{
    download();
    const int downloads = salesDownloads();
    server.sinceAsked.clear();
    server.reset = true;
    // Differs from the old cursor 100 and from the 999 in the reset answer, so the check below can
    // tell where the new cursor came from.
    server.cursor = 200;
    clock.advanceMs(1000);

    EXPECT_TRUE(pull());
    EXPECT_EQ(server.sinceAsked, (QList<qint64>{100, -1}));
    EXPECT_EQ(salesDownloads(), downloads + 1);
    // The cursor is the download's, taken now; the reset answer's own
    // cursor and records are not used.
    ASSERT_TRUE(store().validCursor());
    EXPECT_EQ(store().pullCursor->cursor, 200);
    EXPECT_EQ(store().pullCursor->obtainedAtMs, platform::Clock::instance().nowMs());
    EXPECT_TRUE(store().accReadAll(acc::AccountingDB::kSales()).isEmpty());

    server.reset = false;
    server.sinceAsked.clear();
    // Pulling again shows that the reset is over: it continues from 200 without another download.
    EXPECT_TRUE(pull());
    EXPECT_EQ(server.sinceAsked, QList<qint64>{200});
    EXPECT_EQ(salesDownloads(), downloads + 1);
}

TEST_F(FeedTest, AResetWhoseDownloadGetsNoCursorLeavesNoneSoTheNextPullDownloadsAgain)
{
    download();
    server.reset = true;
    // Answered, but with no cursor in it (an answer without one gets no
    // further: ACursorWithoutAnswerStopsTheDownload).
    http_.setHandler([this](const api::HttpRequest &r, const QString &path) {
        // Fails just the cursor request of a full download. The incremental request still reaches
        // `server` and gets the reset answer.
        if (path == QStringLiteral("/pharmacy-data-changes") &&
            QUrlQuery(r.url).queryItemValue(QStringLiteral("since")) == QStringLiteral("-1"))
            return FakeReply::json(503, R"({"message":"busy"})");
        return server.answer(r, path);
    });
    const int downloads = salesDownloads();
    EXPECT_TRUE(pull());
    EXPECT_EQ(salesDownloads(), downloads + 1);
    EXPECT_FALSE(store().pullCursor);
    // With no cursor left, this pull goes straight to a full download, the second since the reset.
    EXPECT_TRUE(pull());
    EXPECT_EQ(salesDownloads(), downloads + 2);
}

// Converts with js::jsStr so that text ids such as "o1" and numeric ones such as 501 can be
// compared in one list.
QStringList idTexts(const js::List &list)
{
    QStringList out;
    for (const js::Value &v : list)
        out.append(js::jsStr(v.toMap().value(QLatin1StringView("id"))));
    return out;
}

struct PagesCase
{
    const char *name;
    int lastPage;
    int failingPage;
    QList<int> pagesAsked;
    QStringList customers; // ids after the download
};
class CustomerPages : public FeedTest, public ::testing::WithParamInterface<PagesCase> {};

TEST_P(CustomerPages, AreDownloadedAllOrNothing)
{
    const PagesCase &c = GetParam();
    // One customer of the bound pharmacy and one of pharmacy 8. A completed download replaces old1
    // but must keep o1, which the server's answer does not cover.
    store().accWriteAllLocal(acc::AccountingDB::kCustomers(),
                             {jr(R"({"id":"old1","pharmacyId":7,"name":"قديم"})"),
                              jr(R"({"id":"o1","pharmacyId":8,"name":"جار"})")});
    server.lastPage = c.lastPage;
    server.failingPage = c.failingPage;
    // A failed page fails the download: it is whole only with every page.
    EXPECT_EQ(settle(store().hydrateFromServer()).value.value_or(false), c.failingPage == 0);
    EXPECT_EQ(server.pagesAsked, c.pagesAsked);
    EXPECT_EQ(idTexts(store().accReadAll(acc::AccountingDB::kCustomers())), c.customers);
    for (const api::HttpRequest &r : http_.requests()) {
        if (http_.pathOf(r) == QStringLiteral("/customers")) {
            EXPECT_EQ(QUrlQuery(r.url).queryItemValue(QStringLiteral("per_page")), QStringLiteral("100"));
        }
    }
}
// When page 2 of 3 fails, page 3 is not requested and customer 501 from page 1 is thrown away,
// leaving old1 and o1 as they were.
INSTANTIATE_TEST_SUITE_P(
    Sync, CustomerPages,
    ::testing::Values(
        PagesCase{"one_page", 1, 0, {1}, {QStringLiteral("o1"), QStringLiteral("501")}},
        PagesCase{"three_pages_in_order", 3, 0, {1, 2, 3},
                  {QStringLiteral("o1"), QStringLiteral("501"), QStringLiteral("502"), QStringLiteral("503")}},
        PagesCase{"first_page_fails", 3, 1, {1}, {QStringLiteral("old1"), QStringLiteral("o1")}},
        PagesCase{"middle_page_fails", 3, 2, {1, 2}, {QStringLiteral("old1"), QStringLiteral("o1")}},
        PagesCase{"last_page_fails", 3, 3, {1, 2, 3}, {QStringLiteral("old1"), QStringLiteral("o1")}}),
    vamlor::test::CaseName());

} // namespace
} // namespace vamlor::test::accsync
