/*
 * Runs the accounting bootstrap's entry points against the fixture's fake server and local store:
 * purging one pharmacy, opening a staff session, saving before an update and logging out. A test
 * seeds the books and preferences, settles the coroutine under test, then reads back the store
 * and, where it matters, the database, the outbox and the recorded requests. The session starts as
 * pharmacy 7 with the token tok7, so records of pharmacy 8 serve as the neighbour's data that must
 * survive. The updater, launcher and preferences are process-wide instances, so whatever a test
 * plugs into them has to come out again.
 */
#include "sync_fixture.h"

#include "acc/local_acc_persistence.h"
#include "core/api/materials_api.h"
#include "core/db/local_db.h"
#include "core/js/js_values.h"
#include "core/settings/local_prefs.h"
#include "core/sync/outbox.h"
#include "core/update/app_updater.h"
#include "unit/update/update_fakes.h"

#include <QCryptographicHash>
#include <QTemporaryDir>

namespace vamlor::test::accsync {
namespace {

TEST_F(SyncTest, ThePurgeOfOnePharmacyKeepsTheCountersOfAPharmacyWhoseIdStartsAlike)
{
    js::Record counters;
    // The id 12 is also the start of 120. A purge that compared keys by the bare id would drop
    // both counters; the match has to reach the underscore.
    counters.insert(QStringLiteral("12_S"), 4);
    counters.insert(QStringLiteral("120_S"), 9);
    store().writeMap(acc::AccountingDB::kCounters(), counters);
    store().accWriteAllLocal(acc::AccountingDB::kSales(), {sale(QStringLiteral("a"), 12, 1), sale(QStringLiteral("b"), 120, 1)});
    ASSERT_TRUE(settle(acc::AccBootstrap::purgeLocalPharmacy(QStringLiteral("12"))).ok());
    const js::Record left = store().readMap(acc::AccountingDB::kCounters());
    EXPECT_FALSE(left.contains(QLatin1StringView("12_S")));
    EXPECT_EQ(js::pi(left.value(QLatin1StringView("120_S"))), 9);
    const js::List sales = store().accReadAll(acc::AccountingDB::kSales());
    ASSERT_EQ(sales.size(), 1);
    EXPECT_EQ(sales.at(0).toMap().value(QLatin1StringView("id")).toString(), QStringLiteral("b"));
}

TEST_F(SyncTest, AStaffSessionHidesThePasswordHashesOfItsPharmacyOnly)
{
    // The session opens for pharmacy 7, so u1 must lose its hash and u2 keep it. The checks read
    // by position and rely on the store keeping this order.
    store().accWriteAllLocal(acc::AccountingDB::kUsers(),
                             {jr(R"({"id":"u1","pharmacyId":7,"passwordHash":"sha256$a"})"),
                              jr(R"({"id":"u2","pharmacyId":8,"passwordHash":"sha256$b"})")});
    js::Record settings;
    settings.insert(QStringLiteral("7"), jr(R"({"tillPasswordHash":"sha256$t"})"));
    store().writeMap(acc::AccountingDB::kSettings(), settings);
    // The hook is a callable that can be unset, so it is checked before the call that would
    // otherwise fail without a useful message.
    ASSERT_TRUE(auth::PharmacyAuth::onStaffSession);
    ASSERT_TRUE(settle(auth::PharmacyAuth::onStaffSession(QStringLiteral("7"))).ok());

    const js::List users = store().accReadAll(acc::AccountingDB::kUsers());
    EXPECT_FALSE(users.at(0).toMap().contains(QLatin1StringView("passwordHash")));
    EXPECT_TRUE(users.at(1).toMap().contains(QLatin1StringView("passwordHash")));
    const js::Record mine = store().readMap(acc::AccountingDB::kSettings()).value(QLatin1StringView("7")).toMap();
    // The hash gives way to a flag: the books can still tell that a till password exists without
    // holding anything to compare it with.
    EXPECT_TRUE(mine.value(QLatin1StringView("tillPasswordSet")).isTrue());
    EXPECT_FALSE(mine.contains(QLatin1StringView("tillPasswordHash")));
    EXPECT_TRUE(store().hideSecrets);
}

// ---- what the bootstrap connects ------------------------------------------------------

TEST_F(SyncTest, TheCatalogueServicesUseTheSessionTokenOfTheMoment)
{
    EXPECT_EQ(api::MaterialsApi::instance().pharmacyToken(), QStringLiteral("tok7"));
    ASSERT_TRUE(settle(auth_->clearSession()).ok());
    // The service is not told about the sign-out. It must look the token up at each call, since a
    // copy taken at sign-in would still read tok7.
    EXPECT_EQ(api::MaterialsApi::instance().pharmacyToken(), QString());
}

// Records, when the installer would start, what was still unsaved.
class SavingCheckLauncher final : public platform::InstallerLauncher
{
public:
    int calls = 0;
    // This value and the flag below start as what the test rejects, so a launch that never took
    // place cannot pass for one with everything saved.
    int outboxAtLaunch = -1;
    bool localWritesAtLaunch = true;

