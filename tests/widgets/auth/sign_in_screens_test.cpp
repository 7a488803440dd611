// The sign-in pages as the user meets them: where they lead, what their
// buttons and fields do, and how they look (screenshots under
// <build>/screenshots/).

#include "core/js/bidi_text.h"
#include "core/auth/pharmacy_auth.h"
#include "core/auth/token_address_book.h"
#include "core/auth/warehouse_staff_auth.h"
#include "core/security/secret_hash.h"
#include "core/settings/local_prefs.h"
#include "core/sync/session_sync.h"
#include "models/auth/pharmacy_login_form_model.h"
#include "models/auth/session_start.h"
#include "support/api_test_base.h"
#include "ui/kit/kv_dialog_overlay.h"
#include "ui/kit/kv_toast.h"
#include "ui/screens/auth/auth_shell.h"
#include "ui/screens/auth/login_button.h"
#include "ui/screens/auth/login_error.h"
#include "ui/screens/auth/login_field.h"
#include "ui/screens/auth/pharmacy_login_form.h"
#include "ui/screens/auth/pharmacy_login_screen.h"
#include "ui/screens/auth/pharmacy_register_form.h"
#include "ui/screens/auth/role_select_screen.h"
#include "ui/screens/auth/server_settings_dialog.h"
#include "ui/screens/auth/splash_screen.h"
#include "ui/screens/auth/warehouse_staff_login_screen.h"
#include "ui/theme/app_theme.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include "core/settings/app_settings.h"

#include <iostream>

using namespace vamlor;
using namespace vamlor::test;
using namespace vamlor::ui;
using models::PharmacyLoginFormModel;

namespace {

// Handling one event can post another, so a single pass is not enough. The count is fixed so that
// a running animation or timer cannot keep the loop going; anything that needs real time to pass
// must use spinUntil instead.
void settleEvents()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Gives each test its own sign-in objects, an empty window to put a page in, and a list of the
// locations the page asked for. Process-wide state is reset on both sides of a test, since the
// pages reach it through static calls.
class SignInScreens : public ApiTestBase
{
protected:
    void SetUp() override
    {
        ApiTestBase::SetUp();
        // The theme belongs to the application object, which outlives the single tests, so it is
        // applied once per process.
        static bool themed = false;
        if (!themed) {
            AppTheme::apply(*qApp);
            themed = true;
        }
        // A low iteration count keeps the hashing of secrets from slowing down every sign-in test.
        security::setSecretHashIterationsForTests(1000);
        auth::TokenAddressBook::clearForTests();
        // This hook is static, so a function set elsewhere in the same process would otherwise
        // still be called here.
        sync::SessionSync::hydrateFromServer = nullptr;
        // The login form keeps its fields in static storage so that they survive leaving the page.
        // Without this reset, text typed in one test would appear in the next.
        PharmacyLoginFormModel::setUsername(QString());
        PharmacyLoginFormModel::setPassword(QString());
        pharmacyAuth_ = std::make_unique<auth::PharmacyAuth>();
        // Only the raw pointer is handed over; the fixture remains the owner and must unregister
        // it before the object is destroyed.
        auth::PharmacyAuth::setInstance(pharmacyAuth_.get());
        staffAuth_ = std::make_unique<auth::WarehouseStaffAuth>();
        auth::WarehouseStaffAuth::setInstance(staffAuth_.get());
        window_ = std::make_unique<QWidget>();
        window_->resize(1100, 760);
        auto *layout = new QVBoxLayout(window_.get());
        // Without margins the page fills the whole window, so its own geometry and the screenshots
        // match the window size.
        layout->setContentsMargins(0, 0, 0, 0);
    }

    // The order matters. The window goes first, so no page is left to call the sign-in objects;
    // then running background work finishes; then the instances are unregistered, and only after
    // that are the objects destroyed.
    void TearDown() override
    {
        window_.reset();
        settleEvents();
        // An expectation rather than an assertion, so that the remaining clean-up still runs when
        // the wait times out.
        EXPECT_TRUE(spinUntil([] { return auth::PharmacyAuth::backgroundTasks() == 0; }));
        auth::PharmacyAuth::setInstance(nullptr);
        auth::WarehouseStaffAuth::setInstance(nullptr);
        pharmacyAuth_.reset();
        staffAuth_.reset();
        auth::TokenAddressBook::clearForTests();
        security::setSecretHashIterationsForTests(0);
        ApiTestBase::TearDown();
    }

