/*
 * Checks how scripted faults change what a client sees and what the server stores. A test adds a
 * FaultRule to sim_, sends a request through the fixture's client, then compares three things: the
 * Answer, the version of the stored record and the request log. Comparing them tells a request
 * that was refused or lost before the write from one that was applied and lost only its answer.
 * Where a request has to be caught halfway, it runs on a second thread and the test waits for it
 * to appear in the log before acting.
 */
#include "cloud_sim_test.h"

#include <QElapsedTimer>

#include <future>

namespace vamlor::cloudsim::test {
namespace {

using js::List;
using js::Record;
using js::Value;
using Outcome = LoggedRequest::Outcome;

// Starts with a pharmacy and a token for it, so a test can upload at once. The token is issued
// directly, not through a login request, which leaves the request log empty when the test body
// begins.
class Faults : public CloudSimTest
{
protected:
    void SetUp() override
    {
        CloudSimTest::SetUp();
        pid_ = makePharmacy();
        token_ = sim_.issueToken(pid_, QStringLiteral("dev-A"));
    }

    // Sends the same stock record each time, so repeating opId stands for a client resending a
    // queued item. A short timeoutMs lets a test give up on a request that hangs.
    Answer uploadStock(const QString &opId, int timeoutMs = 5000)
    {
        return send("PATCH", QStringLiteral("/pharmacy-data/stock"),
                    delta({obj({{"id", QStringLiteral("st1")}, {"qty", 5}})}, {}, opId), token_, {}, timeoutMs);
    }

    // 0 means the record was never written, and the first applied upload makes it 1.
    qint64 stockVersion() const { return sim_.recordVersion(pid_, QStringLiteral("stock"), QStringLiteral("st1")); }

    QString pid_;
    QString token_;
};

// An empty body leaves the wording to the simulator, and the test then checks only that some
// message came back.
struct StatusCase {
    const char *name;
    int status;
    const char *body;
};

// Faults already derives from ::testing::Test, so the parameter is mixed in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class StatusFaults : public Faults, public ::testing::WithParamInterface<StatusCase>
{
};

TEST_P(StatusFaults, AnswerTheStatusOnceAndApplyNothing)
{
    const StatusCase &c = GetParam();
    // The rule names only the start of the path, and that is enough to match /pharmacy-data/stock.
    sim_.addFault(FaultRule::answer(c.status, QByteArray(c.body)).on("PATCH", QStringLiteral("/pharmacy-data/")));

    const Answer refused = uploadStock(QStringLiteral("q1"));
    ASSERT_TRUE(refused.answered);
    EXPECT_EQ(refused.status, c.status);
    // The first character is the terminator when the text is empty, as for 429, 500 and 503. The
    // other cases must come back byte for byte.
    if (*c.body) {
        EXPECT_EQ(refused.body, QByteArray(c.body));
    } else {
        EXPECT_TRUE(refused.at(QStringLiteral("message")).isString());
    }
    EXPECT_EQ(stockVersion(), 0);

    // The rule is used up: the retry of the same item goes through.
    const Answer retried = uploadStock(QStringLiteral("q1"));
    // The refusal must not be remembered under q1, or this retry would get the old status again
    // instead of 200.
    EXPECT_EQ(retried.status, 200);
    EXPECT_EQ(stockVersion(), 1);

    const QList<LoggedRequest> log = sim_.requestsTo("PATCH", QStringLiteral("/pharmacy-data/stock"));
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[0].faulted);
    EXPECT_FALSE(log[0].applied);
    EXPECT_EQ(log[0].status, c.status);
    EXPECT_FALSE(log[1].faulted);
}

INSTANTIATE_TEST_SUITE_P(
    Table, StatusFaults,
    ::testing::Values(StatusCase{"unauthorised", 401, R"({"message":"Unauthenticated."})"},
                      StatusCase{"forbidden", 403, R"({"message":"لا تملك صلاحية تعديل المخزون"})"},
                      StatusCase{"validation", 422, R"({"message":"required","errors":{"name":["required"]}})"},
                      StatusCase{"throttled", 429, ""}, StatusCase{"server_error", 500, ""},
                      StatusCase{"unavailable", 503, ""}),
    vamlor::test::CaseName());

TEST_F(Faults, AStatusCanCarryABodyThatIsNotJson)
{
    // With no method or path set, the rule takes the next request, whatever it is.
    sim_.addFault(FaultRule::answerRaw(500, "<html><body>Bad Gateway</body></html>", "text/html"));
    const Answer a = get(QStringLiteral("/pharmacy/me"), token_);
    EXPECT_EQ(a.status, 500);
    EXPECT_TRUE(a.json.isUndefined());
    EXPECT_EQ(a.body, QByteArray("<html><body>Bad Gateway</body></html>"));
}

TEST_F(Faults, RulesMatchMethodPathAndCount)
{
    // The login matches neither the method nor the path, so it must not use up one of the two
    // turns. The answers to /pharmacy/me then run 503, 503, 200.
    const int id = sim_.addFault(FaultRule::answer(503).on("GET", QStringLiteral("/pharmacy/me")).times(2));
    EXPECT_EQ(post(QStringLiteral("/pharmacy/login"),
                   obj({{"username", QStringLiteral("owner")}, {"password", QStringLiteral("secret123")}}))
                  .status,
              200);
    EXPECT_EQ(get(QStringLiteral("/pharmacy/me"), token_).status, 503);
    EXPECT_EQ(get(QStringLiteral("/pharmacy/me"), token_).status, 503);
    EXPECT_EQ(get(QStringLiteral("/pharmacy/me"), token_).status, 200);

    // This rule has no method and no count. Three requests in a row show that it outlives the
    // single use a plain rule has, and it ends only at clearFaults.
    sim_.addFault(FaultRule::answer(500).onPath(QStringLiteral("/materials")).always());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(get(QStringLiteral("/materials")).status, 500);
    sim_.clearFaults();
    EXPECT_EQ(get(QStringLiteral("/materials")).status, 200);
    sim_.removeFault(id); // already used up: nothing happens
}

TEST_F(Faults, ADelayHoldsTheAnswerBack)
{
    // A delay alone only postpones the normal answer, so status and rate are still the usual ones.
    // Only lower bounds are checked, because a busy machine may take longer.
    sim_.addFault(FaultRule::delay(300).on("GET", QStringLiteral("/exchange-rate")));
    QElapsedTimer timer;
    timer.start();
    const Answer a = get(QStringLiteral("/exchange-rate"));
    EXPECT_GE(timer.elapsed(), 300);
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.at(QStringLiteral("rate")), Value(13500));

