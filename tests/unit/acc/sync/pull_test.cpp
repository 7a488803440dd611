#include "sync_fixture.h"

#include "acc/local_acc_persistence.h"
#include "core/db/local_db.h"
#include "core/js/js_values.h"

namespace vamlor::test::accsync {
namespace {

QStringList ids(const js::List &list)
{
    QStringList out;
    for (const js::Value &v : list)
        out.append(v.toMap().value(QLatin1StringView("id")).toString());
    return out;
}

TEST_F(SyncTest, LocalDatabaseFollowsTheWritesRowByRow)
{
    store().accWriteAll(acc::AccountingDB::kSales(), {sale(QStringLiteral("sl1"), 7, 1), sale(QStringLiteral("sl2"), 7, 1)});
    js::List next = store().accReadAll(acc::AccountingDB::kSales());
    next.removeAt(1);
    next.prepend(sale(QStringLiteral("sl3"), 7, 1));
    store().accWriteAll(acc::AccountingDB::kSales(), next);
    ASSERT_TRUE(settle(acc::AccBootstrap::persistence().flush()).ok());
    EXPECT_EQ(ids(db::LocalDb::instance().loadEntityOrdered(QStringLiteral("sales"))),
              (QStringList{QStringLiteral("sl3"), QStringLiteral("sl1")}));
}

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
    waitIdle();
    // Edited while the store could not send.
    store().remoteEnabled = false;
    store().accWriteAll(acc::AccountingDB::kSales(), {sale(QStringLiteral("sl1"), 7, 5)});
    store().remoteEnabled = true;
    const int revision = acc::AccNotifiers::instance().remoteRevision();

    EXPECT_EQ(store().applyRemoteChanges(store().pharmacyId, changeOf("sales", sale(QStringLiteral("sl1"), 7, 3))), 0);
    EXPECT_EQ(store().accReadAll(acc::AccountingDB::kSales()).at(0).toMap().value(QLatin1StringView("total")).toInteger(), 5);
    EXPECT_EQ(acc::AccNotifiers::instance().remoteRevision(), revision);
}

TEST_F(SyncTest, APulledChangeOfASynchronisedRecordIsAppliedAndAnnounced)
{
    store().accWriteAll(acc::AccountingDB::kSales(), {sale(QStringLiteral("sl1"), 7, 1)});
    waitIdle();
    const int revision = acc::AccNotifiers::instance().remoteRevision();
    EXPECT_EQ(store().applyRemoteChanges(store().pharmacyId, changeOf("sales", sale(QStringLiteral("sl1"), 7, 3))), 1);
    EXPECT_EQ(store().accReadAll(acc::AccountingDB::kSales()).at(0).toMap().value(QLatin1StringView("total")).toInteger(), 3);
    EXPECT_EQ(acc::AccNotifiers::instance().remoteRevision(), revision + 1);
    // The applied version is the baseline: writing it back sends nothing.
    store().accWriteAll(acc::AccountingDB::kSales(), store().accReadAll(acc::AccountingDB::kSales()));
    waitIdle();
    EXPECT_TRUE(deltasTo(QStringLiteral("sales")).size() == 1);
}

struct CounterCase
{
    const char *name;
    qint64 pulled;
    qint64 expected;
};
void PrintTo(const CounterCase &c, std::ostream *os) { *os << c.name; }
class PulledCounters : public SyncTest, public ::testing::WithParamInterface<CounterCase> {};

TEST_P(PulledCounters, OnlyMergeUpwards)
{
    js::Record local;
    local.insert(QStringLiteral("7_S"), 5);
    store().writeMap(acc::AccountingDB::kCounters(), local);
    js::Record pulled;
    pulled.insert(QStringLiteral("id"), QStringLiteral("default"));
    pulled.insert(QStringLiteral("7_S"), GetParam().pulled);
    store().applyRemoteChanges(store().pharmacyId, changeOf("counters", pulled));
    EXPECT_EQ(js::pi(store().readMap(acc::AccountingDB::kCounters()).value(QLatin1StringView("7_S"))),
              GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(Sync, PulledCounters,
                         ::testing::Values(CounterCase{"lower_ignored", 3, 5}, CounterCase{"higher_taken", 9, 9}),
                         [](const auto &i) { return std::string(i.param.name); });

TEST_F(SyncTest, PulledSettingsSoonAfterALocalSaveAreIgnored)
{
    store().saveSettings(store().pharmacyId, jr(R"({"pharmacyName":"محلي"})"));
    waitIdle();
    clock.advanceMs(5000);
    const js::Record pulled = jr(R"({"id":"default","pharmacyName":"بعيد"})");
    store().applyRemoteChanges(store().pharmacyId, changeOf("settings", pulled));
    EXPECT_EQ(store().getSettings(store().pharmacyId).value(QLatin1StringView("pharmacyName")).toString(),
              QStringLiteral("محلي"));
    clock.advanceMs(6000);
    store().applyRemoteChanges(store().pharmacyId, changeOf("settings", pulled));
    EXPECT_EQ(store().getSettings(store().pharmacyId).value(QLatin1StringView("pharmacyName")).toString(),
              QStringLiteral("بعيد"));
}

TEST_F(SyncTest, AFullDownloadKeepsALocalWriteMadeWhileItWasFetching)
{
    clock.advanceMs(20000);
    http_.script("GET", QStringLiteral("/pharmacy-data/sales"),
                 FakeReply::json(200, R"({"results":[{"id":"srv1","pharmacyId":7,"total":4}]})").hold());
    QCoro::Task<bool> task = store().hydrateFromServer();
    ASSERT_TRUE(spinUntil([&] { return http_.heldCount() == 1; }));
    clock.advanceMs(1);
    store().accWriteAll(acc::AccountingDB::kSales(), {sale(QStringLiteral("sl1"), 7, 1)});
    http_.release();
    const auto done = settle(std::move(task));
    ASSERT_TRUE(done.ok());
    EXPECT_EQ(ids(store().accReadAll(acc::AccountingDB::kSales())), QStringList{QStringLiteral("sl1")});
}

TEST_F(SyncTest, DuringAStaffSessionPulledPasswordHashesAreStrippedAndNotUploaded)
{
    store().accWriteAll(acc::AccountingDB::kUsers(), {jr(R"({"id":"usr1","pharmacyId":7,"name":"سارة"})")});
    waitIdle();
    store().hideSecrets = true;
    store().applyRemoteChanges(store().pharmacyId,
                               changeOf("users", jr(R"({"id":"usr1","pharmacyId":7,"name":"سارة ع","passwordHash":"sha256$x","password":"p"})")));
    const js::Record user = store().accReadAll(acc::AccountingDB::kUsers()).at(0).toMap();
    EXPECT_EQ(user.value(QLatin1StringView("name")).toString(), QStringLiteral("سارة ع"));
    EXPECT_FALSE(user.contains(QLatin1StringView("passwordHash")));
    EXPECT_FALSE(user.contains(QLatin1StringView("password")));
    store().accWriteAll(acc::AccountingDB::kUsers(), store().accReadAll(acc::AccountingDB::kUsers()));
    waitIdle();
    EXPECT_EQ(deltasTo(QStringLiteral("users")).size(), 1); // only the first write
}

} // namespace
} // namespace vamlor::test::accsync