    // Both readings are taken before the coroutine could suspend, so they show the state at the
    // moment of launch. Answering true stands for an installer that did start.
    QCoro::Task<bool> launchElevated(QString, QStringList) override
    {
        ++calls;
        outboxAtLaunch = sync::Outbox::current().count();
        localWritesAtLaunch = acc::AccBootstrap::persistence().hasInFlight();
        co_return true;
    }
};

TEST_F(SyncTest, TheUpdaterSavesTheBooksAndSendsTheOutboxBeforeTheInstallerStarts)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    test::FakeDownloader downloader;
    downloader.content = QByteArrayLiteral("MZ installer");
    SavingCheckLauncher launcher;
    // Starts at -1 so that the 0 expected at the end proves the quit hook ran.
    int quitCode = -1;
    update::AppUpdater &updater = update::AppUpdater::instance();
    updater.setTempFolder(temp.path());
    updater.setDownloader(&downloader);
    updater.setQuitHook([&quitCode](int code) { quitCode = code; });
    platform::InstallerLauncher::setInstance(&launcher);

    // A sale written just before the update: a local write and a queued delta.
    store().accPrepend(acc::AccountingDB::kSales(), sale(QStringLiteral("s-upd"), 7, 10));
    update::DesktopRelease release;
    release.version = QStringLiteral("9.9.9");
    release.url = QStringLiteral("https://dl.test/setup.exe");
    // Size and digest are computed from the bytes the fake downloader hands out, so the release
    // stays in step when the content is edited.
    release.size = downloader.content.size();
    release.sha256 =
        QString::fromLatin1(QCryptographicHash::hash(downloader.content, QCryptographicHash::Sha256).toHex());
    const auto installed = settle(updater.install(release));