    // A delay before a status.
    sim_.addFault(FaultRule::answer(502).after(200));
    timer.restart();
    EXPECT_EQ(get(QStringLiteral("/exchange-rate")).status, 502);
    EXPECT_GE(timer.elapsed(), 200);
}

TEST_F(Faults, AHangOutlastsTheClientAndEndsAtStop)
{
    sim_.addFault(FaultRule::hang().on("PATCH", QStringLiteral("/pharmacy-data/stock")));
    QElapsedTimer timer;
    timer.start();
    // The client gives up after 300 ms while the server still holds the request, which is why the
    // log says Pending at this point.
    const Answer a = uploadStock(QStringLiteral("q1"), 300);
    EXPECT_FALSE(a.answered);
    EXPECT_LT(timer.elapsed(), 3000);
    EXPECT_EQ(stockVersion(), 0);
    EXPECT_EQ(sim_.requestsTo("PATCH", QStringLiteral("/pharmacy-data/stock")).at(0).outcome, Outcome::Pending);

    timer.restart();
    // Stopping has to end the hanging request instead of waiting on it, and the log entry then
    // changes from Pending to Dropped. TearDown calls stop again, so a second call must be
    // harmless.
    sim_.stop();
    EXPECT_LT(timer.elapsed(), 3000);
    const LoggedRequest hung = sim_.requestsTo("PATCH", QStringLiteral("/pharmacy-data/stock")).at(0);
    EXPECT_EQ(hung.outcome, Outcome::Dropped);
    EXPECT_FALSE(hung.applied);
}

TEST_F(Faults, ReleasedHangsCloseTheConnection)
{
    sim_.addFault(FaultRule::hang().onPath(QStringLiteral("/desktop/latest")));
    // send blocks until it has an outcome, so it needs a thread of its own while the test releases
    // the hang.
    auto pending = std::async(std::launch::async, [this] { return send("GET", QStringLiteral("/desktop/latest")); });
    // Without this wait releaseHangs could run before the request arrived, and there would be
    // nothing to release.
    ASSERT_TRUE(sim_.waitForRequests("GET", QStringLiteral("/desktop/latest"), 1, 5000));
    EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    QElapsedTimer timer;
    timer.start();
    sim_.releaseHangs();
    const Answer a = pending.get();
    EXPECT_FALSE(a.answered);
    // The bound lies below the client's own 5000 ms limit, so it is the closed connection that
    // ended the wait.
    EXPECT_LT(timer.elapsed(), 3000);
    EXPECT_EQ(get(QStringLiteral("/desktop/latest")).status, 200);
}

TEST_F(Faults, AHeldWriteIsAppliedAndAnsweredOnceLetIn)
{
    sim_.addFault(FaultRule::hold().on("PATCH", QStringLiteral("/pharmacy-data/stock")));
    // The hold is opened by the test, not by time: the client waits as long
    // as a loaded machine needs.
    auto pending = std::async(std::launch::async, [this] { return uploadStock(QStringLiteral("q1"), 60000); });
    ASSERT_TRUE(sim_.waitForRequests("PATCH", QStringLiteral("/pharmacy-data/stock"), 1, 5000));
    // The request has arrived but is held before the write, so nothing is stored yet. Unlike a
    // released hang, an opened hold goes on to be applied and answered.
    EXPECT_EQ(stockVersion(), 0);
    sim_.openHolds();
    const Answer a = pending.get();
    EXPECT_TRUE(a.answered);
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(stockVersion(), 1);
}

