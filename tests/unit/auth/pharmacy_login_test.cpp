// Owner sign-in: on line, the server's refusals, and the offline record that
// takes over when the server gives no useful answer.

#include "auth_test_base.h"

#include "core/security/secret_hash.h"

using namespace vamlor;
using namespace vamlor::test;
using api::HttpResponse;

namespace {

// The refusal when the offline record belongs to the typed user but the password does not match
// it. It is compared as exact text, so a change of wording has to be made here too.
const QString kWrongCredentials = QStringLiteral("اسم المستخدم أو كلمة المرور غير صحيحة.");
// The refusal when this computer has nothing to resume: no record for the typed user, no readable
// pharmacy in it, or no token issued for the current address.
const QString kFirstLogin = QStringLiteral(
    "لا يوجد اتصال بالخادم — أول تسجيل دخول لهذه الصيدلية على هذا الجهاز يحتاج اتصالاً بالإنترنت، وبعدها يعمل "
    "التطبيق بدونه.");
const QString kLoginPath = QStringLiteral("/pharmacy/login");
// The 7 at the end is the pharmacy id used in the answers and records below. A successful sign-in
// removes this key and a refused one leaves it alone.
const QString kStaffKey = QStringLiteral("zr_active_staff_7");

class PharmacyLogin : public AuthTestBase
{
};

TEST_F(PharmacyLogin, OnlineSignInStoresTheSessionAndRemembersTheOwnerForOfflineUse)
{
    // A staff choice left from before is planted so that its removal by the sign-in can be seen.
    setPref(kStaffKey, QStringLiteral(R"({"id":3,"name":"سارة"})"));
    http_.script("POST", kLoginPath,
                 loginAnswer(QStringLiteral("T-new"),
                             R"({"id":7,"username":"noor","name":"صيدلية النور","city":"حلب","phone":null,)"
                             R"("license_number":1234})"));

    // Blanks and a capital letter in the name show two treatments: the server gets " Noor " as
    // typed, while the offline record keeps "Noor", trimmed but with its case.
    const auto result = settle(auth().login(QStringLiteral(" Noor "), QStringLiteral("secret1")));
    ASSERT_TRUE(result.ok());
    const auth::Pharmacy &pharmacy = *result.value;
    // The id and the licence number arrive as the JSON numbers 7 and 1234 and are held as text;
    // the null phone becomes an absent value.
    EXPECT_EQ(pharmacy.id, QStringLiteral("7"));
    EXPECT_EQ(pharmacy.name, QStringLiteral("صيدلية النور"));
    EXPECT_EQ(pharmacy.city, QStringLiteral("حلب"));
    EXPECT_EQ(pharmacy.phone, std::nullopt);
    EXPECT_EQ(pharmacy.licenseNumber, QStringLiteral("1234"));
    EXPECT_EQ(auth().pharmacy(), pharmacy);

    EXPECT_EQ(pref(QStringLiteral("pharmacy_api_token")), QStringLiteral("T-new"));
    EXPECT_EQ(pref(QStringLiteral("pharmacy_api_token_base_url")), QString::fromLatin1(kBaseUrl));
    EXPECT_EQ(auth().currentToken(), QStringLiteral("T-new"));
    EXPECT_EQ(pref(kStaffKey), std::nullopt);

    // The request: the typed name and password, then the device, no session.
    ASSERT_EQ(http_.count("POST", kLoginPath), 1);
    const api::HttpRequest request = http_.requests().at(0);
    EXPECT_FALSE(FakeHttpTransport::hasHeader(request, "Authorization"));
    const js::Record body = bodyOf(request);
    // List equality checks the order of the fields as well as their presence.
    EXPECT_EQ(keysOf(body), (QStringList{"username", "password", "device_id", "device_name", "platform"}));
    EXPECT_EQ(body.value(QStringLiteral("username")).toString(), QStringLiteral(" Noor "));
    EXPECT_FALSE(body.value(QStringLiteral("device_id")).toString().isEmpty());

    const js::Record record = offlineRecord();
    // There is no token in the record after an online sign-in; that key appears once a session is
    // parked.
    EXPECT_EQ(keysOf(record), (QStringList{"username", "hash", "pharmacy"}));
    EXPECT_EQ(record.value(QStringLiteral("username")).toString(), QStringLiteral("Noor"));
    const QString hash = record.value(QStringLiteral("hash")).toString();
    // The hash is tested by verifying the password against it, so the test does not depend on the
    // exact stored text.
    EXPECT_TRUE(security::verifySecret(QStringLiteral("secret1"), hash));
    EXPECT_FALSE(security::secretNeedsUpgrade(hash));
    // The record keeps the pharmacy with its id as a number, unlike the text id of the Pharmacy
    // object above.
    EXPECT_EQ(record.value(QStringLiteral("pharmacy")).toMap().value(QStringLiteral("id")).toInteger(), 7);
}

TEST_F(PharmacyLogin, TheApiClientSendsTheTokenOnlyToTheAddressItWasIssuedFor)
{
    signInOnline(QStringLiteral("T-new"));
    // The hook is checked first because the next line calls it, and an unset one could not give an
    // address.
    ASSERT_TRUE(api::ApiClient::tokenBaseUrl);
    EXPECT_EQ(api::ApiClient::tokenBaseUrl(QStringLiteral("T-new")), QString::fromLatin1(kBaseUrl));

    switchAddress(QString::fromLatin1(kOtherBaseUrl));
    // Counted after the sign-in, so that the last check sees just what the call to /materials
    // adds.
    const int before = int(http_.requests().size());
    const auto call = settle(client().get(QStringLiteral("/materials"), QStringLiteral("T-new")));
    ASSERT_TRUE(call.apiError());
    // The request count below does not grow, so this 401 is made by the client itself and not by
    // the fake server.
    EXPECT_EQ(call.apiError()->statusCode(), 401);
    EXPECT_EQ(http_.requests().size(), before);
}

// --- answers that are the server's word ------------------------------------

struct RefusalCase
{
    const char *name;
    FakeReply reply;
    QString message;
    // The HTTP status handed to the caller. It is none where the failure is not a refusal by
    // status, such as a bad certificate or a 200 answer that lacks the token.
    std::optional<int> status;
};

// WithParamInterface is used because AuthTestBase already brings in the gtest Test class;
// TestWithParam would add it a second time.
class LoginRefusal : public AuthTestBase, public ::testing::WithParamInterface<RefusalCase>
{
};

// An offline record and a stored token are there, so a wrongly taken
// fallback would sign the owner in; these answers must not.
TEST_P(LoginRefusal, ReachesTheCallerAndChangesNothing)
{
    const RefusalCase &c = GetParam();
    writeOfflineRecord(QStringLiteral("noor"), security::hashSecret(QStringLiteral("secret1")),
                       R"({"id":7})");
    storeToken(QStringLiteral("T-old"));
    // Taken after the record is written, so the comparison at the end covers the hash and the
    // pharmacy as well as the user name.
    const js::Record recordBefore = offlineRecord();
    http_.script("POST", kLoginPath, c.reply);

    const auto result = settle(auth().login(QStringLiteral("noor"), QStringLiteral("secret1")));
    ASSERT_TRUE(result.apiError());
    EXPECT_EQ(result.apiError()->message(), c.message);
    EXPECT_EQ(result.apiError()->statusCode(), c.status);
    // Tells these refusals from those of the offline record, which report offline() as true.
    EXPECT_FALSE(result.apiError()->offline());
    EXPECT_EQ(auth().pharmacy(), std::nullopt);
    // The earlier session's token survives a refused sign-in, so a mistyped password does not cost
    // the stored session.
    EXPECT_EQ(pref(QStringLiteral("pharmacy_api_token")), QStringLiteral("T-old"));
    EXPECT_EQ(offlineRecord(), recordBefore);
}

// The text comes from the best source the answer has: the field error for 422, the message for 401
// and 403, and "HTTP 400" made from the status when the body is empty. The last three cases have
// no usable answer at all, so they get a general text and no status, even where the server said
// 200.
INSTANTIATE_TEST_SUITE_P(
    Table, LoginRefusal,
    ::testing::Values(
        RefusalCase{"validation_422",
                    FakeReply::json(422, R"({"errors":{"username":["بيانات الدخول غير صحيحة."]}})"),
                    QStringLiteral("بيانات الدخول غير صحيحة."), 422},
        RefusalCase{"unauthorised_401", FakeReply::json(401, R"({"message":"مرفوض"})"),
                    QStringLiteral("مرفوض"), 401},
        RefusalCase{"awaiting_approval_403",
                    FakeReply::json(403, R"({"message":"الحساب بانتظار موافقة الإدارة."})"),
                    QStringLiteral("الحساب بانتظار موافقة الإدارة."), 403},
        RefusalCase{"bad_request_without_text_400", FakeReply::json(400, ""), QStringLiteral("HTTP 400"),
                    400},
        // Not the server's word: a generic text, never "wrong password".
        RefusalCase{"certificate_refused", FakeReply::fail(HttpResponse::Failure::Certificate),
                    QStringLiteral("تعذّر تسجيل الدخول — حاول مرة أخرى"), std::nullopt},
        RefusalCase{"success_without_token", FakeReply::json(200, R"({"pharmacy":{"id":7}})"),
                    QStringLiteral("تعذّر تسجيل الدخول — حاول مرة أخرى"), std::nullopt},
        RefusalCase{"pharmacy_without_id", FakeReply::json(200, R"({"token":"T-x","pharmacy":{"name":"x"}})"),
                    QStringLiteral("تعذّر تسجيل الدخول — حاول مرة أخرى"), std::nullopt}),
    vamlor::test::CaseName());

// --- answers that only say the server is unreachable or in trouble ----------

struct OutageCase
{
    const char *name;
    FakeReply reply;
};

class LoginOutage : public AuthTestBase, public ::testing::WithParamInterface<OutageCase>
{
protected:
    // Each case starts with a matching record and a stored token, so the two tests below differ in
    // the typed password alone. The parameter can already be read here because gtest sets it
    // before the fixture is built.
    void SetUp() override
    {
        AuthTestBase::SetUp();
        writeOfflineRecord(QStringLiteral("noor"), security::hashSecret(QStringLiteral("secret1")),
                           R"({"id":7,"name":"النور"})");
        storeToken(QStringLiteral("T-stored"));
        http_.script("POST", kLoginPath, GetParam().reply);
    }
};

TEST_P(LoginOutage, TheOfflineRecordSignsTheOwnerIn)
{
    const auto result = settle(auth().login(QStringLiteral("noor"), QStringLiteral("secret1")));
    ASSERT_TRUE(result.ok()) << (result.apiError() ? result.apiError()->message().toStdString() : "");
    EXPECT_EQ(result.value->id, QStringLiteral("7"));
    EXPECT_EQ(result.value->name, QStringLiteral("النور"));
    // No server issued a token for this sign-in, so the session goes on with the one stored
    // earlier.
    EXPECT_EQ(auth().currentToken(), QStringLiteral("T-stored"));
}

TEST_P(LoginOutage, TheOfflineRecordRefusesAWrongPassword)
{
    // The server is asked first here too; its outage hands the decision to the record, whose hash
    // was made from secret1 and so refuses secret2.
    const auto result = settle(auth().login(QStringLiteral("noor"), QStringLiteral("secret2")));
    ASSERT_TRUE(result.apiError());
    EXPECT_EQ(result.apiError()->message(), kWrongCredentials);
    EXPECT_TRUE(result.apiError()->offline());
    EXPECT_EQ(auth().pharmacy(), std::nullopt);
}

// Which answers count as an outage: no connection, a timeout, status 0, 408, 429 and the 5xx
// statuses listed. A message in the body does not change that: "slow down" and "boom" never reach
// the user. Statuses 400, 401, 403 and 422 belong to the refusals above, so moving a status from
// one table to the other changes whether an old password record can sign someone in.
INSTANTIATE_TEST_SUITE_P(
    Table, LoginOutage,
    ::testing::Values(OutageCase{"connection_failed", FakeReply::fail(HttpResponse::Failure::Connection)},
                      OutageCase{"timed_out", FakeReply::fail(HttpResponse::Failure::Timeout)},
                      OutageCase{"answer_without_status_0", FakeReply::json(0, "")},
                      OutageCase{"request_timeout_408", FakeReply::json(408)},
                      OutageCase{"throttled_429", FakeReply::json(429, R"({"message":"slow down"})")},
                      OutageCase{"server_error_500", FakeReply::json(500, R"({"message":"boom"})")},
                      OutageCase{"bad_gateway_502_html", FakeReply::json(502, "<html>Bad Gateway</html>")},
                      OutageCase{"unavailable_503", FakeReply::json(503)},
                      OutageCase{"gateway_timeout_504", FakeReply::json(504)}),
    vamlor::test::CaseName());

// --- the offline record's rules ----------------------------------------------

struct OfflineCase
{
    // Cases fill these fields by position, so a new field has to be added to each case in the same
    // place.
    const char *name;
    // When false, no record is written, and recordUsername, pharmacyJson and the parked fields are
    // ignored.
    bool record;
    const char *recordUsername;
    const char *pharmacyJson;
    const char *typedUsername;
    const char *password;
    std::optional<QString> storedToken;
    // Counts just when storedToken is set; in the same way parkedBaseUrl counts just with a
    // parkedToken.
    QString storedBaseUrl;
    std::optional<QString> parkedToken;
    QString parkedBaseUrl;
    std::optional<QString> signsInWith; // none: refused with `message`
    QString message;
};

class OfflineLogin : public AuthTestBase, public ::testing::WithParamInterface<OfflineCase>
{
};

// Plants the record and the token of the case, makes the server unreachable, and signs in. What
// follows can then come from this computer's data alone.
TEST_P(OfflineLogin, FollowsTheRecordOnThisComputer)
{
    const OfflineCase &c = GetParam();
    if (c.record)
        writeOfflineRecord(QString::fromUtf8(c.recordUsername),
                           security::hashSecret(QStringLiteral("secret1")), c.pharmacyJson, c.parkedToken,
                           c.parkedBaseUrl);
    if (c.storedToken)
        storeToken(*c.storedToken, c.storedBaseUrl);
    setPref(kStaffKey, QStringLiteral(R"({"id":3})"));
    http_.script("POST", kLoginPath, FakeReply::fail(HttpResponse::Failure::Connection));

    const auto result =
        settle(auth().login(QString::fromUtf8(c.typedUsername), QString::fromUtf8(c.password)));

    if (!c.signsInWith) {
        ASSERT_TRUE(result.apiError());
        EXPECT_EQ(result.apiError()->message(), c.message);
        EXPECT_TRUE(result.apiError()->offline());
        EXPECT_EQ(auth().pharmacy(), std::nullopt);
        // A refused sign-in must not forget which staff member was active.
        EXPECT_EQ(pref(kStaffKey), QStringLiteral(R"({"id":3})"));
        return;
    }
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value->id, QStringLiteral("7"));
    // For a parked token this shows that it was moved back into the preferences, not just used for
    // the running session.
    EXPECT_EQ(pref(QStringLiteral("pharmacy_api_token")), c.signsInWith);
    // The address has to come back along with the token, since a stored token without one is not
    // used.
    EXPECT_EQ(pref(QStringLiteral("pharmacy_api_token_base_url")), QString::fromLatin1(kBaseUrl));
    EXPECT_EQ(pref(kStaffKey), std::nullopt);
    // The parked token has been taken back.
    EXPECT_TRUE(offlineRecord().value(QStringLiteral("token")).isNull());
}