    // Puts the page into the window and returns it with its own type, so a test can create and
    // show it in one line. Adding it to the layout makes the window its parent, so a page the test
    // does not delete goes with the window.
    template <typename Page>
    Page *show(Page *page)
    {
        window_->layout()->addWidget(page);
        window_->show();
        window_->activateWindow();
        // Keyboard focus needs an active window, and some tests check which field has it.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        settleEvents();
        return page;
    }

    // Stands in for the navigation: a page's request to go somewhere is appended to went_ and
    // nothing opens. The function holds a pointer to the fixture, so it must not be called after
    // the test has ended.
    AuthNavigate recorder()
    {
        return [this](const QString &location) { went_ << location; };
    }

    // Finishes the write before returning, so that a page created on the next line finds the
    // value. Call it before show.
    static void setPref(const QString &key, const QString &value)
    {
        settle(settings::LocalPrefs::instance().write(key, value));
    }

    // Returns the first dialog that is still open, or null. A closed overlay can remain a child of
    // the window for a while, so finding one is not proof that a dialog is open.
    KvDialogOverlay *openDialog() const
    {
        for (auto *o : window_->findChildren<KvDialogOverlay *>()) {
            if (!o->isClosed())
                return o;
        }
        return nullptr;
    }

    // Saves the window under the current working directory. The assertion ends only this helper,
    // so a test goes on after a failed save, though it is marked as failed.
    void screenshot(const QString &name)
    {
        settleEvents();
        const QString folder = QDir::current().filePath(QStringLiteral("screenshots"));
        QDir().mkpath(folder);
        const QString file = QDir(folder).filePath(name + QStringLiteral(".png"));
        ASSERT_TRUE(window_->grab().save(file));
        std::cout << "screenshot: " << file.toStdString() << std::endl;
    }