TEST_F(Faults, ADropLeavesNoAnswerAndNoChange)
{
    // The connection closes before the write, so the log has status 0 and the version stays 0.
    // Sending q1 again is then a first write, not a replay.
    sim_.addFault(FaultRule::drop().on("PATCH", QStringLiteral("/pharmacy-data/stock")));
    const Answer a = uploadStock(QStringLiteral("q1"));
    EXPECT_FALSE(a.answered) << a.status;
    EXPECT_EQ(stockVersion(), 0);
    const LoggedRequest dropped = sim_.requestsTo("PATCH", QStringLiteral("/pharmacy-data/stock")).at(0);
    EXPECT_EQ(dropped.outcome, Outcome::Dropped);
    EXPECT_EQ(dropped.status, 0);

    EXPECT_EQ(uploadStock(QStringLiteral("q1")).status, 200);
    EXPECT_EQ(stockVersion(), 1);
}

TEST_F(Faults, ADropAfterApplyLosesOnlyTheAnswer)
{
    sim_.addFault(FaultRule::dropAfterApply().on("PATCH", QStringLiteral("/pharmacy-data/stock")));
    const Answer lost = uploadStock(QStringLiteral("q1"));
    EXPECT_FALSE(lost.answered);
    // The client sees the same failure as with a plain drop; only the version and the log's
    // applied flag show that the write took place.
    EXPECT_EQ(stockVersion(), 1);
    const LoggedRequest first = sim_.requestsTo("PATCH", QStringLiteral("/pharmacy-data/stock")).at(0);
    EXPECT_EQ(first.outcome, Outcome::Dropped);
    EXPECT_TRUE(first.applied);

    // The client sends the item again: it gets the answer it missed, and the
    // write is not applied a second time.
    const Answer retried = uploadStock(QStringLiteral("q1"));
    ASSERT_EQ(retried.status, 200);
    EXPECT_EQ(retried.at(QStringLiteral("records")).toArray().at(0).toMap().value(QStringLiteral("qty")), Value(5));
    EXPECT_EQ(stockVersion(), 1);
    // The version alone would not show why nothing was written twice; this count shows that the
    // answer came from memory.
    EXPECT_EQ(sim_.idempotentReplays(), 1);
}

TEST_F(Faults, OfflineDropsEverythingUntilBackOnline)
{
    sim_.setOffline(true);
    EXPECT_TRUE(sim_.isOffline());
    EXPECT_FALSE(get(QStringLiteral("/exchange-rate")).answered);
    const Answer write = post(QStringLiteral("/customers"), obj({{"name", QStringLiteral("ريم")}}), token_);
    EXPECT_FALSE(write.answered);
    EXPECT_TRUE(sim_.customers(pid_).isEmpty());
    // Requests sent while offline are still logged, each marked as faulted and dropped.
    for (const LoggedRequest &r : sim_.requests()) {
        EXPECT_EQ(r.outcome, Outcome::Dropped);
        EXPECT_TRUE(r.faulted);
    }

    sim_.setOffline(false);
    EXPECT_EQ(post(QStringLiteral("/customers"), obj({{"name", QStringLiteral("ريم")}}), token_).status, 201);
    EXPECT_EQ(sim_.customers(pid_).size(), 1);
}

TEST_F(Faults, TheLogKeepsWhatTheClientSent)
{
    const Headers headers = {{"X-Device-Id", "dev-A"}, {"Idempotency-Key", "k-1"}};
    send("POST", QStringLiteral("/customers"), obj({{"name", QStringLiteral("سامي")}}), token_, headers);
    get(withQuery(QStringLiteral("/materials"), {{QStringLiteral("q"), QStringLiteral("بنادول")}}));

    const QList<LoggedRequest> log = sim_.requests();
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0].method, QByteArray("POST"));
    EXPECT_EQ(log[0].path, QStringLiteral("/customers"));
    // Header names are looked up without regard to case: X-Device-Id was sent and x-device-id
    // finds it.
    EXPECT_EQ(log[0].header("x-device-id"), QByteArray("dev-A"));
    EXPECT_EQ(log[0].header("Idempotency-Key"), QByteArray("k-1"));
    EXPECT_EQ(log[0].header("authorization"), "Bearer " + token_.toUtf8());
    EXPECT_TRUE(log[0].body.contains("سامي"));
    EXPECT_EQ(log[0].status, 201);
    // The logged path has neither the /api root nor the query string.
    EXPECT_EQ(log[1].path, QStringLiteral("/materials"));
    EXPECT_FALSE(log[1].hasHeader("authorization"));
    EXPECT_EQ(sim_.countsByPath().value(QStringLiteral("GET /materials")), 1);
    // An empty method counts requests of any method to the path.
    EXPECT_EQ(sim_.requestCount("", QStringLiteral("/customers")), 1);
    sim_.clearRequestLog();
    EXPECT_TRUE(sim_.requests().isEmpty());
}

} // namespace
} // namespace vamlor::cloudsim::test