    // The updater and the launcher slot outlive this test, while the downloader, launcher and
    // quitCode are locals. Everything is unplugged before the first assertion on the result,
    // because a failing ASSERT returns at once and would leave pointers to dead objects.
    platform::InstallerLauncher::setInstance(nullptr);
    updater.setDownloader(nullptr);
    updater.setQuitHook({});
    updater.setTempFolder(QString());
    updater.setFlushHook({});
    ASSERT_TRUE(installed.ok());
    ASSERT_EQ(launcher.calls, 1);
    EXPECT_EQ(launcher.outboxAtLaunch, 0);
    EXPECT_FALSE(launcher.localWritesAtLaunch);
    EXPECT_EQ(quitCode, 0);
}

// ---- logout ------------------------------------------------------------------------

struct LogoutCase
{
    const char *name;
    bool staffActive;          // a staff member was active on the device
    bool foreignOfflineRecord; // the offline sign-in record belongs to another pharmacy
    bool writeQueued;          // an outbox item carries the session token
    // Expected result, like the next field: the token ends up inside the offline sign-in record.
    bool parked;
    // The pharmacy's own sales are dropped and the server is told to end the session.
    bool purgedAndRevoked;
};
class Logout : public SyncTest, public ::testing::WithParamInterface<LogoutCase> {};

// An owner whose offline record is their own parks the token there, queued writes or not. With a
// staff member active or a foreign record the token is not parked, and the outbox decides: empty
// means purge and revoke, a waiting write means data and token stay.
TEST_P(Logout, NeverLosesWhatTheTokenStillHasToSend)
{
    const LogoutCase &c = GetParam();
    const QString token = auth_->currentToken().value_or(QString());
    ASSERT_EQ(token, QStringLiteral("tok7"));
    settings::LocalPrefs &prefs = settings::LocalPrefs::instance();
    // The record must exist beforehand, or the cases expecting no parked token would pass for want
    // of a place to park it.
    ASSERT_TRUE(prefs.readNow(QStringLiteral("zr_offline_login")).has_value());
    if (c.foreignOfflineRecord) {
        ASSERT_TRUE(settle(prefs.write(QStringLiteral("zr_offline_login"),
                                       QStringLiteral(R"({"username":"x","hash":"h","pharmacy":{"id":8,"name":"جار"}})")))
                        .ok());
    }
    if (c.staffActive) {
        ASSERT_TRUE(settle(prefs.write(QStringLiteral("zr_active_staff_7"), QStringLiteral(R"({"id":"u1"})"))).ok());
    }
    store().accWriteAllLocal(acc::AccountingDB::kSales(), {sale(QStringLiteral("sl1"), 7, 1), sale(QStringLiteral("o1"), 8, 1)});
    if (c.writeQueued) {
        // The server cannot be reached for it, so it stays queued through the flush.
        http_.setHandler([](const api::HttpRequest &, const QString &path) {
            return path == QStringLiteral("/customers") ? FakeReply::fail(api::HttpResponse::Failure::Connection)
                                                        : FakeReply::json(200, "{}");
        });
        queueItem(QStringLiteral("/customers"), token, R"({"name":"زبون"})");
    }

    ASSERT_TRUE(settle(acc::AccBootstrap::logout()).ok());
    // Logout can return with background work still running; counting the revoke request before
    // that ends could miss it.
    ASSERT_TRUE(spinUntil([] { return auth::PharmacyAuth::backgroundTasks() == 0; }));

    EXPECT_FALSE(auth_->currentToken().has_value());
    EXPECT_FALSE(store().remoteEnabled);
    const js::Record offline = jr(prefs.readNow(QStringLiteral("zr_offline_login")).value_or(QString()).toUtf8().constData());
    const js::Value parkedToken = offline.value(QLatin1StringView("token"));
    // A missing, null or empty token counts as not parked.
    EXPECT_EQ(parkedToken.isString() && !parkedToken.toString().isEmpty(), c.parked);
    EXPECT_EQ(http_.count("POST", QStringLiteral("/pharmacy/logout")), c.purgedAndRevoked ? 1 : 0);
    EXPECT_EQ(sync::Outbox::current().hasToken(token), c.writeQueued);

    const QStringList expectedSales = c.purgedAndRevoked ? QStringList{QStringLiteral("o1")}
                                                         : QStringList{QStringLiteral("sl1"), QStringLiteral("o1")};
    QStringList sales;
    for (const js::Value &v : store().accReadAll(acc::AccountingDB::kSales()))
        sales.append(v.toMap().value(QLatin1StringView("id")).toString());
    EXPECT_EQ(sales, expectedSales);
    QStringList stored;
    for (const js::Value &v : db::LocalDb::instance().loadEntityOrdered(QStringLiteral("sales")))
        stored.append(v.toMap().value(QLatin1StringView("id")).toString());
    // The database is compared by content only, so both lists are sorted; the check on the store
    // above also holds the order.
    stored.sort();
    QStringList expectedStored = expectedSales;
    expectedStored.sort();
    EXPECT_EQ(stored, expectedStored);
}
INSTANTIATE_TEST_SUITE_P(
    Sync, Logout,
    ::testing::Values(LogoutCase{"owner_parks_the_token_and_keeps_the_data", false, false, false, true, false},
                      LogoutCase{"owner_parks_the_token_while_writes_wait", false, false, true, true, false},
                      LogoutCase{"staff_with_nothing_queued_purges_and_revokes", true, false, false, false, true},
                      LogoutCase{"staff_with_a_queued_write_keeps_data_and_token", true, false, true, false, false},
                      LogoutCase{"foreign_offline_record_with_a_queued_write_keeps_all", false, true, true, false, false},
                      LogoutCase{"foreign_offline_record_with_nothing_queued_purges", false, true, false, false, true}),
    vamlor::test::CaseName());

} // namespace
} // namespace vamlor::test::accsync
