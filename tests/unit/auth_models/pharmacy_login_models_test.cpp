// The pharmacy sign-in page: the login form's trimming and messages, the
// registration rules in their order, and the two ways a registration ends.

#include "auth_models_test_base.h"

#include "core/format/money.h"
#include "core/sync/session_sync.h"
#include "models/auth/pharmacy_login_form_model.h"
#include "models/auth/pharmacy_login_model.h"
#include "models/auth/pharmacy_register_form_model.h"
#include "models/auth/session_start.h"
#include "models/providers/pharmacy_session_provider.h"

using namespace vamlor;
using namespace vamlor::test;
using api::HttpResponse;
using models::PharmacyLoginFormModel;
using models::PharmacyLoginModel;
using models::PharmacyRegisterFormModel;

namespace {

const QString kLoginPath = QStringLiteral("/pharmacy/login");
const QString kRegisterPath = QStringLiteral("/pharmacy/register");
const QString kWrongCredentials = QStringLiteral("اسم المستخدم أو كلمة المرور غير صحيحة.");
const QString kFirstLogin = QStringLiteral(
    "لا يوجد اتصال بالخادم — أول تسجيل دخول لهذه الصيدلية على هذا الجهاز يحتاج اتصالاً بالإنترنت، وبعدها يعمل "
    "التطبيق بدونه.");

// Counts the calls of the hydration hook. It lives at file level because the hook is a plain
// function with no fixture to write to, so PharmacySignIn::SetUp resets it for each test.
int g_hydrations = 0;

// Stands in for the download of the books: it finishes at once, reports success and sends no
// request, so the request lists in these tests hold only what the forms sent.
QCoro::Task<bool> countHydration()
{
    ++g_hydrations;
    co_return true;
}

class PharmacySignIn : public AuthModelsTest
{
protected:
    void SetUp() override
    {
        // The base SetUp sets both hooks to nullptr, so it has to run before they are installed
        // below.
        AuthModelsTest::SetUp();
        g_hydrations = 0;
        sync::SessionSync::hydrateFromServer = countHydration;
        // Gives the same symbol for whatever id is asked. It differs from the default the base
        // fixture sets, so a test can tell that a sign-in changed the currency.
        models::SessionStart::currencySymbolFor = [](const QString &) { return QStringLiteral("€"); };
    }

