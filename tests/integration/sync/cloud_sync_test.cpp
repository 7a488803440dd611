// The REST client and the sync engine on the real network stack against the
// cloud stand-in on loopback: queued writes survive a restart and reach the
// server once, in order, whatever the server or the connection does.

#include "core/api/api_client.h"
#include "core/js/json.h"
#include "core/sync/outbox.h"
#include "core/sync/outbox_store.h"
#include "core/sync/sync_engine.h"
#include "support/cloud_program_fixture.h"
#include "support/settle.h"

#include <QDir>

#include <gtest/gtest.h>

#include <memory>

using namespace vamlor;
using namespace vamlor::test;
using cloudsim::CloudSim;
using cloudsim::FaultRule;
using cloudsim::LoggedRequest;

namespace {

// Compared as exact text with the message of a queued write, so a change of wording in the program
// has to be made here too.
const QString kQueuedOffline =
    QStringLiteral("لا يوجد اتصال حاليًا — تم حفظ العملية محليًا وستتم مزامنتها تلقائيًا عند عودة الاتصال");
// Expected when a request is refused with 401 before anything goes over the network.
const QString kSessionExpired = QStringLiteral("انتهت صلاحية الجلسة — يرجى إعادة المحاولة");
// Given to the engine in SetUp, and the slow-answer case derives its delay from it: 1500 * 3 =
// 4500 ms. Raising it also lengthens the hang and delay cases, which must end within the 10000 ms
// wait of KeptItem.
constexpr int kSendTimeoutMs = 1500;

js::Record customer(const QString &name)
{
    js::Record r;
    r.insert(QStringLiteral("name"), name);
    return r;
}

// Keeps the order of the list, so comparing its result checks order and duplicates as well as
// content. A record without a name gives an empty entry and is not skipped.
QStringList names(const js::List &customers)
{
    QStringList out;
    for (const js::Value &c : customers)
        out << c.toMap().value(QStringLiteral("name")).toString();
    return out;
}

class CloudSync : public CloudProgramFixture
{
protected:
    void SetUp() override
    {
        CloudProgramFixture::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function, so it must be checked
        // here before the program is started.
        if (HasFatalFailure())
            return;
        Start start;
        start.limits.queueWaitMs = 3000;
        start.sendTimeoutMs = kSendTimeoutMs;
        startProgram(start);
        pharmacy_ = sim_.addPharmacy(QStringLiteral("owner"), QStringLiteral("secret123"));
        token_ = sim_.issueToken(pharmacy_);
    }

    // What the outbox lists as queued, in queue order. An item can be gone from here while its
    // file is still on disk for a moment, which is why itemFiles() is separate.
    static QStringList outboxPaths()
    {
        QStringList out;
        for (const js::Record &item : sync::Outbox::current().queue())
            out << item.value(QLatin1StringView("path")).toString();
        return out;
    }
    QStringList itemFiles() const
    {
        return QDir(folder_.filePath(QStringLiteral("outbox"))).entryList({QStringLiteral("*.json")}, QDir::Files);
    }
    // Goes through the engine, which begins sending without a call to trySync(), and returns the
    // item's id. Tests that need several items in place before the first send put them into the
    // Outbox directly and call trySync() themselves.
    QString queue(const QString &path, const js::Record &body, const QString &token)
    {
        return engine_->enqueue(QStringLiteral("POST"), path, body, token, std::nullopt, pharmacy_);
    }
    // The server's side of the story: what was really applied, not what the program believes was
    // sent.
    js::List customers() const { return sim_.customers(pharmacy_); }

