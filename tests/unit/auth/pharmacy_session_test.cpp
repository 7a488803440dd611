// What a change of pharmacy session does to queued writes, to the previous
// session's token and data; registration; the staff switch; restore, revoke,
// park and clear.

#include "auth_test_base.h"

#include "core/db/local_db.h"
#include "core/js/json.h"
#include "core/security/secret_hash.h"
#include "core/settings/local_prefs.h"
#include "core/sync/outbox_store.h"

#include <stdexcept>

using namespace vamlor;
using namespace vamlor::test;
using api::HttpResponse;

namespace {

const QString kSessionLoginPath = QStringLiteral("/pharmacy/login");
const QString kLogoutPath = QStringLiteral("/pharmacy/logout");
const QString kMePath = QStringLiteral("/pharmacy/me");
const QString kStaffPath = QStringLiteral("/pharmacy/staff-session");
const QString kTokenKey = QStringLiteral("pharmacy_api_token");

// What the hooks of the accounting binding and the server saw, in order.
QStringList g_events;

// Adds "purge 7" for pharmacy 7 to the same list the fake server writes to, so the order of hooks
// and requests can be compared. The id is taken by value because a coroutine's frame then holds
// its own copy.
QCoro::Task<> recordPurge(QString pharmacyId)
{
    g_events << QStringLiteral("purge ") + pharmacyId;
    co_return;
}

QCoro::Task<> recordFlush()
{
    g_events << QStringLiteral("flush");
    co_return;
}

QCoro::Task<> failingFlush()
{
    g_events << QStringLiteral("flush failed");
    throw std::runtime_error("disk full");
    // Not reached, but it makes the function a coroutine. The exception is then kept in the task
    // and thrown where the task is awaited; in a plain function it would be thrown at the call
    // itself.
    co_return;
}

// Reads the stored token at the moment the hook runs. An entry such as "hide 7 under T-staff"
// therefore proves that the staff token was already saved when the hook was called.
QCoro::Task<> recordHide(QString pharmacyId)
{
    g_events << QStringLiteral("hide ") + pharmacyId + QStringLiteral(" under ") +
                    settings::LocalPrefs::instance()
                        .readNow(QStringLiteral("pharmacy_api_token"))
                        .value_or(QString());
    co_return;
}

class SessionTest : public AuthTestBase
{
protected:
    void SetUp() override
    {
        AuthTestBase::SetUp();
        // The list is global and outlives a test, so the events of the test before must be
        // dropped.
        g_events.clear();
        // Queued writes stay queued: the server is busy for them.
        http_.setHandler([this](const api::HttpRequest &request, const QString &path) {
            if (path.startsWith(QLatin1String("/pharmacy-data/")))
                return FakeReply::json(503);
            // Records the last part of the path and the token sent with it: "/pharmacy/" is ten
            // characters and "Bearer " seven, so a sign-out of T-old becomes "logout T-old". This
            // happens before the answer is chosen, so a staff request that fails is recorded too.
            if (path == kLogoutPath || path == kStaffPath)
                g_events << path.mid(10) + QLatin1Char(' ') +
                                QString::fromUtf8(FakeHttpTransport::header(request, "Authorization").mid(7));
            // Read when the request arrives, so a test may change staffAnswer_ after SetUp.
            if (path == kStaffPath)
                return staffAnswer_;
            // Sign-outs and writes to other paths succeed. There is no token in this answer, so a
            // sign-in needs its own scripted one.
            return FakeReply::json(200, R"({"message":"ok"})");
        });
    }

    FakeReply staffAnswer_ = FakeReply::json(200, R"({"token":"T-staff"})");