const QString kHere = QString::fromLatin1(AuthTestBase::kBaseUrl);
// An address the tests in this table do not sign in at; tokens tied to it must be passed over.
const QString kThere = QString::fromLatin1(AuthTestBase::kOtherBaseUrl);
const QString kStored = QStringLiteral("T-stored");
const QString kParked = QStringLiteral("T-parked");
const char *const kPharmacy7 = R"({"id":7,"name":"النور"})";

// User names match without case and outer blanks, so "  NOOR " finds the record of "noor", while
// the password is exact and "Secret1" fails against "secret1". The right password alone is not
// enough: with no token for the current address there is no session to resume, and the answer is
// kFirstLogin. An unknown user such as "sami" gets kFirstLogin too, not the wrong-password text. A
// pharmacy stored as the array [7] counts as no usable record.
INSTANTIATE_TEST_SUITE_P(
    Table, OfflineLogin,
    ::testing::Values(OfflineCase{"stored_token_name_without_case_and_blanks",
                                  true,
                                  "noor",
                                  kPharmacy7,
                                  "  NOOR ",
                                  "secret1",
                                  kStored,
                                  kHere,
                                  std::nullopt,
                                  kHere,
                                  kStored,
                                  {}},
                      OfflineCase{"stored_token_wins_over_parked",
                                  true,
                                  "noor",
                                  kPharmacy7,
                                  "noor",
                                  "secret1",
                                  kStored,
                                  kHere,
                                  kParked,
                                  kHere,
                                  kStored,
                                  {}},
                      OfflineCase{"parked_token_taken_back",
                                  true,
                                  "noor",
                                  kPharmacy7,
                                  "noor",
                                  "secret1",
                                  std::nullopt,
                                  kHere,
                                  kParked,
                                  kHere,
                                  kParked,
                                  {}},
                      OfflineCase{"wrong_password", true, "noor", kPharmacy7, "noor", "Secret1", kStored,
                                  kHere, std::nullopt, kHere, std::nullopt, kWrongCredentials},
                      OfflineCase{"right_password_without_any_token", true, "noor", kPharmacy7, "noor",
                                  "secret1", std::nullopt, kHere, std::nullopt, kHere, std::nullopt,
                                  kFirstLogin},
                      OfflineCase{"another_user_name", true, "noor", kPharmacy7, "sami", "secret1", kStored,
                                  kHere, std::nullopt, kHere, std::nullopt, kFirstLogin},
                      OfflineCase{"no_record", false, "", "", "noor", "secret1", kStored, kHere, std::nullopt,
                                  kHere, std::nullopt, kFirstLogin},
                      OfflineCase{"record_pharmacy_not_an_object", true, "noor", "[7]", "noor", "secret1",
                                  kStored, kHere, std::nullopt, kHere, std::nullopt, kFirstLogin},
                      // A token is never used at an address it was not issued for.
                      OfflineCase{"stored_token_of_another_address", true, "noor", kPharmacy7, "noor",
                                  "secret1", kStored, kThere, std::nullopt, kHere, std::nullopt, kFirstLogin},
                      OfflineCase{"parked_token_of_another_address", true, "noor", kPharmacy7, "noor",
                                  "secret1", std::nullopt, kHere, kParked, kThere, std::nullopt, kFirstLogin},
                      OfflineCase{"stored_token_without_address", true, "noor", kPharmacy7, "noor", "secret1",
                                  kStored, QString(), std::nullopt, kHere, std::nullopt, kFirstLogin}),
    vamlor::test::CaseName());

