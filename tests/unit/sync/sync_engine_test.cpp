// The sync engine over a fake network: what each kind of server answer does
// to the outbox and to the callbacks, per-session blocking, single flight,
// bounded waits, triggers and the published status.

#include "core/db/local_db.h"
#include "core/js/json.h"
#include "core/sync/outbox.h"
#include "core/sync/outbox_store.h"
#include "support/api_test_base.h"

#include <QDir>
#include <QFile>

using namespace vamlor;
using namespace vamlor::test;
using api::HttpResponse;

namespace {

// The statuses an engine publishes while the log exists.
class StatusLog
{
public:
    explicit StatusLog(sync::SyncEngine &engine)
    {
        // context_ is the receiver of the connection, so the connection ends with the log and a
        // later status cannot reach a log that is gone.
        QObject::connect(&engine, &sync::SyncEngine::statusChanged, &context_,
                         [this](const sync::SyncStatus &status) { seen_.append(status); });
    }
    qsizetype count() const { return seen_.size(); }
    sync::SyncStatus at(qsizetype i) const { return seen_.at(i); }

private:
    QObject context_;
    QList<sync::SyncStatus> seen_;
};

const QString T1 = QStringLiteral("token-one");
const QString T2 = QStringLiteral("token-two");

class SyncEngineTest : public ApiTestBase
{
protected:
    // Three items: A and B of session T1, then C of session T2.
    void queueABC()
    {
        // The ids are kept because the store makes them up; names() turns them back into letters
        // for readable comparisons. A and B share a session so that the fate of A can hold B back,
        // while C shows whether another session is affected.
        a_ = queueItem(QStringLiteral("/a"), T1, R"({"n":"a"})");
        b_ = queueItem(QStringLiteral("/b"), T1, R"({"n":"b"})");
        c_ = queueItem(QStringLiteral("/c"), T2, R"({"n":"c"})");
    }
    // Item names ("A", "B", "C") of ids.
    QStringList names(const QStringList &ids) const
    {
        QStringList out;
        // An id that belongs to none of the three is passed through as it is, so an unexpected
        // item shows up in the comparison and is not lost.
        for (const QString &id : ids)
            out << (id == a_ ? QStringLiteral("A") : id == b_ ? QStringLiteral("B") : id == c_ ? QStringLiteral("C") : id);
        return out;
    }
    QStringList sentNames() const
    {
        QStringList out;
        // Keeps what follows the last slash, in capitals: "POST /a" becomes "A", the same form
        // that names() gives.
        for (const QString &s : http_.sent())
            out << s.mid(s.lastIndexOf(QLatin1Char('/')) + 1).toUpper();
        return out;
    }
    // Writes what the callbacks hear into log_, for example "done A {"id":7}" or "rejected A 409".
    // A rejection without an HTTP status, such as an unreadable stored body, is logged as -1.
    void recordCallbacks(const QString &id, const QString &name)
    {
        engine().setCallbacks(
            id,
            [this, name](const js::Value &body) {
                log_ << QStringLiteral("done ") + name + QLatin1Char(' ') + QString::fromUtf8(js::toJson(body));
            },
            [this, name](const api::ApiException &e) {
                log_ << QStringLiteral("rejected ") + name + QLatin1Char(' ') +
                            QString::number(e.statusCode().value_or(-1));
            });
    }

