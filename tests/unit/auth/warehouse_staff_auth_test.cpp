// The warehouse staff portal's session: its own token, sign-in, restore,
// sign-out and forget.

#include "core/auth/token_address_book.h"
#include "core/auth/warehouse_staff_auth.h"
#include "core/db/local_db.h"
#include "core/settings/local_prefs.h"
#include "support/api_test_base.h"

using namespace vamlor;
using namespace vamlor::test;
using api::HttpResponse;

namespace {

const QString kStaffLoginPath = QStringLiteral("/warehouse-staff/login");
const QString kStaffLogoutPath = QStringLiteral("/warehouse-staff/logout");
const QString kStaffMePath = QStringLiteral("/warehouse-staff/me");
const QString kStaffTokenKey = QStringLiteral("warehouse_staff_api_token");
// The address the stored token belongs to, kept beside the token. Restore and logout send nothing
// when it differs from the client's own address.
const QString kTokenBaseUrlKey = QStringLiteral("warehouse_staff_api_token_base_url");

class WarehouseStaffAuthTest : public ApiTestBase
{
protected:
    // The session object is created last, once the base fixture is ready and the address book is
    // empty, so nothing from an earlier test reaches it. TearDown goes the opposite way and
    // destroys it first.
    void SetUp() override
    {
        ApiTestBase::SetUp();
        auth::TokenAddressBook::clearForTests();
        auth_ = std::make_unique<auth::WarehouseStaffAuth>();
    }
    void TearDown() override
    {
        auth_.reset();
        auth::TokenAddressBook::clearForTests();
        ApiTestBase::TearDown();
    }

    // Gives nullopt for a key that is not stored, which is how the tests check that a token is
    // gone.
    static std::optional<QString> pref(const QString &key)
    {
        return settings::LocalPrefs::instance().readNow(key);
    }
    // Sets up a saved session without a login. Each write is settled before the next, the address
    // first, so both are in place when the test goes on. The default address is the client's own.
    static void storeToken(const QString &token, const QString &baseUrl = QString::fromLatin1(kBaseUrl))
    {
        settle(settings::LocalPrefs::instance().write(kTokenBaseUrlKey, baseUrl));
        settle(settings::LocalPrefs::instance().write(kStaffTokenKey, token));
    }

    std::unique_ptr<auth::WarehouseStaffAuth> auth_;
};

struct LoginCase
{
    const char *name;
    QByteArray answer;
    QString id;
    // Both this and the role are nullopt when the answer leaves the field out, as in the row that
    // has only an id.
    std::optional<QString> staffName;
    std::optional<QString> role;
};

class WarehouseLogin : public WarehouseStaffAuthTest, public ::testing::WithParamInterface<LoginCase>
{
};

TEST_P(WarehouseLogin, StoresTheTokenAndTheStaffMember)
{
    const LoginCase &c = GetParam();
    http_.script("POST", kStaffLoginPath, FakeReply::json(200, c.answer));

    // The spaces around the password are deliberate: the body check below expects " pass "
    // unchanged, so trimming it would fail the test.
    const auto result = settle(auth_->login(QStringLiteral("picker"), QStringLiteral(" pass ")));
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value->id, c.id);
    EXPECT_EQ(result.value->name, c.staffName);
    EXPECT_EQ(result.value->role, c.role);
    // The returned staff member and the one the session keeps must be equal, so callers can use
    // either.
    EXPECT_EQ(auth_->staff(), *result.value);
    EXPECT_EQ(pref(kStaffTokenKey), QStringLiteral("T-wh"));
    EXPECT_EQ(pref(kTokenBaseUrlKey), QString::fromLatin1(kBaseUrl));
    EXPECT_EQ(auth_->tokenNow(), QStringLiteral("T-wh"));

    const api::HttpRequest request = http_.requests().at(0);
    // The login itself goes out without a token. The body is compared byte for byte, so the order
    // of the keys and the lack of spaces count too.
    EXPECT_FALSE(FakeHttpTransport::hasHeader(request, "Authorization"));
    EXPECT_EQ(request.body, QByteArray(R"({"username":"picker","password":" pass "})"));
}

