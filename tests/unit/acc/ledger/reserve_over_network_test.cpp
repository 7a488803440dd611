/*
 * Runs a counter reservation through the HTTP remote against scripted server replies, then takes
 * an invoice number to see what the reply left behind. Each case starts with the plain counter at
 * 41 and device code D12, so the number itself shows the source: 0042 or 0043 from the server,
 * D12-0001 from the device. The reply has to be scripted before reserveNumber is called, and the
 * reservation settled before the invoice number is taken.
 */
#include "acc/fresh_books.h"
#include "ledger_fixture.h"

#include "acc/http_acc_remote.h"
#include "core/auth/pharmacy_auth.h"
#include "support/api_test_base.h"

#include <optional>
#include <ostream>
#include <string>

using namespace vamlor;
using namespace vamlor::test;
using namespace vamlor::test::ledger;
using acc::AccountingDB;

namespace {

// What each kind of server answer to a counter request leaves for the next
// invoice: a usable value is taken, every failure falls back to this
// computer's own counter.
struct NetCase {
    const char *name;
    FakeReply reply;
    // The value the reservation yields; nullopt means nothing was reserved and the device counter
    // must step in.
    std::optional<qint64> reserved;
    const char *numberTail; // after "INV-<year>-"
};

class ReserveOverNetwork : public ApiTestBase, public ::testing::WithParamInterface<NetCase>
{
protected:
    void SetUp() override
    {
        ApiTestBase::SetUp();
        auth::PharmacyAuth::resetForTests();
        clean();
    }
    void TearDown() override
    {
        clean();
        ApiTestBase::TearDown();
    }
    void clean() { books_.reset(); }
    // Built together with the fixture object, before SetUp runs, and destroyed by the clean() in
    // SetUp. The clean() in TearDown then finds it empty, which is harmless for an optional.
    std::optional<acc::FreshBooks> books_{std::in_place};
    acc::HttpAccRemote remote_;
};

TEST_P(ReserveOverNetwork, FailuresFallBackToTheDeviceCounter)
{
    const NetCase &c = GetParam();
    // The year is read from the clock, so the counter key and the expected number follow it and
    // are not tied to one year.
    const int year = platform::Clock::instance().nowLocal().date().year();
    const QString key = QStringLiteral("7_sale_%1").arg(year);
    Record counters;
    counters.insert(key, 41);
    db().writeMap(AccountingDB::kCounters(), counters);
    db().pharmacyId = 7;
    db().remoteEnabled = true;
    db().remote = &remote_;
    db().deviceCodes.insert(QStringLiteral("7"), QStringLiteral("D12"));
    http_.script("POST", QStringLiteral("/pharmacy-counters/next"), c.reply);

    const auto got = settle(db().reserveNumber(7, QStringLiteral("sale")));
    // A failed request is not an error for the caller: the reservation still completes as ok and
    // only its value is empty.
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(*got.value, c.reserved);
    // Exactly one request, also after a 500, a 401 or a dropped connection: a failed reservation
    // is not sent again.
    ASSERT_EQ(http_.count("POST", QStringLiteral("/pharmacy-counters/next")), 1);
    const Value body = json(http_.requests().first().body.constData());
    EXPECT_EQ(body.toMap().value(QStringLiteral("key")), Value(key));
    EXPECT_EQ(body.toMap().value(QStringLiteral("min")), Value(41));
    EXPECT_EQ(db().nextInvoiceNumber(7), QStringLiteral("INV-%1-").arg(year) + QString::fromLatin1(c.numberTail));
}

// A 200 reply is not enough by itself: text that is no number, zero and HTML are treated like a
// failed request. The reply "43" skips 42 and is taken as it is, so the server's number wins over
// the local 41 + 1.
INSTANTIATE_TEST_SUITE_P(
    Numbering, ReserveOverNetwork,
    ::testing::Values(NetCase{"answer_42", FakeReply::json(200, R"({"value":42})"), 42, "0042"},
                      NetCase{"numeric_text_value", FakeReply::json(200, R"({"value":"43"})"), 43, "0043"},
                      NetCase{"text_value", FakeReply::json(200, R"({"value":"abc"})"), std::nullopt, "D12-0001"},
                      NetCase{"zero_value", FakeReply::json(200, R"({"value":0})"), std::nullopt, "D12-0001"},
                      NetCase{"server_error", FakeReply::json(500, R"({"message":"x"})"), std::nullopt, "D12-0001"},
                      NetCase{"refused_session", FakeReply::json(401, R"({"message":"x"})"), std::nullopt,
                              "D12-0001"},
                      NetCase{"not_json", FakeReply::json(200, "<html>portal</html>"), std::nullopt, "D12-0001"},
                      NetCase{"connection_dropped", FakeReply::fail(api::HttpResponse::Failure::Connection),
                              std::nullopt, "D12-0001"},
                      NetCase{"no_answer_within_the_limit", FakeReply::hang(), std::nullopt, "D12-0001"}),
    vamlor::test::CaseName());

} // namespace
