// The outbox over the local database: re-tagging after a sign-in, the
// entities with queued deltas, and the small questions the sync engine and
// the sessions ask.

#include "local_db_fixture.h"

using namespace vamlor;
using namespace vamlor::test;

namespace {

// Queues five fixed items with different tokens, pharmacies and auth marks, then checks how the
// outbox rewrites them and answers questions about them. queueAll() writes the items straight to
// the store, and state() reads the queue back as short strings, so a whole queue is compared in
// one step. The outbox is opened before anything is queued. Several checks are repeated after
// resetServices() to show that changes reached the disk and not just memory.
struct QueuedItem
{
    const char *path;
    std::optional<QString> token;
    std::optional<QString> pharmacyId;
    bool authFailed;
};

// Items as the tests queue them: I1..I5.
const std::vector<QueuedItem> kItems = {
    {"/pharmacy-data/sales", QStringLiteral("T1"), QStringLiteral("P"), true},      // I1
    {"/customers", QStringLiteral("T0"), std::nullopt, false},                      // I2
    {"/pharmacy-data/stock?x=1", QStringLiteral("T2"), QStringLiteral("Q"), false}, // I3
    {"/pharmacy-data/customers", std::nullopt, QStringLiteral("P"), false},         // I4
    {"/pharmacy-data/sales", QStringLiteral("T9"), QStringLiteral("P"), true},      // I5
};

// Goes through the store's add(), which accepts the auth mark along with the item, so items can
// start out already refused. The server argument is left empty here.
void queueAll()
{
    for (const QueuedItem &i : kItems)
        sync::OutboxStore::instance().add(QStringLiteral("PATCH"), QString::fromUtf8(i.path),
                                          js::Value(nullptr), i.token, std::nullopt, i.pharmacyId, {},
                                          i.authFailed);
}

// "token/pharmacy/auth_failed" per item in queue order.
QStringList state()
{
    QStringList out;
    for (const js::Record &item : sync::Outbox::current().queue()) {
        // A missing value is told from a string by its type and shown as a dash, so I4 without a
        // token reads -/P/0 and I1 reads T1/P/1.
        const js::Value token = item.value(QLatin1StringView("token"));
        const js::Value pid = item.value(QLatin1StringView("pharmacy_id"));
        out << (token.isString() ? token.toString() : QStringLiteral("-")) + QLatin1Char('/') +
                   (pid.isString() ? pid.toString() : QStringLiteral("-")) + QLatin1Char('/') +
                   QString::number(item.value(QLatin1StringView("auth_failed")).toInteger());
    }
    return out;
}

// rewritten counts changed items, not matching ones: an item that already holds the new token is
// left out of it.
struct RetagCase
{
    const char *name;
    QString newToken;
    std::optional<QString> oldToken;
    QString pharmacyId;
    int rewritten;
    QStringList after;
};

// ctest and failure messages name the case, not its bytes.

class RetagOutbox : public LocalDbTest, public ::testing::WithParamInterface<RetagCase>
{
};

// The count, the queue in memory and the queue after a restart must agree; a rewrite that missed
// the disk would fail only the last check.
TEST_P(RetagOutbox, MovesThePharmacysItemsAndTheOldSessionsItemsToTheNewToken)
{
    const RetagCase &c = GetParam();
    outbox().open();
    queueAll();

    EXPECT_EQ(outbox().retag(c.newToken, c.oldToken, c.pharmacyId), c.rewritten);
    EXPECT_EQ(state(), c.after);
    // The files say the same after a restart.
    resetServices();
    localDb().db();
    EXPECT_EQ(state(), c.after);
}

// In the first case I1 and I4 match by pharmacy and I2 by its old token T0, which gives 3; I2 also
// takes pharmacy P. In the last case I1, I4 and I5 match by pharmacy and I3 by T2, giving 4, and
// I3 moves from Q to P. An empty old token counts as none, so I4, which has no token, is not
// picked up by it.
INSTANTIATE_TEST_SUITE_P(
    LocalDb, RetagOutbox,
    ::testing::Values(
        RetagCase{"pharmacy_items_and_old_session",
                  "T9",
                  QStringLiteral("T0"),
                  "P",
                  3,
                  // I5 already holds the new token: it keeps its mark.
                  {"T9/P/0", "T9/P/0", "T2/Q/0", "T9/P/0", "T9/P/1"}},
        RetagCase{"old_token_equal_to_new_runs_only_the_pharmacy_step",
                  "T0",
                  QStringLiteral("T0"),
                  "P",
                  3,
                  {"T0/P/0", "T0/-/0", "T2/Q/0", "T0/P/0", "T0/P/0"}},
        RetagCase{
            "no_old_token", "T7", std::nullopt, "Q", 1, {"T1/P/1", "T0/-/0", "T7/Q/0", "-/P/0", "T9/P/1"}},
        RetagCase{
            "empty_old_token", "T7", QString(), "Z", 0, {"T1/P/1", "T0/-/0", "T2/Q/0", "-/P/0", "T9/P/1"}},
        RetagCase{"old_session_of_another_pharmacy_takes_this_pharmacy",
                  "T8",
                  QStringLiteral("T2"),
                  "P",
                  4,
                  {"T8/P/0", "T0/-/0", "T8/P/0", "T8/P/0", "T8/P/0"}}),
    vamlor::test::CaseName());

using OutboxFacade = LocalDbTest;

TEST_F(OutboxFacade, AnswersWhatTheEngineAndTheSessionsAsk)
{
    outbox().open();
    queueAll();

    EXPECT_EQ(outbox().count(), 5);
    EXPECT_TRUE(outbox().needsLogin());
    EXPECT_TRUE(outbox().hasToken(QStringLiteral("T1"))); // auth-failed items count here
    // Tokens are compared whole: T is the start of several queued tokens but equals none.
    EXPECT_FALSE(outbox().hasToken(QStringLiteral("T")));
    EXPECT_TRUE(outbox().hasPharmacy(QStringLiteral("Q")));
    EXPECT_FALSE(outbox().hasPharmacy(QStringLiteral("R")));
    // I1 and I5 both name sales, which the set holds once. I2 has no pharmacy, so it adds nothing.
    EXPECT_EQ(outbox().entities(QStringLiteral("P")), QSet<QString>({"sales", "customers"}));
    // The query is cut off: /pharmacy-data/stock?x=1 gives stock.
    EXPECT_EQ(outbox().entities(QStringLiteral("Q")), QSet<QString>({"stock"}));
    EXPECT_TRUE(outbox().entities(QStringLiteral("R")).isEmpty());

    // A copy taken before the removals, so positions 0, 4 and 2 go on meaning I1, I5 and I3 while
    // the queue shrinks.
    const QList<js::Record> items = outbox().queue();
    outbox().remove(items.at(0).value(QLatin1StringView("id")).toString());
    outbox().remove(items.at(4).value(QLatin1StringView("id")).toString());
    // I1 and I5 were the two marked items; with both gone no login is needed until I3 is marked.
    EXPECT_FALSE(outbox().needsLogin());
    outbox().markAuthFailed(items.at(2).value(QLatin1StringView("id")).toString());
    EXPECT_TRUE(outbox().needsLogin());
    EXPECT_EQ(state(), QStringList({"T0/-/0", "T2/Q/1", "-/P/0"}));

    resetServices();
    localDb().db();
    EXPECT_EQ(state(), QStringList({"T0/-/0", "T2/Q/1", "-/P/0"}));
}

} // namespace

namespace {

// Both items match by token and by pharmacy, so the server they were queued for is the one thing
// that can keep the second from being rewritten.
TEST_F(OutboxFacade, RetagLeavesWritesQueuedForAnotherServerAlone)
{
    outbox().open();
    auto &store = sync::OutboxStore::instance();
    const QString here = QStringLiteral("https://here.example/api");
    const QString there = QStringLiteral("https://there.example/api");
    store.add(QStringLiteral("PATCH"), QStringLiteral("/pharmacy-data/sales"), js::Value(nullptr),
              QStringLiteral("T0"), std::nullopt, QStringLiteral("P"), here);
    store.add(QStringLiteral("PATCH"), QStringLiteral("/pharmacy-data/sales"), js::Value(nullptr),
              QStringLiteral("T0"), std::nullopt, QStringLiteral("P"), there);

    EXPECT_EQ(outbox().retag(QStringLiteral("T9"), QStringLiteral("T0"), QStringLiteral("P"), here), 1);
    EXPECT_EQ(state(), QStringList({"T9/P/0", "T0/P/0"}));
}

} // namespace