// The staff fields may sit in a "staff" object or beside the token, and a null "staff" falls back
// to the top level. Numeric ids become text: 6 is read as "6", while "w5" stays as it is.
INSTANTIATE_TEST_SUITE_P(
    Table, WarehouseLogin,
    ::testing::Values(LoginCase{"staff_object",
                                R"({"token":"T-wh","staff":{"id":4,"name":"خالد","role":"picker"}})",
                                QStringLiteral("4"), QStringLiteral("خالد"), QStringLiteral("picker")},
                      LoginCase{"fields_at_the_top",
                                R"({"token":"T-wh","id":"w5","name":"ليلى","role":"courier"})",
                                QStringLiteral("w5"), QStringLiteral("ليلى"), QStringLiteral("courier")},
                      LoginCase{"staff_null_uses_the_top", R"({"token":"T-wh","staff":null,"id":6})",
                                QStringLiteral("6"), std::nullopt, std::nullopt}),
    vamlor::test::CaseName());

// The message the caller gets is the text given for the username field in the 422 answer. Neither
// the token nor the staff member is set.
TEST_F(WarehouseStaffAuthTest, ARefusedLoginReachesTheCallerAndStoresNothing)
{
    http_.script("POST", kStaffLoginPath,
                 FakeReply::json(422, R"({"errors":{"username":["بيانات الدخول غير صحيحة."]}})"));
    const auto result = settle(auth_->login(QStringLiteral("picker"), QStringLiteral("x")));
    ASSERT_TRUE(result.apiError());
    EXPECT_EQ(result.apiError()->message(), QStringLiteral("بيانات الدخول غير صحيحة."));
    EXPECT_EQ(pref(kStaffTokenKey), std::nullopt);
    EXPECT_EQ(auth_->staff(), std::nullopt);
}

// A failed connection arrives as the same error type as a refusal, told apart by offline().
TEST_F(WarehouseStaffAuthTest, NoConnectionAtLoginIsTheClientsOfflineError)
{
    http_.script("POST", kStaffLoginPath, FakeReply::fail(HttpResponse::Failure::Connection));
    const auto result = settle(auth_->login(QStringLiteral("picker"), QStringLiteral("x")));
    ASSERT_TRUE(result.apiError());
    EXPECT_TRUE(result.apiError()->offline());
    EXPECT_EQ(result.apiError()->message(), QStringLiteral("لا يوجد اتصال بالإنترنت حاليًا"));
}

struct RestoreCase
{
    const char *name;
    std::optional<QString> tokenAddress; // none: no stored token
    // Whether an earlier answer for the staff member is in the local cache before the restore.
    bool cached;
    std::optional<FakeReply> reply; // none: nothing may be sent
    // The id of the staff member expected back, or none when nobody is restored.
    std::optional<QString> restored;
    bool tokenKept;
};

class WarehouseRestore : public WarehouseStaffAuthTest, public ::testing::WithParamInterface<RestoreCase>
{
};

TEST_P(WarehouseRestore, GivesTheStaffMemberOfTheStoredSession)
{
    const RestoreCase &c = GetParam();
    if (c.tokenAddress)
        storeToken(QStringLiteral("T-wh"), *c.tokenAddress);
    // The key is built from the same token, method and path as the request being restored, so the
    // restore can find this entry. The cached id is 4, which is what the rows that fall back to
    // the cache expect.
    if (c.cached)
        db::LocalDb::instance().cacheGet(
            api::ApiClient::cacheKey(QStringLiteral("T-wh"), QStringLiteral("GET"), kStaffMePath, {}),
            json(R"({"staff":{"id":4,"name":"خالد"}})"));
    if (c.reply)
        http_.script("GET", kStaffMePath, *c.reply);

    const auto result = settle(auth_->restoreSession());
    ASSERT_TRUE(result.ok());
    // The settled value is itself optional: restoring nobody is a success with an empty value, not
    // an error. That is why ok() holds in every row, even for a 401.
    EXPECT_EQ(result.value->has_value() ? std::optional<QString>((*result.value)->id) : std::nullopt,
              c.restored);
    // Exactly one request when a reply is scripted, and none for a missing token or one of another
    // address.
    EXPECT_EQ(http_.count("GET", kStaffMePath), c.reply ? 1 : 0);
    if (c.tokenAddress) {
        EXPECT_EQ(pref(kStaffTokenKey).has_value(), c.tokenKept);
    }
}

const QString kStaffHere = QString::fromLatin1(ApiTestBase::kBaseUrl);