    QString pharmacy_;
    QString token_;
};

TEST_F(CloudSync, OfflineWriteSurvivesARestartAndReachesTheServerOnce)
{
    sim_.setOffline(true);
    const auto write = settle(client_->post(QStringLiteral("/customers"), customer(QStringLiteral("ليلى")), token_,
                                            QStringLiteral("إضافة زبون")));
    ASSERT_TRUE(write.queued());
    EXPECT_EQ(write.queued()->message(), kQueuedOffline);
    // The write has set off a pass of its own; it must end before the files are counted and the
    // program is restarted.
    ASSERT_TRUE(spinUntil([this] { return !engine_->isDraining(); }));
    EXPECT_EQ(itemFiles().size(), 1);

    restartProgram();
    EXPECT_EQ(outboxPaths(), QStringList{QStringLiteral("/customers")});
    sim_.setOffline(false);
    // The counts below then cover only what is sent after the restart.
    sim_.clearRequestLog();

    ASSERT_TRUE(settle(engine_->trySync()).ok());
    EXPECT_EQ(names(customers()), QStringList{QStringLiteral("ليلى")});
    EXPECT_EQ(sim_.requestCount("POST", QStringLiteral("/customers")), 1);
    EXPECT_TRUE(outboxPaths().isEmpty());
    // The answered item's file goes off the interface thread, once the
    // books' log is on the disk.
    sync::OutboxStore::instance().waitForFiles();
    EXPECT_TRUE(itemFiles().isEmpty());

    // Nothing is left to send a second time.
    ASSERT_TRUE(settle(engine_->trySync()).ok());
    EXPECT_EQ(sim_.requestCount("POST", QStringLiteral("/customers")), 1);
}

TEST_F(CloudSync, AnswersComeBackInQueueOrder)
{
    QStringList heard;
    for (int i = 1; i <= 5; ++i) {
        const QString name = QStringLiteral("زبون %1").arg(i);
        const QString id = sync::Outbox::current().enqueue(
            QStringLiteral("POST"), QStringLiteral("/customers"), customer(name), token_, std::nullopt,
            pharmacy_, client_->baseUrl());
        // The callback is attached by item id before trySync() starts the sending, so no answer
        // can arrive unheard. It holds heard by reference, which outlives the pass that settle()
        // waits for.
        engine_->setCallbacks(id, [&heard](const js::Value &answer) {
            heard << answer.toMap().value(QStringLiteral("customer")).toMap().value(QStringLiteral("name")).toString();
        });
    }
    ASSERT_TRUE(settle(engine_->trySync()).ok());
    const QStringList expected{QStringLiteral("زبون 1"), QStringLiteral("زبون 2"), QStringLiteral("زبون 3"),
                               QStringLiteral("زبون 4"), QStringLiteral("زبون 5")};
    EXPECT_EQ(names(customers()), expected);
    EXPECT_EQ(heard, expected);
}

TEST_F(CloudSync, EveryQueuedSendCarriesItsItemIdAsIdempotencyKey)
{
    const QString first = queue(QStringLiteral("/customers"), customer(QStringLiteral("a")), token_);
    const QString second = queue(QStringLiteral("/customers"), customer(QStringLiteral("b")), token_);
    // An empty queue means both items were answered, so the log read next holds both sends.
    ASSERT_TRUE(spinUntil([] { return sync::Outbox::current().count() == 0; }));
    const QList<LoggedRequest> log = sim_.requestsTo("POST", QStringLiteral("/customers"));
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log.at(0).header("Idempotency-Key"), first.toUtf8());
    EXPECT_EQ(log.at(1).header("Idempotency-Key"), second.toUtf8());
    EXPECT_EQ(log.at(0).header("Authorization"), "Bearer " + token_.toUtf8());
    EXPECT_FALSE(log.at(0).header("X-Device-Id").isEmpty());
}

TEST_F(CloudSync, WriteAppliedButAnswerLostIsAppliedOnlyOnce)
{
    // Qt sends a request again on its own when the connection closes before
    // an answer; all those copies are dropped after the write was applied.
    const int fault = sim_.addFault(FaultRule::dropAfterApply().on("POST", QStringLiteral("/customers")).always());
    queue(QStringLiteral("/customers"), customer(QStringLiteral("مرة واحدة")), token_);
    // The pass ends with the item still queued although the server has already stored the
    // customer: without an answer the program cannot know the write was applied.
    ASSERT_TRUE(spinUntil([this] { return !engine_->isDraining(); }));
    EXPECT_EQ(outboxPaths(), QStringList{QStringLiteral("/customers")});
    EXPECT_EQ(customers().size(), 1);

    sim_.removeFault(fault);
    ASSERT_TRUE(settle(engine_->trySync()).ok());
    EXPECT_TRUE(outboxPaths().isEmpty());
    EXPECT_EQ(names(customers()), QStringList{QStringLiteral("مرة واحدة")});
    // At least one, not exactly one, because the copies Qt sends by itself can be counted as
    // replays too.
    EXPECT_GE(sim_.idempotentReplays(), 1);
}