    static js::Record item(const QString &id) { return outboxItem(id); }
    static QString tokenOf(const QString &id) { return item(id).value(QStringLiteral("token")).toString(); }
};

// --- the previous session at an owner sign-in ---------------------------------

TEST_F(SessionTest, SamePharmacyMovesTheOldTokensWritesToTheNewOneAndRevokesIt)
{
    // The first sign-in makes pharmacy 7 with T-old the previous session, which the second sign-in
    // then has to deal with.
    signInOnline(QStringLiteral("T-old"));
    // The last argument marks the write as refused for its token; the new token has to clear that
    // mark, or the write would stay held back.
    const QString refused = queueWrite(QStringLiteral("/pharmacy-data/sales"), QStringLiteral("T-old"),
                                       QStringLiteral("7"), true);
    // This write has no pharmacy id, so its token alone links it to the session.
    const QString unstamped =
        queueWrite(QStringLiteral("/pharmacy-data/sales"), QStringLiteral("T-old"), std::nullopt);
    const QString foreign =
        queueWrite(QStringLiteral("/pharmacy-data/sales"), QStringLiteral("T-9"), QStringLiteral("9"));
    // The hook is set so that an unwanted purge would appear in the events; signing in to the same
    // pharmacy must not delete its local data.
    auth::PharmacyAuth::purgeLocalPharmacy = &recordPurge;

    signInOnline(QStringLiteral("T-new"));

    for (const QString &id : {refused, unstamped}) {
        EXPECT_EQ(tokenOf(id), QStringLiteral("T-new"));
        EXPECT_FALSE(sync::OutboxStore::isAuthFailed(item(id)));
        // The write without a pharmacy id has been given one as well, along with the new token.
        EXPECT_EQ(item(id).value(QStringLiteral("pharmacy_id")).toString(), QStringLiteral("7"));
    }
    // A write of another token and another pharmacy is not touched.
    EXPECT_EQ(tokenOf(foreign), QStringLiteral("T-9"));
    // The old token is signed out after its writes have moved to the new one, so nothing queued
    // still depends on it.
    EXPECT_EQ(g_events, QStringList{QStringLiteral("logout T-old")});
}

struct PreviousCase
{
    const char *name;
    // Queued writes of the first pharmacy (7, token T-old) when the owner of
    // pharmacy 9 signs in: by token, by pharmacy id, or none.
    std::optional<QString> queuedToken;
    // A case that queues a write must also name its token, since the test compares the token of
    // the queued write with it afterwards.
    std::optional<QString> queuedPharmacy;
    bool purgeHook;
    QStringList events;
};

class OtherPharmacySignIn : public SessionTest, public ::testing::WithParamInterface<PreviousCase>
{
};

// The first session belongs to pharmacy 7 and the second to pharmacy 9, so queued writes cannot be
// handed to the new token. Whether any are waiting decides if the old session is ended or left
// alone.
TEST_P(OtherPharmacySignIn, GivesUpThePreviousSessionOnlyWhenNothingOfItWaits)
{
    const PreviousCase &c = GetParam();
    signInOnline(QStringLiteral("T-old"));
    std::optional<QString> queued;
    if (c.queuedToken || c.queuedPharmacy)
        queued = queueWrite(QStringLiteral("/pharmacy-data/sales"), c.queuedToken, c.queuedPharmacy);
    if (c.purgeHook)
        auth::PharmacyAuth::purgeLocalPharmacy = &recordPurge;

    // The answer's id 9 makes this a change of pharmacy; the default answer would sign in to
    // pharmacy 7 again.
    signInOnline(QStringLiteral("T-new"), R"({"id":9})");

    EXPECT_EQ(g_events, c.events);
    EXPECT_EQ(auth().pharmacy()->id, QStringLiteral("9"));
    if (queued) { // the first pharmacy's write still goes out under its own token
        EXPECT_EQ(tokenOf(*queued), *c.queuedToken);
    }
}

// One waiting write is enough to hold back both the purge and the sign-out, because it still needs
// its token and its data. It counts by either link: T-elder is not the previous token, but its
// pharmacy id 7 is. With nothing waiting, the purge comes before the sign-out, and without a purge
// hook the sign-out still happens.
INSTANTIATE_TEST_SUITE_P(
    Table, OtherPharmacySignIn,
    ::testing::Values(
        PreviousCase{"writes_of_its_token_wait", QStringLiteral("T-old"), std::nullopt, true, {}},
        PreviousCase{"writes_of_its_pharmacy_wait", QStringLiteral("T-elder"), QStringLiteral("7"), true, {}},
        PreviousCase{"nothing_waits",
                     std::nullopt,
                     std::nullopt,
                     true,
                     {QStringLiteral("purge 7"), QStringLiteral("logout T-old")}},
        PreviousCase{"nothing_waits_without_purge_hook",
                     std::nullopt,
                     std::nullopt,
                     false,
                     {QStringLiteral("logout T-old")}}),
    vamlor::test::CaseName());

TEST_F(SessionTest, AParkedTokenIsThePreviousSessionWhenNoneIsStored)
{
    signInOnline(QStringLiteral("T-old"));
    const QString waiting =
        queueWrite(QStringLiteral("/pharmacy-data/sales"), QStringLiteral("T-old"), std::nullopt);
    // Clearing removes the stored token, so from the next line on T-old is kept in the offline
    // record alone.
    ASSERT_TRUE(settle(auth().clearSession()).ok());
    // Parking succeeds because the sign-in above left an offline record for pharmacy 7; the value
    // checked is whether the token was taken in.
    ASSERT_TRUE(*settle(auth().parkSession(QStringLiteral("7"), QStringLiteral("T-old"))).value);
    restart();

    signInOnline(QStringLiteral("T-new"));
    // The write moved to the new token although T-old had to be found in the record, so a parked
    // session is treated like a stored one.
    EXPECT_EQ(tokenOf(waiting), QStringLiteral("T-new"));
    EXPECT_EQ(g_events, QStringList{QStringLiteral("logout T-old")});
}

TEST_F(SessionTest, ATokenOfAnotherAddressIsNotThePreviousSession)
{
    signInOnline(QStringLiteral("T-old"));
    const QString waiting =
        queueWrite(QStringLiteral("/pharmacy-data/sales"), QStringLiteral("T-old"), std::nullopt);
    switchAddress(QString::fromLatin1(kOtherBaseUrl));
    // Set so that a purge would show up in the events; none is expected.
    auth::PharmacyAuth::purgeLocalPharmacy = &recordPurge;

    signInOnline(QStringLiteral("T-new"));
    // Never re-tagged or revoked there: it would carry the old server's token
    // to the new one.
    EXPECT_EQ(tokenOf(waiting), QStringLiteral("T-old"));
    // No purge and no sign-out: a token tied to the first address is not treated as a session of
    // the second, even though the pharmacy id is the same.
    EXPECT_EQ(g_events, QStringList());
    // The new token is stored with the address that issued it.
    EXPECT_EQ(pref(QStringLiteral("pharmacy_api_token_base_url")), QString::fromLatin1(kOtherBaseUrl));
}

TEST_F(SessionTest, TheSameTokenAgainIsNotRevoked)
{
    signInOnline(QStringLiteral("T-same"));
    signInOnline(QStringLiteral("T-same"));
    // When the server hands out the same token again, signing out the previous one would end the
    // session that has just begun.
    EXPECT_EQ(g_events, QStringList());
}

// --- registration ------------------------------------------------------------

auth::PharmacyAuth::Registration form(const QString &password, const QString &city = QStringLiteral("حلب"))
{
    // Filled by position: the password stands twice, as itself and as its confirmation, and the
    // city comes last. The user name has blanks on both sides to show that the offline record
    // trims it.
    return {QStringLiteral("صيدلية النور"),
            QStringLiteral("سامي"),
            QStringLiteral("noor@example.com"),
            QStringLiteral(" noor "),
            password,
            password,
            QStringLiteral("حي الفرقان"),
            QStringLiteral("0944123456"),
            city};
}

TEST_F(SessionTest, RegistrationWithATokenSignsThePharmacyIn)
{
    http_.script("POST", QStringLiteral("/pharmacy/register"),
                 FakeReply::json(
                     201, R"({"message":"تم","token":"T-reg","pharmacy":{"id":12,"name":"صيدلية النور"}})"));
    const auto result = settle(auth().registerPharmacy(form(QStringLiteral("secret1"))));
    ASSERT_TRUE(result.ok());
    // The inner value is the text to show when approval is pending; it is empty here because the
    // answer held a token and the pharmacy is signed in at once.
    EXPECT_EQ(*result.value, std::nullopt);
    EXPECT_EQ(auth().pharmacy()->id, QStringLiteral("12"));
    EXPECT_EQ(pref(kTokenKey), QStringLiteral("T-reg"));

    // Registration is the first request this test sends, so index 0 is its body.
    const js::Record body = bodyOf(http_.requests().at(0));
    EXPECT_EQ(keysOf(body),
              (QStringList{"name", "owner_name", "email", "username", "password", "password_confirmation",
                           "address", "phone", "city", "device_id", "device_name", "platform"}));
    const js::Record record = offlineRecord();
    // A registration that signs in leaves the same kind of offline record as a sign-in, with the
    // name trimmed from " noor ".
    EXPECT_EQ(record.value(QStringLiteral("username")).toString(), QStringLiteral("noor"));
    EXPECT_TRUE(
        security::verifySecret(QStringLiteral("secret1"), record.value(QStringLiteral("hash")).toString()));
}

struct PendingCase
{
    const char *name;
    QByteArray answer;
    QString returned;
};

class PendingRegistration : public SessionTest, public ::testing::WithParamInterface<PendingCase>
{
};

// An answer without a token is a success that signs nobody in: the caller gets a text, and neither
// the token nor the offline record is stored.
TEST_P(PendingRegistration, AnswersTheTextAndStoresNothing)
{
    http_.script("POST", QStringLiteral("/pharmacy/register"), FakeReply::json(201, GetParam().answer));
    // The empty city is deliberate; the last check shows that the field is then left out of the
    // request instead of being sent empty.
    const auto result = settle(auth().registerPharmacy(form(QStringLiteral("secret1"), QString())));
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(*result.value, GetParam().returned);
    EXPECT_EQ(auth().pharmacy(), std::nullopt);
    EXPECT_EQ(pref(kTokenKey), std::nullopt);
    EXPECT_EQ(pref(QStringLiteral("zr_offline_login")), std::nullopt);
    EXPECT_FALSE(keysOf(bodyOf(http_.requests().at(0))).contains(QStringLiteral("city")));
}

// An empty token counts as no token. A missing or null message is replaced by the built-in text,
// so the user is told something in each case.
INSTANTIATE_TEST_SUITE_P(
    Table, PendingRegistration,
    ::testing::Values(PendingCase{"server_text", R"({"message":"بانتظار الموافقة"})",
                                  QStringLiteral("بانتظار الموافقة")},
                      PendingCase{"empty_token_and_no_text", R"({"token":""})",
                                  QStringLiteral("تم إرسال طلب إنشاء الحساب، سيُفعَّل بعد موافقة الإدارة.")},
                      PendingCase{"null_text", R"({"message":null})",
                                  QStringLiteral("تم إرسال طلب إنشاء الحساب، سيُفعَّل بعد موافقة الإدارة.")}),
    vamlor::test::CaseName());

class RegistrationPassword : public SessionTest, public ::testing::WithParamInterface<const char *>
{
};

// Sign-in trims the password; an account whose password has blanks at an
// end could never sign in again.
TEST_P(RegistrationPassword, WithBlanksAtAnEndIsRefusedBeforeAnythingIsSent)
{
    const auto result = settle(auth().registerPharmacy(form(QString::fromUtf8(GetParam()))));
    ASSERT_TRUE(result.apiError());
    // The message is about the blanks, so the user learns what to change instead of getting a
    // general refusal.
    EXPECT_EQ(result.apiError()->message(),
              QStringLiteral("كلمة المرور يجب ألا تبدأ بمسافة أو تنتهي بمسافة."));
    // The check is made on this side; no account exists on the server after the refusal.
    EXPECT_TRUE(http_.requests().isEmpty());
}

// A tab and a line break count as blanks just as a space does, at either end.
INSTANTIATE_TEST_SUITE_P(Table, RegistrationPassword,
                         ::testing::Values(" secret1", "secret1 ", "\tsecret1", "secret1\n"));

// --- staff session -------------------------------------------------------------

TEST_F(SessionTest, StaffSessionNeedsASignedInPharmacy)
{
    // This puts a token in the preferences without a sign-in, so there is a token but no pharmacy
    // in the session object. That is not enough to start a staff session.
    storeToken(QStringLiteral("T-owner"));
    const auto result = settle(auth().startStaffSession(js::Value(3), QStringLiteral("1234")));
    // Two levels of success: the call itself ends without an error, while the inner ok says
    // whether the staff session began. Refusals come back through the inner one with a message.
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value->message, QStringLiteral("سجّل الدخول أولاً"));
    EXPECT_FALSE(result.value->ok);
    EXPECT_EQ(http_.count("POST", kStaffPath), 0);
}