    // Members are destroyed in reverse order, so the window would go before the sign-in objects
    // even without the reset in TearDown.
    std::unique_ptr<auth::PharmacyAuth> pharmacyAuth_;
    std::unique_ptr<auth::WarehouseStaffAuth> staffAuth_;
    std::unique_ptr<QWidget> window_;
    QStringList went_;
};

// --- splash ----------------------------------------------------------------

struct SplashCase
{
    const char *name;
    // Whether a pharmacy token is stored before the splash opens; staff says the same for the
    // warehouse token.
    bool pharmacy;
    bool staff;
    const char *location;
};

class SplashRoutes : public SignInScreens, public ::testing::WithParamInterface<SplashCase>
{
};

// Stores the tokens of the case, scripts the server's answer for each, and lets the splash decide.
// The first case stores both and expects the dashboard, so a pharmacy session takes precedence
// over a staff session.
TEST_P(SplashRoutes, GoesWhereTheStoredSessionLeads)
{
    const SplashCase &c = GetParam();
    const QString base = QString::fromLatin1(kBaseUrl);
    if (c.pharmacy) {
        // The token is stored together with the address it belongs to, here the one the test
        // server answers for.
        setPref(QStringLiteral("pharmacy_api_token_base_url"), base);
        setPref(QStringLiteral("pharmacy_api_token"), QStringLiteral("T-ph"));
        // Must be scripted before the splash is shown, as the splash may ask at once.
        http_.script("GET", QStringLiteral("/pharmacy/me"), FakeReply::json(200, R"({"pharmacy":{"id":7}})"));
    }
    if (c.staff) {
        setPref(QStringLiteral("warehouse_staff_api_token_base_url"), base);
        setPref(QStringLiteral("warehouse_staff_api_token"), QStringLiteral("T-wh"));
        http_.script("GET", QStringLiteral("/warehouse-staff/me"), FakeReply::json(200, R"({"staff":{"id":4}})"));
    }
    show(new SplashScreen(recorder()));
    ASSERT_TRUE(spinUntil([this] { return !went_.isEmpty(); }));
    // Comparing the whole list also catches a splash that navigated twice by this point.
    EXPECT_EQ(went_, QStringList{QString::fromUtf8(c.location)});
}

INSTANTIATE_TEST_SUITE_P(Splash, SplashRoutes,
                         ::testing::Values(SplashCase{"pharmacy_session", true, true, "/app/dashboard"},
                                           SplashCase{"staff_session", false, true, "/warehouse-staff/portal"},
                                           SplashCase{"no_session", false, false, "/role-select"}),
                         vamlor::test::CaseName());

// Covers a reply that arrives after its page is gone. The fixture outlives the splash, so a late
// navigation would be recorded in went_ and fail the test.
TEST_F(SignInScreens, ASplashRemovedBeforeTheDecisionGoesNowhere)
{
    setPref(QStringLiteral("pharmacy_api_token_base_url"), QString::fromLatin1(kBaseUrl));
    setPref(QStringLiteral("pharmacy_api_token"), QStringLiteral("T-ph"));
    http_.script("GET", QStringLiteral("/pharmacy/me"),
                 FakeReply::json(200, R"({"pharmacy":{"id":7}})").hold());
    auto *splash = show(new SplashScreen(recorder()));
    // The request has to be on its way before the splash is deleted; otherwise the test would only
    // show that an unstarted check does nothing.
    ASSERT_TRUE(spinUntil([this] { return http_.heldCount() == 1; }));
    delete splash;
    http_.release();
    settleEvents();
    // Waits until the held reply has been handed out, then gives its handlers time to run.
    // Checking went_ sooner would pass without proving anything.
    EXPECT_TRUE(spinUntil([this] { return http_.heldCount() == 0; }));
    settleEvents();
    EXPECT_TRUE(went_.isEmpty());
}

// --- role page and server dialog -------------------------------------------

TEST_F(SignInScreens, TheRoleButtonsOpenTheirSignInPages)
{
    auto *page = show(new RoleSelectScreen(recorder()));
    QTest::mouseClick(page->pharmacyButton(), Qt::LeftButton);
    QTest::mouseClick(page->warehouseStaffButton(), Qt::LeftButton);
    // Nothing really opens, so the same page can take both clicks, and the list keeps their order.
    EXPECT_EQ(went_, (QStringList{QStringLiteral("/pharmacy/login"), QStringLiteral("/warehouse-staff/login")}));
    EXPECT_EQ(page->serverButton()->toolTip(), QStringLiteral("عنوان الخادم"));
    // The server button sits in the window's top-left corner.
    EXPECT_LT(page->serverButton()->geometry().center().x(), page->width() / 4);
    screenshot(QStringLiteral("role_select"));
}

// One address typed into the server dialog and what must follow. Three outcomes are told apart:
// saved and closed, closed with nothing stored, and refused with the dialog still open.
struct DialogCase
{
    const char *name;
    const char *typed;
    std::optional<QString> stored;  // none: nothing stored
    bool staysOpen;                 // refused: the dialog keeps its message
};

// Runs without the address variable in the environment, so that the dialog starts from the
// application's default address. TearDown puts the test address back for the tests that follow in
// the same process.
class ServerDialog : public SignInScreens, public ::testing::WithParamInterface<DialogCase>
{
protected:
    void SetUp() override
    {
        SignInScreens::SetUp();
        qunsetenv("VAMLOR_API_BASE_URL");
    }
    void TearDown() override
    {
        qputenv("VAMLOR_API_BASE_URL", kBaseUrl);
        SignInScreens::TearDown();
    }
};

TEST_P(ServerDialog, SavesOnlyAnAcceptableAddress)
{
    const DialogCase &c = GetParam();
    auto *page = show(new RoleSelectScreen(recorder()));
    QTest::mouseClick(page->serverButton(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([this] { return openDialog() != nullptr; }));
    KvDialogOverlay *dialog = openDialog();
    auto *body = dialog->findChild<ServerSettingsDialog *>();
    ASSERT_TRUE(body);
    // Nothing is stored yet, so the field starts with the default address.
    EXPECT_EQ(body->field()->text(), settings::AppSettings::defaultApiBaseUrl());
    body->field()->setText(QString::fromUtf8(c.typed));
    QTest::keyClick(body->field(), Qt::Key_Return);
    settleEvents();

    if (c.staysOpen) {
        EXPECT_FALSE(dialog->isClosed());
        auto *error = body->findChild<LoginError *>();
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->isVisible());
        // The typed text goes to the validator again, so the test follows the wording of the
        // message without repeating it.
        EXPECT_EQ(error->message(), settings::AppSettings::validateApiBaseUrl(QString::fromUtf8(c.typed)));
        // A refused dialog stays open by design, so the test closes it itself before looking at
        // what was stored.
        dialog->dismiss();
        settleEvents();
    }
    // Compares optionals, so "nothing stored" differs from a stored empty text. The blank case
    // relies on this.
    EXPECT_EQ(settings::LocalPrefs::instance().readNow(QStringLiteral("app_api_base_url")), c.stored);
    const auto toasts = window_->findChildren<KvToast *>();
    if (c.stored) {
        // The toast may appear a little after the value is stored, so it is waited for.
        ASSERT_TRUE(spinUntil([this] { return !window_->findChildren<KvToast *>().isEmpty(); }));
        // The address is isolated as left-to-right text, or its parts could change places inside
        // the Arabic sentence.
        EXPECT_EQ(window_->findChildren<KvToast *>().first()->message(),
                  QStringLiteral("تم حفظ عنوان الخادم: ") + js::isolateLtr(*c.stored));
    } else {
        // Neither a refused nor a blank address may claim that something was saved.
        EXPECT_TRUE(toasts.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Role, ServerDialog,
    ::testing::Values(DialogCase{"trimmed_https", "  https://x.example/api  ", QStringLiteral("https://x.example/api"),
                                 false},
                      DialogCase{"blank_stores_nothing", "   ", std::nullopt, false},
                      DialogCase{"plain_http_refused", "http://x.example/api", std::nullopt, true}),
    vamlor::test::CaseName());

// --- pharmacy sign-in ------------------------------------------------------

TEST_F(SignInScreens, TheRegisterTabOpensFromTheLocation)
{
    // The first argument names the tab to open; the other tests pass none and get the login tab.
    auto *page = show(new PharmacyLoginScreen(QStringLiteral("register"), recorder()));
    EXPECT_TRUE(page->registerForm());
    // Only the form of the open tab exists; the getter of the other one returns null. Tests must
    // therefore fetch a form again after switching tabs.
    EXPECT_FALSE(page->loginForm());
    EXPECT_EQ(page->registerTabButton()->border(), QColor::fromRgba(AppTheme::kPrimary));
    EXPECT_EQ(page->loginTabButton()->border(), QColor::fromRgba(AppTheme::kLine));
    screenshot(QStringLiteral("pharmacy_register"));
}

TEST_F(SignInScreens, AFailedLoginShowsTheMessageAndTheFieldsSurviveLeaving)
{
    auto *page = show(new PharmacyLoginScreen(std::nullopt, recorder()));
    PharmacyLoginForm *form = page->loginForm();
    ASSERT_TRUE(form);
    // The page focuses the user name by itself, so typing can begin without a click.
    EXPECT_TRUE(spinUntil([form] { return form->usernameField()->input()->hasFocus(); }));
    EXPECT_FALSE(form->errorLine()->isVisible());

    QTest::keyClicks(form->usernameField()->input(), QStringLiteral("noor"));
    QTest::keyClicks(form->passwordField()->input(), QStringLiteral("secret1"));
    // Holding the reply keeps the sign-in running, so the busy text and the disabled button can be
    // checked before the answer comes.
    http_.script("POST", QStringLiteral("/pharmacy/login"),
                 FakeReply::json(401, R"({"message":"<b>مرفوض</b>"})").hold());
    QTest::keyClick(form->passwordField()->input(), Qt::Key_Return);
    ASSERT_TRUE(spinUntil([this] { return http_.heldCount() == 1; }));
    EXPECT_EQ(form->button()->text(), QStringLiteral("جارٍ التحقق..."));
    EXPECT_FALSE(form->button()->isEnabled());
    // Enter while the sign-in runs starts nothing.
    QTest::keyClick(form->usernameField()->input(), Qt::Key_Return);
    http_.release();
    ASSERT_TRUE(spinUntil([form] { return form->errorLine()->isVisible(); }));
    // Counted only after the reply, when a second request from the extra Enter would have shown
    // up.
    EXPECT_EQ(http_.count("POST", QStringLiteral("/pharmacy/login")), 1);
    // The server's text is shown as it is, never as markup (its Latin runs
    // isolated so they keep their order in the Arabic line).
    EXPECT_EQ(form->errorLine()->message(), QStringLiteral("<b>مرفوض</b>"));
    EXPECT_EQ(form->errorLine()->text(), js::isolateLatinRuns(QStringLiteral("<b>مرفوض</b>")));
    EXPECT_EQ(form->errorLine()->textFormat(), Qt::PlainText);
    EXPECT_EQ(form->button()->text(), QStringLiteral("دخول"));
    screenshot(QStringLiteral("pharmacy_login_error"));

    // The page is taken out of the layout and deleted to imitate leaving it. The new page shares
    // no widget with it, so the text it shows must come from the form model's static fields.
    window_->layout()->removeWidget(page);
    delete page;
    auto *again = show(new PharmacyLoginScreen(std::nullopt, recorder()));
    EXPECT_EQ(again->loginForm()->usernameField()->text(), QStringLiteral("noor"));
    EXPECT_EQ(again->loginForm()->passwordField()->text(), QStringLiteral("secret1"));
}

TEST_F(SignInScreens, APendingRegistrationComesBackToTheLoginTab)
{
    auto *page = show(new PharmacyLoginScreen(std::nullopt, recorder()));
    QTest::mouseClick(page->registerTabButton(), Qt::LeftButton);
    settleEvents();
    PharmacyRegisterForm *form = page->registerForm();
    ASSERT_TRUE(form);
    using F = PharmacyRegisterForm;
    // Every field is filled and both passwords match, so no rule of the form stops the request.
    // The phone number is typed with spaces on purpose of the case and must still be accepted.
    const std::pair<F::Field, const char *> typed[] = {
        {F::pharmacyName, "صيدلية النور"}, {F::pharmacist, "د. أحمد"}, {F::phone, "0944 123 456"},
        {F::email, "noor@example.com"},    {F::address, "حي الفرقان"},  {F::username, "noor_pharmacy"},
        {F::password, "secret1"},          {F::confirmation, "secret1"}};
    for (const auto &[field, text] : typed)
        form->field(field)->input()->setText(QString::fromUtf8(text));
    // The answer carries a message but no token: the account is waiting for approval, so the page
    // must not sign in.
    http_.script("POST", QStringLiteral("/pharmacy/register"),
                 FakeReply::json(200, R"({"message":"طلبك قيد المراجعة"})"));
    QTest::keyClick(form->field(F::confirmation)->input(), Qt::Key_Return);

    // The login tab comes back first; the notice follows with the model's
    // next change, which a busy machine may deliver a little later.
    ASSERT_TRUE(spinUntil([page] { return page->loginForm() && page->loginForm()->successLine()->isVisible(); }));
    // Fetched only now, because the login form did not exist while the register tab was open.
    PharmacyLoginForm *login = page->loginForm();
    // The new user name is carried over for the later sign-in, but the password must be typed
    // again.
    EXPECT_EQ(login->usernameField()->text(), QStringLiteral("noor_pharmacy"));
    EXPECT_EQ(login->passwordField()->text(), QString());
    EXPECT_TRUE(login->successLine()->isVisible());
    EXPECT_EQ(login->successLine()->text(), QStringLiteral("✅ طلبك قيد المراجعة"));
    EXPECT_TRUE(went_.isEmpty());
    screenshot(QStringLiteral("pharmacy_login_pending"));

    // Going to the other tab and back drops the notice, so it is shown once and does not linger.
    QTest::mouseClick(page->registerTabButton(), Qt::LeftButton);
    QTest::mouseClick(page->loginTabButton(), Qt::LeftButton);
    settleEvents();
    ASSERT_TRUE(page->loginForm());
    EXPECT_FALSE(page->loginForm()->successLine()->isVisible());
}

// An empty form is stopped by its first rule, the missing pharmacy name, before anything is sent.
TEST_F(SignInScreens, ARegistrationRuleStopsTheSend)
{
    auto *page = show(new PharmacyLoginScreen(QStringLiteral("register"), recorder()));
    PharmacyRegisterForm *form = page->registerForm();
    QTest::mouseClick(form->button(), Qt::LeftButton);
    settleEvents();
    EXPECT_EQ(form->errorLine()->message(), QStringLiteral("اسم الصيدلية مطلوب."));
    EXPECT_TRUE(http_.requests().isEmpty());
    // Only the confirmation sends on Enter.
    QTest::keyClick(form->field(PharmacyRegisterForm::password)->input(), Qt::Key_Return);
    // This holds for Enter in the password field; the previous test shows the confirmation field
    // sending.
    EXPECT_TRUE(http_.requests().isEmpty());
}

// --- warehouse staff -------------------------------------------------------

TEST_F(SignInScreens, StaffSignInOpensThePortalAndFieldsStartEmptyEachVisit)
{
    auto *page = show(new WarehouseStaffLoginScreen(recorder()));
    screenshot(QStringLiteral("warehouse_staff_login"));
    QTest::keyClicks(page->usernameField()->input(), QStringLiteral("picker1"));
    QTest::keyClicks(page->passwordField()->input(), QStringLiteral("pass"));
    http_.script("POST", QStringLiteral("/warehouse-staff/login"),
                 FakeReply::json(200, R"({"token":"T-wh","staff":{"id":4}})"));
    QTest::mouseClick(page->button(), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([this] { return !went_.isEmpty(); }));
    EXPECT_EQ(went_, QStringList{QStringLiteral("/warehouse-staff/portal")});

    window_->layout()->removeWidget(page);
    // Unlike the pharmacy form, this one keeps nothing between visits: a new page starts with both
    // fields empty, even after a successful sign-in.
    delete page;
    auto *again = show(new WarehouseStaffLoginScreen(recorder()));
    EXPECT_EQ(again->usernameField()->text(), QString());
    EXPECT_EQ(again->passwordField()->text(), QString());
}

// --- frame controls --------------------------------------------------------

TEST_F(SignInScreens, ADisabledButtonKeepsItsColourAndTheBasicCursor)
{
    // The empty second argument means there is no press handler, and that is what disables the
    // button.
    auto *button = new LoginButton(QStringLiteral("دخول"), {});
    show(button);
    QTest::mouseMove(button, button->rect().center());
    // The enter event is sent by hand, since moving the pointer does not reliably produce one on
    // every platform. It needs the same point in button, window and screen coordinates.
    QEnterEvent enter(button->rect().center(), button->mapTo(window_.get(), button->rect().center()),
                      button->mapToGlobal(button->rect().center()));
    QCoreApplication::sendEvent(button, &enter);
    // Leaves time for a hover colour to appear. Checked at once, the fill would still be the
    // normal one even if the button wrongly reacted.
    QTest::qWait(300);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->fill(), QColor::fromRgba(AppTheme::kPrimary));
    EXPECT_EQ(button->cursor().shape(), Qt::ArrowCursor);

    // A handler enables the button. The pointer is already inside, so the hover colour must follow
    // without a second enter event; it is waited for because it need not change at once.
    button->setOnPressed([] {});
    EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor);
    ASSERT_TRUE(spinUntil([button] { return button->fill() == QColor::fromRgba(AppTheme::kDarkBlue); }));
}

TEST_F(SignInScreens, AnErrorLineWithoutMessageTakesNoSpace)
{
    auto *holder = new QWidget;
    auto *column = new QVBoxLayout(holder);
    auto *error = new LoginError;
    column->addWidget(error);
    show(holder);
    // The holder is already shown here, so a false result comes from the line hiding itself and
    // not from a hidden parent. A layout gives a hidden widget no room.
    EXPECT_FALSE(error->isVisible());
    error->setMessage(QStringLiteral("خطأ"));
    EXPECT_TRUE(error->isVisible());
    error->setMessage(std::nullopt);
    EXPECT_FALSE(error->isVisible());
}

TEST_F(SignInScreens, SplashScreenshot)
{
    // No request gets an answer, so one sent by the splash cannot change the page while it is
    // captured.
    http_.setHandler([](const api::HttpRequest &, const QString &) { return FakeReply::hang(); });
    show(new SplashScreen(recorder()));
    screenshot(QStringLiteral("splash"));
}

} // namespace
