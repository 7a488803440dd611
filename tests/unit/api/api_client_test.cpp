// The one request path of the REST client over a fake network: headers,
// answers from the offline cache, writes queued offline or behind older
// writes of their session, server messages, and the binding of session
// tokens to the address they were issued for.

#include "core/api/transport_error.h"
#include "core/db/local_db.h"
#include "core/js/json.h"
#include "core/security/device_identity.h"
#include "core/sync/outbox.h"
#include "core/sync/outbox_store.h"
#include "support/api_test_base.h"

using namespace vamlor;
using namespace vamlor::test;
using api::ApiClient;
using api::HttpResponse;

namespace {

// The expected texts are spelled out here, so a changed wording in the client fails the tests.
// kNoConnection belongs to requests that may use neither the cache nor the queue, kNoSavedData to
// a read that was allowed to use the cache but found no answer of its own session there.
const QString kNoConnection = QStringLiteral("لا يوجد اتصال بالإنترنت حاليًا");
const QString kNoSavedData = QStringLiteral("لا يوجد اتصال بالإنترنت، ولا توجد بيانات محفوظة مسبقًا لعرضها");
// For a write that was held back because older writes of its session are still waiting.
// kQueuedOffline is for a write that was tried itself and got no usable answer.
const QString kQueuedBehind =
    QStringLiteral("تم حفظ العملية محليًا — ستُرسَل بعد العمليات السابقة التي تنتظر المزامنة");
const QString kQueuedOffline =
    QStringLiteral("لا يوجد اتصال حاليًا — تم حفظ العملية محليًا وستتم مزامنتها تلقائيًا عند عودة الاتصال");
// Replaces the server's own words when a request with a token gets a 401. The client also uses it
// when it refuses to send a token that was issued for another address.
const QString kSessionExpired = QStringLiteral("انتهت صلاحية الجلسة — يرجى إعادة المحاولة");

// Two sessions, to show that cached answers and queued writes are kept apart by token.
const QString T1 = QStringLiteral("token-one");
const QString T2 = QStringLiteral("token-two");

// Answers are compared as JSON text, which covers nested values and the order of keys in one
// string.
QString str(const js::Value &v)
{
    return QString::fromUtf8(js::toJson(v));
}

class ApiClientTest : public ApiTestBase
{
protected:
    // Reads the local database directly, past the client, so a test sees what was really stored
    // under a key and not what a GET would make of it.
    std::optional<js::Value> cached(const QString &key) { return db::LocalDb::instance().readCachedGet(key); }
};

// --- headers and URL ----------------------------------------------------

TEST_F(ApiClientTest, SessionHeadersGoOnlyWithAToken)
{
    settle(client().get(QStringLiteral("/pharmacy/me"), T1));
    settle(client().get(QStringLiteral("/categories")));
    // The id is asked for separately from the requests, so the header has to match the identity
    // that DeviceIdentity reports. A failed lookup becomes an empty text, which the isEmpty()
    // check below turns into a failure.
    const QString deviceId = settle(security::DeviceIdentity::instance().deviceId()).value.value_or(QString());

    // The count is asserted first because QList::at() needs a valid index; with an EXPECT the test
    // would run on into at(1) on a shorter list.
    ASSERT_EQ(http_.requests().size(), 2);
    const api::HttpRequest withToken = http_.requests().at(0);
    EXPECT_EQ(FakeHttpTransport::header(withToken, "Authorization"), QByteArray("Bearer token-one"));
    EXPECT_FALSE(deviceId.isEmpty());
    EXPECT_EQ(FakeHttpTransport::header(withToken, "X-Device-Id"), deviceId.toUtf8());
    EXPECT_EQ(FakeHttpTransport::header(withToken, "Accept"), QByteArray("application/json"));

    const api::HttpRequest anonymous = http_.requests().at(1);
    EXPECT_FALSE(FakeHttpTransport::hasHeader(anonymous, "Authorization"));
    EXPECT_FALSE(FakeHttpTransport::hasHeader(anonymous, "X-Device-Id"));
    EXPECT_EQ(FakeHttpTransport::header(anonymous, "Accept"), QByteArray("application/json"));
}

TEST_F(ApiClientTest, UrlIsBaseSlashPathWithTheFormEncodedQuery)
{
    js::Record query;
    query.insert(QStringLiteral("q"), QStringLiteral("باراسيتامول 500"));
    query.insert(QStringLiteral("page"), 2);
    settle(client().get(QStringLiteral("/materials"), {}, query));
    ASSERT_EQ(http_.requests().size(), 1);
    // The space goes out as + and the Arabic letters as percent-encoded UTF-8. The parameters keep
    // the order of insertion, q before page, where sorting by name would put page first.
    // toEncoded() is used because toString() may show the letters decoded.
    EXPECT_EQ(http_.requests().at(0).url.toEncoded(),
              QByteArray("https://api.test/api/materials?q=%D8%A8%D8%A7%D8%B1%D8%A7%D8%B3%D9%8A%D8%AA%D8%A7%D9%85%D9%88%D9"
                         "%84+500&page=2"));
}

TEST_F(ApiClientTest, JsonBodyIsSentWithItsContentType)
{
    settle(client().post(QStringLiteral("/customers"), json(R"({"name":"سامر","n":1.0})"), T1));
    ASSERT_EQ(http_.requests().size(), 1);
    const api::HttpRequest r = http_.requests().at(0);
    EXPECT_EQ(r.method, QByteArray("POST"));
    // Compared byte for byte: 1.0 is written as 1, the keys keep their order, and the Arabic name
    // goes out as UTF-8 and not as escapes.
    EXPECT_EQ(r.body, QByteArray(R"({"name":"سامر","n":1})"));
    EXPECT_EQ(FakeHttpTransport::header(r, "Content-Type"), QByteArray("application/json"));
    // The client hands its limits to the transport with the request, so they are checked on the
    // request that went out.
    EXPECT_EQ(r.connectTimeoutMs, client().timeouts().connectMs);
    EXPECT_EQ(r.receiveTimeoutMs, client().timeouts().receiveMs);
}

// --- GET without an answer ----------------------------------------------

struct OfflineGetCase {
    const char *name;
    const char *cachedWithT1; // answer cached earlier with token T1; null: none
    QString readWith;         // token of the offline GET
    // With false the client may not fall back on a stored answer, even when one exists for this
    // very token.
    bool offlineCache;
    HttpResponse::Failure failure;
    const char *result;       // expected JSON result; null: an offline ApiException
    QString message;
};

class OfflineGet : public ApiClientTest, public ::testing::WithParamInterface<OfflineGetCase>
{
};

// Both GETs use the same path. The first, made online with T1, fills the cache; the failure is
// scripted after it has finished, so it can hit just the second one, which then has to answer from
// the cache or fail.
TEST_P(OfflineGet, AnswersFromTheSessionsCacheOrSaysThereIsNothing)
{
    const OfflineGetCase &c = GetParam();
    if (c.cachedWithT1) {
        http_.script("GET", QStringLiteral("/stock"), FakeReply::json(200, c.cachedWithT1));
        ASSERT_TRUE(settle(client().get(QStringLiteral("/stock"), T1)).ok());
    }
    http_.script("GET", QStringLiteral("/stock"), FakeReply::fail(c.failure));

    const auto got = settle(client().get(QStringLiteral("/stock"), c.readWith, {}, c.offlineCache));
    if (c.result) {
        ASSERT_TRUE(got.ok());
        EXPECT_EQ(str(*got.value), QString::fromUtf8(c.result));
    } else {
        const auto error = got.apiError();
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->offline());
        // There is no status to report, since no server answered; this is what tells an offline
        // error from a refusal.
        EXPECT_FALSE(error->statusCode().has_value());
        EXPECT_EQ(error->message(), c.message);
    }
}