TEST_F(SessionTest, StaffSessionFlushesSwapsTheTokenHidesSecretsAndRevokesTheOwner)
{
    signInOnline(QStringLiteral("T-owner"));
    // Copied before the switch, because the check further down needs the owner's pharmacy as it
    // was.
    const auth::Pharmacy owner = *auth().pharmacy();
    auth::PharmacyAuth::beforeStaffSession = &recordFlush;
    auth::PharmacyAuth::onStaffSession = &recordHide;
    staffAnswer_ =
        FakeReply::json(200, R"({"token":"T-staff","staff":{"id":3,"name":"سارة","role":"cashier"}})");

    const auto result = settle(auth().startStaffSession(js::Value(3), QStringLiteral("1234")));
    // The owner's token is signed out in work that is not waited for by the call, so its event may
    // come later.
    waitForBackground();
    ASSERT_TRUE(result.ok());
    EXPECT_TRUE(result.value->ok);
    EXPECT_EQ(result.value->message, std::nullopt);
    ASSERT_TRUE(result.value->staff);
    EXPECT_EQ(result.value->staff->value(QStringLiteral("name")).toString(), QStringLiteral("سارة"));
    EXPECT_EQ(auth().currentToken(), QStringLiteral("T-staff"));
    // The switch changes the token but not the pharmacy.
    EXPECT_EQ(auth().pharmacy(), owner);
    // The order is the point of this test. Flushing comes first, while the owner's token still
    // holds; the server is asked with that token; the hide hook runs once the staff token is
    // stored; the owner's token is signed out last, when nothing needs it.
    EXPECT_EQ(g_events,
              (QStringList{QStringLiteral("flush"), QStringLiteral("staff-session T-owner"),
                           QStringLiteral("hide 7 under T-staff"), QStringLiteral("logout T-owner")}));
    for (const api::HttpRequest &r : http_.requests()) {
        if (http_.pathOf(r) == kStaffPath) {
            // The id given as a JSON number is sent as a number.
            EXPECT_EQ(bodyOf(r).value(QStringLiteral("user_id")).toInteger(), 3);
        }
    }
}

