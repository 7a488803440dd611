// The accounting data plane: which calls may be answered from the cache or
// queued (none), their time limits, and how each answer is read.

#include "core/api/pharmacy_data_api.h"
#include "endpoint_fixture.h"

#include <stdexcept>

using namespace vamlor;
using namespace vamlor::test;
using api::HttpResponse;
using api::PharmacyDataApi;

namespace {

// --- request shapes -----------------------------------------------------------

using Send = QCoro::Task<> (*)(PharmacyDataApi &);

// Awaits the call and drops its typed result, so that calls with different result types fit the
// one Send pointer and share a table. An exception still passes through co_await to settle().
QCoro::Task<> sendList(PharmacyDataApi &a)
{
    co_await a.list(QStringLiteral("sales"), kToken);
}
QCoro::Task<> sendChanges(PharmacyDataApi &a)
{
    // The number does not fit in 32 bits. Its row expects all thirteen digits in the query, so
    // narrowing or exponent notation on the way would fail the test.
    co_await a.changes(1712345678901, kToken);
}
QCoro::Task<> sendNextCounter(PharmacyDataApi &a)
{
    // The second argument travels as "min" and must stay a JSON number: the row expects 100
    // without quotes.
    co_await a.nextCounter(QStringLiteral("sale_no"), 100, kToken);
}
QCoro::Task<> sendDeviceCode(PharmacyDataApi &a)
{
    co_await a.deviceCode(QStringLiteral("d-1"), kToken);
}
QCoro::Task<> sendVerify(PharmacyDataApi &a)
{
    // The blank inside the password has to arrive as typed; the row expects "12 34" in the body.
    co_await a.verifyTillPassword(QStringLiteral("12 34"), kToken);
}

// One row pairs a sender with the exact request it must produce. An empty query means that none is
// expected, and a null body means that the request carries none.
struct DataShapeCase
{
    const char *name;
    Send send;
    const char *method;
    const char *path;
    const char *query;
    const char *body;
    int totalTimeoutMs; // the limit on the whole exchange
};

class PharmacyDataShape : public ApiTestBase, public ::testing::WithParamInterface<DataShapeCase>
{
};

TEST_P(PharmacyDataShape, SendsExactlyThisRequest)
{
    const DataShapeCase &c = GetParam();
    // No reply is scripted here, so the fixture's default answer must be one that each of these
    // calls accepts. Otherwise the test stops before it looks at the request.
    ASSERT_TRUE(settle(c.send(PharmacyDataApi::instance())).ok());
    // Has to be an ASSERT: at(0) below must not run on an empty list. It also catches a call that
    // sends a second request.
    ASSERT_EQ(http_.requests().size(), 1);
    const SentRequest sent = sentRequest(http_.requests().at(0));
    EXPECT_EQ(sent.method, QByteArray(c.method));
    EXPECT_EQ(sent.path, QString::fromUtf8(c.path));
    EXPECT_EQ(sent.query, QString::fromUtf8(c.query));
    // QByteArray compares null and empty as equal, so a row with a null body passes whether the
    // body is absent or has no bytes.
    EXPECT_EQ(sent.body, c.body ? QByteArray(c.body) : QByteArray());
    EXPECT_EQ(sent.authorization, QByteArray("Bearer tok-1"));
    EXPECT_EQ(sent.totalTimeoutMs, c.totalTimeoutMs);
}

// Only the download takes its limit from the client's defaults, so it follows a change made there.
// The other rows repeat their limit as a plain number, from 2500 ms for the counter to 20000 ms
// for the changes, and must be edited together with the API.
INSTANTIATE_TEST_SUITE_P(
    Calls, PharmacyDataShape,
    ::testing::Values(// A download has the client's whole-exchange limit.
                      DataShapeCase{"list", sendList, "GET", "/pharmacy-data/sales", "", nullptr,
                                api::ApiClient::Timeouts{}.totalMs},
                      DataShapeCase{"changes", sendChanges, "GET", "/pharmacy-data-changes",
                                "since=1712345678901", nullptr, 20000},
                      DataShapeCase{"next_counter", sendNextCounter, "POST", "/pharmacy-counters/next", "",
                                R"({"key":"sale_no","min":100})", 2500},
                      DataShapeCase{"device_code", sendDeviceCode, "POST", "/pharmacy-devices", "",
                                R"({"device_id":"d-1"})", 8000},
                      DataShapeCase{"verify_till_password", sendVerify, "POST", "/pharmacy/verify-till-password",
                                "", R"({"password":"12 34"})", 10000}),
    vamlor::test::CaseName());

// --- answers -----------------------------------------------------------------

class PharmacyDataAnswers : public ApiTestBase
{
protected:
    PharmacyDataApi &api() { return PharmacyDataApi::instance(); }
};

// A value of nullopt means that the call succeeds but its answer holds no usable number. It does
// not stand for a failed call.
struct CounterCase
{
    const char *name;
    QByteArray answer;
    std::optional<qint64> value;
};

class NextCounterAnswers : public PharmacyDataAnswers, public ::testing::WithParamInterface<CounterCase>
{
};

TEST_P(NextCounterAnswers, ReadTheValueAsAnInteger)
{
    // Scripted before the call is made, because the tasks start at once and would otherwise meet
    // the default reply.
    http_.script("POST", QStringLiteral("/pharmacy-counters/next"), FakeReply::json(200, GetParam().answer));
    const auto got = settle(api().nextCounter(QStringLiteral("k"), 1, kToken));
    ASSERT_TRUE(got.ok());
    // Two layers are read here: got.value is the outcome of the task, and the optional inside it
    // tells whether a number was found. Dereferencing once leaves that inner optional to compare
    // with the row.
    EXPECT_EQ(*got.value, GetParam().value);
}

// JSON fractions are cut toward zero: 12.7 gives 12, and -3.9 gives -3 where rounding down would
// give -4. Text counts only if all of it is an integer, so "12" is read and "12.5" is not. The big
// value is 2^53 + 1, which a double cannot hold; a detour through double would give
// 9007199254740992.
INSTANTIATE_TEST_SUITE_P(
    Values, NextCounterAnswers,
    ::testing::Values(CounterCase{"integer", R"({"value":12})", 12},
                      CounterCase{"text", R"({"value":"12"})", 12},
                      CounterCase{"fraction_cut", R"({"value":12.7})", 12},
                      CounterCase{"negative_fraction_cut_toward_zero", R"({"value":-3.9})", -3},
                      CounterCase{"big", R"({"value":9007199254740993})", 9007199254740993LL},
                      CounterCase{"text_with_fraction", R"({"value":"12.5"})", std::nullopt},
                      CounterCase{"text_not_a_number", R"({"value":"abc"})", std::nullopt},
                      CounterCase{"missing", R"({})", std::nullopt},
                      CounterCase{"null", R"({"value":null})", std::nullopt},
                      CounterCase{"boolean", R"({"value":true})", std::nullopt},
                      CounterCase{"answer_is_a_list", R"([12])", std::nullopt}),
    vamlor::test::CaseName());

struct TillCase
{
    const char *name;
    QByteArray answer;
    bool ok;
};

class TillPasswordAnswers : public PharmacyDataAnswers, public ::testing::WithParamInterface<TillCase>
{
};

TEST_P(TillPasswordAnswers, OnlyABooleanTrueOpensTheTill)
{
    http_.script("POST", QStringLiteral("/pharmacy/verify-till-password"),
                 FakeReply::json(200, GetParam().answer));
    // An odd answer is not an error here: the call succeeds in each row and gives a plain false,
    // so the caller sees it exactly like a rejected password.
    const auto got = settle(api().verifyTillPassword(QStringLiteral("p"), kToken));
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(*got.value, GetParam().ok);
}

// The text "true", the number 1 and the list [true] would pass a loose conversion to bool. They
// are listed so that a change from a strict type check to such a conversion fails.
INSTANTIATE_TEST_SUITE_P(Answers, TillPasswordAnswers,
                         ::testing::Values(TillCase{"true", R"({"ok":true})", true},
                                           TillCase{"text_true", R"({"ok":"true"})", false},
                                           TillCase{"one", R"({"ok":1})", false},
                                           TillCase{"false", R"({"ok":false})", false},
                                           TillCase{"missing", R"({})", false},
                                           TillCase{"list", R"([true])", false}),
                         vamlor::test::CaseName());

// As with the counter, nullopt stands for a successful call whose answer has no code in it.
struct CodeCase
{
    const char *name;
    QByteArray answer;
    std::optional<QString> code;
};

class DeviceCodeAnswers : public PharmacyDataAnswers, public ::testing::WithParamInterface<CodeCase>
{
};

TEST_P(DeviceCodeAnswers, ReadTheCodeAsText)
{
    http_.script("POST", QStringLiteral("/pharmacy-devices"), FakeReply::json(200, GetParam().answer));
    const auto got = settle(api().deviceCode(QStringLiteral("d"), kToken));
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(*got.value, GetParam().code);
}

// A numeric code is turned into text, 42 into "42". A null code must stay nullopt and not become
// an empty string, which a caller could take for a real code. The last row is valid JSON but a
// bare string, so there is no object to look the code up in.
INSTANTIATE_TEST_SUITE_P(Answers, DeviceCodeAnswers,
                         ::testing::Values(CodeCase{"text", R"({"code":"A7"})", QStringLiteral("A7")},
                                           CodeCase{"number", R"({"code":42})", QStringLiteral("42")},
                                           CodeCase{"missing", R"({})", std::nullopt},
                                           CodeCase{"null", R"({"code":null})", std::nullopt},
                                           CodeCase{"not_an_object", R"("A7")", std::nullopt}),
                         vamlor::test::CaseName());

TEST_F(PharmacyDataAnswers, ChangesAnsweredWithAListGiveAnEmptyMap)
{
    // The wrong JSON type is tolerated here, unlike in list(): the caller gets an empty map and no
    // exception.
    http_.script("GET", QStringLiteral("/pharmacy-data-changes"), FakeReply::json(200, "[1,2]"));
    const auto got = settle(api().changes(5, kToken));
    ASSERT_TRUE(got.ok());
    EXPECT_TRUE(got.value->isEmpty());

    http_.script("GET", QStringLiteral("/pharmacy-data-changes"),
                 FakeReply::json(200, R"({"cursor":9,"changes":[]})"));
    const auto map = settle(api().changes(5, kToken));
    // The map is passed on whole. The cursor and the empty list of changes both survive, so "no
    // changes" still differs from the unreadable answer above, which has no cursor.
    EXPECT_EQ(jsonText(*map.value), QStringLiteral(R"({"cursor":9,"changes":[]})"));
}

// A count of -1 cannot be a real size, so it marks the rows that must throw.
struct ListCase
{
    const char *name;
    QByteArray answer;
    int count; // -1: std::invalid_argument
};

class ListAnswers : public PharmacyDataAnswers, public ::testing::WithParamInterface<ListCase>
{
};

TEST_P(ListAnswers, GiveTheResultsOrATypeError)
{
    http_.script("GET", QStringLiteral("/pharmacy-data/sales"), FakeReply::json(200, GetParam().answer));
    const auto got = settle(api().list(QStringLiteral("sales"), kToken));
    // Error rows leave early, because a failed task has no value to take a size from.
    if (GetParam().count < 0) {
        EXPECT_TRUE(got.errorAs<std::invalid_argument>());
        return;
    }
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(got.value->size(), GetParam().count);
}

// Missing or null results count as an empty list, while results of another type are an error. One
// bad element spoils the whole answer: [{"id":1},7] throws and does not give a list of one, so a
// damaged download cannot pass for a shorter one.
INSTANTIATE_TEST_SUITE_P(Answers, ListAnswers,
                         ::testing::Values(ListCase{"results", R"({"results":[{"id":1},{"id":2}]})", 2},
                                           ListCase{"results_missing", R"({"total":0})", 0},
                                           ListCase{"results_null", R"({"results":null})", 0},
                                           ListCase{"results_not_a_list", R"({"results":{"id":1}})", -1},
                                           ListCase{"result_not_an_object", R"({"results":[{"id":1},7]})",
                                                    -1},
                                           ListCase{"answer_a_list", R"([{"id":1}])", -1}),
                         vamlor::test::CaseName());

TEST_F(PharmacyDataAnswers, ListOfflineFailsEvenWithAnEarlierAnswerCached)
{
    http_.script("GET", QStringLiteral("/pharmacy-data/sales"),
                 FakeReply::json(200, R"({"results":[{"id":1}]})"));
    // This first call has to succeed, since it gives a cache something to keep. Without it the
    // offline call below would fail even if answers were cached, and the test would prove nothing.
    ASSERT_TRUE(settle(api().list(QStringLiteral("sales"), kToken)).ok());
    http_.script("GET", QStringLiteral("/pharmacy-data/sales"),
                 FakeReply::fail(HttpResponse::Failure::Connection));
    const auto offline = settle(api().list(QStringLiteral("sales"), kToken));
    ASSERT_TRUE(offline.apiError());
    EXPECT_TRUE(offline.apiError()->offline());
}

TEST_F(PharmacyDataAnswers, DirectCallsOfflineAreNeitherQueuedNorCached)
{
    // The handler fails whatever is sent, so neither call needs a script of its own.
    http_.setHandler([](const api::HttpRequest &, const QString &) {
        return FakeReply::fail(HttpResponse::Failure::Connection);
    });
    const auto counter = settle(api().nextCounter(QStringLiteral("k"), 1, kToken));
    ASSERT_TRUE(counter.apiError());
    EXPECT_TRUE(counter.apiError()->offline());
    const auto till = settle(api().verifyTillPassword(QStringLiteral("p"), kToken));
    ASSERT_TRUE(till.apiError());
    EXPECT_TRUE(till.apiError()->offline());
    // Both calls are POSTs made with a session token, and still neither may leave an entry behind:
    // the caller has already been told of the failure, and a later replay would have nobody
    // waiting for its answer.
    EXPECT_TRUE(outbox().isEmpty());
}

} // namespace
