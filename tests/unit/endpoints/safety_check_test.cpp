// The drug-interaction and allergy checks are reads: they are answered now or
// end as "could not check"; they never wait in the outbox and never make the
// caller believe the check happened.

#include "core/api/materials_api.h"
#include "core/db/local_db.h"
#include "endpoint_fixture.h"

using namespace vamlor;
using namespace vamlor::test;
using api::HttpResponse;
using api::MaterialsApi;
using api::SafetyCheckResult;

namespace {

enum class Check { Interactions, Allergy };

// One row gives the server's behaviour and the result the caller must see. The offline flag is
// compared in each row, also where the check succeeded.
struct CheckCase
{
    const char *name;
    Check check;
    FakeReply reply;
    SafetyCheckResult::State state;
    const char *message; // for CouldNotCheck
    bool offline;
};

class SafetyChecks : public ApiTestBase, public ::testing::WithParamInterface<CheckCase>
{
protected:
    void SetUp() override
    {
        ApiTestBase::SetUp();
        // The row with the hanging reply ends only when this limit runs out, so a short limit
        // keeps the test quick.
        api_.setSafetyCheckTimeoutMs(kShortMs);
    }

    // Brings both checks to one result type, so that a single test body covers them. Only the
    // allergy check takes a token, and its customer id has to match the path in pathOf().
    QCoro::Task<SafetyCheckResult> run(Check check)
    {
        const js::List ids = list("[11, 12]");
        return check == Check::Interactions ? api_.checkDrugInteractions(ids)
                                            : api_.checkCustomerAllergy(QStringLiteral("c-5"), ids, kToken);
    }

    static QString pathOf(Check check)
    {
        return check == Check::Interactions ? QStringLiteral("/drug-interactions/check")
                                            : QStringLiteral("/customers/c-5/check-allergy");
    }

    static constexpr int kShortMs = 200;
    MaterialsApi api_;
};

TEST_P(SafetyChecks, EndCheckedOrCouldNotCheckAndNeverQueue)
{
    const CheckCase &c = GetParam();
    http_.script("POST", pathOf(c.check), c.reply);
    const auto got = settle(run(c.check));
    ASSERT_TRUE(got.ok()) << "a check must not throw for a failed request";
    // A finished task says only that nothing was thrown. Whether the check took place is in
    // result.state, and that is what a caller has to look at.
    const SafetyCheckResult result = *got.value;
    EXPECT_EQ(result.state, c.state);
    // The message is compared only for a check that failed; the empty message in the Checked rows
    // is a filler. The answer must be empty then, so that no leftover data can be read as "no
    // interaction found".
    if (c.state == SafetyCheckResult::State::CouldNotCheck) {
        EXPECT_EQ(result.message, QString::fromUtf8(c.message));
        EXPECT_TRUE(result.answer.isEmpty());
    }
    EXPECT_EQ(result.offline, c.offline);
    EXPECT_TRUE(outbox().isEmpty());
    // Exactly one request: a failed check is not tried again behind the caller's back.
    EXPECT_EQ(http_.count("POST", pathOf(c.check)), 1);
}

// Compared as text with the output of jsonText() further down, so it must keep the spacing and key
// order that jsonText() writes.
const char kInteraction[] =
    R"({"has_interaction":true,"interactions":[{"severity":"major","materials_a":[{"name":"A"}]}]})";

// A lost connection and a missing answer both count as offline and share one message. A refused
// certificate, a 500 and an unreadable answer do not, since there the network is not what failed.
// The 500 row has an HTML body, which must not reach the user: the message is "HTTP 500". A 200
// with "[]" is still CouldNotCheck, because a list says nothing about interactions.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, SafetyChecks,
    ::testing::Values(
        CheckCase{"interactions_answered", Check::Interactions, FakeReply::json(200, kInteraction),
                  SafetyCheckResult::State::Checked, "", false},
        CheckCase{"allergy_answered", Check::Allergy,
                  FakeReply::json(200, R"({"has_alert":false,"alerts":[]})"),
                  SafetyCheckResult::State::Checked, "", false},
        CheckCase{"interactions_offline", Check::Interactions,
                  FakeReply::fail(HttpResponse::Failure::Connection), SafetyCheckResult::State::CouldNotCheck,
                  "لا يوجد اتصال بالإنترنت حاليًا", true},
        CheckCase{"allergy_offline", Check::Allergy, FakeReply::fail(HttpResponse::Failure::Connection),
                  SafetyCheckResult::State::CouldNotCheck, "لا يوجد اتصال بالإنترنت حاليًا", true},
        CheckCase{"interactions_no_answer_in_time", Check::Interactions, FakeReply::hang(),
                  SafetyCheckResult::State::CouldNotCheck, "لا يوجد اتصال بالإنترنت حاليًا", true},
        CheckCase{"allergy_server_error", Check::Allergy, FakeReply::json(500, "<html>oops</html>"),
                  SafetyCheckResult::State::CouldNotCheck, "HTTP 500", false},
        CheckCase{"interactions_answer_not_an_object", Check::Interactions, FakeReply::json(200, "[]"),
                  SafetyCheckResult::State::CouldNotCheck, "تعذّر إجراء الفحص — ردّ الخادم غير مفهوم", false},
        CheckCase{"allergy_certificate_refused", Check::Allergy,
                  FakeReply::fail(HttpResponse::Failure::Certificate),
                  SafetyCheckResult::State::CouldNotCheck, "تعذّر إجراء الفحص", false}),
    vamlor::test::CaseName());

