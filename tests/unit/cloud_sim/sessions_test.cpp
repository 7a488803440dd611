/*
 * Covers how tokens are gained, used and lost in the simulated cloud: owner login, registration,
 * staff sessions and warehouse staff. Tests create accounts through sim_ or the register endpoint,
 * obtain a token, and then use a "me" request to see whether it opens its side. Refusals are
 * checked by status, message and, where one applies, the field at fault. The last tests cover a
 * server restart, unknown paths and the demo accounts.
 */
#include "cloud_sim_test.h"

namespace vamlor::cloudsim::test {
namespace {

using js::Record;
using js::Value;

// Adds nothing to the base; it gives these tests a suite name of their own.
class Sessions : public CloudSimTest
{
};

TEST_F(Sessions, OwnerSignsInAndTheTokenOpensMe)
{
    const QString id = sim_.addPharmacy(QStringLiteral("Shifa"), QStringLiteral("secret123"),
                                        obj({{"name", QStringLiteral("صيدلية الشفاء")},
                                             {"phone", QStringLiteral("0933000111")}}));

    // User names compare without letter case and surrounding blanks.
    const Answer login = post(QStringLiteral("/pharmacy/login"),
                              obj({{"username", QStringLiteral(" shifa ")},
                                   {"password", QStringLiteral("secret123")},
                                   {"device_id", QStringLiteral("dev-A")},
                                   {"device_name", QStringLiteral("PC")},
                                   {"platform", QStringLiteral("windows")}}));
    ASSERT_EQ(login.status, 200) << login.body.toStdString();
    const QString token = login.at(QStringLiteral("token")).toString();
    ASSERT_FALSE(token.isEmpty());
    const Record pharmacy = login.at(QStringLiteral("pharmacy")).toMap();
    // The simulator hands out the id as text while the answer carries a number, hence the
    // conversion.
    EXPECT_EQ(pharmacy.value(QStringLiteral("id")), Value(id.toLongLong()));
    // The name comes back as it was registered, not as it was typed at login.
    EXPECT_EQ(pharmacy.value(QStringLiteral("username")).toString(), QStringLiteral("Shifa"));
    EXPECT_EQ(pharmacy.value(QStringLiteral("name")).toString(), QStringLiteral("صيدلية الشفاء"));

    const Answer me = get(QStringLiteral("/pharmacy/me"), token);
    ASSERT_EQ(me.status, 200);
    EXPECT_EQ(me.at(QStringLiteral("pharmacy")).toMap().value(QStringLiteral("id")), Value(id.toLongLong()));
    EXPECT_EQ(me.at(QStringLiteral("role")).toString(), QStringLiteral("owner"));

    // The phone signs in too.
    EXPECT_FALSE(login.json.isUndefined());
    // The phone number goes in the username field; there is no separate field for it.
    EXPECT_EQ(post(QStringLiteral("/pharmacy/login"),
                   obj({{"username", QStringLiteral("0933000111")}, {"password", QStringLiteral("secret123")}}))
                  .status,
              200);
}

// A missing token and an unknown one get the same 401, and the refusal carries a message as text.
TEST_F(Sessions, MeRefusesMissingAndUnknownTokens)
{
    makePharmacy();
    EXPECT_EQ(get(QStringLiteral("/pharmacy/me")).status, 401);
    const Answer bad = get(QStringLiteral("/pharmacy/me"), QStringLiteral("not-a-token"));
    EXPECT_EQ(bad.status, 401);
    EXPECT_TRUE(bad.at(QStringLiteral("message")).isString());
}

// One refused login. Plain C strings keep the table below short, and the test turns them into
// QString as UTF-8.
struct LoginCase {
    const char *name;
    const char *username;
    const char *password;
    int status;
    const char *errorField; // empty: no field error expected
};

class LoginRefusals : public CloudSimTest, public ::testing::WithParamInterface<LoginCase>
{
};

// Runs once per table row, each time with an approved pharmacy and one still waiting.
TEST_P(LoginRefusals, AnswersStatusAndMessage)
{
    const QString id = makePharmacy(QStringLiteral("owner"), QStringLiteral("secret123"));
    const QString other = sim_.addPharmacy(QStringLiteral("waiting"), QStringLiteral("secret123"));
    // Withdraws approval after creation, so the account exists with a correct password and
    // approval is the reason left for refusing it.
    sim_.setPharmacyApproved(other, false);
    Q_UNUSED(id);

    const LoginCase &c = GetParam();
    const Answer a = post(QStringLiteral("/pharmacy/login"),
                          obj({{"username", QString::fromUtf8(c.username)}, {"password", QString::fromUtf8(c.password)}}));
    EXPECT_EQ(a.status, c.status) << a.body.toStdString();
    EXPECT_FALSE(a.at(QStringLiteral("message")).toString().isEmpty());
    // Tests the first character, so the empty string of the approval case skips the field check.
    if (*c.errorField) {
        EXPECT_FALSE(a.fieldError(QString::fromUtf8(c.errorField)).isEmpty()) << a.body.toStdString();
    }
    // A refused login must not hand out a token, whatever the reason.
    EXPECT_TRUE(a.at(QStringLiteral("token")).isUndefined());
}

// A wrong password and an unknown user give the same status and field. The waiting pharmacy gets
// 403 and names no field, since its input was correct.
INSTANTIATE_TEST_SUITE_P(
    Login, LoginRefusals,
    ::testing::Values(LoginCase{"wrong_password", "owner", "secret124", 422, "username"},
                      LoginCase{"unknown_user", "nobody", "secret123", 422, "username"},
                      LoginCase{"missing_user_name", "", "secret123", 422, "username"},
                      LoginCase{"missing_password", "owner", "", 422, "password"},
                      LoginCase{"waiting_for_approval", "waiting", "secret123", 403, ""}),
    vamlor::test::CaseName());

// A complete body that the server accepts. Tests overwrite single fields of it, so it has to stay
// valid, or the refusal cases would fail for the wrong reason.
Record registration(const QString &username)
{
    return CloudSimTest::obj({{"name", QStringLiteral("صيدلية النور")},
                              {"owner_name", QStringLiteral("د. نور")},
                              {"email", QStringLiteral("nour@example.test")},
                              {"username", username},
                              {"password", QStringLiteral("password1")},
                              {"password_confirmation", QStringLiteral("password1")},
                              {"address", QStringLiteral("حمص")},
                              {"phone", QStringLiteral("0944555666")},
                              {"device_id", QStringLiteral("dev-R")}});
}

// The token from registration must work at once, without a login, and the new name and password
// must also work at the login endpoint.
TEST_F(Sessions, RegistrationSignsTheNewPharmacyIn)
{
    const Answer a = post(QStringLiteral("/pharmacy/register"), registration(QStringLiteral("nour")));
    ASSERT_EQ(a.status, 201) << a.body.toStdString();
    const QString token = a.at(QStringLiteral("token")).toString();
    ASSERT_FALSE(token.isEmpty());
    EXPECT_EQ(a.at(QStringLiteral("pharmacy")).toMap().value(QStringLiteral("name")).toString(),
              QStringLiteral("صيدلية النور"));
    EXPECT_EQ(get(QStringLiteral("/pharmacy/me"), token).status, 200);
    EXPECT_FALSE(login(QStringLiteral("nour"), QStringLiteral("password1")).isEmpty());
}

TEST_F(Sessions, RegistrationTakesThePasswordLengthTheProgramsFormTakes)
{
    Record body = registration(QStringLiteral("nour6"));
    // Both fields change together, because a differing confirmation is refused. Six characters
    // must be enough.
    body.insert(QStringLiteral("password"), QStringLiteral("abc123"));
    body.insert(QStringLiteral("password_confirmation"), QStringLiteral("abc123"));
    const Answer a = post(QStringLiteral("/pharmacy/register"), body);
    ASSERT_EQ(a.status, 201) << a.body.toStdString();
    EXPECT_FALSE(login(QStringLiteral("nour6"), QStringLiteral("abc123")).isEmpty());
}

TEST_F(Sessions, RegistrationWaitingForApprovalGivesATextAndNoToken)
{
    // Has to be set before the registration, which then creates the pharmacy in the waiting state.
    sim_.setRegistrationNeedsApproval(true);
    const Answer a = post(QStringLiteral("/pharmacy/register"), registration(QStringLiteral("nour")));
    // The status is still 201, as the pharmacy was created; the missing token is how a client
    // tells that it must wait. A login meanwhile gets 403.
    ASSERT_EQ(a.status, 201);
    EXPECT_TRUE(a.at(QStringLiteral("token")).isUndefined());
    EXPECT_FALSE(a.at(QStringLiteral("message")).toString().isEmpty());
    EXPECT_EQ(post(QStringLiteral("/pharmacy/login"),
                   obj({{"username", QStringLiteral("nour")}, {"password", QStringLiteral("password1")}}))
                  .status,
              403);
}

// One refused registration: key is the body field to overwrite with value, and field is where the
// error is expected. The two can differ, as a wrong password_confirmation is reported under
// password.
struct RegisterCase {
    const char *name;
    const char *key;
    const char *value;
    const char *field;
};

class RegisterRefusals : public CloudSimTest, public ::testing::WithParamInterface<RegisterCase>
{
};

TEST_P(RegisterRefusals, NamesTheField)
{
    // Occupies a user name for the case that tries to register it again.
    makePharmacy(QStringLiteral("taken"));
    Record body = registration(QStringLiteral("fresh"));
    // Inserting under an existing key replaces its value, so one field differs from the valid
    // body.
    body.insert(QString::fromUtf8(GetParam().key), QString::fromUtf8(GetParam().value));
    const Answer a = post(QStringLiteral("/pharmacy/register"), body);
    EXPECT_EQ(a.status, 422);
    const QString error = a.fieldError(QString::fromUtf8(GetParam().field));
    EXPECT_FALSE(error.isEmpty()) << a.body.toStdString();
    // The client shows `message` when present: it is the first error.
    EXPECT_EQ(a.at(QStringLiteral("message")).toString(), error);
    EXPECT_TRUE(a.at(QStringLiteral("token")).isUndefined());
}

// TAKEN collides with the existing "taken", so uniqueness ignores letter case as login does. A
// name of one blank counts as missing.
INSTANTIATE_TEST_SUITE_P(
    Register, RegisterRefusals,
    ::testing::Values(RegisterCase{"confirmation_differs", "password_confirmation", "password2", "password"},
                      RegisterCase{"password_too_short", "password", "short", "password"},
                      RegisterCase{"user_name_taken", "username", "TAKEN", "username"},
                      RegisterCase{"name_missing", "name", " ", "name"},
                      RegisterCase{"owner_missing", "owner_name", "", "owner_name"},
                      RegisterCase{"email_malformed", "email", "nour.example", "email"}),
    vamlor::test::CaseName());

TEST_F(Sessions, LogoutEndsTheToken)
{
    makePharmacy();
    const QString token = login(QStringLiteral("owner"), QStringLiteral("secret123"));
    // Sends no body; the token alone says which session to end.
    EXPECT_EQ(post(QStringLiteral("/pharmacy/logout"), js::jsUndefined(), token).status, 200);
    EXPECT_EQ(get(QStringLiteral("/pharmacy/me"), token).status, 401);
    // Asks the simulator as well, so the end of the token is confirmed apart from the endpoint's
    // answer.
    EXPECT_FALSE(sim_.isTokenValid(token));
}

// An owner's token and a staff member's password together yield a staff token for the same
// pharmacy.
TEST_F(Sessions, StaffSessionSwapsTheOwnerTokenForAStaffToken)
{
    const QString pid = makePharmacy();
    const QString userId = sim_.addStaff(pid, QStringLiteral("سارة"), QStringLiteral("cashier"), QStringLiteral("pin4321"));
    const QString owner = login(QStringLiteral("owner"), QStringLiteral("secret123"));

    const Answer wrong = post(QStringLiteral("/pharmacy/staff-session"),
                              obj({{"user_id", userId}, {"password", QStringLiteral("pin0000")}}), owner);
    // A wrong staff password is 422 and not 401, since the owner's token itself was good. That
    // token survives the refusal and is used again right below.
    EXPECT_EQ(wrong.status, 422);
    EXPECT_EQ(wrong.at(QStringLiteral("message")).toString(), QStringLiteral("كلمة مرور غير صحيحة"));

    const Answer a = post(QStringLiteral("/pharmacy/staff-session"),
                          obj({{"user_id", userId}, {"password", QStringLiteral("pin4321")}}), owner);
    ASSERT_EQ(a.status, 200) << a.body.toStdString();
    const QString staffToken = a.at(QStringLiteral("token")).toString();
    ASSERT_FALSE(staffToken.isEmpty());
    // The staff member gets a separate token, with its own role but the same pharmacy behind it.
    EXPECT_NE(staffToken, owner);
    const Record staff = a.at(QStringLiteral("staff")).toMap();
    EXPECT_EQ(staff.value(QStringLiteral("id")).toString(), userId);
    EXPECT_EQ(staff.value(QStringLiteral("name")).toString(), QStringLiteral("سارة"));

    const Answer me = get(QStringLiteral("/pharmacy/me"), staffToken);
    EXPECT_EQ(me.at(QStringLiteral("role")).toString(), QStringLiteral("staff"));
    EXPECT_EQ(sim_.pharmacyIdOfToken(staffToken), pid);

    // The owner's token is still accepted after the staff session began: the answer is 404 for the
    // unknown user, not 401.
    EXPECT_EQ(post(QStringLiteral("/pharmacy/staff-session"),
                   obj({{"user_id", QStringLiteral("usr0")}, {"password", QStringLiteral("x")}}), owner)
                  .status,
              404);
    // The right staff password does not help without a token to say which pharmacy is meant.
    EXPECT_EQ(post(QStringLiteral("/pharmacy/staff-session"),
                   obj({{"user_id", userId}, {"password", QStringLiteral("pin4321")}}))
                  .status,
              401);
}

TEST_F(Sessions, WarehouseStaffHaveTheirOwnTokens)
{
    const QString pid = makePharmacy();
    // Issued without a login, just to try a pharmacy token on the warehouse side.
    const QString pharmacyToken = sim_.issueToken(pid);
    // The word picker serves both as user name and as role; the role is what the login answer is
    // checked for.
    sim_.addWarehouseStaff(QStringLiteral("picker"), QStringLiteral("pick1234"), QStringLiteral("خالد"),
                           QStringLiteral("picker"));

    EXPECT_EQ(post(QStringLiteral("/warehouse-staff/login"),
                   obj({{"username", QStringLiteral("picker")}, {"password", QStringLiteral("wrong")}}))
                  .status,
              422);
    const Answer a = post(QStringLiteral("/warehouse-staff/login"),
                          obj({{"username", QStringLiteral("picker")}, {"password", QStringLiteral("pick1234")}}));
    ASSERT_EQ(a.status, 200);
    const QString token = a.at(QStringLiteral("token")).toString();
    EXPECT_EQ(a.at(QStringLiteral("staff")).toMap().value(QStringLiteral("role")).toString(), QStringLiteral("picker"));

    const Answer me = get(QStringLiteral("/warehouse-staff/me"), token);
    ASSERT_EQ(me.status, 200);
    EXPECT_EQ(me.at(QStringLiteral("staff")).toMap().value(QStringLiteral("name")).toString(), QStringLiteral("خالد"));

    // Neither kind of token opens the other side.
    EXPECT_EQ(get(QStringLiteral("/warehouse-staff/me"), pharmacyToken).status, 401);
    EXPECT_EQ(get(QStringLiteral("/pharmacy/me"), token).status, 401);

    // Logging out ends this token as well, so the same request that gave 200 above now gives 401.
    EXPECT_EQ(post(QStringLiteral("/warehouse-staff/logout"), js::jsUndefined(), token).status, 200);
    EXPECT_EQ(get(QStringLiteral("/warehouse-staff/me"), token).status, 401);
}

// The token is obtained before the stop and used after the start, so both the pharmacy and its
// session must outlive the listening server.
TEST_F(Sessions, ARestartedServerKeepsItsState)
{
    makePharmacy();
    const QString token = login(QStringLiteral("owner"), QStringLiteral("secret123"));
    sim_.stop();
    EXPECT_FALSE(sim_.isRunning());
    ASSERT_GT(sim_.start(), 0);
    // The address is checked by its beginning and end, which leaves the port open.
    EXPECT_TRUE(sim_.baseUrl().startsWith(QStringLiteral("http://127.0.0.1:")));
    EXPECT_TRUE(sim_.baseUrl().endsWith(QStringLiteral("/api")));
    EXPECT_EQ(get(QStringLiteral("/pharmacy/me"), token).status, 200);
}

TEST_F(Sessions, UnknownPathsAndWrongMethodsAreRefused)
{
    // A path that does not exist gives 404; a known path asked with the wrong method gives 405.
    EXPECT_EQ(get(QStringLiteral("/no-such-endpoint")).status, 404);
    EXPECT_EQ(get(QStringLiteral("/pharmacy/login")).status, 405);
}

// Uses the demo accounts as a person trying the program would: owner, then staff, then warehouse.
TEST_F(Sessions, TheDemoPharmacyIsReadyToUse)
{
    const QString pid = sim_.seedDemo();
    // Seeding twice returns the same pharmacy, so callers need not know whether it was done
    // before.
    EXPECT_EQ(sim_.seedDemo(), pid);
    const QString token = login(QString::fromLatin1(CloudSim::kDemoUsername), QString::fromLatin1(CloudSim::kDemoPassword));
    ASSERT_FALSE(token.isEmpty());

    const Answer stock = get(QStringLiteral("/pharmacy-data/stock"), token);
    // A lower bound, so more demo stock can be added without touching this test. Settings and
    // customers are compared with exact counts.
    EXPECT_GE(stock.at(QStringLiteral("results")).toArray().size(), 5);
    const Answer settings = get(QStringLiteral("/pharmacy-data/settings"), token);
    ASSERT_EQ(settings.at(QStringLiteral("results")).toArray().size(), 1);
    EXPECT_EQ(settings.at(QStringLiteral("results")).toArray().at(0).toMap().value(QStringLiteral("id")).toString(),
              QStringLiteral("default"));
    // Asks for 100 per page so that the count below is not cut short by paging.
    const Answer customers = get(withQuery(QStringLiteral("/customers"), {{QStringLiteral("per_page"), QStringLiteral("100")}}), token);
    EXPECT_EQ(customers.at(QStringLiteral("results")).toArray().size(), 3);

    // The staff session needs a user id, which is read from the simulator's records and not
    // written into the test.
    const js::List users = sim_.records(pid, QStringLiteral("users"));
    ASSERT_EQ(users.size(), 1);
    const Answer staff = post(QStringLiteral("/pharmacy/staff-session"),
                              obj({{"user_id", users.at(0).toMap().value(QStringLiteral("id"))},
                                   {"password", QString::fromLatin1(CloudSim::kDemoStaffPassword)}}),
                              token);
    EXPECT_EQ(staff.status, 200);
    EXPECT_EQ(post(QStringLiteral("/warehouse-staff/login"),
                   obj({{"username", QString::fromLatin1(CloudSim::kDemoWarehouseUsername)},
                        {"password", QString::fromLatin1(CloudSim::kDemoWarehousePassword)}}))
                  .status,
              200);
}

} // namespace
} // namespace vamlor::cloudsim::test
