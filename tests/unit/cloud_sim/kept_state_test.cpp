#include "cloud_sim_test.h"
#include "core/js/json.h"

#include <QTemporaryDir>

namespace vamlor::cloudsim::test {
namespace {

using js::Value;

// A kept state brings back everything the server remembered: a program
// restarted against it keeps its session, its books, its place in the change
// feed and the answers to writes it may send again. Loaded later, it is a
// server brought back from an older copy.
TEST_F(CloudSimTest, AKeptStateBringsTheServerBackAsItWas)
{
    const QString pid = makePharmacy();
    const QString token = login(QStringLiteral("owner"), QStringLiteral("secret123"));
    const auto upload = [&](const char *opId, double total) {
        return patch(QStringLiteral("/pharmacy-data/sales"),
                     delta({obj({{"id", QStringLiteral("s1")}, {"total", total}})}, {}, QString::fromLatin1(opId)),
                     token);
    };
    ASSERT_EQ(upload("q1", 100.5).status, 200);
    const qint64 cursor = sim_.changeCursor();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("state.json"));
    ASSERT_TRUE(sim_.saveState(file));

    CloudSim restarted;
    ASSERT_TRUE(restarted.loadState(file));
    EXPECT_TRUE(restarted.isTokenValid(token));
    EXPECT_EQ(restarted.record(pid, QStringLiteral("sales"), QStringLiteral("s1")),
              sim_.record(pid, QStringLiteral("sales"), QStringLiteral("s1")));
    EXPECT_EQ(restarted.changeCursor(), cursor);

    ASSERT_EQ(upload("q2", 200).status, 200);
    ASSERT_TRUE(sim_.loadState(file));
    EXPECT_EQ(sim_.record(pid, QStringLiteral("sales"), QStringLiteral("s1")).toMap().value(QStringLiteral("total")),
              Value(100.5));
    EXPECT_EQ(sim_.changeCursor(), cursor);
    // The first write again is answered from memory, not applied twice.
    EXPECT_EQ(upload("q1", 100.5).status, 200);
    EXPECT_EQ(sim_.idempotentReplays(), 1);
    EXPECT_EQ(sim_.recordVersion(pid, QStringLiteral("sales"), QStringLiteral("s1")), 1);
    EXPECT_FALSE(sim_.loadState(dir.filePath(QStringLiteral("missing.json"))));
}

// The market is kept too: a restarted stand-in has the same offers, orders,
// requests and wishes, and goes on numbering where it stopped.
TEST_F(CloudSimTest, AKeptStateKeepsTheMarket)
{
    sim_.seedDemo();
    ASSERT_EQ(sim_.seedMarket().size(), 2);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("state.json"));
    ASSERT_TRUE(sim_.saveState(file));

    CloudSim restarted;
    ASSERT_TRUE(restarted.loadState(file));
    // As the server answers them: the same JSON.
    EXPECT_EQ(js::toJson(Value(restarted.marketListings())), js::toJson(Value(sim_.marketListings())));
    EXPECT_EQ(js::toJson(Value(restarted.marketOrders())), js::toJson(Value(sim_.marketOrders())));
    EXPECT_FALSE(restarted.marketOrders().isEmpty());
    // Seeding again finds the market there and adds nothing.
    EXPECT_TRUE(restarted.seedMarket().isEmpty());
    EXPECT_EQ(restarted.marketListings().size(), sim_.marketListings().size());
}

} // namespace
} // namespace vamlor::cloudsim::test