TEST_F(SessionTest, AFailingFlushHookDoesNotStopTheStaffSession)
{
    signInOnline(QStringLiteral("T-owner"));
    // The task of this hook throws; the sign-in of the staff member has to go on regardless.
    auth::PharmacyAuth::beforeStaffSession = &failingFlush;
    // The staff field is text here, to show that an unusable profile is dropped without failing
    // the session.
    staffAnswer_ = FakeReply::json(200, R"({"token":"T-staff","staff":"not an object"})");

    const auto result = settle(auth().startStaffSession(js::Value(3), QStringLiteral("1234")));
    ASSERT_TRUE(result.ok());
    EXPECT_TRUE(result.value->ok);
    EXPECT_EQ(result.value->staff, std::nullopt);
    // value(0) gives an empty string on an empty list, so a hook that did not run fails this check
    // and does not crash the test.
    EXPECT_EQ(g_events.value(0), QStringLiteral("flush failed"));
}

TEST_F(SessionTest, StaffSessionWaitsWhileTheOwnersWritesCannotBeSent)
{
    signInOnline(QStringLiteral("T-owner"));
    // The write is marked as refused for its token, so it cannot leave the queue. A switch would
    // sign out T-owner, the token this write is queued under, and so the staff session has to
    // wait.
    queueWrite(QStringLiteral("/pharmacy-data/sales"), QStringLiteral("T-owner"), QStringLiteral("7"), true);

    const auto result = settle(auth().startStaffSession(js::Value(3), QStringLiteral("1234")));
    ASSERT_TRUE(result.ok());
    EXPECT_FALSE(result.value->ok);
    EXPECT_EQ(result.value->message,
              QStringLiteral("توجد عمليات بانتظار المزامنة — تحقّق من الاتصال ثم أعد المحاولة"));
    // The refusal comes before the server is asked, and the owner stays signed in.
    EXPECT_EQ(http_.count("POST", kStaffPath), 0);
    EXPECT_EQ(auth().currentToken(), QStringLiteral("T-owner"));
}

