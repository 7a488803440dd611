// The accounting store's server binding on the real network stack against
// the cloud stand-in: deltas, refusals, pulls, full downloads and sign-out.

#include "acc_cloud_fixture.h"

#include "core/db/local_db.h"
#include "core/js/js_values.h"
#include "core/js/json.h"
#include "core/settings/local_prefs.h"
#include "core/sync/outbox.h"
#include "core/sync/session_sync.h"

using namespace vamlor;
using namespace vamlor::test;

namespace {

TEST_F(AccSyncOnCloud, ASaleIsStoredLocallyAndSentAsADeltaOfTheChangedRecordsOnly)
{
    addSale(QStringLiteral("sl1"), 10);
    // Saved before the operation returned, not later.
    EXPECT_EQ(db::LocalDb::instance().loadEntityOrdered(QStringLiteral("sales")).size(), 1);
    ASSERT_TRUE(settle(acc::AccBootstrap::persistence().flush()).value.value_or(false));
    addSale(QStringLiteral("sl2"), 20);
    ASSERT_TRUE(settle(acc::AccBootstrap::persistence().flush()).value.value_or(false));
    EXPECT_EQ(db::LocalDb::instance().loadEntityOrdered(QStringLiteral("sales")).size(), 2);
    const QList<cloudsim::LoggedRequest> patches = sim_.requestsTo("PATCH", QStringLiteral("/pharmacy-data/sales"));
    ASSERT_EQ(patches.size(), 2);
    const js::Value second = js::parseJson(patches.at(1).body).value;
    const js::List upserts = js::jget(second, QLatin1StringView("upserts")).toArray();
    ASSERT_EQ(upserts.size(), 1);
    EXPECT_EQ(js::jsStr(js::jget(js::jget(upserts.at(0), QLatin1StringView("record")), QLatin1StringView("id"))),
              QStringLiteral("sl2"));
    EXPECT_TRUE(sim_.record(pharmacy_, QStringLiteral("sales"), QStringLiteral("sl2")).isMap());
}

TEST_F(AccSyncOnCloud, ARefusedDeltaIsReportedAndBringsOneFullDownload)
{
    QStringList rejections;
    QObject listener;
    QObject::connect(&acc::AccNotifiers::instance(), &acc::AccNotifiers::accSyncRejection, &listener,
                     [&rejections](const QString &m) { rejections.append(m); });
    const int downloadsBefore = sim_.requestCount("GET", QStringLiteral("/pharmacy-data/sales"));
    FaultRule refuse = FaultRule::answer(403, R"({"message":"غير مسموح"})");
    refuse.method = "PATCH";
    refuse.pathPrefix = QStringLiteral("/pharmacy-data/sales");
    sim_.addFault(refuse);
    addSale(QStringLiteral("sl1"), 10);
    ASSERT_TRUE(spinUntil([&] { return !rejections.isEmpty(); }));
    ASSERT_TRUE(spinUntil([] { return !sync::SessionSync::instance().isHydrating(); }));
    EXPECT_TRUE(rejections.first().startsWith(QStringLiteral("غير مسموح")));
    EXPECT_TRUE(rejections.first().contains(QStringLiteral("sl1")));
    EXPECT_EQ(sim_.requestCount("GET", QStringLiteral("/pharmacy-data/sales")), downloadsBefore + 1);
    // The server never took the sale; the download does not take it from the
    // books behind the cashier's back: it stays, held and reported.
    EXPECT_EQ(totalOf(QStringLiteral("sl1")), 10);
}

TEST_F(AccSyncOnCloud, AnotherDevicesChangeIsPulledAndAnnounced)
{
    addSale(QStringLiteral("sl1"), 10);
    waitIdle();
    js::Record theirs = sale(QStringLiteral("sl1"), 15);
    sim_.putRecord(pharmacy_, QStringLiteral("sales"), theirs);
    const int revision = acc::AccNotifiers::instance().remoteRevision();
    ASSERT_TRUE(settle(store().pullChanges()).value.value_or(false));
    EXPECT_EQ(totalOf(QStringLiteral("sl1")), 15);
    EXPECT_EQ(acc::AccNotifiers::instance().remoteRevision(), revision + 1);
}

TEST_F(AccSyncOnCloud, ALocalUnsentChangeSurvivesAPullAndAFullDownload)
{
    addSale(QStringLiteral("sl1"), 10);
    waitIdle();
    sim_.setOffline(true);
    js::List next = store().accReadAll(acc::AccountingDB::kSales());
    next[0] = sale(QStringLiteral("sl1"), 99);
    store().accWriteAll(acc::AccountingDB::kSales(), next);
    waitIdle();
    sim_.setOffline(false);
    sim_.putRecord(pharmacy_, QStringLiteral("sales"), sale(QStringLiteral("sl1"), 15));

    // The pull stays out while the change waits in the outbox.
    EXPECT_FALSE(settle(store().pullChanges()).value.value_or(true));
    EXPECT_EQ(totalOf(QStringLiteral("sl1")), 99);
    ASSERT_TRUE(settle(store().hydrateFromServer()).value.value_or(false));
    EXPECT_EQ(totalOf(QStringLiteral("sl1")), 99);
}

TEST_F(AccSyncOnCloud, LogoutWithQueuedWritesKeepsDataAndToken)
{
    sim_.setOffline(true);
    addSale(QStringLiteral("sl1"), 10);
    const QString token = auth_->currentToken().value_or(QString());
    ASSERT_FALSE(token.isEmpty());
    // An active staff member: the token is not parked for offline sign-in.
    ASSERT_TRUE(settle(settings::LocalPrefs::instance().write(QStringLiteral("zr_active_staff_") + pharmacy_,
                                                              QStringLiteral(R"({"id":"u1","name":"سارة"})")))
                    .ok());
    ASSERT_TRUE(settle(acc::AccBootstrap::logout(), 30000).ok());
    EXPECT_TRUE(sync::Outbox::current().hasToken(token));
    EXPECT_EQ(totalOf(QStringLiteral("sl1")), 10);
    sim_.setOffline(false);
    EXPECT_TRUE(sim_.isTokenValid(token));
}

TEST_F(AccSyncOnCloud, CountersOnlyMergeUpwards)
{
    const QString key = store().pharmacyId.toVariant().toString() + QStringLiteral("_S");
    js::Record local;
    local.insert(key, 5);
    store().writeMap(acc::AccountingDB::kCounters(), local);
    js::Record lower;
    lower.insert(QStringLiteral("id"), QStringLiteral("default"));
    lower.insert(key, 3);
    sim_.putRecord(pharmacy_, QStringLiteral("counters"), lower);
    ASSERT_TRUE(settle(store().pullChanges()).value.value_or(false));
    EXPECT_EQ(js::pi(store().readMap(acc::AccountingDB::kCounters()).value(key)), 5);
    js::Record higher = lower;
    higher.insert(key, 8);
    sim_.putRecord(pharmacy_, QStringLiteral("counters"), higher);
    ASSERT_TRUE(settle(store().pullChanges()).value.value_or(false));
    EXPECT_EQ(js::pi(store().readMap(acc::AccountingDB::kCounters()).value(key)), 8);
}

// A server that answers a byte at a time is given up on after one request's
// limit, not after each request of the download has waited out its own in
// turn: the first request given up stops the others, the rest of the
// download is not asked for, the user is told, and the cursor stays.
TEST_F(AccSyncOnCloud, ADrippingServerIsGivenUpWithinOneRequestsLimit)
{
    QStringList told;
    QObject listener;
    QObject::connect(&acc::AccNotifiers::instance(), &acc::AccNotifiers::accSyncRejection, &listener,
                     [&told](const QString &m) {
                         if (!m.isEmpty())
                             told.append(m);
                     });
    api::ApiClient::Timeouts limits = client_->timeouts();
    limits.totalMs = 1500;
    client_->setTimeouts(limits);
    ASSERT_TRUE(store().pullCursor);
    const acc::AccountingDB::PullCursor before = *store().pullCursor;
    sim_.clearRequestLog();
    // Every answer of a collection: a byte every 200 ms.
    sim_.addFault(FaultRule::drip(1, 200).on("GET", QStringLiteral("/pharmacy-data/")).always());

    EXPECT_FALSE(settle(store().hydrateFromServer(), 60000).value.value_or(true));
    EXPECT_GT(sim_.requestCount("GET", QStringLiteral("/pharmacy-data/sales")), 0);
    for (const char *later : {"/pharmacy-data/settings", "/pharmacy-data/counters", "/customers"})
        EXPECT_EQ(sim_.requestCount("GET", QString::fromLatin1(later)), 0) << later;
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.first().startsWith(QStringLiteral("توقّف تنزيل"))) << told.first().toStdString();
    ASSERT_TRUE(store().pullCursor);
    EXPECT_EQ(store().pullCursor->cursor, before.cursor);
    EXPECT_EQ(store().pullCursor->obtainedAtMs, before.obtainedAtMs);
}

} // namespace
