// Where the program opens: the stored sessions decide, the pharmacy's first.

#include "auth_models_test_base.h"

#include "core/format/money.h"
#include "models/auth/session_start.h"
#include "models/auth/splash_model.h"

using namespace vamlor;
using namespace vamlor::test;

namespace {

const QString kPharmacyMe = QStringLiteral("/pharmacy/me");
const QString kStaffMe = QStringLiteral("/warehouse-staff/me");

// One start of the program. An answer of nullopt means nothing is scripted for that path, and
// staffRequests says how often the staff session may be asked for.
struct SplashCase
{
    const char *name;
    bool pharmacyToken;
    std::optional<FakeReply> pharmacyAnswer;
    bool staffToken;
    std::optional<FakeReply> staffAnswer;
    const char *location;
    int staffRequests;
};

class SplashDecision : public AuthModelsTest, public ::testing::WithParamInterface<SplashCase>
{
};

TEST_P(SplashDecision, OpensThePageOfTheSessionThatRestores)
{
    const SplashCase &c = GetParam();
    // Tokens and answers have to be in place before decide() runs, because it reads the stored
    // sessions and asks the server about them.
    if (c.pharmacyToken)
        storePharmacyToken(QStringLiteral("T-ph"));
    if (c.pharmacyAnswer)
        http_.script("GET", kPharmacyMe, *c.pharmacyAnswer);
    if (c.staffToken)
        storeStaffToken(QStringLiteral("T-wh"));
    if (c.staffAnswer)
        http_.script("GET", kStaffMe, *c.staffAnswer);

    const auto decided = settle(models::SplashModel::decide());
    ASSERT_TRUE(decided.ok());
    EXPECT_EQ(*decided.value, QString::fromUtf8(c.location));
    // The location alone would not show whether the staff session was asked for needlessly; the
    // request count does.
    EXPECT_EQ(http_.count("GET", kStaffMe), c.staffRequests);
}

const FakeReply kPharmacy = FakeReply::json(200, R"({"pharmacy":{"id":7,"name":"صيدلية النور"}})");
const FakeReply kStaff = FakeReply::json(200, R"({"staff":{"id":4,"name":"خالد","role":"picker"}})");

// With a pharmacy session that restores, the staff path is asked 0 times even if a staff token is
// stored. When /pharmacy/me answers 401, the decision moves on to the staff token with 1 request
// and opens the portal. If that is refused as well, or no token is stored, the role page opens.
INSTANTIATE_TEST_SUITE_P(
    Splash, SplashDecision,
    ::testing::Values(
        SplashCase{"pharmacy_session_opens_the_dashboard", true, kPharmacy, false, std::nullopt, "/app/dashboard",
                   0},
        SplashCase{"both_sessions_the_staff_one_is_not_even_tried", true, kPharmacy, true, kStaff,
                   "/app/dashboard", 0},
        SplashCase{"staff_session_opens_the_portal", false, std::nullopt, true, kStaff, "/warehouse-staff/portal",
                   1},
        SplashCase{"refused_pharmacy_token_falls_through_to_staff", true, FakeReply::json(401), true, kStaff,
                   "/warehouse-staff/portal", 1},
        SplashCase{"no_session_opens_the_role_page", false, std::nullopt, false, std::nullopt, "/role-select", 0},
        SplashCase{"refused_staff_token_opens_the_role_page", false, std::nullopt, true, FakeReply::json(401),
                   "/role-select", 1}),
    vamlor::test::CaseName());

TEST_F(AuthModelsTest, ARestoredPharmacySetsItsCurrency)
{
    QStringList asked;
    // The hook refers to a local list, so it must not outlive the test. TearDown sets it back to
    // nullptr.
    models::SessionStart::currencySymbolFor = [&asked](const QString &id) {
        asked << id;
        return QStringLiteral("$");
    };
    storePharmacyToken(QStringLiteral("T-ph"));
    http_.script("GET", kPharmacyMe, kPharmacy);

    ASSERT_TRUE(settle(models::SplashModel::decide()).ok());
    // The id is the number 7 in the answer and reaches the hook as the text "7". It is asked for
    // once.
    EXPECT_EQ(asked, QStringList{QStringLiteral("7")});
    // 12.5 is written with two decimals and the symbol after a space, which shows that the
    // formatter already uses the restored pharmacy's currency.
    EXPECT_EQ(format::money(js::Value(12.5)), QStringLiteral("12.50 $"));
}

} // namespace
