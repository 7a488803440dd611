#include "sync_fixture.h"

#include "core/js/js_values.h"

namespace vamlor::test::accsync {
namespace {

TEST_F(SyncTest, ThePurgeOfOnePharmacyKeepsTheCountersOfAPharmacyWhoseIdStartsAlike)
{
    js::Record counters;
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
    store().accWriteAllLocal(acc::AccountingDB::kUsers(),
                             {jr(R"({"id":"u1","pharmacyId":7,"passwordHash":"sha256$a"})"),
                              jr(R"({"id":"u2","pharmacyId":8,"passwordHash":"sha256$b"})")});
    js::Record settings;
    settings.insert(QStringLiteral("7"), jr(R"({"tillPasswordHash":"sha256$t"})"));
    store().writeMap(acc::AccountingDB::kSettings(), settings);
    ASSERT_TRUE(auth::PharmacyAuth::onStaffSession);
    ASSERT_TRUE(settle(auth::PharmacyAuth::onStaffSession(QStringLiteral("7"))).ok());

    const js::List users = store().accReadAll(acc::AccountingDB::kUsers());
    EXPECT_FALSE(users.at(0).toMap().contains(QLatin1StringView("passwordHash")));
    EXPECT_TRUE(users.at(1).toMap().contains(QLatin1StringView("passwordHash")));
    const js::Record mine = store().readMap(acc::AccountingDB::kSettings()).value(QLatin1StringView("7")).toMap();
    EXPECT_TRUE(mine.value(QLatin1StringView("tillPasswordSet")).isTrue());
    EXPECT_FALSE(mine.contains(QLatin1StringView("tillPasswordHash")));
    EXPECT_TRUE(store().hideSecrets);
}

} // namespace
} // namespace vamlor::test::accsync