    // The texts are static and shared by the forms, so they can be filled in before or after a
    // form exists and without naming one.
    static void type(const QString &username, const QString &password)
    {
        PharmacyLoginFormModel::setUsername(username);
        PharmacyLoginFormModel::setPassword(password);
    }
};

TEST_F(PharmacySignIn, SuccessSendsTheTrimmedNameAndThePasswordAsTypedDownloadsTheBooksAndOpensTheDashboard)
{
    PharmacyLoginModel page;
    QStringList navigations;
    QObject::connect(&page, &PharmacyLoginModel::navigateTo, [&navigations](const QString &l) { navigations << l; });
    // The form is made by the page while the navigation is heard on the page, so this covers the
    // link between the two and not just the form. The unique_ptr owns the form, and it is
    // destroyed before the page because it is declared later.
    std::unique_ptr<PharmacyLoginFormModel> form(page.makeLoginForm(nullptr));
    // The blanks at the edges are the point: "  noor " must go out as "noor", while " secret1  "
    // must keep its one leading and two trailing blanks.
    type(QStringLiteral("  noor "), QStringLiteral(" secret1  "));
    http_.script("POST", kLoginPath, loginAnswer(QStringLiteral("T-1")));

    ASSERT_TRUE(settle(form->submit()).ok());
    const js::Record body = bodyOf(0);
    EXPECT_EQ(body.value(QStringLiteral("username")).toString(), QStringLiteral("noor"));
    EXPECT_EQ(body.value(QStringLiteral("password")).toString(), QStringLiteral(" secret1  "))
        << "blanks may belong to a password";
    EXPECT_EQ(g_hydrations, 1);
    // The symbol was the fixture's default before the submit, so the new one shows that the
    // sign-in asked the currency hook and applied its answer.
    EXPECT_EQ(format::currentCurrencySymbol(), QStringLiteral("€"));
    ASSERT_EQ(navigations.size(), 1);
    EXPECT_EQ(navigations.at(0), QStringLiteral("/app/dashboard"));
    // Only the password goes; the username stays for the next visit.
    EXPECT_EQ(PharmacyLoginFormModel::username(), QStringLiteral("  noor "));
    EXPECT_EQ(PharmacyLoginFormModel::password(), QString());
    EXPECT_FALSE(form->busy());
    EXPECT_EQ(form->error(), std::nullopt);
}

TEST_F(PharmacySignIn, ABlankFieldSendsNothingSaysNothingAndPointsAtTheField)
{
    using Field = PharmacyLoginFormModel::Field;
    PharmacyLoginFormModel form;
    QList<Field> pointed;
    QObject::connect(&form, &PharmacyLoginFormModel::missing, [&pointed](Field f) { pointed << f; });
    // Three rounds on the same form: a name without a password, a name made of blanks, and both
    // empty.
    for (const auto &[user, secret] : {std::pair{"noor", ""}, std::pair{"  ", "secret1"}, std::pair{"", ""}}) {
        type(QString::fromUtf8(user), QString::fromUtf8(secret));
        ASSERT_TRUE(settle(form.submit()).ok());
    }
    EXPECT_TRUE(http_.requests().isEmpty());
    EXPECT_EQ(form.error(), std::nullopt);
    // Each submit points at one field only. The last round has both fields empty and yields the
    // username alone, so the username is checked before the password.
    EXPECT_EQ(pointed, (QList<Field>{Field::password, Field::username, Field::username}));
}

TEST_F(PharmacySignIn, AFailureMessageGoesWhenTheUserEditsAField)
{
    PharmacyLoginFormModel form;
    type(QStringLiteral("noor"), QStringLiteral("wrong1"));
    // The server's message is empty here, which makes the form fall back to its own
    // wrong-credentials text. A message with content is shown as it came, as the server_refusal
    // case of LoginFailure checks.
    http_.script("POST", kLoginPath, FakeReply::json(401, R"({"message":""})"));
    // ok() says only that the task ran to its end. A refused sign-in is not a failed task; it is
    // reported through error(), so both have to be checked.
    ASSERT_TRUE(settle(form.submit()).ok());
    ASSERT_EQ(form.error(), kWrongCredentials);
    int changes = 0;
    // Connected after the submit, so that the signals of the sign-in itself are not counted.
    QObject::connect(&form, &PharmacyLoginFormModel::changed, [&changes] { ++changes; });
    form.userEdited();
    EXPECT_EQ(form.error(), std::nullopt);
    EXPECT_EQ(changes, 1);
    form.userEdited();
    // The count stays at 1 because the second edit finds no message, and an edit that clears
    // nothing does not emit changed.
    EXPECT_EQ(changes, 1) << "nothing more to clear";
}

// A shared counter computer: the next person must not find the last
// owner's password in the form after a logout.
TEST_F(PharmacySignIn, ALogoutClearsThePasswordAndKeepsTheName)
{
    PharmacyLoginFormModel form;
    int heard = 0;
    QObject::connect(&form, &PharmacyLoginFormModel::credentialsChanged, [&heard] { ++heard; });
    type(QStringLiteral("noor"), QStringLiteral("secret1"));
    http_.script("POST", kLoginPath, loginAnswer(QStringLiteral("T-1")));
    ASSERT_TRUE(settle(form.submit()).ok());
    // Published as the sign-in page does after a sign-in.
    ASSERT_TRUE(auth::PharmacyAuth::instance().pharmacy());
    // The provider must hold a pharmacy first. Only then is the nullopt set below a change from
    // signed in to signed out.
    models::pharmacySessionProvider().set(auth::PharmacyAuth::instance().pharmacy());
    // Typed again while signed in (a staff switch dialog, a second window).
    PharmacyLoginFormModel::setPassword(QStringLiteral("secret1"));
    // Typing and the successful sign-in change the shared texts too, so the count starts again
    // just before the logout.
    heard = 0;

    // This is the logout as the form sees it: no method of the form is called, only the provider's
    // value changes.
    models::pharmacySessionProvider().set(std::nullopt);
    EXPECT_EQ(PharmacyLoginFormModel::password(), QString());
    EXPECT_EQ(PharmacyLoginFormModel::username(), QStringLiteral("noor"));
    // Exactly one signal: the password is emptied once and the unchanged username adds none.
    EXPECT_EQ(heard, 1) << "the forms show the empty password";
}

TEST_F(PharmacySignIn, ASecondSubmitWhileBusyStartsNothing)
{
    PharmacyLoginFormModel form;
    type(QStringLiteral("noor"), QStringLiteral("secret1"));
    // hold() keeps the answer back until release(), which leaves the first submit in flight for as
    // long as the test needs.
    http_.script("POST", kLoginPath, loginAnswer(QStringLiteral("T-1")).hold());
    // The task is kept and not settled here, since settling it would wait for an answer that is
    // still held.
    auto first = form.submit();
    // Waits until the request has reached the fake network, so the checks below see a form that is
    // really waiting for the server.
    ASSERT_TRUE(spinUntil([this] { return http_.heldCount() == 1; }));
    EXPECT_TRUE(form.busy());
    EXPECT_EQ(form.buttonLabel(), QStringLiteral("جارٍ التحقق..."));
    // The second submit ends normally and at once, although the answer is still held. That it sent
    // nothing is shown by the request count at the end.
    ASSERT_TRUE(settle(form.submit()).ok());
    // The answer has to be released before the first task is settled, or that wait could not end.
    http_.release();
    ASSERT_TRUE(settle(std::move(first)).ok());
    EXPECT_EQ(http_.count("POST", kLoginPath), 1);
    EXPECT_EQ(form.buttonLabel(), QStringLiteral("دخول"));
}

// One way a login can fail: the answer of the fake network and the exact text the form must show
// for it.
struct FailureCase
{
    const char *name;
    FakeReply reply;
    QString message;
};

// PharmacySignIn already derives from the GoogleTest base class, so the parameter comes through
// WithParamInterface. TestWithParam would bring in that base a second time.
class LoginFailure : public PharmacySignIn, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(LoginFailure, ShowsTheSessionServicesMessageAndKeepsTheFields)
{
    PharmacyLoginFormModel form;
    type(QStringLiteral("noor"), QStringLiteral("secret1"));
    http_.script("POST", kLoginPath, GetParam().reply);
    ASSERT_TRUE(settle(form.submit()).ok());
    EXPECT_EQ(form.error(), GetParam().message);
    EXPECT_FALSE(form.busy());
    EXPECT_EQ(PharmacyLoginFormModel::username(), QStringLiteral("noor"));
    // The password is emptied only by a success. After a failure it stays, so the user can correct
    // it or try again without typing both fields anew.
    EXPECT_EQ(PharmacyLoginFormModel::password(), QStringLiteral("secret1"));
}

// The three cases take their text from different places: the server's own message, the first-login
// text for a device that has never signed this pharmacy in, and the session service's general
// text. The certificate case must give neither the wrong-credentials nor the first-login text.
INSTANTIATE_TEST_SUITE_P(
    Login, LoginFailure,
    ::testing::Values(
        FailureCase{"server_refusal", FakeReply::json(401, R"({"message":"الحساب موقوف"})"),
                    QStringLiteral("الحساب موقوف")},
        FailureCase{"no_connection_first_sign_in", FakeReply::fail(HttpResponse::Failure::Connection), kFirstLogin},
        FailureCase{"certificate_refused_is_not_a_wrong_password",
                    FakeReply::fail(HttpResponse::Failure::Certificate),
                    auth::PharmacyAuth::signInFailedText()}),
    vamlor::test::CaseName());

TEST_F(PharmacySignIn, WithoutConnectionTheOfflineRecordDecides)
{
    PharmacyLoginFormModel form;
    type(QStringLiteral("noor"), QStringLiteral("secret1"));
    // This online sign-in is what leaves the offline record behind. Without it the attempts below
    // would end in the first-login message, as in the no_connection_first_sign_in case.
    http_.script("POST", kLoginPath, loginAnswer(QStringLiteral("T-1")));
    ASSERT_TRUE(settle(form.submit()).ok());

    // From here on each request fails as if the network were down, so the outcomes below cannot
    // come from the server.
    http_.setHandler([](const api::HttpRequest &, const QString &) {
        return FakeReply::fail(HttpResponse::Failure::Connection);
    });
    type(QStringLiteral("noor"), QStringLiteral("wrong99"));
    ASSERT_TRUE(settle(form.submit()).ok());
    // The password differs from the one used online, so the record refuses it with the same text a
    // server refusal without a message gives.
    EXPECT_EQ(form.error(), kWrongCredentials);

    // The password that worked online is accepted offline. The success also removes the error of
    // the attempt before and empties the password.
    type(QStringLiteral("noor"), QStringLiteral("secret1"));
    ASSERT_TRUE(settle(form.submit()).ok());
    EXPECT_EQ(form.error(), std::nullopt);
    EXPECT_EQ(PharmacyLoginFormModel::password(), QString());
}

TEST_F(PharmacySignIn, EveryLiveFormHearsTheSharedTexts)
{
    PharmacyLoginFormModel a;
    PharmacyLoginFormModel b;
    int heard = 0;
    QObject::connect(&b, &PharmacyLoginFormModel::credentialsChanged, [&heard] { ++heard; });
    PharmacyLoginFormModel::setUsername(QStringLiteral("noor"));
    PharmacyLoginFormModel::setUsername(QStringLiteral("noor"));
    // The texts are set through the class and heard on one form, so the signal does not depend on
    // which form the typing went through. Setting the same name again is no change and emits
    // nothing, hence 1 and not 2.
    EXPECT_EQ(heard, 1);
}

// --- registration -----------------------------------------------------------

PharmacyRegisterFormModel::Fields validFields()
{
    // These values pass all the rules, so a case that changes one field knows where its message
    // comes from. The city is empty on purpose because it is optional, and the phone has spaces
    // because they are allowed.
    PharmacyRegisterFormModel::Fields f;
    f.pharmacyName = QStringLiteral("صيدلية النور");
    f.pharmacist = QStringLiteral("د. أحمد محمد");
    f.email = QStringLiteral("noor@example.com");
    f.city = QString();
    f.address = QStringLiteral("حي الفرقان");
    f.phone = QStringLiteral("0944 123 456");
    f.username = QStringLiteral("noor_pharmacy");
    f.password = QStringLiteral("secret1");
    f.confirmation = QStringLiteral("secret1");
    return f;
}

// A case starts from validFields(), applies change and compares the result of validate(). A
// message of nullopt means the form must still be valid.
struct RuleCase
{
    const char *name;
    std::function<void(PharmacyRegisterFormModel::Fields &)> change;
    std::optional<QString> message;
};

// validate() is static and works on the fields alone, so these cases need no session, hooks or
// fake network.
class RegistrationRule : public ::testing::TestWithParam<RuleCase>
{
};

TEST_P(RegistrationRule, TheFirstBrokenRuleSpeaks)
{
    PharmacyRegisterFormModel::Fields f = validFields();
    GetParam().change(f);
    EXPECT_EQ(PharmacyRegisterFormModel::validate(f), GetParam().message);
}

using F = PharmacyRegisterFormModel::Fields;
const QString kName = QStringLiteral("اسم الصيدلية مطلوب.");
const QString kPhone = QStringLiteral("رقم الهاتف غير صحيح — أدخل أرقامًا فقط (يمكن استخدام + أو مسافات أو -).");
const QString kUser = QStringLiteral(
    "اسم المستخدم يجب أن يتكوّن من أحرف إنجليزية أو أرقام أو شرطة سفلية (_) فقط، 3 أحرف على الأقل.");
const QString kShort = QStringLiteral("كلمة المرور يجب ألا تقل عن 6 أحرف.");
const QString kMismatch = QStringLiteral("تأكيد كلمة المرور لا يطابق كلمة المرور المُدخَلة.");

// Cases that break two fields fix the order: the name speaks before the email, and the email
// before the address. Others sit on the edges: a username of 2 or 31 characters is refused and one
// of 30 passes, a phone of 6 digits is refused, and so is a password of 5 characters. The
// confirmation is compared without trimming, so "secret1 " does not match "secret1". The text for
// a password with an edge blank is asked from PharmacyAuth, so the form and the session service
// must agree on it.
INSTANTIATE_TEST_SUITE_P(
    Registration, RegistrationRule,
    ::testing::Values(
        RuleCase{"all_valid", [](F &) {}, std::nullopt},
        RuleCase{"empty_name_and_bad_email_only_the_name", [](F &f) { f.pharmacyName = "  "; f.email = "x"; },
                 kName},
        RuleCase{"blank_pharmacist", [](F &f) { f.pharmacist = " "; },
                 QStringLiteral("اسم الصيدلاني المسؤول مطلوب.")},
        RuleCase{"email_without_dot", [](F &f) { f.email = "noor@example"; },
                 QStringLiteral("البريد الإلكتروني غير صحيح.")},
        RuleCase{"email_before_address", [](F &f) { f.email = "a b@c.d"; f.address = ""; },
                 QStringLiteral("البريد الإلكتروني غير صحيح.")},
        RuleCase{"blank_address", [](F &f) { f.address = "  "; },
                 QStringLiteral("عنوان الصيدلية مطلوب لتنسيق التوصيل مع الصيدليات الأخرى.")},
        RuleCase{"phone_plus_and_hyphens", [](F &f) { f.phone = "+963-944-123456"; }, std::nullopt},
        RuleCase{"phone_in_arabic_indic_digits", [](F &f) { f.phone = "٠٩٤٤ ١٢٣ ٤٥٦"; }, std::nullopt},
        RuleCase{"phone_in_eastern_digits", [](F &f) { f.phone = "۰۹۴۴۱۲۳۴۵۶"; }, std::nullopt},
        RuleCase{"phone_with_letters", [](F &f) { f.phone = "12ab567"; }, kPhone},
        RuleCase{"phone_of_six", [](F &f) { f.phone = "123456"; }, kPhone},
        RuleCase{"username_of_two", [](F &f) { f.username = "ab"; }, kUser},
        RuleCase{"username_of_thirty", [](F &f) { f.username = QString(30, QLatin1Char('a')); }, std::nullopt},
        RuleCase{"username_of_thirty_one", [](F &f) { f.username = QString(31, QLatin1Char('a')); }, kUser},
        RuleCase{"username_arabic", [](F &f) { f.username = "نور"; }, kUser},
        RuleCase{"password_of_five", [](F &f) { f.password = f.confirmation = "12345"; }, kShort},
        RuleCase{"confirmation_with_trailing_blank", [](F &f) { f.confirmation = "secret1 "; }, kMismatch},
        RuleCase{"password_with_edge_blank_could_never_sign_in",
                 [](F &f) { f.password = f.confirmation = " secret1"; },
                 auth::PharmacyAuth::registrationPasswordProblem(QStringLiteral(" secret1"))},
        RuleCase{"city_is_optional", [](F &f) { f.city = ""; }, std::nullopt}),
    vamlor::test::CaseName());

TEST_F(PharmacySignIn, AnArabicDigitPhoneIsSentInDigits)
{
    PharmacyRegisterFormModel form;
    form.fields() = validFields();
    // validate() accepts these digits as they are, so turning them into 0 to 9 is a separate step
    // on the way to the server. The spaces are kept: the body must hold "0944 123 456".
    form.fields().phone = QStringLiteral("٠٩٤٤ ١٢٣ ٤٥٦");
    http_.script("POST", kRegisterPath, loginAnswer(QStringLiteral("T-new")));
    ASSERT_TRUE(settle(form.submit()).ok());
    // bodyOf(0) reads the first request without a check, so the test stops here if nothing was
    // sent.
    ASSERT_FALSE(http_.requests().isEmpty());
    EXPECT_EQ(bodyOf(0).value(QStringLiteral("phone")).toString(), QStringLiteral("0944 123 456"));
}

TEST_F(PharmacySignIn, ARuleMessageGoesWhenItsFieldIsEdited)
{
    using Field = PharmacyRegisterFormModel::Field;
    PharmacyRegisterFormModel form;
    form.fields() = validFields();
    // Two characters are one too few, so the message belongs to the username field and not to the
    // form as a whole.
    form.fields().username = QStringLiteral("ab");
    ASSERT_TRUE(settle(form.submit()).ok());
    ASSERT_EQ(form.error(), kUser);
    form.userEdited(Field::email);
    EXPECT_EQ(form.error(), kUser) << "another field's edit leaves it";
    form.userEdited(Field::username);
    EXPECT_EQ(form.error(), std::nullopt);

    // The server's refusal concerns the whole form.
    form.fields() = validFields();
    // The fields are valid again, so this submit passes the rules and reaches the server, whose
    // refusal replaces the rule message.
    http_.script("POST", kRegisterPath, FakeReply::json(422, R"({"message":"اسم المستخدم مستخدم"})"));
    ASSERT_TRUE(settle(form.submit()).ok());
    ASSERT_TRUE(form.error());
    // The city has nothing to do with the refusal, yet its edit clears the message. A rule
    // message, by contrast, waited for its own field.
    form.userEdited(Field::city);
    EXPECT_EQ(form.error(), std::nullopt);
}

TEST_F(PharmacySignIn, AnInvalidFormSendsNothing)
{
    PharmacyRegisterFormModel form;
    form.fields() = validFields();
    form.fields().username = QStringLiteral("ab");
    // A broken rule ends the task normally, as a refused login does; the message is found in
    // error().
    ASSERT_TRUE(settle(form.submit()).ok());
    EXPECT_EQ(form.error(), kUser);
    EXPECT_TRUE(http_.requests().isEmpty());
}

TEST_F(PharmacySignIn, APendingRegistrationReturnsToTheLoginTabWithTheNotice)
{
    // An old password is put in the shared text first, so that finding it empty later proves the
    // registration cleared it.
    PharmacyLoginFormModel::setPassword(QStringLiteral("old-pass"));
    PharmacyLoginModel page(QStringLiteral("register"));
    ASSERT_FALSE(page.isLoginTab());
    std::unique_ptr<PharmacyRegisterFormModel> form(page.makeRegisterForm(nullptr));
    form->fields() = validFields();
    // The blanks check the trimming twice: in the body that is sent, and in the name handed over
    // to the login form.
    form->fields().username = QStringLiteral("  noor_pharmacy ");
    // The answer carries a message but no token. That is what makes the registration pending
    // instead of a sign-in.
    http_.script("POST", kRegisterPath,
                 FakeReply::json(200, R"({"message":"طلبك قيد المراجعة"})"));

    ASSERT_TRUE(settle(form->submit()).ok());
    EXPECT_EQ(bodyOf(0).value(QStringLiteral("username")).toString(), QStringLiteral("noor_pharmacy"));
    EXPECT_EQ(bodyOf(0).value(QStringLiteral("password")).toString(), QStringLiteral("secret1"));
    EXPECT_TRUE(page.isLoginTab());
    EXPECT_EQ(page.pendingNotice(), QStringLiteral("طلبك قيد المراجعة"));
    EXPECT_EQ(PharmacyLoginFormModel::username(), QStringLiteral("noor_pharmacy"));
    EXPECT_EQ(PharmacyLoginFormModel::password(), QString());
    // The login form is made only now, after the page has returned to its tab. makeLoginForm
    // passes the pending notice on as the form's success text.
    std::unique_ptr<PharmacyLoginFormModel> login(page.makeLoginForm(nullptr));
    EXPECT_EQ(login->success(), QStringLiteral("طلبك قيد المراجعة"));
    // No session was opened, so the books must not be downloaded.
    EXPECT_EQ(g_hydrations, 0);

    // Away to the registration tab and back: the notice is gone.
    page.showRegisterTab();
    page.showLoginTab();
    EXPECT_EQ(page.pendingNotice(), std::nullopt);
    // A new form is made because the notice is handed over when a form is created; the earlier one
    // would not show whether the page has dropped it.
    std::unique_ptr<PharmacyLoginFormModel> again(page.makeLoginForm(nullptr));
    EXPECT_EQ(again->success(), std::nullopt);
}

TEST_F(PharmacySignIn, AnAcceptedRegistrationSignsInAndOpensTheDashboard)
{
    PharmacyLoginModel page(QStringLiteral("register"));
    QStringList navigations;
    QObject::connect(&page, &PharmacyLoginModel::navigateTo, [&navigations](const QString &l) { navigations << l; });
    std::unique_ptr<PharmacyRegisterFormModel> form(page.makeRegisterForm(nullptr));
    form->fields() = validFields();
    // The same path as for a pending registration, but this answer holds a token and a pharmacy,
    // so it counts as a sign-in.
    http_.script("POST", kRegisterPath, loginAnswer(QStringLiteral("T-new")));

    ASSERT_TRUE(settle(form->submit()).ok());
    EXPECT_EQ(form->error(), std::nullopt);
    // The registration runs the same start of a session as a login: one hydration, then one
    // navigation.
    EXPECT_EQ(g_hydrations, 1);
    ASSERT_EQ(navigations.size(), 1);
    EXPECT_EQ(navigations.at(0), QStringLiteral("/app/dashboard"));
}

TEST_F(PharmacySignIn, ARefusedRegistrationShowsTheServersMessage)
{
    PharmacyRegisterFormModel form;
    form.fields() = validFields();
    // The fields pass the rules, so the text can come only from the server, and it is shown
    // unchanged.
    http_.script("POST", kRegisterPath, FakeReply::json(422, R"({"message":"اسم المستخدم مستخدم"})"));
    ASSERT_TRUE(settle(form.submit()).ok());
    EXPECT_EQ(form.error(), QStringLiteral("اسم المستخدم مستخدم"));
    EXPECT_FALSE(form.busy());
}

// Only the constructor argument matters here, so no fixture is used. Without an argument the page
// opens on the login tab.
TEST(PharmacyLoginTabs, TheRequestedTabOpens)
{
    EXPECT_TRUE(PharmacyLoginModel().isLoginTab());
    EXPECT_TRUE(PharmacyLoginModel(QStringLiteral("login")).isLoginTab());
    EXPECT_FALSE(PharmacyLoginModel(QStringLiteral("register")).isLoginTab());
}

} // namespace