// Only a lost connection and a 503 fall back to the cache. A 401 drops the token even though an
// entry is cached, whereas a 403 restores nobody but keeps it. A token of another address is
// neither sent nor matched to the cache, and it stays stored.
INSTANTIATE_TEST_SUITE_P(
    Table, WarehouseRestore,
    ::testing::Values(RestoreCase{"no_token", std::nullopt, false, std::nullopt, std::nullopt, false},
                      RestoreCase{"online_staff_object", kStaffHere, false,
                                  FakeReply::json(200, R"({"staff":{"id":4}})"), QStringLiteral("4"), true},
                      RestoreCase{"online_fields_at_the_top", kStaffHere, false,
                                  FakeReply::json(200, R"({"id":9,"name":"x"})"), QStringLiteral("9"), true},
                      RestoreCase{"expired_401", kStaffHere, true, FakeReply::json(401), std::nullopt, false},
                      RestoreCase{"offline_with_cache", kStaffHere, true,
                                  FakeReply::fail(HttpResponse::Failure::Connection), QStringLiteral("4"),
                                  true},
                      RestoreCase{"offline_without_cache", kStaffHere, false,
                                  FakeReply::fail(HttpResponse::Failure::Connection), std::nullopt, true},
                      RestoreCase{"unavailable_503_uses_cache", kStaffHere, true, FakeReply::json(503),
                                  QStringLiteral("4"), true},
                      RestoreCase{"forbidden_403", kStaffHere, true, FakeReply::json(403), std::nullopt, true},
                      RestoreCase{"token_of_another_address", QStringLiteral("https://other.example/api"),
                                  true, std::nullopt, std::nullopt, true}),
    vamlor::test::CaseName());

TEST_F(WarehouseStaffAuthTest, LogoutSignsOutOnTheServerThenForgets)
{
    storeToken(QStringLiteral("T-wh"));
    http_.script("GET", kStaffMePath, FakeReply::json(200, R"({"staff":{"id":4}})"));
    // Restored first so that staff() is filled; otherwise finding it empty after the logout would
    // prove nothing.
    ASSERT_TRUE(settle(auth_->restoreSession()).ok());
    ASSERT_TRUE(auth_->staff());

    ASSERT_TRUE(settle(auth_->logout()).ok());
    ASSERT_EQ(http_.count("POST", kStaffLogoutPath), 1);
    // The logout request still carries the token, so it has to be built before the token is
    // erased. Afterwards the token, its address and the staff member are all gone.
    EXPECT_EQ(FakeHttpTransport::header(http_.requests().last(), "Authorization"), QByteArray("Bearer T-wh"));
    EXPECT_EQ(pref(kStaffTokenKey), std::nullopt);
    EXPECT_EQ(pref(kTokenBaseUrlKey), std::nullopt);
    EXPECT_EQ(auth_->staff(), std::nullopt);
}

// The local session ends whatever becomes of the request: logout settles as ok and the token is
// erased even though the server was not reached.
TEST_F(WarehouseStaffAuthTest, LogoutWithoutConnectionStillEndsTheSession)
{
    storeToken(QStringLiteral("T-wh"));
    http_.script("POST", kStaffLogoutPath, FakeReply::fail(HttpResponse::Failure::Connection));
    ASSERT_TRUE(settle(auth_->logout()).ok());
    EXPECT_EQ(pref(kStaffTokenKey), std::nullopt);
}

// The token is erased here without any request, while restoring with the same foreign address
// leaves it stored.
TEST_F(WarehouseStaffAuthTest, LogoutNeverCarriesTheTokenToAnotherAddress)
{
    storeToken(QStringLiteral("T-wh"), QStringLiteral("https://other.example/api"));
    ASSERT_TRUE(settle(auth_->logout()).ok());
    EXPECT_TRUE(http_.requests().isEmpty());
    EXPECT_EQ(pref(kStaffTokenKey), std::nullopt);
}

TEST_F(WarehouseStaffAuthTest, ForgetMakesNoCall)
{
    storeToken(QStringLiteral("T-wh"));
    int changes = 0;
    // Counts two changes in all: one when the restore sets the staff member and one when forget()
    // clears it.
    QObject::connect(auth_.get(), &auth::WarehouseStaffAuth::staffChanged, [&] { ++changes; });
    http_.script("GET", kStaffMePath, FakeReply::json(200, R"({"staff":{"id":4}})"));
    ASSERT_TRUE(settle(auth_->restoreSession()).ok());

    ASSERT_TRUE(settle(auth_->forget()).ok());
    // This is what sets forget() apart from logout(): the token and staff member go, but the
    // server is not told.
    EXPECT_EQ(http_.count("POST", kStaffLogoutPath), 0);
    EXPECT_EQ(pref(kStaffTokenKey), std::nullopt);
    EXPECT_EQ(auth_->staff(), std::nullopt);
    EXPECT_EQ(changes, 2);
}

} // namespace