// Connection, Timeout and Unclassified all count as being offline. An object has room for the
// extra key __offlineCached, but a list or a number has none and comes back unchanged, so its
// value alone does not show that it is an old answer. A read with T2 or without a token looks
// under another key than T1's and finds nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, OfflineGet,
    ::testing::Values(
        OfflineGetCase{"object_gets_the_marker", R"({"a":1})", T1, true, HttpResponse::Failure::Connection,
                       R"({"a":1,"__offlineCached":true})", {}},
        OfflineGetCase{"list_comes_back_as_it_is", "[1,2]", T1, true, HttpResponse::Failure::Timeout, "[1,2]", {}},
        OfflineGetCase{"number_comes_back_as_it_is", "7", T1, true, HttpResponse::Failure::Unclassified, "7", {}},
        OfflineGetCase{"nothing_cached", nullptr, T1, true, HttpResponse::Failure::Connection, nullptr,
                       kNoSavedData},
        OfflineGetCase{"another_sessions_answer_is_not_read", R"({"a":1})", T2, true,
                       HttpResponse::Failure::Connection, nullptr, kNoSavedData},
        OfflineGetCase{"anonymous_does_not_read_a_sessions_answer", R"({"a":1})", QString(), true,
                       HttpResponse::Failure::Connection, nullptr, kNoSavedData},
        OfflineGetCase{"without_offline_cache", R"({"a":1})", T1, false, HttpResponse::Failure::Connection,
                       nullptr, kNoConnection}),
    vamlor::test::CaseName());

