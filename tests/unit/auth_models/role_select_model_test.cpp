// The server-address dialog's rules: blank changes nothing, only https with a
// host is stored, and the stored address is trimmed and used at once.

#include "auth_models_test_base.h"

#include "core/settings/app_settings.h"
#include "core/settings/invalid_api_base_url.h"
#include "models/auth/role_select_model.h"

using namespace vamlor;
using namespace vamlor::test;
using models::RoleSelectModel;

namespace {

// The preference the address is kept under. The tests read it directly, so they see what was
// stored and not only what the model reports.
const QString kKey = QStringLiteral("app_api_base_url");

class ServerAddress : public AuthModelsTest
{
protected:
    void SetUp() override
    {
        AuthModelsTest::SetUp();
        // The dialog's own address, not the test override.
        qunsetenv("VAMLOR_API_BASE_URL");
    }
    void TearDown() override
    {
        // The environment belongs to the whole process. The override is put back before the base
        // teardown, so that both it and later tests find the address they expect.
        qputenv("VAMLOR_API_BASE_URL", kBaseUrl);
        AuthModelsTest::TearDown();
    }
};

TEST_F(ServerAddress, SavesTheTrimmedAddressAndRebuildsTheClientOnIt)
{
    // The two blanks on each side must be gone from all four results: the notice, the stored
    // value, the address the dialog shows and the client's base URL.
    const auto saved = settle(RoleSelectModel::saveServerAddress(QStringLiteral("  https://x.example/api  ")));
    ASSERT_TRUE(saved.ok());
    // The address is a left-to-right isolate, so it reads in order inside
    // the Arabic sentence.
    EXPECT_EQ(*saved.value, QStringLiteral("تم حفظ عنوان الخادم: \u2066https://x.example/api\u2069"));
    EXPECT_EQ(pref(kKey), QStringLiteral("https://x.example/api"));
    EXPECT_EQ(RoleSelectModel::currentServerAddress(), QStringLiteral("https://x.example/api"));
    // The client moves to the new address within the same run, with no restart.
    EXPECT_EQ(api::ApiClient::instance().baseUrl(), QStringLiteral("https://x.example/api"));
}

TEST_F(ServerAddress, ABlankAnswerStoresNothingAndHasNoNotice)
{
    // An address is stored beforehand, so that leaving it alone can be told from clearing it.
    setPref(kKey, QStringLiteral("https://before.example/api"));
    const auto saved = settle(RoleSelectModel::saveServerAddress(QStringLiteral("   ")));
    ASSERT_TRUE(saved.ok());
    // The task succeeds but its value is an empty optional: a blank answer is neither an error nor
    // a save.
    EXPECT_EQ(*saved.value, std::nullopt);
    EXPECT_EQ(pref(kKey), QStringLiteral("https://before.example/api"));
    EXPECT_EQ(RoleSelectModel::answerFor(QStringLiteral("  ")), std::nullopt);
}

struct AddressCase
{
    const char *name;
    const char *typed;
    bool accepted;
};

// Builds on ServerAddress, so these cases too run without the environment override.
class AddressRule : public ServerAddress, public ::testing::WithParamInterface<AddressCase>
{
};

TEST_P(AddressRule, OnlyHttpsWithAHostIsStored)
{
    const AddressCase &c = GetParam();
    const QString typed = QString::fromUtf8(c.typed);
    // A problem must be reported exactly when the address is not accepted, so the check made
    // before saving and the save itself cannot disagree.
    EXPECT_EQ(RoleSelectModel::addressProblem(typed).has_value(), !c.accepted);
    const auto saved = settle(RoleSelectModel::saveServerAddress(typed));
    if (c.accepted) {
        EXPECT_TRUE(saved.ok());
        EXPECT_EQ(pref(kKey), typed.trimmed());
    } else {
        // Unlike a refused login, a refused address makes the task fail with a typed error. Its
        // message is the one addressProblem gives.
        const auto refused = saved.errorAs<settings::InvalidApiBaseUrl>();
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->message(), *RoleSelectModel::addressProblem(typed));
        EXPECT_EQ(pref(kKey), std::nullopt);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Dialog, AddressRule,
    ::testing::Values(AddressCase{"https_with_path", "https://cloud.example.com/api", true},
                      AddressCase{"plain_http", "http://cloud.example.com/api", false},
                      AddressCase{"no_scheme", "cloud.example.com/api", false},
                      AddressCase{"https_without_host", "https:///api", false},
                      AddressCase{"words", "عنوان", false}),
    vamlor::test::CaseName());

// Saving and reading back follow different rules: a loopback host passes the https check and is
// stored, but currentServerAddress() passes it over and gives the default.
TEST_F(ServerAddress, ALoopbackAddressIsStoredButTheDialogReopensWithTheBuiltInOne)
{
    ASSERT_TRUE(settle(RoleSelectModel::saveServerAddress(QStringLiteral("https://localhost:8000/api"))).ok());
    EXPECT_EQ(pref(kKey), QStringLiteral("https://localhost:8000/api"));
    EXPECT_EQ(RoleSelectModel::currentServerAddress(), settings::AppSettings::defaultApiBaseUrl());
}

} // namespace