TEST_F(PharmacyLogin, ASecondOfflineSignInUsesTheTokenTheFirstTookBack)
{
    writeOfflineRecord(QStringLiteral("noor"), security::hashSecret(QStringLiteral("secret1")), kPharmacy7,
                       kParked);
    // One handler fails each request, so it covers both sign-ins of this test.
    http_.setHandler([](const api::HttpRequest &, const QString &) {
        return FakeReply::fail(HttpResponse::Failure::Connection);
    });

    ASSERT_TRUE(settle(auth().login(QStringLiteral("noor"), QStringLiteral("secret1"))).ok());
    // The new session object has nothing in memory, so the second sign-in depends on what the
    // first one left in the preferences. The token is no longer in the record by then.
    restart();
    const auto again = settle(auth().login(QStringLiteral("noor"), QStringLiteral("secret1")));
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(auth().currentToken(), kParked);
}

TEST_F(PharmacyLogin, AnOldFastHashStillVerifiesAndIsReplacedBySlowOne)
{
    const QString salt = QStringLiteral("00112233445566778899aabbccddeeff");
    // Builds the older stored form by hand: the text sha256, the salt and the digest, joined by
    // dollar signs, where the digest covers the salt, a colon and the password.
    const QString oldHash = QStringLiteral("sha256$") + salt + QLatin1Char('$') +
                            security::sha256Hex(salt + QStringLiteral(":secret1"));
    writeOfflineRecord(QStringLiteral("noor"), oldHash, kPharmacy7);
    storeToken(kStored);
    http_.setHandler([](const api::HttpRequest &, const QString &) {
        return FakeReply::fail(HttpResponse::Failure::Connection);
    });

    ASSERT_TRUE(settle(auth().login(QStringLiteral("noor"), QStringLiteral("wrong"))).apiError());
    // A failed attempt must leave the old hash as it is; replacing it here would store the hash of
    // a wrong password.
    EXPECT_EQ(offlineRecord().value(QStringLiteral("hash")).toString(), oldHash);

    ASSERT_TRUE(settle(auth().login(QStringLiteral("noor"), QStringLiteral("secret1"))).ok());
    // The new hash can be made at a successful sign-in because the typed password is at hand and
    // has just been verified against the old one.
    const QString upgraded = offlineRecord().value(QStringLiteral("hash")).toString();
    EXPECT_NE(upgraded, oldHash);
    EXPECT_FALSE(security::secretNeedsUpgrade(upgraded));
    EXPECT_TRUE(security::verifySecret(QStringLiteral("secret1"), upgraded));
    // The upgrade replaces the hash and keeps the rest of the record; losing the pharmacy would
    // make the next offline sign-in fail.
    EXPECT_EQ(
        offlineRecord().value(QStringLiteral("pharmacy")).toMap().value(QStringLiteral("id")).toInteger(), 7);
}

} // namespace