TEST_F(ApiClientTest, SuccessfulGetIsCachedUnderItsKeyOtherMethodsAreNot)
{
    http_.script("GET", QStringLiteral("/materials"), FakeReply::json(200, R"({"items":[1]})"));
    js::Record query;
    query.insert(QStringLiteral("q"), QStringLiteral("a b"));
    ASSERT_TRUE(settle(client().get(QStringLiteral("/materials"), T1, query)).ok());
    ASSERT_TRUE(settle(client().post(QStringLiteral("/materials"), json("{}"), T1)).ok());

    // The key is put together by hand from the session's tag, the method, and the path with its
    // encoded query, so "a b" appears as a+b. A change to this form in the client would leave
    // answers already stored under the old one unread.
    const auto stored = cached(ApiClient::tokenTag(T1) + QStringLiteral("_GET_/materials?q=a+b"));
    ASSERT_TRUE(stored);
    EXPECT_EQ(str(*stored), QStringLiteral(R"({"items":[1]})"));
    // The POST went to the same path without a query, so this is the key it would have had.
    EXPECT_FALSE(cached(ApiClient::tokenTag(T1) + QStringLiteral("_POST_/materials")));
}

TEST_F(ApiClientTest, SuccessWhoseBodyIsNotJsonCountsAsNoAnswer)
{
    // A captive portal answers every request with its own page.
    http_.setHandler([](const api::HttpRequest &, const QString &) {
        return FakeReply::json(200, "<html>please sign in to the hotel wifi</html>");
    });
    // Taking this 200 for a success would lose the write, because the page says nothing about
    // whether the real server received it. The write is therefore queued as if there were no
    // connection.
    const auto write = settle(client().post(QStringLiteral("/customers"), json(R"({"name":"x"})"), T1));
    ASSERT_TRUE(write.queued());
    EXPECT_EQ(write.queued()->message(), kQueuedOffline);
    EXPECT_EQ(outbox(), QStringList{QStringLiteral("POST /customers")});

    // No answer for /stock was stored before, so the read has nothing to fall back on and must
    // fail as offline instead of returning the page as data.
    const auto read = settle(client().get(QStringLiteral("/stock"), T1));
    ASSERT_TRUE(read.apiError());
    EXPECT_TRUE(read.apiError()->offline());
}

// An empty body is not treated like a body that fails to parse: it is a success whose value is
// null. Otherwise a delete answered with 204 would be queued and sent again.
TEST_F(ApiClientTest, EmptySuccessBodyIsNull)
{
    http_.script("DELETE", QStringLiteral("/customers/4"), FakeReply::json(204, ""));
    const auto got = settle(client().remove(QStringLiteral("/customers/4"), T1));
    ASSERT_TRUE(got.ok());
    EXPECT_TRUE(got.value->isNull());
}

// --- answers outside 200..299 -------------------------------------------

struct StatusCase {
    const char *name;
    int status;
    QByteArray body;
    // Decides how a 401 is read: with a token it means the session has ended, without one it is an
    // ordinary refusal, such as a wrong password, and keeps the server's message.
    QString token;
    QString message;
};

class ErrorAnswer : public ApiClientTest, public ::testing::WithParamInterface<StatusCase>
{
};

TEST_P(ErrorAnswer, BecomesOneMessage)
{
    const StatusCase &c = GetParam();
    http_.script({}, QStringLiteral("/x"), FakeReply::json(c.status, c.body));
    const auto got = settle(client().post(QStringLiteral("/x"), json("{}"), c.token));
    const auto error = got.apiError();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), c.message);
    EXPECT_EQ(error->statusCode(), c.status);
    EXPECT_FALSE(error->offline());
    // An error status is still an answer. The server has seen the write and turned it down, so it
    // is reported to the caller and not kept for a later try.
    EXPECT_TRUE(outbox().isEmpty());
}

// The message is chosen in a fixed order: the message field, then the first entry of errors, then
// "HTTP " with the status. So {"name":["required","short"],"x":["y"]} gives "required", while an
// empty map, an empty first list, an HTML page and a list body fall through to the status. A 401
// with a token is settled before all this, which is why "Unauthenticated." does not appear.
INSTANTIATE_TEST_SUITE_P(
    Cases, ErrorAnswer,
    ::testing::Values(
        StatusCase{"validation_errors_first_of_first", 422, R"({"errors":{"name":["required","short"],"x":["y"]}})",
                   T1, "required"},
        StatusCase{"errors_value_as_text", 422, R"({"errors":{"phone":"غير صحيح"}})", T1, "غير صحيح"},
        StatusCase{"message_wins_over_errors", 422, R"({"message":"بيانات ناقصة","errors":{"a":["b"]}})", T1,
                   "بيانات ناقصة"},
        StatusCase{"numeric_message_as_text", 409, R"({"message":5})", T1, "5"},
        StatusCase{"empty_errors_map", 422, R"({"errors":{}})", T1, "HTTP 422"},
        StatusCase{"empty_first_list", 422, R"({"errors":{"a":[]}})", T1, "HTTP 422"},
        StatusCase{"html_page", 500, "<html><body>Internal Server Error</body></html>", T1, "HTTP 500"},
        StatusCase{"list_body", 400, "[1]", T1, "HTTP 400"},
        StatusCase{"session_refused_with_token", 401, R"({"message":"Unauthenticated."})", T1, kSessionExpired},
        StatusCase{"refused_without_token_keeps_server_words", 401, R"({"message":"كلمة المرور خاطئة"})", {},
                   "كلمة المرور خاطئة"},
        StatusCase{"refused_without_token_or_words", 401, "", {}, "HTTP 401"}),
    vamlor::test::CaseName());

