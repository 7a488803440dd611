// The accounting store's server binding on the real network stack against
// the cloud stand-in: deltas, refusals, pulls, full downloads and sign-out.

#include "acc/acc_bootstrap.h"
#include "acc/acc_notifiers.h"
#include "acc/accounting_db.h"
#include "acc/local_acc_persistence.h"
#include "cloud_sim.h"
#include "core/api/api_client.h"
#include "core/auth/pharmacy_auth.h"
#include "core/auth/token_address_book.h"
#include "core/db/local_db.h"
#include "core/js/js_values.h"
#include "core/js/json.h"
#include "core/security/device_identity.h"
#include "core/security/secret_hash.h"
#include "core/settings/local_prefs.h"
#include "core/sync/outbox_store.h"
#include "core/sync/session_sync.h"
#include "core/sync/sync_engine.h"
#include "support/fake_connectivity.h"
#include "support/settle.h"
#include "support/temp_data_folder.h"

#include <gtest/gtest.h>

#include <memory>

using namespace vamlor;
using namespace vamlor::test;
using cloudsim::CloudSim;
using cloudsim::FaultRule;

namespace {

const QString kUser = QStringLiteral("noor");
const QString kPassword = QStringLiteral("secret123");

class AccSyncOnCloud : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_GT(sim_.start(0), 0);
        qputenv("VAMLOR_API_BASE_URL", sim_.baseUrl().toUtf8());
        security::setSecretHashIterationsForTests(1000);
        resetStorage();
        client_ = std::make_unique<api::ApiClient>();
        api::ApiClient::Timeouts limits;
        limits.connectMs = 2000;
        limits.receiveMs = 2000;
        limits.queueWaitMs = 2000;
        client_->setTimeouts(limits);
        api::ApiClient::setInstance(client_.get());
        engine_ = std::make_unique<sync::SyncEngine>();
        engine_->setConnectivity(&connectivity_);
        sync::SyncEngine::Timing timing;
        timing.sendTimeoutMs = 1500;
        engine_->setTiming(timing);
        sync::SyncEngine::setInstance(engine_.get());
        db::LocalDb::instance().db();
        auth_ = std::make_unique<auth::PharmacyAuth>();
        auth::PharmacyAuth::setInstance(auth_.get());
        store().resetForTests();
        store().resetSyncForTests();
        acc::AccNotifiers::instance().resetForTests();
        acc::AccBootstrap::resetForTests();
        pharmacy_ = sim_.addPharmacy(kUser, kPassword, {});
        ASSERT_TRUE(settle(acc::AccBootstrap::load()).ok());
        ASSERT_TRUE(settle(auth_->login(kUser, kPassword)).ok());
        ASSERT_TRUE(spinUntil([] { return auth::PharmacyAuth::backgroundTasks() == 0; }));
        ASSERT_TRUE(settle(acc::AccBootstrap::syncSession()).ok());
        ASSERT_TRUE(store().remoteEnabled);
        // The first pull of a session downloads everything and takes a cursor.
        ASSERT_TRUE(settle(store().pullChanges()).value.value_or(false));
        waitIdle();
    }

    void TearDown() override
    {
        sim_.releaseHangs();
        waitIdle();
        // EXPECT, not ASSERT: the process-wide instances below must be unset
        // even when the wait fails, or they would outlive the objects.
        EXPECT_TRUE(spinUntil([] { return !sync::SessionSync::instance().isHydrating(); }));
        EXPECT_TRUE(spinUntil([] { return auth::PharmacyAuth::backgroundTasks() == 0; }));
        // The local write chain is a static: a step still pending here would
        // otherwise be destroyed after the application, with its timer.
        EXPECT_TRUE(spinUntil([] { return !acc::AccBootstrap::persistence().uploadPending(); }));
        engine_->stop();
        auth::PharmacyAuth::setInstance(nullptr);
        auth::PharmacyAuth::beforeStaffSession = nullptr;
        auth::PharmacyAuth::onStaffSession = nullptr;
        auth::PharmacyAuth::purgeLocalPharmacy = nullptr;
        sync::SessionSync::syncSession = nullptr;
        sync::SessionSync::pullChanges = nullptr;
        sync::SessionSync::hydrateFromServer = nullptr;
        sync::SyncEngine::setInstance(nullptr);
        api::ApiClient::setInstance(nullptr);
        api::ApiClient::pharmacyIdForToken = nullptr;
        api::ApiClient::tokenBaseUrl = nullptr;
        auth::TokenAddressBook::clearForTests();
        settle(settings::LocalPrefs::instance().flush());
        store().resetForTests();
        store().resetSyncForTests();
        auth_.reset();
        engine_.reset();
        client_.reset();
        resetStorage();
        sim_.stop();
        security::setSecretHashIterationsForTests(0);
        qunsetenv("VAMLOR_API_BASE_URL");
    }

    static void resetStorage()
    {
        db::LocalDb::resetForTests();
        sync::OutboxStore::resetForTests();
        settings::LocalPrefs::resetForTests();
        security::DeviceIdentity::resetForTests();
    }

    void waitIdle()
    {
        ASSERT_TRUE(spinUntil([this] {
            return !acc::AccBootstrap::persistence().uploadPending() && !engine_->isDraining();
        }));
    }

    static acc::AccountingDB &store() { return acc::AccountingDB::instance(); }

    js::Record sale(const QString &id, double total) const
    {
        js::Record r;
        r.insert(QStringLiteral("id"), id);
        r.insert(QStringLiteral("pharmacyId"), store().pharmacyId);
        r.insert(QStringLiteral("total"), total);
        return r;
    }

    void addSale(const QString &id, double total)
    {
        js::List next = store().accReadAll(acc::AccountingDB::kSales());
        next.prepend(sale(id, total));
        store().accWriteAll(acc::AccountingDB::kSales(), next);
    }

    static qint64 totalOf(const QString &id)
    {
        for (const js::Value &v : store().accReadAll(acc::AccountingDB::kSales())) {
            if (v.toMap().value(QLatin1StringView("id")).toString() == id)
                return js::pi(v.toMap().value(QLatin1StringView("total")));
        }
        return -1;
    }

    TempDataFolder folder_;
    CloudSim sim_;
    FakeConnectivity connectivity_;
    std::unique_ptr<api::ApiClient> client_;
    std::unique_ptr<sync::SyncEngine> engine_;
    std::unique_ptr<auth::PharmacyAuth> auth_;
    QString pharmacy_;
};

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
    EXPECT_TRUE(db::LocalDb::instance().outboxHasToken(token));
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