TEST_F(SessionTest, StaffSessionStartsOnceTheOwnersWritesAreSent)
{
    signInOnline(QStringLiteral("T-owner"));
    // This path is outside /pharmacy-data/, so the fake server accepts the write instead of
    // answering 503, and the queue can empty before the switch.
    queueWrite(QStringLiteral("/customers"), QStringLiteral("T-owner"), QStringLiteral("7"));

    const auto result = settle(auth().startStaffSession(js::Value(3), QStringLiteral("1234")));
    ASSERT_TRUE(result.ok());
    EXPECT_TRUE(result.value->ok);
    // The write was sent before the switch, not left behind or dropped with a refusal.
    EXPECT_TRUE(outbox().isEmpty());
}

struct StaffRefusalCase
{
    const char *name;
    FakeReply reply;
    QString message;
};

class StaffRefusal : public SessionTest, public ::testing::WithParamInterface<StaffRefusalCase>
{
};

// Whatever the reason for the refusal, it comes back as a message and the owner's token stays in
// use and in storage.
TEST_P(StaffRefusal, ComesBackAsAMessageAndTheOwnerKeepsTheSession)
{
    signInOnline(QStringLiteral("T-owner"));
    // Set to show that it does not run: hiding belongs to a staff session that has begun.
    auth::PharmacyAuth::onStaffSession = &recordHide;
    staffAnswer_ = GetParam().reply;

    const auto result =
        settle(auth().startStaffSession(js::Value(QStringLiteral("3")), QStringLiteral("1234")));
    ASSERT_TRUE(result.ok());
    EXPECT_FALSE(result.value->ok);
    EXPECT_EQ(result.value->message, GetParam().message);
    EXPECT_EQ(auth().currentToken(), QStringLiteral("T-owner"));
    EXPECT_EQ(pref(kTokenKey), QStringLiteral("T-owner"));
    // The request was made, but nothing was hidden and the owner was not signed out.
    EXPECT_EQ(g_events, QStringList{QStringLiteral("staff-session T-owner")});
}