TEST_F(ApiClientTest, RefusedSessionLosesItsCachedAnswersOnly)
{
    http_.setHandler([](const api::HttpRequest &, const QString &) { return FakeReply::json(200, R"({"a":1})"); });
    settle(client().get(QStringLiteral("/one"), T1));
    settle(client().get(QStringLiteral("/two"), T1));
    settle(client().get(QStringLiteral("/one"), T2));
    settle(client().get(QStringLiteral("/one")));

    // The refusal comes on a path that was not cached, and this scripted reply has to win over the
    // handler that answers 200. Both earlier answers of T1 must go, so the removal works by
    // session and not by the path that was refused.
    http_.script("GET", QStringLiteral("/three"), FakeReply::json(401, R"({"message":"expired"})"));
    const auto refused = settle(client().get(QStringLiteral("/three"), T1));
    ASSERT_TRUE(refused.apiError());
    EXPECT_EQ(refused.apiError()->message(), kSessionExpired);

    EXPECT_FALSE(cached(ApiClient::tokenTag(T1) + QStringLiteral("_GET_/one")));
    EXPECT_FALSE(cached(ApiClient::tokenTag(T1) + QStringLiteral("_GET_/two")));
    EXPECT_TRUE(cached(ApiClient::tokenTag(T2) + QStringLiteral("_GET_/one")));
    // Answers to requests without a token are stored under the prefix anon_, which a session's 401
    // leaves alone.
    EXPECT_TRUE(cached(QStringLiteral("anon_GET_/one")));
}

TEST_F(ApiClientTest, LegacyPurgeKeepsTheAnonymousKeys)
{
    // An old key starts with the method itself. The anonymous key contains GET_ as well, so the
    // purge has to look at the start of a key; searching inside it would remove both.
    db::LocalDb::instance().cacheGet(QStringLiteral("GET_/categories"), json("[1]"));
    db::LocalDb::instance().cacheGet(QStringLiteral("anon_GET_/categories"), json("[2]"));
    settle(client().purgeLegacyCache());
    EXPECT_FALSE(cached(QStringLiteral("GET_/categories")));
    EXPECT_TRUE(cached(QStringLiteral("anon_GET_/categories")));
}

// --- writes without an answer ---------------------------------------------

TEST_F(ApiClientTest, OfflineWriteIsQueuedWithEverythingItNeeds)
{
    // The hook knows T1 alone, so P7 in the stored item shows that the client asked with the token
    // of this very write and recorded the result when it queued it.
    ApiClient::pharmacyIdForToken = [](const QString &token) {
        return token == QLatin1String("token-one") ? std::optional<QString>(QStringLiteral("P7")) : std::nullopt;
    };
    http_.setHandler([](const api::HttpRequest &, const QString &) {
        return FakeReply::fail(HttpResponse::Failure::Connection);
    });
    const auto got = settle(client().post(QStringLiteral("/customers"), json(R"({"name":"هبة"})"), T1,
                                          QStringLiteral("إضافة زبون")));
    ASSERT_TRUE(got.queued());
    EXPECT_EQ(got.queued()->message(), kQueuedOffline);

    const QList<js::Record> items = sync::Outbox::current().queue();
    ASSERT_EQ(items.size(), 1);
    const js::Record item = items.at(0);
    EXPECT_EQ(item.value(QLatin1StringView("method")).toString(), QStringLiteral("POST"));
    EXPECT_EQ(item.value(QLatin1StringView("path")).toString(), QStringLiteral("/customers"));
    // The body is kept as JSON text, so it reads back as a string and not as a nested record.
    EXPECT_EQ(item.value(QLatin1StringView("body")).toString(), QStringLiteral(R"({"name":"هبة"})"));
    EXPECT_EQ(item.value(QLatin1StringView("token")).toString(), T1);
    EXPECT_EQ(item.value(QLatin1StringView("description")).toString(), QStringLiteral("إضافة زبون"));
    EXPECT_EQ(item.value(QLatin1StringView("pharmacy_id")).toString(), QStringLiteral("P7"));
    // The address is stored with the item because the client can be pointed at another server
    // while the item waits, and a write must not end up at a server it was not made for.
    EXPECT_EQ(item.value(QLatin1StringView("base_url")).toString(), QString::fromLatin1(kBaseUrl));
}