    QString a_, b_, c_;
    QStringList log_;
};

// --- one table of server answers ------------------------------------------

struct AnswerCase {
    const char *name;
    // Answers the request for A alone; B and C, when they are sent, get a 201 from the handler.
    FakeReply replyToA;
    QStringList remaining;  // items left, in order
    QStringList sent;       // items sent in the pass, in order
    QStringList callbacks;  // what A's callbacks heard
    bool aRefused;          // A marked as refused for its session
};

class ServerAnswer : public SyncEngineTest, public ::testing::WithParamInterface<AnswerCase>
{
};

TEST_P(ServerAnswer, DecidesTheFateOfTheItemAndOfItsSessionsLaterItems)
{
    const AnswerCase &c = GetParam();
    queueABC();
    recordCallbacks(a_, QStringLiteral("A"));
    // The script covers /a and the handler answers the other paths, so a difference in what
    // happens to B or C comes from the answer to A.
    http_.script("POST", QStringLiteral("/a"), c.replyToA);
    http_.setHandler([](const api::HttpRequest &, const QString &) { return FakeReply::json(201, R"({"ok":1})"); });
    // Made after the items are queued, so the count below covers only what the pass itself
    // publishes.
    StatusLog statuses(engine());

    const auto run = settle(engine().trySync());
    ASSERT_TRUE(run.ok());

    EXPECT_EQ(sentNames(), c.sent);
    EXPECT_EQ(names(outboxIds()), c.remaining);
    EXPECT_EQ(log_, c.callbacks);
    // An item that has left the outbox is expected to read as not refused, so this holds for the
    // removed cases too.
    EXPECT_EQ(sync::OutboxStore::isAuthFailed(outboxItem(a_)), c.aRefused);

    // Every item went out with its own id as the idempotency key.
    for (const api::HttpRequest &r : http_.requests()) {
        const QString name = http_.pathOf(r).mid(1).toUpper();
        const QString id = name == QLatin1String("A") ? a_ : name == QLatin1String("B") ? b_ : c_;
        EXPECT_EQ(FakeHttpTransport::header(r, "Idempotency-Key"), id.toUtf8());
        EXPECT_EQ(FakeHttpTransport::header(r, "Authorization"),
                  QByteArray("Bearer ") + (name == QLatin1String("C") ? T2 : T1).toUtf8());
    }

    // One drain publishes one status, at its end, however many items it went through.
    ASSERT_EQ(statuses.count(), 1);
    const auto status = statuses.at(0);
    EXPECT_EQ(status.pendingCount, c.remaining.size());
    EXPECT_EQ(status.needsLogin, c.aRefused);
    // Only a pass that heard no usable answer says the server is out of reach.
    EXPECT_EQ(status.serverUnreachable, c.sent == QStringList{QStringLiteral("A")});
    EXPECT_EQ(engine().lastStatus(), status);
}

const QStringList kNone;
const QStringList kAll{QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")};
const QStringList kAB{QStringLiteral("A"), QStringLiteral("B")};
const QStringList kAC{QStringLiteral("A"), QStringLiteral("C")};
const QStringList kOnlyA{QStringLiteral("A")};

// The rows fall into three groups. A final answer (a success, or a refusal such as 403, 409 or
// 422) removes A and lets all three go out. A 401, 408, 425, 429 or 5xx keeps A and holds B back
// to preserve the order within the session, but C still goes; only the 401 also marks A as
// refused. No usable answer ends the pass at once and keeps everything. A success with broken JSON
// belongs to the last group, because its result cannot be read, while an HTML body on a 500 is
// still an answer.
INSTANTIATE_TEST_SUITE_P(
    Table, ServerAnswer,
    ::testing::Values(
        AnswerCase{"created_201", FakeReply::json(201, R"({"id":7})"), kNone, kAll, {R"(done A {"id":7})"}, false},
        AnswerCase{"replayed_answer_200", FakeReply::json(200, R"({"id":7})"), kNone, kAll, {R"(done A {"id":7})"},
                   false},
        AnswerCase{"no_content_204", FakeReply::json(204, ""), kNone, kAll, {"done A null"}, false},
        AnswerCase{"duplicate_key_409", FakeReply::json(409, R"({"message":"exists"})"), kNone, kAll,
                   {"rejected A 409"}, false},
        AnswerCase{"session_refused_401", FakeReply::json(401), kAB, kAC, {}, true},
        AnswerCase{"forbidden_403", FakeReply::json(403, R"({"message":"rejected"})"), kNone, kAll,
                   {"rejected A 403"}, false},
        AnswerCase{"not_found_404", FakeReply::json(404), kNone, kAll, {"rejected A 404"}, false},
        AnswerCase{"request_timeout_408", FakeReply::json(408), kAB, kAC, {}, false},
        AnswerCase{"too_early_425", FakeReply::json(425), kAB, kAC, {}, false},
        AnswerCase{"invalid_422", FakeReply::json(422, R"({"errors":{"n":["bad"]}})"), kNone, kAll,
                   {"rejected A 422"}, false},
        AnswerCase{"throttled_429", FakeReply::json(429), kAB, kAC, {}, false},
        AnswerCase{"server_error_500", FakeReply::json(500, "<html>error</html>"), kAB, kAC, {}, false},
        AnswerCase{"unavailable_503", FakeReply::json(503), kAB, kAC, {}, false},
        AnswerCase{"hang_past_the_time_out", FakeReply::hang(), kAll, kOnlyA, {}, false},
        AnswerCase{"malformed_json_in_a_success", FakeReply::json(200, R"({"id":)"), kAll, kOnlyA, {}, false},
        AnswerCase{"connection_dropped", FakeReply::fail(HttpResponse::Failure::Connection), kAll, kOnlyA, {},
                   false},
        AnswerCase{"certificate_refused", FakeReply::fail(HttpResponse::Failure::Certificate), kAll, kOnlyA, {},
                   false}),
    vamlor::test::CaseName());

// --- ordering, idempotency and address --------------------------------------

TEST_F(SyncEngineTest, ItemWhoseAnswerWasLostIsResentWithTheSameKey)
{
    const QString id = queueItem(QStringLiteral("/customers"), T1, R"({"name":"x"})");
    // Scripted once: the first send fails and the second is taken. The server may have carried out
    // the first request before the connection dropped, so the key and the body must be the same
    // for it to recognise the repeat.
    http_.script("POST", QStringLiteral("/customers"), FakeReply::fail(HttpResponse::Failure::Connection));
    ASSERT_TRUE(settle(engine().trySync()).ok());
    EXPECT_TRUE(engine().lastStatus()->serverUnreachable);
    ASSERT_TRUE(settle(engine().trySync()).ok());
    EXPECT_FALSE(engine().lastStatus()->serverUnreachable);

    ASSERT_EQ(http_.requests().size(), 2);
    EXPECT_EQ(FakeHttpTransport::header(http_.requests().at(0), "Idempotency-Key"), id.toUtf8());
    EXPECT_EQ(FakeHttpTransport::header(http_.requests().at(1), "Idempotency-Key"), id.toUtf8());
    EXPECT_EQ(http_.requests().at(0).body, http_.requests().at(1).body);
    EXPECT_TRUE(outbox().isEmpty());
}

TEST_F(SyncEngineTest, ItemQueuedForAnotherServerStaysAndDoesNotHoldBackTheRest)
{
    // Holds another server's address, so it must not go to the current one. It shares T1 with the
    // items behind it, yet being skipped does not hold them back as a failed send would.
    const QString foreign = queueItem(QStringLiteral("/old"), T1, "{}", false, QStringLiteral("https://old.example/api"));
    queueItem(QStringLiteral("/legacy"), T1, "{}", false, QString()); // queued before addresses were kept
    queueItem(QStringLiteral("/new"), T1, "{}");

    ASSERT_TRUE(settle(engine().trySync()).ok());
    EXPECT_EQ(http_.sent(), (QStringList{QStringLiteral("POST /legacy"), QStringLiteral("POST /new")}));
    EXPECT_EQ(outboxIds(), QStringList{foreign});
}

TEST_F(SyncEngineTest, ItemsWithoutTokenAreOneMoreSession)
{
    queueItem(QStringLiteral("/x1"), std::nullopt, "{}");
    queueItem(QStringLiteral("/x2"), std::nullopt, "{}");
    queueItem(QStringLiteral("/y"), T1, "{}");
    // The 503 keeps x1 and holds back x2, as within any session: items without a token form one
    // group. The item of T1 is not affected.
    http_.script("POST", QStringLiteral("/x1"), FakeReply::json(503));

    ASSERT_TRUE(settle(engine().trySync()).ok());
    EXPECT_EQ(http_.sent(), (QStringList{QStringLiteral("POST /x1"), QStringLiteral("POST /y")}));
    EXPECT_FALSE(FakeHttpTransport::hasHeader(http_.requests().at(0), "Authorization"));
}

TEST_F(SyncEngineTest, RefusedItemsAreSkippedUntilASignInClearsThem)
{
    // The fourth argument stores the item as already refused. Only /a carries the mark, but /b
    // waits as well because it belongs to the same session and must not overtake it.
    const QString refused = queueItem(QStringLiteral("/a"), T1, "{}", true);
    queueItem(QStringLiteral("/b"), T1, "{}");
    queueItem(QStringLiteral("/c"), T2, "{}");
    ASSERT_TRUE(settle(engine().trySync()).ok());
    EXPECT_EQ(http_.sent(), QStringList{QStringLiteral("POST /c")});
    EXPECT_EQ(outbox().size(), 2);
    EXPECT_TRUE(engine().lastStatus()->needsLogin);

    // Stands for a new sign-in: the items of T1 take the new token and lose the refused mark, so
    // the next pass sends both in their old order.
    sync::Outbox::current().retag(QStringLiteral("token-new"), T1, QStringLiteral("P1"));
    ASSERT_TRUE(settle(engine().trySync()).ok());
    // Skips the first request, /c, which went out in the pass before the sign-in.
    EXPECT_EQ(http_.sent().mid(1), (QStringList{QStringLiteral("POST /a"), QStringLiteral("POST /b")}));
    EXPECT_EQ(FakeHttpTransport::header(http_.requests().at(1), "Authorization"), QByteArray("Bearer token-new"));
    EXPECT_FALSE(engine().lastStatus()->needsLogin);
    Q_UNUSED(refused);
}

struct BodyCase {
    const char *name;
    QString storedBody; // the item's body text; null: no body
    QByteArray sent;    // the body that goes out
    bool dropped;
};

class QueuedBody : public SyncEngineTest, public ::testing::WithParamInterface<BodyCase>
{
};

TEST_P(QueuedBody, IsSentAsStoredAndAnUnreadableOneDoesNotBlockItsSession)
{
    const BodyCase &c = GetParam();
    const QString first = queueItem(QStringLiteral("/first"), T1);
    // The body is changed in the store after queueing, so it can hold text that the normal way in
    // might not produce.
    sync::OutboxStore::instance().update(
        [&](const js::Record &item) { return item.value(QLatin1StringView("id")).toString() == first; },
        [&](const js::Record &) {
            js::Record patch;
            // A null QString becomes a JSON null, meaning no body. That differs from the stored
            // text "null", although the table expects an empty body on the wire for both.
            patch.insert(QLatin1StringView("body"), c.storedBody.isNull() ? js::Value(nullptr) : js::Value(c.storedBody));
            return patch;
        });
    queueItem(QStringLiteral("/second"), T1, "{}");

    ASSERT_TRUE(settle(engine().trySync()).ok());
    EXPECT_TRUE(outbox().isEmpty());
    // An unreadable item leaves the outbox without being sent, and the second item of the same
    // session still goes out. If it stayed, it would block that session in every pass.
    if (c.dropped) {
        EXPECT_EQ(http_.sent(), QStringList{QStringLiteral("POST /second")});
        return;
    }
    ASSERT_EQ(http_.requests().size(), 2);
    EXPECT_EQ(http_.requests().at(0).body, c.sent);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QueuedBody,
    ::testing::Values(BodyCase{"object", QStringLiteral(R"({"a":[1,2]})"), R"({"a":[1,2]})", false},
                      BodyCase{"list", QStringLiteral("[1,2]"), "[1,2]", false},
                      BodyCase{"none", QString(), "", false},
                      BodyCase{"json_null", QStringLiteral("null"), "", false},
                      BodyCase{"unreadable", QStringLiteral(R"({"a":)"), "", true}),
    vamlor::test::CaseName());

TEST_F(SyncEngineTest, AnItemDroppedForAnUnreadableBodyIsReportedToItsCaller)
{
    // Otherwise whoever queued it (an e-invoice marked "pending") would wait
    // for an answer that never comes.
    const QString first = queueItem(QStringLiteral("/first"), T1, "{}");
    recordCallbacks(first, QStringLiteral("A"));
    sync::OutboxStore::instance().update(
        [&](const js::Record &item) { return item.value(QLatin1StringView("id")).toString() == first; },
        [](const js::Record &) {
            js::Record patch;
            patch.insert(QLatin1StringView("body"), QStringLiteral(R"({"a":)"));
            return patch;
        });
    // Each entry is the refusal text given to the listener; an empty optional would mean that the
    // server took the item.
    QList<std::optional<QString>> heard;
    sync::SyncEngine::itemSettled = [&heard](const js::Record &, const std::optional<QString> &refusal) {
        heard.append(refusal);
    };
    // The outcome is put aside so that the static hook is cleared before an assertion can end the
    // test. The hook refers to the local list heard and must not outlive it.
    const bool ran = settle(engine().trySync()).ok();
    sync::SyncEngine::itemSettled = nullptr;
    ASSERT_TRUE(ran);

    EXPECT_TRUE(outbox().isEmpty());
    EXPECT_TRUE(http_.sent().isEmpty());
    EXPECT_EQ(log_, QStringList{QStringLiteral("rejected A -1")});
    ASSERT_EQ(heard.size(), 1);
    // The listener gets a reason although no server spoke, so it can tell this end apart from an
    // accepted item.
    ASSERT_TRUE(heard.at(0).has_value());
    EXPECT_FALSE(heard.at(0)->isEmpty());
}

// --- callbacks --------------------------------------------------------------

TEST_F(SyncEngineTest, EnqueueQueuesForTheCurrentServerAndReportsTheAnswer)
{
    http_.script("POST", QStringLiteral("/customers"), FakeReply::json(201, R"({"id":5})"));
    js::Value heard;
    // enqueue starts the sending itself: the test never calls trySync, only lets the event loop
    // run.
    const QString id = engine().enqueue(QStringLiteral("POST"), QStringLiteral("/customers"), json(R"({"n":1})"), T1,
                                        QStringLiteral("إضافة"), QStringLiteral("P1"),
                                        [&heard](const js::Value &body) { heard = body; });
    // Read right after enqueue, before the event loop turns, while the item is still in the
    // outbox.
    const js::Record item = outboxItem(id);
    EXPECT_EQ(item.value(QLatin1StringView("base_url")).toString(), QString::fromLatin1(kBaseUrl));
    EXPECT_EQ(item.value(QLatin1StringView("pharmacy_id")).toString(), QStringLiteral("P1"));

    ASSERT_TRUE(spinUntil([] { return outbox().isEmpty(); }));
    // The outbox may be seen empty while the drain is still winding up, so the test waits for an
    // idle engine before it looks at the answer.
    waitIdle();
    EXPECT_EQ(QString::fromUtf8(js::toJson(heard)), QStringLiteral(R"({"id":5})"));
}

TEST_F(SyncEngineTest, FailingCallbackDoesNotStopThePass)
{
    queueABC();
    // The exception comes after the server has taken the item, so it must neither keep the item
    // nor stop the ones behind it. The callbacks of /b do the same on the refusal side.
    engine().setCallbacks(a_, [](const js::Value &) { throw std::runtime_error("listener broke"); });
    http_.script("POST", QStringLiteral("/b"), FakeReply::json(422));
    engine().setCallbacks(b_, [](const js::Value &) {}, [](const api::ApiException &) {
        throw std::runtime_error("listener broke");
    });
    ASSERT_TRUE(settle(engine().trySync()).ok());
    EXPECT_EQ(http_.sent().size(), 3);
    EXPECT_TRUE(outbox().isEmpty());
}

TEST_F(SyncEngineTest, RejectionWithoutOnRejectedIsDroppedQuietly)
{
    queueABC();
    bool done = false;
    // Only the success callback is given. The 400 removes the item without calling it, so a
    // refusal is not mistaken for a success.
    engine().setCallbacks(a_, [&done](const js::Value &) { done = true; });
    http_.script("POST", QStringLiteral("/a"), FakeReply::json(400));
    ASSERT_TRUE(settle(engine().trySync()).ok());
    EXPECT_FALSE(done);
    EXPECT_TRUE(outbox().isEmpty());
}

// A process ended while the caller records an answer must find the item
// still queued at its next start (it is sent again under the same key), never
// an item gone whose answer nobody recorded.
struct AnswerOrderCase {
    const char *name;
    FakeReply reply;     // for the item; none: its stored body is unreadable
    bool unreadableBody;
    const char *heard;   // the callback told
};

class AnswerOrder : public SyncEngineTest, public ::testing::WithParamInterface<AnswerOrderCase>
{
};

TEST_P(AnswerOrder, TheCallerIsToldWhileTheItemIsStillQueuedAndTheItemLeavesAfterwards)
{
    // Looks at the outbox from inside the callback, the one moment at which the order of telling
    // and removing can be seen.
    const AnswerOrderCase &c = GetParam();
    const QString id = queueItem(QStringLiteral("/a"), T1, R"({"n":"a"})");
    if (c.unreadableBody) {
        sync::OutboxStore::instance().update(
            [&](const js::Record &item) { return item.value(QLatin1StringView("id")).toString() == id; },
            [](const js::Record &) {
                js::Record patch;
                patch.insert(QLatin1StringView("body"), QStringLiteral(R"({"n":)"));
                return patch;
            });
    }
    // Set for the unreadable body as well, where it is never used: that item is rejected before a
    // request is made.
    http_.script("POST", QStringLiteral("/a"), c.reply);
    QStringList heard;
    const auto seen = [&](const QString &what) {
        heard << what;
        // Queued on the disk as in memory, and known as the one answered.
        EXPECT_EQ(outboxIds(), QStringList{id}) << what.toStdString();
        // The file is checked apart from the list in memory because it is what a restarted process
        // would find; the name of the file is derived from the sequence number of the item.
        EXPECT_TRUE(QFile::exists(sync::OutboxStore::instance().fileOf(
            outboxItem(id).value(QLatin1StringView("seq")).toInteger())))
            << what.toStdString();
        // While the callback runs, the engine names the item being answered, so a caller can tell
        // it from items still waiting. After the pass the name is empty again.
        EXPECT_EQ(engine().answeringItem(), id) << what.toStdString();
    };
    engine().setCallbacks(
        id, [&](const js::Value &) { seen(QStringLiteral("done")); },
        [&](const api::ApiException &) { seen(QStringLiteral("rejected")); });
    ASSERT_TRUE(settle(engine().trySync()).ok());

    EXPECT_EQ(heard, QStringList{QString::fromLatin1(c.heard)});
    EXPECT_TRUE(outbox().isEmpty());
    EXPECT_TRUE(engine().answeringItem().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnswerOrder,
    ::testing::Values(AnswerOrderCase{"taken", FakeReply::json(201, R"({"id":7})"), false, "done"},
                      AnswerOrderCase{"refused_for_good", FakeReply::json(422), false, "rejected"},
                      AnswerOrderCase{"unreadable_body", FakeReply::json(201), true, "rejected"}),
    vamlor::test::CaseName());

TEST_F(SyncEngineTest, EveryItemThatLeavesTheQueueIsToldToTheListener)
{
    // Also items without callbacks: they may have been queued before a restart.
    queueABC();
    QStringList heard;
    // A null refusal means taken. For /b the text is the message field of the server's answer, so
    // the listener can show the reason as the server gave it.
    sync::SyncEngine::itemSettled = [&heard](const js::Record &item, const std::optional<QString> &refusal) {
        heard.append(item.value(QLatin1StringView("path")).toString() + QLatin1Char(' ') +
                     refusal.value_or(QStringLiteral("taken")));
    };
    http_.script("POST", QStringLiteral("/b"), FakeReply::json(422, R"({"message":"مرفوض"})"));
    ASSERT_TRUE(settle(engine().trySync()).ok());
    sync::SyncEngine::itemSettled = nullptr;
    EXPECT_EQ(heard, (QStringList{QStringLiteral("/a taken"), QStringLiteral("/b مرفوض"), QStringLiteral("/c taken")}));
}

// --- single flight and passes -------------------------------------------------

TEST_F(SyncEngineTest, RequestsDuringAPassLeadToExactlyOneMorePass)
{
    queueItem(QStringLiteral("/a"), T1, "{}");
    // Each 503 leaves the item queued, so every pass sends it again and the number of requests
    // equals the number of passes. Holding the answers keeps the first pass open while more are
    // asked for.
    http_.setHandler([](const api::HttpRequest &, const QString &) { return FakeReply::json(503).hold(); });

    const async::SharedTask<> first = engine().trySync();
    ASSERT_TRUE(spinUntil([&] { return http_.heldCount() == 1; }));
    // Five requests during one pass fold into a single repeat; they are not counted up into five.
    for (int i = 0; i < 5; ++i)
        engine().trySync();
    EXPECT_TRUE(engine().isDraining());

    // Each held answer is let go as it comes; the loop ends on its own.
    while (!first.isDone()) {
        http_.release();
        spinUntil([&] { return first.isDone() || http_.heldCount() > 0; });
    }
    // The first pass and the one repeat. A 503 is an answer, so the asked-for repeat goes ahead;
    // the next test shows that a dropped connection cancels it.
    EXPECT_EQ(http_.count("POST", QStringLiteral("/a")), 2);
    EXPECT_FALSE(engine().isDraining());
}

TEST_F(SyncEngineTest, NoAnswerEndsTheLoopEvenWhenAnotherPassWasAsked)
{
    queueABC();
    http_.script("POST", QStringLiteral("/a"), FakeReply::fail(HttpResponse::Failure::Connection).hold());

    const async::SharedTask<> run = engine().trySync();
    ASSERT_TRUE(spinUntil([&] { return http_.heldCount() == 1; }));
    // Asks for another pass while /a is still in flight. As the answer turns out to be a lost
    // connection, the repeat is not made: it would most likely meet the same failure, and the
    // items stay queued for a later trigger.
    engine().trySync();
    http_.release();
    ASSERT_TRUE(settle(run).ok());
    EXPECT_EQ(http_.sent(), QStringList{QStringLiteral("POST /a")});
    EXPECT_EQ(outbox().size(), 3);
}

TEST_F(SyncEngineTest, ItemsQueuedDuringAPassAreServedByTheNextOne)
{
    queueItem(QStringLiteral("/a"), T1, "{}");
    http_.script("POST", QStringLiteral("/a"), FakeReply::json(201).hold());
    const async::SharedTask<> run = engine().trySync();
    ASSERT_TRUE(spinUntil([&] { return http_.heldCount() == 1; }));
    // Queued while /a is in flight. The same run has to pick it up: the task returned for the
    // first trySync settles only after /b has gone out too.
    engine().enqueue(QStringLiteral("POST"), QStringLiteral("/b"), json("{}"), T1, std::nullopt, std::nullopt);
    http_.release();
    ASSERT_TRUE(settle(run).ok());
    EXPECT_EQ(http_.sent(), (QStringList{QStringLiteral("POST /a"), QStringLiteral("POST /b")}));
    EXPECT_TRUE(outbox().isEmpty());
}

TEST_F(SyncEngineTest, DrainOfAnEmptyQueueEndsAtOnceAndTheNextOneStartsAfresh)
{
    EXPECT_TRUE(settle(engine().trySync()).ok());
    // A drain with nothing to send must give up its single-flight place, or the trySync below
    // would join a finished run and send nothing.
    EXPECT_FALSE(engine().isDraining());
    queueItem(QStringLiteral("/a"), T1, "{}");
    EXPECT_TRUE(settle(engine().trySync()).ok());
    EXPECT_EQ(http_.sent(), QStringList{QStringLiteral("POST /a")});
}

TEST_F(SyncEngineTest, LocalFailureEndsTheDrainPublishesAndLetsTheNextOneStart)
{
    queueItem(QStringLiteral("/a"), T1, "{}");
    // A 401 is used because it makes the engine write a mark into the stored item, which is the
    // local step that is about to fail.
    http_.script("POST", QStringLiteral("/a"), FakeReply::json(401));
    // The refused mark cannot be written: the outbox folder is gone and a
    // file stands in its place.
    const QString folder = sync::OutboxStore::instance().directory();
    ASSERT_TRUE(QDir(folder).removeRecursively());
    {
        // The file closes at the end of this block but stays on the disk, so the folder cannot
        // simply be created again when the item is written.
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    StatusLog statuses(engine());

    const auto failed = settle(engine().trySync());
    // The storage error reaches the waiter. Even so a status is published and the draining state
    // is cleared, so that later drains are not locked out.
    EXPECT_TRUE(failed.error);
    EXPECT_EQ(statuses.count(), 1);
    EXPECT_FALSE(engine().isDraining());

    // Removes the blocking file and puts the folder back. The item is then sent on the next pass,
    // which shows that the mark that could not be written did not stick: a marked item would have
    // been skipped.
    QFile::remove(folder);
    QDir().mkpath(folder);
    http_.script("POST", QStringLiteral("/a"), FakeReply::json(201));
    EXPECT_TRUE(settle(engine().trySync()).ok());
    EXPECT_TRUE(outbox().isEmpty());
}

// --- bounded waits -------------------------------------------------------------

TEST_F(SyncEngineTest, DrainForASessionWithOnlyRefusedItemsAnswersAtOnce)
{
    queueItem(QStringLiteral("/a"), T1, "{}", true);
    // Every item of T1 waits for a sign-in, so waiting the 8 seconds could change nothing. The
    // answer is true at once, with no request and no drain started; it means nothing is left to
    // send for this session, not that its items are gone.
    const auto forSession = settle(engine().drain(8000, T1));
    ASSERT_TRUE(forSession.ok());
    EXPECT_TRUE(*forSession.value);
    EXPECT_TRUE(http_.requests().isEmpty());
    EXPECT_FALSE(engine().isDraining());

    const auto forAll = settle(engine().drain(1000));
    ASSERT_TRUE(forAll.ok());
    // Without a session the question is whether the whole outbox emptied, and the refused item is
    // still in it.
    EXPECT_FALSE(*forAll.value);
}

TEST_F(SyncEngineTest, DrainGivesUpAfterItsTimeOutWithoutStoppingTheDrain)
{
    queueItem(QStringLiteral("/a"), T1, "{}");
    http_.script("POST", QStringLiteral("/a"), FakeReply::json(201).hold());
    const auto waited = settle(engine().drain(30, T1));
    ASSERT_TRUE(waited.ok());
    // false means that the 30 ms ran out. The held request is still in flight, and the engine goes
    // on draining for whoever asks next.
    EXPECT_FALSE(*waited.value);
    EXPECT_TRUE(engine().isDraining());

    ASSERT_TRUE(spinUntil([this] { return http_.heldCount() == 1; }));
    http_.release();
    // Waits for the end of the drain begun above; with the answer released, the item goes and the
    // result is true well within the 5 seconds.
    const auto again = settle(engine().drain(5000, T1));
    ASSERT_TRUE(again.ok());
    EXPECT_TRUE(*again.value);
}

TEST_F(SyncEngineTest, DrainIsTrueWhenTheQueueEmptiesInTime)
{
    queueABC();
    const auto drained = settle(engine().drain(5000));
    ASSERT_TRUE(drained.ok());
    EXPECT_TRUE(*drained.value);
    EXPECT_EQ(http_.sent().size(), 3);
}

// --- triggers and status ----------------------------------------------------------

TEST_F(SyncEngineTest, ConnectivityChangesDrainOnlyWhenThereIsAConnection)
{
    queueItem(QStringLiteral("/a"), T1, "{}");
    engine().start();
    // Lets whatever start() sets off come to rest, so that the count and the log below see only
    // the effects of the connectivity changes.
    waitIdle();
    http_.script("POST", QStringLiteral("/a"), FakeReply::json(201));
    const int before = int(http_.requests().size());
    StatusLog statuses(engine());

    // Going offline publishes a status without sending anything. An empty list of connections,
    // tried next, must not send either.
    connectivity_.change({QStringLiteral("none")});
    EXPECT_EQ(http_.requests().size(), before);
    ASSERT_EQ(statuses.count(), 1);
    EXPECT_FALSE(statuses.at(0).online);

    connectivity_.change({});
    EXPECT_EQ(http_.requests().size(), before);

    connectivity_.change({QStringLiteral("wifi")});
    ASSERT_TRUE(spinUntil([] { return outbox().isEmpty(); }));
    waitIdle();
    EXPECT_TRUE(engine().lastStatus()->online);
    EXPECT_EQ(engine().lastStatus()->pendingCount, 0);
}

TEST_F(SyncEngineTest, UnreadableConnectivityCountsAsOnline)
{
    // When the state of the connection cannot be read, the engine assumes it is online, so a
    // failing check does not stop the sending.
    connectivity_.setFailing(true);
    ASSERT_TRUE(settle(engine().trySync()).ok());
    ASSERT_TRUE(engine().lastStatus());
    EXPECT_TRUE(engine().lastStatus()->online);
}

TEST_F(SyncEngineTest, TimerKeepsTryingUntilTheServerTakesTheItem)
{
    sync::SyncEngine::Timing timing;
    // A short period makes the repeats quick. The whole Timing is replaced by setTiming, so the
    // send time-out is given as well.
    timing.periodMs = 20;
    timing.sendTimeoutMs = kSendTimeoutMs;
    engine().setTiming(timing);
    queueItem(QStringLiteral("/a"), T1, "{}");
    // Two scripted failures of different kinds, a 503 and a lost connection; after them the item
    // is taken. No step here calls trySync, so the repeats have to come from the engine's own
    // timer.
    http_.script("POST", QStringLiteral("/a"), FakeReply::json(503));
    http_.script("POST", QStringLiteral("/a"), FakeReply::fail(HttpResponse::Failure::Connection));

    engine().start();
    ASSERT_TRUE(spinUntil([] { return outbox().isEmpty(); }));
    engine().stop();
    // Two failed sends and the one that was taken. The engine is stopped before counting, so the
    // timer cannot start another pass in between.
    EXPECT_EQ(http_.count("POST", QStringLiteral("/a")), 3);
}

TEST_F(SyncEngineTest, StoppedEngineNoLongerPublishes)
{
    engine().start();
    waitIdle();
    engine().stop();
    StatusLog statuses(engine());
    // A stopped engine still completes a trySync without an error; it just publishes nothing, and
    // a change of connectivity brings no status either.
    ASSERT_TRUE(settle(engine().trySync()).ok());
    connectivity_.change({QStringLiteral("wifi")});
    EXPECT_EQ(statuses.count(), 0);
}

} // namespace

namespace {

// An item whose file is written off the interface thread goes out once that
// file is on the disk; one whose file cannot be written never goes out (a
// crash would lose it, and its maker would send the change again under
// another key) and leaves the queue without an answer.
TEST_F(SyncEngineTest, AnItemWrittenAsideGoesOutOnlyWithItsFileOnTheDisk)
{
    sync::OutboxStore &store = sync::OutboxStore::instance();
    // Queues an item whose file is written away from this thread, so add() can return before the
    // file exists.
    const auto aside = [&store](const QString &path) {
        return store.add(QStringLiteral("POST"), path, js::Value(js::Record()), T1, std::nullopt, std::nullopt,
                         QString::fromLatin1(kBaseUrl), false, sync::OutboxStore::Write::Aside);
    };
    const QString a = aside(QStringLiteral("/a"));
    // Asked for straight after add(), so the pass has to wait for the file before it sends.
    ASSERT_TRUE(settle(engine().trySync()).ok());
    EXPECT_EQ(sentNames(), QStringList{QStringLiteral("A")});
    EXPECT_EQ(FakeHttpTransport::header(http_.requests().at(0), "Idempotency-Key"), a.toUtf8());

    // A file where the folder was: the next item's file cannot be written.
    store.waitForFiles();
    ASSERT_TRUE(QDir(store.directory()).removeRecursively());
    QFile blocker(store.directory());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    // The closed file still occupies the path of the folder, which is what makes the write for /b
    // fail.
    blocker.close();
    const QString b = aside(QStringLiteral("/b"));
    recordCallbacks(b, QStringLiteral("B"));
    ASSERT_TRUE(settle(engine().trySync()).ok());
    EXPECT_EQ(sentNames(), QStringList{QStringLiteral("A")});
    EXPECT_TRUE(outboxIds().isEmpty());
    // Neither callback is told anything: no server answered and nothing was refused. The item just
    // leaves the queue, unlike one with an unreadable body, which is reported as rejected.
    EXPECT_TRUE(log_.isEmpty());
}

} // namespace