// For 429 the server's English text is replaced by the program's own. A field error from a 422 is
// passed on as it is, and a lost connection gets the offline text.
INSTANTIATE_TEST_SUITE_P(
    Table, StaffRefusal,
    ::testing::Values(
        StaffRefusalCase{"throttled_429", FakeReply::json(429, R"({"message":"Too Many Attempts."})"),
                         QStringLiteral("محاولات كثيرة — انتظر دقيقة ثم أعد المحاولة")},
        StaffRefusalCase{"wrong_password_422",
                         FakeReply::json(422, R"({"errors":{"password":["كلمة مرور غير صحيحة"]}})"),
                         QStringLiteral("كلمة مرور غير صحيحة")},
        StaffRefusalCase{"no_connection", FakeReply::fail(HttpResponse::Failure::Connection),
                         QStringLiteral("لا يوجد اتصال بالإنترنت حاليًا")}),
    vamlor::test::CaseName());

// --- restore -------------------------------------------------------------------

struct SessionRestoreCase
{
    const char *name;
    std::optional<QString> tokenAddress; // none: no stored token
    bool cachedProfile;                  // an earlier "/pharmacy/me" answer is cached
    std::optional<FakeReply> reply;      // none: no request may be sent
    std::optional<QString> restored;     // pharmacy id
    // Checked just for cases that store a token.
    bool tokenKept;
};

class Restore : public SessionTest, public ::testing::WithParamInterface<SessionRestoreCase>
{
};

// Stores the token and cached profile of the case, scripts at most one answer, and restores. Each
// case then checks the pharmacy, the number of requests and whether the token is still stored.
TEST_P(Restore, GivesThePharmacyOfTheStoredSession)
{
    const SessionRestoreCase &c = GetParam();
    if (c.tokenAddress)
        storeToken(QStringLiteral("T-stored"), *c.tokenAddress);
    if (c.cachedProfile)
        db::LocalDb::instance().cacheGet(
            api::ApiClient::cacheKey(QStringLiteral("T-stored"), QStringLiteral("GET"), kMePath, {}),
            json(R"({"pharmacy":{"id":7,"name":"من الذاكرة"}})"));
    if (c.reply)
        http_.script("GET", kMePath, *c.reply);

    const auto result = settle(auth().restoreSession());
    ASSERT_TRUE(result.ok());
    // There are two levels here: the outer value says that the call succeeded, the inner one
    // whether a pharmacy was found. No session is a normal result and not an error.
    EXPECT_EQ(result.value->has_value() ? std::optional<QString>((*result.value)->id) : std::nullopt,
              c.restored);
    EXPECT_EQ(auth().pharmacy().has_value(), c.restored.has_value());
    // Exactly one request where an answer is scripted, so a failed restore is not tried again;
    // none where the token may not be sent.
    EXPECT_EQ(http_.count("GET", kMePath), c.reply ? 1 : 0);
    if (c.tokenAddress) {
        EXPECT_EQ(pref(kTokenKey).has_value(), c.tokenKept);
    }
}

const QString kSessionHere = QString::fromLatin1(AuthTestBase::kBaseUrl);
const char *const kMe = R"({"pharmacy":{"id":7,"name":"النور"},"role":"owner"})";

// An outage (no connection, 408, 429, the 5xx statuses, status 0) falls back to the cached
// profile, and without one it restores nothing but keeps the token for a later try. A 401 deletes
// the token even though a profile is cached. A 403 keeps the token, yet the cached profile is not
// used. A token with another address, or with none, is neither sent nor deleted.
INSTANTIATE_TEST_SUITE_P(
    Table, Restore,
    ::testing::Values(
        SessionRestoreCase{"no_stored_token", std::nullopt, false, std::nullopt, std::nullopt, false},
        SessionRestoreCase{"online", kSessionHere, false, FakeReply::json(200, kMe), QStringLiteral("7"), true},
        SessionRestoreCase{"offline_with_cached_profile", kSessionHere, true,
                    FakeReply::fail(HttpResponse::Failure::Connection), QStringLiteral("7"), true},
        SessionRestoreCase{"offline_without_cached_profile", kSessionHere, false,
                    FakeReply::fail(HttpResponse::Failure::Timeout), std::nullopt, true},
        SessionRestoreCase{"expired_401", kSessionHere, true, FakeReply::json(401), std::nullopt, false},
        SessionRestoreCase{"forbidden_403_keeps_token", kSessionHere, true, FakeReply::json(403), std::nullopt, true},
        SessionRestoreCase{"unavailable_503_uses_cache", kSessionHere, true, FakeReply::json(503), QStringLiteral("7"),
                    true},
        SessionRestoreCase{"bad_gateway_502_uses_cache", kSessionHere, true, FakeReply::json(502, "<html/>"),
                    QStringLiteral("7"), true},
        SessionRestoreCase{"server_error_500_uses_cache", kSessionHere, true, FakeReply::json(500), QStringLiteral("7"),
                    true},
        SessionRestoreCase{"throttled_429_uses_cache", kSessionHere, true, FakeReply::json(429), QStringLiteral("7"), true},
        SessionRestoreCase{"timeout_408_uses_cache", kSessionHere, true, FakeReply::json(408), QStringLiteral("7"), true},
        SessionRestoreCase{"no_status_0_uses_cache", kSessionHere, true, FakeReply::json(0, ""), QStringLiteral("7"), true},
        SessionRestoreCase{"unavailable_503_without_cache", kSessionHere, false, FakeReply::json(503), std::nullopt, true},
        SessionRestoreCase{"answer_without_pharmacy", kSessionHere, false, FakeReply::json(200, R"({"role":"owner"})"),
                    std::nullopt, true},
        SessionRestoreCase{"token_of_another_address", QString::fromLatin1(AuthTestBase::kOtherBaseUrl), true,
                    std::nullopt, std::nullopt, true},
        SessionRestoreCase{"token_without_address", QString(), false, std::nullopt, std::nullopt, true}),
    vamlor::test::CaseName());