TEST_F(ApiClientTest, OfflineAnonymousWriteIsQueuedWithoutToken)
{
    http_.setHandler([](const api::HttpRequest &, const QString &) {
        return FakeReply::fail(HttpResponse::Failure::Timeout);
    });
    const auto got = settle(client().post(QStringLiteral("/material-requests"), json(R"({"a":1})")));
    ASSERT_TRUE(got.queued());
    const QList<js::Record> items = sync::Outbox::current().queue();
    ASSERT_EQ(items.size(), 1);
    // A missing token and description are stored as null and not as empty text, so an anonymous
    // write stays distinct from one whose token is merely empty.
    EXPECT_TRUE(items.at(0).value(QLatin1StringView("token")).isNull());
    EXPECT_TRUE(items.at(0).value(QLatin1StringView("description")).isNull());
}

TEST_F(ApiClientTest, OfflineWriteWithoutQueueFailsAndQueuesNothing)
{
    http_.setHandler([](const api::HttpRequest &, const QString &) {
        return FakeReply::fail(HttpResponse::Failure::Connection);
    });
    // The final false turns queueing off. The caller then gets an offline error at once and has to
    // deal with it, since no later try follows.
    const auto got = settle(client().post(QStringLiteral("/drug-interactions/check"), json("{}"), T1, {}, false));
    ASSERT_TRUE(got.apiError());
    EXPECT_TRUE(got.apiError()->offline());
    EXPECT_EQ(got.apiError()->message(), kNoConnection);
    EXPECT_TRUE(outbox().isEmpty());
}

TEST_F(ApiClientTest, RefusedCertificateIsNeitherOfflineNorQueued)
{
    http_.setHandler([](const api::HttpRequest &, const QString &) {
        return FakeReply::fail(HttpResponse::Failure::Certificate);
    });
    // A stored answer is put in place first, so the read below would succeed if a refused
    // certificate were handled like a lost connection.
    db::LocalDb::instance().cacheGet(ApiClient::tokenTag(T1) + QStringLiteral("_GET_/stock"), json("[1]"));

    const auto write = settle(client().post(QStringLiteral("/customers"), json("{}"), T1));
    // The kind of failure travels with the error, so a caller can tell a refused certificate from
    // an outage.
    ASSERT_TRUE(write.errorAs<api::TransportError>());
    EXPECT_EQ(write.errorAs<api::TransportError>()->failure(), HttpResponse::Failure::Certificate);
    EXPECT_TRUE(outbox().isEmpty());

    // A forged server must not be mistaken for a network outage.
    const auto read = settle(client().get(QStringLiteral("/stock"), T1));
    EXPECT_TRUE(read.errorAs<api::TransportError>());
}

// --- writes behind older queued writes -----------------------------------

TEST_F(ApiClientTest, WriteWaitsBehindItsSessionsQueueWhileTheServerIsUnreachable)
{
    // The older item belongs to the same session, so the new write may go out only after it. The
    // queue gets its chance first; here that fails, and the new write joins the queue without
    // having been sent.
    queueItem(QStringLiteral("/pharmacy-data/sales"), T1, R"({"upserts":[]})");
    http_.setHandler([](const api::HttpRequest &, const QString &) {
        return FakeReply::fail(HttpResponse::Failure::Connection);
    });

    const auto got = settle(client().post(QStringLiteral("/customers"), json(R"({"name":"x"})"), T1));
    ASSERT_TRUE(got.queued());
    EXPECT_EQ(got.queued()->message(), kQueuedBehind);
    // The new item has to land behind the older one, or sending the queue later would reverse the
    // two writes.
    EXPECT_EQ(outbox(), (QStringList{QStringLiteral("POST /pharmacy-data/sales"), QStringLiteral("POST /customers")}));
    // The new write never went out ahead of the older one.
    EXPECT_EQ(http_.count("POST", QStringLiteral("/customers")), 0);
}

TEST_F(ApiClientTest, WriteIsQueuedBehindAQueueThatDoesNotDrainInTime)
{
    ApiClient::Timeouts limits = client().timeouts();
    limits.queueWaitMs = 50; // far below the engine's per-item limit
    client().setTimeouts(limits);
    queueItem(QStringLiteral("/pharmacy-data/sales"), T1, R"({"upserts":[]})");
    // The older write gets no answer at all, so the 50 ms limit is what ends the wait.
    http_.script("POST", QStringLiteral("/pharmacy-data/sales"), FakeReply::hang());

    const auto got = settle(client().post(QStringLiteral("/customers"), json("{}"), T1));
    ASSERT_TRUE(got.queued());
    EXPECT_EQ(got.queued()->message(), kQueuedBehind);
    EXPECT_EQ(http_.count("POST", QStringLiteral("/customers")), 0);
    // The older item stays in the queue as well: its answer is still open, and dropping it now
    // could lose the write.
    EXPECT_EQ(outbox().size(), 2);
}