// Unlike SafetyChecks, this fixture leaves the time limit alone, which lets a test compare the
// sent limit with the default.
class SafetyCheckRequests : public ApiTestBase
{
protected:
    MaterialsApi api_;
};

TEST_F(SafetyCheckRequests, InteractionCheckSendsTheIdsWithoutASession)
{
    http_.script("POST", QStringLiteral("/drug-interactions/check"), FakeReply::json(200, kInteraction));
    // One id is a number and the other is text. Each must keep its JSON type in the body, so 11
    // stays without quotes.
    const auto got = settle(api_.checkDrugInteractions(list(R"([11,"m-12"])")));
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(jsonText(got.value->answer), QString::fromUtf8(kInteraction));
    ASSERT_EQ(http_.requests().size(), 1);
    const SentRequest sent = sentRequest(http_.requests().at(0));
    EXPECT_EQ(sent.body, QByteArray(R"({"material_ids":[11,"m-12"]})"));
    EXPECT_EQ(sent.authorization, QByteArray());
    // A short bound: the sale waits for the answer.
    EXPECT_EQ(sent.totalTimeoutMs, MaterialsApi::kDefaultSafetyCheckTimeoutMs);
}

TEST_F(SafetyCheckRequests, AllergyCheckGoesOutAtOnceEvenBehindQueuedWrites)
{
    // Older writes of the session wait in the outbox; a check must not wait
    // behind them nor be queued after them.
    queueItem(QStringLiteral("/customers"), kToken, R"({"name":"x"})");
    // The older write keeps failing, so it stays queued even if something tries to send it during
    // the test.
    http_.script("POST", QStringLiteral("/customers"), FakeReply::fail(HttpResponse::Failure::Connection));
    http_.script("POST", QStringLiteral("/customers/c-5/check-allergy"),
                 FakeReply::json(200, R"({"has_alert":true,"alerts":[{"material_name":"A"}]})"));
    const auto got = settle(api_.checkCustomerAllergy(QStringLiteral("c-5"), list("[1]"), kToken));
    ASSERT_TRUE(got.ok());
    EXPECT_TRUE(got.value->checked());
    // The outbox holds the older write and nothing more: the check neither waited for it to leave
    // nor was added after it.
    EXPECT_EQ(outbox(), QStringList{QStringLiteral("POST /customers")});
    // Takes the last request because an attempt at the queued write may have gone out before the
    // check.
    const SentRequest sent = sentRequest(http_.requests().last());
    EXPECT_EQ(sent.path, QStringLiteral("/customers/c-5/check-allergy"));
    EXPECT_EQ(sent.authorization, QByteArray("Bearer tok-1"));
    EXPECT_EQ(sent.body, QByteArray(R"({"material_ids":[1]})"));
}

class AllergyWithoutCustomer : public SafetyCheckRequests, public ::testing::WithParamInterface<const char *>
{
};

// The same ids make other wrappers throw std::invalid_argument. Here the refusal must turn into a
// result, with offline false because the network was never tried.
TEST_P(AllergyWithoutCustomer, CouldNotCheckAndNothingIsSent)
{
    const auto got = settle(api_.checkCustomerAllergy(QString::fromUtf8(GetParam()), list("[1]"), kToken));
    ASSERT_TRUE(got.ok()) << "an unusable customer id must not throw";
    EXPECT_EQ(got.value->state, SafetyCheckResult::State::CouldNotCheck);
    EXPECT_EQ(got.value->message, QStringLiteral("تعذّر إجراء الفحص"));
    EXPECT_FALSE(got.value->offline);
    EXPECT_TRUE(http_.requests().isEmpty());
    EXPECT_TRUE(outbox().isEmpty());
}

// Test names may hold only letters, digits and underscores, so the ids cannot name themselves. The
// names are matched by position: a value added to the list below needs its name here at the same
// place, or the index runs past the array.
std::string unusableIdName(const ::testing::TestParamInfo<const char *> &info)
{
    static const char *const names[] = {"empty", "blank", "dot", "dot_dot"};
    return names[info.index];
}

INSTANTIATE_TEST_SUITE_P(Ids, AllergyWithoutCustomer, ::testing::Values("", "   ", ".", ".."), unusableIdName);

} // namespace
