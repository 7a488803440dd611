// The warehouse staff sign-in: username trimmed, password exactly as typed.

#include "auth_models_test_base.h"

#include "models/auth/warehouse_staff_login_model.h"

using namespace vamlor;
using namespace vamlor::test;
using api::HttpResponse;
using models::WarehouseStaffLoginModel;

namespace {

const QString kStaffLoginPath = QStringLiteral("/warehouse-staff/login");

class StaffSignIn : public AuthModelsTest
{
};

// Blanks are treated differently in the two fields: they are cut from the name, but a password of
// three blanks is a password and is sent.
TEST_F(StaffSignIn, APasswordOfBlanksIsSentAsTypedAndOpensThePortal)
{
    WarehouseStaffLoginModel page;
    QStringList navigations;
    QObject::connect(&page, &WarehouseStaffLoginModel::navigateTo, [&navigations](const QString &l) { navigations << l; });
    page.setUsername(QStringLiteral(" picker1 "));
    page.setPassword(QStringLiteral("   "));
    http_.script("POST", kStaffLoginPath, FakeReply::json(200, R"({"token":"T-wh","staff":{"id":4}})"));

    ASSERT_TRUE(settle(page.submit()).ok());
    // The body is compared byte for byte, so the order of the keys and the compact form count as
    // well as the values.
    EXPECT_EQ(http_.requests().at(0).body, QByteArray(R"({"username":"picker1","password":"   "})"));
    ASSERT_EQ(navigations.size(), 1);
    EXPECT_EQ(navigations.at(0), QStringLiteral("/warehouse-staff/portal"));
}

// Two rounds on one page: a name of blanks with a password, then a good name with an empty
// password. Neither may send a request or show a message.
TEST_F(StaffSignIn, ABlankUsernameOrAnEmptyPasswordDoesNothing)
{
    WarehouseStaffLoginModel page;
    page.setUsername(QStringLiteral("   "));
    page.setPassword(QStringLiteral("pass"));
    ASSERT_TRUE(settle(page.submit()).ok());
    page.setUsername(QStringLiteral("picker1"));
    page.setPassword(QString());
    ASSERT_TRUE(settle(page.submit()).ok());
    EXPECT_TRUE(http_.requests().isEmpty());
    EXPECT_EQ(page.error(), std::nullopt);
}

// One way the staff login can fail, with the answer of the fake network.
struct StaffFailure
{
    const char *name;
    FakeReply reply;
    bool serverText; // the message is the server's
};

class StaffFailureCase : public StaffSignIn, public ::testing::WithParamInterface<StaffFailure>
{
};

// The page must stay where it is after a failure: no navigation, no longer busy, and both fields
// as typed.
TEST_P(StaffFailureCase, ShowsTheMessageAndKeepsTheFields)
{
    WarehouseStaffLoginModel page;
    QStringList navigations;
    QObject::connect(&page, &WarehouseStaffLoginModel::navigateTo, [&navigations](const QString &l) { navigations << l; });
    page.setUsername(QStringLiteral("picker1"));
    page.setPassword(QStringLiteral("pass"));
    http_.script("POST", kStaffLoginPath, GetParam().reply);
    ASSERT_TRUE(settle(page.submit()).ok());
    // The error must hold a value before the next line looks into it, so the test stops here if
    // there is none.
    ASSERT_TRUE(page.error());
    EXPECT_FALSE(page.error()->isEmpty());
    // Only the refused case has a known text, the one scripted in its answer. Without a connection
    // the program supplies the text, and the test asks only that it is not empty.
    if (GetParam().serverText) {
        EXPECT_EQ(page.error(), QStringLiteral("بيانات غير صحيحة"));
    }
    EXPECT_TRUE(navigations.isEmpty());
    EXPECT_FALSE(page.busy());
    EXPECT_EQ(page.username(), QStringLiteral("picker1"));
    EXPECT_EQ(page.password(), QStringLiteral("pass"));
}

INSTANTIATE_TEST_SUITE_P(
    Staff, StaffFailureCase,
    ::testing::Values(StaffFailure{"refused", FakeReply::json(401, R"({"message":"بيانات غير صحيحة"})"), true},
                      StaffFailure{"no_connection", FakeReply::fail(HttpResponse::Failure::Connection), false}),
    vamlor::test::CaseName());

} // namespace