TEST_F(ApiClientTest, WriteIsSentWhenTheQueueDrainsInTime)
{
    queueItem(QStringLiteral("/pharmacy-data/sales"), T1, R"({"upserts":[]})");
    // Nothing is scripted for the older write, so the fake transport's default answer has to count
    // as a success for the queue to drain.
    http_.script("POST", QStringLiteral("/customers"), FakeReply::json(201, R"({"id":9})"));

    const auto got = settle(client().post(QStringLiteral("/customers"), json("{}"), T1));
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(str(*got.value), QStringLiteral(R"({"id":9})"));
    // The order matters here: the older write goes first and the new one follows within the same
    // call, which is why the caller gets the real answer {"id":9} and not a notice that the write
    // was queued.
    EXPECT_EQ(http_.sent(),
              (QStringList{QStringLiteral("POST /pharmacy-data/sales"), QStringLiteral("POST /customers")}));
    EXPECT_TRUE(outbox().isEmpty());
}

// One older queued item and one new request. The older item holds the new one back if it has the
// same token and the same address and was not refused, and if the new request is a write that may
// be queued. Each case breaks exactly one of these conditions.
struct HoldBackCase {
    const char *name;
    std::optional<QString> olderToken;
    bool olderAuthFailed;
    QString olderBaseUrl;
    QString method;
    // Has no effect when the method is GET, because the test passes it on just for the POST.
    bool queue;
};

class NotHeldBack : public ApiClientTest, public ::testing::WithParamInterface<HoldBackCase>
{
};

TEST_P(NotHeldBack, GoesOutAtOnceAndLeavesTheOlderItemAlone)
{
    const HoldBackCase &c = GetParam();
    // The id is kept so that the last check can tell that this very item is still waiting, and not
    // just that the queue has the same length.
    const QString older = queueItem(QStringLiteral("/pharmacy-data/sales"), c.olderToken, "{}", c.olderAuthFailed,
                                    c.olderBaseUrl);
    // The older item would be refused again if it were sent.
    http_.script("POST", QStringLiteral("/pharmacy-data/sales"), FakeReply::json(401));

    const auto got = c.method == QLatin1String("GET")
                         ? settle(client().get(QStringLiteral("/customers"), T1))
                         : settle(client().post(QStringLiteral("/customers"), json("{}"), T1, {}, c.queue));
    ASSERT_TRUE(got.ok());
    // The older item would appear in this list if the client had tried to drain the queue before
    // sending the new request.
    EXPECT_EQ(http_.sent(), QStringList{c.method + QStringLiteral(" /customers")});
    EXPECT_EQ(outboxIds(), QStringList{older});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NotHeldBack,
    ::testing::Values(
        HoldBackCase{"only_refused_items_of_the_session", T1, true, QString::fromLatin1(ApiTestBase::kBaseUrl),
                     "POST", true},
        HoldBackCase{"items_of_another_session", T2, false, QString::fromLatin1(ApiTestBase::kBaseUrl), "POST",
                     true},
        HoldBackCase{"items_of_the_session_for_another_server", T1, false,
                     QStringLiteral("https://old.example/api"), "POST", true},
        HoldBackCase{"reads_never_wait", T1, false, QString::fromLatin1(ApiTestBase::kBaseUrl), "GET", true},
        HoldBackCase{"unqueued_writes_never_wait", T1, false, QString::fromLatin1(ApiTestBase::kBaseUrl), "POST",
                     false}),
    vamlor::test::CaseName());

// --- direct -----------------------------------------------------------------