TEST_F(SessionTest, BackAtTheTokensOwnAddressTheSessionIsFoundAgain)
{
    storeToken(QStringLiteral("T-stored"));
    switchAddress(QString::fromLatin1(kOtherBaseUrl));
    const auto elsewhere = settle(auth().restoreSession());
    ASSERT_TRUE(elsewhere.ok());
    EXPECT_FALSE(elsewhere.value->has_value());
    // The token is still in the preferences at this point, but it does not count as current while
    // another address is in use.
    EXPECT_EQ(auth().currentToken(), std::nullopt);
    EXPECT_EQ(http_.count("GET", kMePath), 0);

    switchAddress(QString::fromLatin1(kBaseUrl));
    http_.script("GET", kMePath, FakeReply::json(200, kMe));
    const auto result = settle(auth().restoreSession());
    // The second condition is checked here because the session is expected to be found, not just
    // the call to succeed.
    ASSERT_TRUE(result.ok() && result.value->has_value());
    EXPECT_EQ(auth().currentToken(), QStringLiteral("T-stored"));
    // One entry in the list: the token went out once, at its own address, and not while the other
    // one was set.
    EXPECT_EQ(tokensSentTo(kMePath), QStringList{QStringLiteral("T-stored")});
}

// --- revoke, park, clear ---------------------------------------------------------

TEST_F(SessionTest, RevokePurgesTheTokensCacheAndSignsItOut)
{
    db::LocalDb &db = db::LocalDb::instance();
    // The two keys differ in the token tag at the front and nowhere else, so the test shows that
    // the purge goes by token and not by path.
    const QString mine = api::ApiClient::cacheKey(QStringLiteral("T-a"), QStringLiteral("GET"), kMePath, {});
    const QString theirs =
        api::ApiClient::cacheKey(QStringLiteral("T-b"), QStringLiteral("GET"), kMePath, {});
    db.cacheGet(mine, json("{}"));
    db.cacheGet(theirs, json("{}"));

    ASSERT_TRUE(settle(auth().revoke(QStringLiteral("T-a"))).ok());
    EXPECT_EQ(db.readCachedGet(mine), std::nullopt);
    // Another session's cached answers must outlive this sign-out.
    EXPECT_TRUE(db.readCachedGet(theirs).has_value());
    EXPECT_EQ(g_events, QStringList{QStringLiteral("logout T-a")});
}

TEST_F(SessionTest, RevokeIgnoresEveryFailure)
{
    // Revoking counts as done whatever becomes of the request: a lost connection, a bad
    // certificate and a 401 for a token the server no longer accepts all end as success for the
    // caller.
    http_.script("POST", kLogoutPath, FakeReply::fail(HttpResponse::Failure::Connection));
    EXPECT_TRUE(settle(auth().revoke(QStringLiteral("T-a"))).ok());
    http_.script("POST", kLogoutPath, FakeReply::fail(HttpResponse::Failure::Certificate));
    EXPECT_TRUE(settle(auth().revoke(QStringLiteral("T-a"))).ok());
    http_.script("POST", kLogoutPath, FakeReply::json(401));
    EXPECT_TRUE(settle(auth().revoke(QStringLiteral("T-a"))).ok());
}