TEST_F(CloudSync, RefusedSessionMarksItsItemsAndHoldsThemWhileOthersGo)
{
    const QString stale = sim_.issueToken(pharmacy_);
    sim_.revokeToken(stale);
    // Filled directly so that all three items are queued before the pass begins.
    sync::Outbox outbox = sync::Outbox::current();
    outbox.enqueue(QStringLiteral("POST"), QStringLiteral("/customers"), customer(QStringLiteral("a")), stale,
                   std::nullopt, pharmacy_, client_->baseUrl());
    outbox.enqueue(QStringLiteral("POST"), QStringLiteral("/customers"), customer(QStringLiteral("b")), stale,
                   std::nullopt, pharmacy_, client_->baseUrl());
    outbox.enqueue(QStringLiteral("POST"), QStringLiteral("/customers"), customer(QStringLiteral("c")),
                   token_, std::nullopt, pharmacy_, client_->baseUrl());

    ASSERT_TRUE(settle(engine_->trySync()).ok());
    EXPECT_EQ(names(customers()), QStringList{QStringLiteral("c")});
    // Two requests for three items: a is sent and refused, b is held back because it has the same
    // token, and c goes with the valid one. So only a carries the failure mark, while both a and b
    // stay queued.
    EXPECT_EQ(sim_.requestCount("POST", QStringLiteral("/customers")), 2);
    const QList<js::Record> left = outbox.queue();
    ASSERT_EQ(left.size(), 2);
    EXPECT_TRUE(sync::OutboxStore::isAuthFailed(left.at(0)));
    EXPECT_FALSE(sync::OutboxStore::isAuthFailed(left.at(1)));
    EXPECT_TRUE(engine_->lastStatus()->needsLogin);

    // Later passes leave the session alone until a sign-in moves its items.
    ASSERT_TRUE(settle(engine_->trySync()).ok());
    EXPECT_EQ(sim_.requestCount("POST", QStringLiteral("/customers")), 2);
    // The new token comes first, the old one second. After this a and b go out in their old order,
    // behind c, which was already applied.
    outbox.retag(token_, stale, pharmacy_);
    ASSERT_TRUE(settle(engine_->trySync()).ok());
    EXPECT_EQ(names(customers()), (QStringList{QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_FALSE(engine_->lastStatus()->needsLogin);
}

TEST_F(CloudSync, RejectedWriteIsDroppedAndReported)
{
    sim_.addFault(FaultRule::answer(403, R"({"message":"الحساب موقوف"})").on("POST", QStringLiteral("/customers")));
    std::optional<api::ApiException> rejected;
    engine_->enqueue(QStringLiteral("POST"), QStringLiteral("/customers"), customer(QStringLiteral("a")), token_,
                     std::nullopt, pharmacy_, [](const js::Value &) {},
                     [&rejected](const api::ApiException &e) { rejected = e; });
    // The rejection can be reported before the pass is over, so the end of the pass is awaited
    // separately before the queue is checked.
    ASSERT_TRUE(spinUntil([&] { return rejected.has_value(); }));
    EXPECT_EQ(rejected->statusCode(), 403);
    EXPECT_EQ(rejected->message(), QStringLiteral("الحساب موقوف"));
    ASSERT_TRUE(spinUntil([this] { return !engine_->isDraining(); }));
    EXPECT_TRUE(outboxPaths().isEmpty());
    EXPECT_TRUE(customers().isEmpty());
}

struct KeepCase {
    const char *name;
    FaultRule fault;
};

// CloudSync already brings in the gtest Test base, so only the parameter interface is added;
// TestWithParam would bring in a second one.
class KeptItem : public CloudSync, public ::testing::WithParamInterface<KeepCase>
{
};

TEST_P(KeptItem, StaysQueuedAndIsAppliedOnceLater)
{
    const int fault = sim_.addFault(GetParam().fault);
    queue(QStringLiteral("/customers"), customer(QStringLiteral("a")), token_);
    ASSERT_TRUE(spinUntil([this] { return !engine_->isDraining(); }, 10000));
    EXPECT_EQ(outboxPaths(), QStringList{QStringLiteral("/customers")});
    // Each fault must stop the write from being applied; a write applied without an answer is
    // covered by its own test above.
    EXPECT_TRUE(customers().isEmpty());

    // The rule has to go before the next pass, or the retry would meet the same fault again.
    sim_.removeFault(fault);
    sim_.releaseHangs();
    ASSERT_TRUE(settle(engine_->trySync()).ok());
    EXPECT_TRUE(outboxPaths().isEmpty());
    // Exactly one customer, so a request that was held or delayed earlier must not add a second.
    EXPECT_EQ(names(customers()), QStringList{QStringLiteral("a")});
}

// Answers of 500, 502 and 429, like no answer in time or a lost connection, keep the item, whereas
// the 403 above drops it. The rules use always() so that repeated sends meet the fault as well,
// until the test removes it.
INSTANTIATE_TEST_SUITE_P(
    Faults, KeptItem,
    ::testing::Values(
        KeepCase{"server_error_500", FaultRule::answer(500).on("POST", QStringLiteral("/customers")).always()},
        KeepCase{"bad_gateway_html",
                 FaultRule::answerRaw(502, "<html>Bad Gateway</html>", "text/html").on("POST", QStringLiteral("/customers")).always()},
        KeepCase{"throttled_429", FaultRule::answer(429).on("POST", QStringLiteral("/customers")).always()},
        KeepCase{"hang_past_the_time_out", FaultRule::hang().on("POST", QStringLiteral("/customers")).always()},
        KeepCase{"connection_dropped", FaultRule::drop().on("POST", QStringLiteral("/customers")).always()},
        KeepCase{"slower_than_the_time_out",
                 FaultRule::delay(kSendTimeoutMs * 3).on("POST", QStringLiteral("/customers")).always()}),
    vamlor::test::CaseName());

TEST_F(CloudSync, QueuedWritesAndTokensStayWithTheServerTheyWereMadeFor)
{
    sync::Outbox::current().enqueue(QStringLiteral("POST"), QStringLiteral("/customers"),
                                    customer(QStringLiteral("old")), token_, std::nullopt, pharmacy_,
                                    QStringLiteral("https://old.example/api"));
    queue(QStringLiteral("/customers"), customer(QStringLiteral("here")), token_);
    // The size check matters: with both items queued it is 2, so the wait cannot end before the
    // item for this server has left.
    ASSERT_TRUE(spinUntil([this] { return !engine_->isDraining() && outboxPaths().size() == 1; }));
    EXPECT_EQ(names(customers()), QStringList{QStringLiteral("here")});
    EXPECT_EQ(sim_.requestCount("POST", QStringLiteral("/customers")), 1);

    // A token issued by another server is not shown to this one.
    const QString foreign = QStringLiteral("token-of-another-server");
    // The hook is static and can outlive this test's locals, so the token is captured by value.
    api::ApiClient::tokenBaseUrl = [foreign](const QString &token) {
        return token == foreign ? QStringLiteral("https://old.example/api") : QString();
    };
    sim_.clearRequestLog();
    const auto refused = settle(client_->get(QStringLiteral("/pharmacy/me"), foreign));
    ASSERT_TRUE(refused.apiError());
    EXPECT_EQ(refused.apiError()->statusCode(), 401);
    EXPECT_EQ(refused.apiError()->message(), kSessionExpired);
    // The empty log shows that the 401 was made by the client itself and the token never left the
    // program.
    EXPECT_TRUE(sim_.requests().isEmpty());
}

TEST_F(CloudSync, QueryTextReachesTheServerAsEncoded)
{
    js::Record query;
    query.insert(QStringLiteral("q"), QStringLiteral("أ ب&c=d+e"));
    query.insert(QStringLiteral("per_page"), 5);
    const auto got = settle(client_->get(QStringLiteral("/customers"), token_, query));
    ASSERT_TRUE(got.ok());
    const QList<LoggedRequest> log = sim_.requestsTo("GET", QStringLiteral("/customers"));
    ASSERT_EQ(log.size(), 1);
    // The space becomes + and the typed plus becomes %2B, so the two stay distinct; & and = become
    // %26 and %3D, so the text cannot split into further parameters. Parameters keep the order in
    // which they were inserted.
    EXPECT_EQ(log.at(0).query, QStringLiteral("q=%D8%A3+%D8%A8%26c%3Dd%2Be&per_page=5"));
}

} // namespace