TEST_F(ApiClientTest, DirectPastItsTimeOutIsAbortedAndLeavesNoTrace)
{
    http_.setHandler([](const api::HttpRequest &, const QString &) { return FakeReply::hang(); });
    // The last argument limits the whole request to 40 ms. direct() uses neither the queue nor the
    // cache, so after a failure the caller alone knows about the write and decides what becomes of
    // it.
    const auto got = settle(client().direct(QStringLiteral("POST"), QStringLiteral("/pharmacy-counters/next"),
                                            json(R"({"key":"sale"})"), {}, T1, 40));
    ASSERT_TRUE(got.apiError());
    EXPECT_TRUE(got.apiError()->offline());
    EXPECT_EQ(got.apiError()->message(), kNoConnection);
    ASSERT_EQ(http_.requests().size(), 1);
    // The transport is told to give the request up, so that a late answer
    // cannot apply it after the caller heard it failed.
    EXPECT_EQ(http_.requests().at(0).totalTimeoutMs, 40);
    // The fake transport itself ended the request at its limit, so the request was not merely
    // ignored by the client while still running.
    EXPECT_EQ(http_.timedOut(), 1);
    EXPECT_TRUE(outbox().isEmpty());

    // The message has to be kNoConnection and not kNoSavedData, because direct() does not look
    // into the cache for a GET either.
    const auto read = settle(client().direct(QStringLiteral("GET"), QStringLiteral("/exchange-rate"), {}, {}, T1, 40));
    ASSERT_TRUE(read.apiError());
    EXPECT_EQ(read.apiError()->message(), kNoConnection);
    EXPECT_FALSE(cached(ApiClient::tokenTag(T1) + QStringLiteral("_GET_/exchange-rate")));
}

TEST_F(ApiClientTest, DirectAnswersAreNotCached)
{
    http_.script("GET", QStringLiteral("/exchange-rate"), FakeReply::json(200, R"({"rate":13000})"));
    ASSERT_TRUE(settle(client().direct(QStringLiteral("GET"), QStringLiteral("/exchange-rate"))).ok());
    // get() would leave an entry under this key. direct() must not, or a later offline read could
    // bring back an old rate.
    EXPECT_FALSE(cached(QStringLiteral("anon_GET_/exchange-rate")));
}

TEST_F(ApiClientTest, IdempotencyKeyGoesOutAsAHeader)
{
    // An idempotency key lets a server recognise a repeated write, so it has to go out unchanged.
    // The second POST is given none and must carry no such header at all, not an empty one.
    settle(client().direct(QStringLiteral("POST"), QStringLiteral("/customers"), json("{}"), {}, T1, 1000,
                           QStringLiteral("q17000000000000001abcde")));
    settle(client().post(QStringLiteral("/customers"), json("{}"), T1));
    ASSERT_EQ(http_.requests().size(), 2);
    EXPECT_EQ(FakeHttpTransport::header(http_.requests().at(0), "Idempotency-Key"),
              QByteArray("q17000000000000001abcde"));
    EXPECT_FALSE(FakeHttpTransport::hasHeader(http_.requests().at(1), "Idempotency-Key"));
}

// --- the monograph pack -------------------------------------------------------

struct BytesCase {
    const char *name;
    FakeReply reply;
    const char *bytes; // null: an ApiException
    QString message;
    std::optional<int> status;
    bool offline;
};

class MonographPack : public ApiClientTest, public ::testing::WithParamInterface<BytesCase>
{
};

TEST_P(MonographPack, IsFetchedAsRawBytesWithoutSessionHeaders)
{
    const BytesCase &c = GetParam();
    http_.script("GET", QStringLiteral("/drug-monographs/pack"), c.reply);
    // getBytes() is called without a path or a token; the client supplies the path itself, and the
    // scripted reply is found only if that path matches.
    const auto got = settle(client().getBytes());
    ASSERT_EQ(http_.requests().size(), 1);
    EXPECT_FALSE(FakeHttpTransport::hasHeader(http_.requests().at(0), "Authorization"));
    EXPECT_FALSE(FakeHttpTransport::hasHeader(http_.requests().at(0), "X-Device-Id"));
    // The pack has a receive limit of its own, separate from the receiveMs that JSON requests
    // carry.
    EXPECT_EQ(http_.requests().at(0).receiveTimeoutMs, client().timeouts().bytesReceiveMs);
    if (c.bytes) {
        ASSERT_TRUE(got.ok());
        // This constructor reads up to the first zero byte, so the expected bytes of a case must
        // not contain one, or the rest would go unchecked.
        EXPECT_EQ(*got.value, QByteArray(c.bytes));
        return;
    }
    ASSERT_TRUE(got.apiError());
    EXPECT_EQ(got.apiError()->message(), c.message);
    EXPECT_EQ(got.apiError()->statusCode(), c.status);
    EXPECT_EQ(got.apiError()->offline(), c.offline);
}

// An empty 200 is a failure here, unlike for JSON requests, and keeps its status 200 without
// counting as offline. The server's words are not used: a 404 with the message "none" gives "HTTP
// 404". A refused certificate is reported like a lost connection, while get() and post() raise a
// TransportError for it.
INSTANTIATE_TEST_SUITE_P(
    Cases, MonographPack,
    ::testing::Values(
        BytesCase{"gzip_bytes", FakeReply::json(200, "\x1f\x8b\x08\x01pack"), "\x1f\x8b\x08\x01pack", {}, {},
                  false},
        BytesCase{"missing", FakeReply::json(404, R"({"message":"none"})"), nullptr, "HTTP 404", 404, false},
        BytesCase{"empty_body", FakeReply::json(200, ""), nullptr, "HTTP 200", 200, false},
        BytesCase{"no_connection", FakeReply::fail(HttpResponse::Failure::Connection), nullptr, kNoConnection,
                  std::nullopt, true},
        BytesCase{"certificate", FakeReply::fail(HttpResponse::Failure::Certificate), nullptr, kNoConnection,
                  std::nullopt, true}),
    vamlor::test::CaseName());