TEST_F(SessionTest, RevokeNeverCarriesATokenToAnotherAddress)
{
    // The sign-in ties T-old to the first address. Without it the token would have no known
    // address, like T-a in the tests above, which is sent to the current one.
    signInOnline(QStringLiteral("T-old"));
    switchAddress(QString::fromLatin1(kOtherBaseUrl));
    // Success is reported although nothing was sent, so callers need not treat a change of address
    // specially.
    ASSERT_TRUE(settle(auth().revoke(QStringLiteral("T-old"))).ok());
    EXPECT_EQ(http_.count("POST", kLogoutPath), 0);
}

struct ParkCase
{
    const char *name;
    bool record;
    const char *pharmacyJson;
    QString pharmacyId;
    bool parked;
};

class Park : public SessionTest, public ::testing::WithParamInterface<ParkCase>
{
};

TEST_P(Park, KeepsTheTokenOnlyInTheRecordOfTheSamePharmacy)
{
    const ParkCase &c = GetParam();
    // The hash is just "h" because parking does not verify a password.
    if (c.record)
        writeOfflineRecord(QStringLiteral("noor"), QStringLiteral("h"), c.pharmacyJson);
    // The raw text is kept, so the check for a refused parking catches any rewrite of the record;
    // it is none when there is no record.
    const std::optional<QString> before = pref(QStringLiteral("zr_offline_login"));

    const auto result = settle(auth().parkSession(c.pharmacyId, QStringLiteral("T-park")));
    ASSERT_TRUE(result.ok());
    // The result says whether the token was taken in; a refusal is a plain false and not an error.
    EXPECT_EQ(*result.value, c.parked);
    if (!c.parked) {
        EXPECT_EQ(pref(QStringLiteral("zr_offline_login")), before);
        return;
    }
    const js::Record record = offlineRecord();
    const QString stored = record.value(QStringLiteral("token")).toString();
    EXPECT_FALSE(stored.contains(QStringLiteral("T-park"))) << "the parked token is kept protected";
    // Unprotecting the stored text gives the token back, so it can be used by a later offline
    // sign-in.
    EXPECT_EQ(settings::LocalPrefs::unprotectValue(stored), QStringLiteral("T-park"));
    // The address is stored with the token; a parked token of another address is refused at
    // sign-in.
    EXPECT_EQ(record.value(QStringLiteral("base_url")).toString(), QString::fromLatin1(kBaseUrl));
}

// Ids are compared as text, so the number 7 in the record matches "7", and a text id such as "p_7"
// works as well. In the case without an id the caller passes "null": a missing id must not be
// turned into that word and then match it.
INSTANTIATE_TEST_SUITE_P(
    Table, Park,
    ::testing::Values(ParkCase{"same_pharmacy_number_id", true, R"({"id":7})", QStringLiteral("7"), true},
                      ParkCase{"same_pharmacy_text_id", true, R"({"id":"p_7"})", QStringLiteral("p_7"), true},
                      ParkCase{"other_pharmacy", true, R"({"id":7})", QStringLiteral("8"), false},
                      ParkCase{"pharmacy_without_id", true, R"({"name":"x"})", QStringLiteral("null"), false},
                      ParkCase{"no_record", false, "", QStringLiteral("7"), false}),
    vamlor::test::CaseName());

TEST_F(SessionTest, ClearSessionForgetsTokenAndPharmacyAndTellsListeners)
{
    signInOnline(QStringLiteral("T-owner"));
    int pharmacyChanges = 0;
    int tokenChanges = 0;
    // Connected after the sign-in, so its own signals are not counted and both counters start from
    // the signed-in state.
    QObject::connect(&auth(), &auth::PharmacyAuth::pharmacyChanged, [&] { ++pharmacyChanges; });
    QObject::connect(&auth(), &auth::PharmacyAuth::tokenChanged, [&] { ++tokenChanges; });

    ASSERT_TRUE(settle(auth().clearSession()).ok());
    EXPECT_EQ(auth().pharmacy(), std::nullopt);
    EXPECT_EQ(auth().currentToken(), std::nullopt);
    EXPECT_EQ(pref(kTokenKey), std::nullopt);
    EXPECT_EQ(pref(QStringLiteral("pharmacy_api_token_base_url")), std::nullopt);
    // One signal for each change, although the token and its address are two separate preferences.
    EXPECT_EQ(pharmacyChanges, 1);
    EXPECT_EQ(tokenChanges, 1);

    // Nothing changes: nobody is told.
    ASSERT_TRUE(settle(auth().clearSession()).ok());
    EXPECT_EQ(pharmacyChanges, 1);
    EXPECT_EQ(tokenChanges, 1);
}

} // namespace