// --- the client and its address -------------------------------------------

TEST_F(ApiClientTest, NewAddressIsUsedOnlyAfterTheClientIsReset)
{
    settle(client().get(QStringLiteral("/a")));
    qputenv("VAMLOR_API_BASE_URL", "https://other.test/v2");
    // The client keeps the address it started with, so this request still goes to the old server
    // although the variable has changed. Code that changes the address has to call resetClient()
    // before the new one takes effect.
    settle(client().get(QStringLiteral("/b")));
    client().resetClient();
    settle(client().get(QStringLiteral("/c")));

    ASSERT_EQ(http_.requests().size(), 3);
    EXPECT_EQ(http_.requests().at(1).url.toString(), QStringLiteral("https://api.test/api/b"));
    EXPECT_EQ(http_.requests().at(2).url.toString(), QStringLiteral("https://other.test/v2/c"));
    EXPECT_EQ(client().baseUrl(), QStringLiteral("https://other.test/v2"));
}

// What is known about the server a token was issued for. An unknown address lets the token
// through, whether the hook returns an empty text or no hook is set; a known address that differs
// from the current one stops it.
struct BindingCase {
    const char *name;
    QString issuedFor; // what the session services recorded; empty: unknown
    bool hookSet;
    bool sent;
};

class TokenAddress : public ApiClientTest, public ::testing::WithParamInterface<BindingCase>
{
};

TEST_P(TokenAddress, TokenGoesOnlyToTheServerItWasIssuedFor)
{
    const BindingCase &c = GetParam();
    if (c.hookSet) {
        // The hook is a static member and outlives this block, so the lambda captures its own copy
        // of the text and no reference to a local.
        const QString issuedFor = c.issuedFor;
        ApiClient::tokenBaseUrl = [issuedFor](const QString &) { return issuedFor; };
    }
    // Even offline, a write with such a token must not be queued for this server.
    http_.setHandler([](const api::HttpRequest &, const QString &) {
        return FakeReply::fail(HttpResponse::Failure::Connection);
    });
    // With this entry the read succeeds offline when the token is accepted. When it is not, the
    // same entry shows that the client refuses before it looks into the cache.
    db::LocalDb::instance().cacheGet(ApiClient::tokenTag(T1) + QStringLiteral("_GET_/stock"), json("[1]"));

    const auto write = settle(client().post(QStringLiteral("/customers"), json("{}"), T1));
    const auto read = settle(client().get(QStringLiteral("/stock"), T1));
    if (c.sent) {
        EXPECT_EQ(http_.count("GET", QStringLiteral("/stock")), 1);
        // Sent, found offline, queued (and tried again by the engine).
        EXPECT_GE(http_.count("POST", QStringLiteral("/customers")), 1);
        EXPECT_TRUE(write.queued());
        EXPECT_TRUE(read.ok());
        return;
    }
    // The refusal happens before the network and before the queue. The client makes the error
    // itself, with status 401 and the text for an ended session, so it looks the same as a refusal
    // by the server.
    EXPECT_TRUE(http_.requests().isEmpty());
    EXPECT_TRUE(outbox().isEmpty());
    for (const auto &error : {write.apiError(), read.apiError()}) {
        ASSERT_TRUE(error);
        EXPECT_EQ(error->statusCode(), 401);
        EXPECT_FALSE(error->offline());
        EXPECT_EQ(error->message(), kSessionExpired);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TokenAddress,
    ::testing::Values(BindingCase{"issued_for_this_server", QString::fromLatin1(ApiTestBase::kBaseUrl), true, true},
                      BindingCase{"issued_for_another_server", QStringLiteral("https://old.example/api"), true,
                                  false},
                      BindingCase{"address_unknown", QString(), true, true},
                      BindingCase{"no_binding_registered", QString(), false, true}),
    vamlor::test::CaseName());

TEST_F(ApiClientTest, AnonymousRequestsAreNotBound)
{
    // The hook names another server for any token it is asked about, which would stop a request
    // with one. A request without a token has nothing to bind, so it goes to the current address.
    ApiClient::tokenBaseUrl = [](const QString &) { return QStringLiteral("https://old.example/api"); };
    EXPECT_TRUE(settle(client().get(QStringLiteral("/categories"))).ok());
    EXPECT_EQ(http_.requests().size(), 1);
}

} // namespace
