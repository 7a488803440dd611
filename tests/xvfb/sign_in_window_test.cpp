// The program's real window on an X server: started as main starts it, signed
// in against the cloud stand-in by Tab, typing and Enter, and photographed on the
// way (<build>/tests/screenshots/xvfb/*.png) for a person to look at. What a
// machine can tell about the pictures is checked here: the direction, the
// 0.75 scale, Arabic letters joined in the application font, every shown text
// (labels, buttons, input hints) inside its widget, and a screen that is not
// blank.

#include "models/auth/auth_locations.h"
#include "models/auth/pharmacy_login_model.h"
#include "models/auth/role_select_model.h"
#include "ui/app/vamlor_app.h"
#include "ui/router/router.h"
#include "ui/screens/auth/login_button.h"
#include "ui/screens/auth/login_error.h"
#include "ui/screens/auth/login_field.h"
#include "ui/screens/auth/pharmacy_login_form.h"
#include "ui/screens/auth/pharmacy_login_screen.h"
#include "ui/screens/auth/role_select_screen.h"
#include "ui/shell/acc_shell.h"
#include "ui/shell/ribbon_bar.h"
#include "ui/shell/blocked_page.h"
#include "ui/shell/command_search.h"
#include "ui/shell/icon_toolbar.h"
#include "ui/shell/page_tabs_bar.h"
#include "ui/shell/staff_picker_panel.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_dialog_overlay.h"
#include "ui/kit/kv_focus_ring.h"
#include "ui/kit/kv_input.h"
#include "models/shell/open_tabs.h"
#include "models/shell/shell_config.h"
#include "models/access/staff_switch.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/ui_scale.h"
#include "xvfb/walk_support.h"

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace vamlor;
using namespace vamlor::ui;
using models::AuthLocations;

namespace {

// Distinct colours in a widget as it paints itself.
int coloursOf(QWidget *widget)
{
    const QImage image = widget->grab().toImage();
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    }
    return int(colours.size());
}

class SignInWindow : public test::WindowWalk
{
};

TEST_F(SignInWindow, SignsInFromTheRolePageAndShowsEachPageRightToLeftAtThreeQuarterScale)
{
    // The scale is the program's own, not Qt's: Qt's factor below 1 clips text.
    EXPECT_DOUBLE_EQ(kUiScale, 0.75);
    EXPECT_TRUE(qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR"));

    ASSERT_NO_FATAL_FAILURE(start({}));
    VamlorApp *window = window_;
    Router &router = Router::instance();
    EXPECT_EQ(QApplication::layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(window->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(window->devicePixelRatio(), 1.0);

    // 1. The role page, where a fresh computer starts.
    ASSERT_TRUE(test::reached(AuthLocations::roleSelect())) << router.location().toStdString();
    auto *roles = qobject_cast<RoleSelectScreen *>(router.currentPage());
    ASSERT_TRUE(roles);
    test::shoot(window, QStringLiteral("role_select"));
    {
        SCOPED_TRACE("role page");
        const QStringList texts = test::expectTextsFit(window);
        for (const QString &key : {models::RoleSelectModel::prompt(), models::RoleSelectModel::pharmacyLabel(),
                                   models::RoleSelectModel::warehouseStaffLabel()})
            EXPECT_TRUE(texts.contains(key)) << key.toStdString() << " is not shown";
        // Icon first, then the label: right to left the icon is on the right.
        QPushButton *pharmacy = roles->pharmacyButton();
        QLabel *caption = nullptr;
        QLabel *icon = nullptr;
        for (QLabel *part : pharmacy->findChildren<QLabel *>())
            (part->text().isEmpty() ? icon : caption) = part;
        ASSERT_TRUE(caption && icon);
        EXPECT_GT(icon->geometry().center().x(), caption->geometry().center().x());
        EXPECT_EQ(QFontInfo(caption->font()).family(), QString::fromLatin1(kAppFontFamily));
        EXPECT_EQ(QFontInfo(caption->font()).pixelSize(), px(17));
        test::expectJoinedInAppFont(caption->font(), caption->text());
    }

    // 2. The pharmacy's sign-in page, reached by the pharmacy button.
    // By the keyboard: Tab to the pharmacy's button (its frame shows), Enter.
    if (!test::focused())
        QTest::keyClick(window, Qt::Key_Tab);
    ASSERT_TRUE(test::reach(roles->pharmacyButton())) << "the role page's button is not reached with Tab";
    test::press(Qt::Key_Return);
    ASSERT_TRUE(test::reached(AuthLocations::pharmacyLogin())) << router.location().toStdString();
    const QPointer<PharmacyLoginScreen> login = qobject_cast<PharmacyLoginScreen *>(router.currentPage());
    ASSERT_TRUE(login);
    ASSERT_TRUE(login->loginForm());
    PharmacyLoginForm *form = login->loginForm();
    QLineEdit *username = form->usernameField()->input();
    QLineEdit *password = form->passwordField()->input();
    // The page puts the caret in the user name by itself; typing starts after.
    ASSERT_TRUE(test::spinUntil([username] { return username->hasFocus(); }, test::kWalkLimitMs));
    QTest::qWait(50);
    ASSERT_NO_FATAL_FAILURE(test::typeHere(QStringLiteral("demo")));
    ASSERT_NO_FATAL_FAILURE(test::typeInto(password, QStringLiteral("demo1234")));
    EXPECT_EQ(username->text(), QStringLiteral("demo"));
    EXPECT_EQ(password->text(), QStringLiteral("demo1234"));
    EXPECT_TRUE(password->hasFocus());
    test::shoot(window, QStringLiteral("pharmacy_login"));
    {
        SCOPED_TRACE("sign-in page");
        const QStringList texts = test::expectTextsFit(window);
        for (const QString &key :
             {models::PharmacyLoginModel::subtitle(), models::PharmacyLoginModel::loginTabLabel(),
              models::PharmacyLoginModel::registerTabLabel(), form->usernameField()->label()->text(),
              form->passwordField()->label()->text(), form->button()->text()})
            EXPECT_TRUE(texts.contains(key)) << key.toStdString() << " is not shown";
        // The field labels start at the right, over the right edge of their inputs.
        QLabel *label = form->usernameField()->label();
        EXPECT_EQ(label->layoutDirection(), Qt::RightToLeft);
        EXPECT_TRUE(QStyle::visualAlignment(label->layoutDirection(), label->alignment()) & Qt::AlignRight);
        const int labelRight = label->mapTo(window, QPoint(label->width(), 0)).x();
        const int inputRight = username->mapTo(window, QPoint(username->width(), 0)).x();
        EXPECT_LE(std::abs(labelRight - inputRight), px(4));
        EXPECT_EQ(QFontInfo(label->font()).pixelSize(), px(13));
        test::expectJoinedInAppFont(label->font(), label->text());
        test::expectJoinedInAppFont(form->button()->font(), form->button()->text());
    }

    // 3. Signed in: the first page of the application.
    test::expectFramesOnPage(login, 4);
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(form->button()));
    ASSERT_TRUE(test::spinUntil([&] { return router.location().startsWith(QStringLiteral("/app/")); },
                                test::kWalkLimitMs))
        << "still at " << router.location().toStdString() << "; the form says: "
        << (login && login->loginForm() && login->loginForm()->errorLine()->message()
                ? login->loginForm()->errorLine()->message()->toStdString()
                : std::string("nothing"));
    EXPECT_EQ(router.location(), QStringLiteral("/app/dashboard"));
    ASSERT_TRUE(test::reached(QStringLiteral("/app/dashboard")));

    // The operator's login pop-up, once after the first page: its picture
    // over the dark barrier, closed by its round button.
    KvDialogOverlay *popup = nullptr;
    ASSERT_TRUE(test::spinUntil(
        [&] {
            popup = test::topDialog(window);
            return popup && popup->panel() && popup->panel()->objectName() == u"loginPopup";
        },
        test::kWalkLimitMs))
        << "no login pop-up";
    test::shoot(window, QStringLiteral("login_popup"));
    {
        SCOPED_TRACE("login pop-up");
        QPushButton *close = popup->panel()->findChild<QPushButton *>();
        ASSERT_TRUE(close);
        EXPECT_EQ(close->text(), QStringLiteral("✕"));
        EXPECT_TRUE(close->hasFocus());
        // Reached by the keyboard, the button shows its focus ring.
        QTest::keyClick(close, Qt::Key_Tab);
        EXPECT_TRUE(close->hasFocus());
        EXPECT_TRUE(close->property(KvFocusRing::kProperty).toBool());
        test::shoot(window, QStringLiteral("login_popup_keyboard_focus"));
        // The picture came from the stand-in and is drawn: a blank square
        // has one colour.
        EXPECT_GT(coloursOf(popup->panel()), 64);
        // Both fully on the window.
        EXPECT_TRUE(window->rect().contains(QRect(popup->panel()->mapTo(window, QPoint()), popup->panel()->size())));
        test::press(Qt::Key_Return);
        ASSERT_TRUE(test::spinUntil([&] { return !test::topDialog(window); }, 3000));
    }
    test::shoot(window, QStringLiteral("after_sign_in"));
    {
        SCOPED_TRACE("first page");
        const QStringList texts = test::expectTextsFit(window);
        const QString title = QStringLiteral("الرئيسية");
        EXPECT_TRUE(texts.contains(title)) << "the page title is not shown";
        // The frame's ribbon: its first tab at the right, the next one left of it.
        auto *shell = qobject_cast<AccShell *>(router.currentShell());
        ASSERT_TRUE(shell);
        RibbonTabCell *home = shell->ribbon()->cell(QStringLiteral("home"));
        RibbonTabCell *sell = shell->ribbon()->cell(QStringLiteral("sell"));
        ASSERT_TRUE(home && sell);
        EXPECT_TRUE(home->isActive());
        EXPECT_GT(home->mapTo(window, QPoint()).x(), sell->mapTo(window, QPoint()).x());
        QLabel *heading = home;
        test::expectJoinedInAppFont(heading->font(), heading->text());
    }

    // 4. The frame: every ribbon tab, photographed.
    auto *shell = qobject_cast<AccShell *>(router.currentShell());
    ASSERT_TRUE(shell);
    for (const models::RibbonTab &tab : models::ShellConfig::ribbonTabs()) {
        SCOPED_TRACE(tab.key.toStdString());
        RibbonTabCell *cell = shell->ribbon()->cell(tab.key);
        ASSERT_TRUE(cell);
        QTest::mouseClick(cell, Qt::LeftButton);
        QTest::qWait(350); // no double tap
        EXPECT_EQ(shell->activeRibbonTab(), tab.key);
        EXPECT_FALSE(shell->toolbar()->buttons().isEmpty());
        test::shoot(window, QStringLiteral("shell_tab_") + tab.key);
        test::expectTextsFit(shell->toolbar());
        for (ToolbarButton *b : shell->toolbar()->buttons())
            test::expectJoinedInAppFont(b->findChild<QLabel *>()->font(), b->item().label.split(u' ').first());
    }

    // The about dialog from the help tab, with the support team's contacts.
    {
        SCOPED_TRACE("about dialog");
        QTest::mouseClick(shell->ribbon()->cell(QStringLiteral("help")), Qt::LeftButton);
        QTest::qWait(350);
        ToolbarButton *about = nullptr;
        for (ToolbarButton *b : shell->toolbar()->buttons()) {
            if (b->item().actionKey == u"about")
                about = b;
        }
        ASSERT_TRUE(about);
        QTest::mouseClick(about, Qt::LeftButton);
        KvDialogOverlay *dialog = nullptr;
        ASSERT_TRUE(test::spinUntil(
            [&] {
                dialog = test::topDialog(window);
                if (!dialog || !dialog->panel() || dialog->panel()->objectName() != u"aboutDialog")
                    return false;
                for (QLabel *l : dialog->panel()->findChildren<QLabel *>()) {
                    if (l->isVisibleTo(dialog->panel()) && l->text() == QStringLiteral("للتواصل والدعم الفني"))
                        return true;
                }
                return false;
            },
            test::kWalkLimitMs))
            << "the about dialog did not show the contact rows";
        test::shoot(window, QStringLiteral("about_dialog"));
        const QStringList texts = test::expectTextsFit(dialog->panel());
        for (const QString &key : {QStringLiteral("\u200FVAMLOR — نظام إدارة الصيدلية"), QStringLiteral("📞 الهاتف: "),
                                   QStringLiteral("🕘 أوقات الدعم: "), QStringLiteral("🔄 التحقق من التحديثات"),
                                   QStringLiteral("إغلاق")})
            EXPECT_TRUE(texts.contains(key)) << key.toStdString() << " is not shown";
        EXPECT_TRUE(window->rect().contains(QRect(dialog->panel()->mapTo(window, QPoint()), dialog->panel()->size())));
        // A label lays its text out in the direction of its first letter:
        // every Arabic line of the dialog starts at the right, the title
        // that begins with the Latin name too.
        for (QLabel *l : dialog->panel()->findChildren<QLabel *>()) {
            if (l->isVisibleTo(dialog->panel()) && l->layoutDirection() == Qt::RightToLeft && l->text().contains(QChar(0x0627))) {
                EXPECT_TRUE(l->text().isRightToLeft()) << l->text().toStdString() << " is laid out left to right";
            }
        }
        for (QLabel *l : dialog->panel()->findChildren<QLabel *>()) {
            if (l->text() == QStringLiteral("للتواصل والدعم الفني"))
                test::expectJoinedInAppFont(l->font(), QStringLiteral("للتواصل"));
        }
        KvButton *close = nullptr;
        for (KvButton *b : dialog->panel()->findChildren<KvButton *>()) {
            if (b->text() == QStringLiteral("إغلاق"))
                close = b;
        }
        ASSERT_TRUE(close);
        QTest::mouseClick(close, Qt::LeftButton);
        ASSERT_TRUE(test::spinUntil([&] { return !test::topDialog(window); }, 3000));
    }

    // 5. Thirteen pages open: twelve tabs stay, the newest last.
    const QStringList pages = {"pos", "sales", "purchases", "stock", "customers", "suppliers", "materials", "till",
                               "reports", "expenses", "vouchers", "journal", "loyalty"};
    for (const QString &page : pages) {
        router.go(QStringLiteral("/app/") + page);
        ASSERT_TRUE(test::reached(QStringLiteral("/app/") + page));
    }
    ASSERT_TRUE(test::spinUntil([] { return models::OpenTabs::instance().tabs().size() == 12; }, test::kWalkLimitMs));
    EXPECT_EQ(models::OpenTabs::instance().tabs().last().location, QStringLiteral("/app/loyalty"));
    test::shoot(window, QStringLiteral("shell_twelve_tabs"));

    // 6. Ctrl+K from anywhere, typing and Enter open the page; Alt+H goes home.
    {
        SCOPED_TRACE("quick search hint");
        ASSERT_TRUE(shell->search()->text().isEmpty());
        EXPECT_TRUE(test::expectTextsFit(shell->ribbon()).contains(shell->search()->placeholderText()));
        // Neither the hint nor typed text runs under the search glyph.
        EXPECT_FALSE(test::lineEditTextBox(shell->search()).intersects(shell->search()->glyphRect()));
    }
    QTest::keyClick(window, Qt::Key_K, Qt::ControlModifier);
    ASSERT_TRUE(test::spinUntil([&] { return shell->search()->hasFocus(); }, 3000));
    ASSERT_NO_FATAL_FAILURE(test::typeHere(QStringLiteral("trial")));
    test::shoot(window, QStringLiteral("shell_quick_search"));
    test::press(Qt::Key_Return);
    ASSERT_TRUE(test::reached(QStringLiteral("/app/trial-balance")));
    QTest::keyClick(window, Qt::Key_H, Qt::AltModifier);
    ASSERT_TRUE(test::reached(QStringLiteral("/app/dashboard")));

    // 7. The staff picker: the cashier, who may not see the reports.
    router.go(QStringLiteral("/app/reports"));
    ASSERT_TRUE(test::reached(QStringLiteral("/app/reports")));
    ASSERT_TRUE(shell->staffChip());
    QTest::mouseClick(shell->staffChip(), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return shell->staffPanel() && shell->staffPanel()->isVisible(); }, 3000));
    ASSERT_GE(shell->staffPanel()->rows().size(), 2);
    test::shoot(window, QStringLiteral("staff_picker"));
    test::expectTextsFit(shell->staffPanel());
    QTest::mouseClick(shell->staffPanel()->rows().at(1), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return shell->staffPanel()->passwordInput()->hasFocus(); }, 3000));
    ASSERT_NO_FATAL_FAILURE(test::typeHere(QStringLiteral("staff1234")));
    test::press(Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return shell->showsBlockedPage(); }, test::kWalkLimitMs))
        << shell->staffSwitch().error().toStdString();
    EXPECT_EQ(router.location(), QStringLiteral("/app/reports"));
    EXPECT_TRUE(shell->blockedPage()->message().contains(QStringLiteral("سارة")));
    test::shoot(window, QStringLiteral("blocked_page"));
    test::expectTextsFit(shell->blockedPage());
    test::expectJoinedInAppFont(shell->blockedPage()->findChildren<QLabel *>().at(1)->font(), QStringLiteral("القسم"));

    // 8. Back to the owner with the owner's password.
    QTest::mouseClick(shell->staffChip(), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return shell->staffPanel()->isVisible(); }, 3000));
    QTest::mouseClick(shell->staffPanel()->rows().at(0), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return shell->staffPanel()->passwordInput()->hasFocus(); }, 3000));
    ASSERT_NO_FATAL_FAILURE(test::typeHere(QStringLiteral("demo1234")));
    test::press(Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return !shell->showsBlockedPage() && !shell->snapshot().active(); }, test::kWalkLimitMs))
        << shell->staffSwitch().error().toStdString();
    test::shoot(window, QStringLiteral("owner_again"));

    // 9. Log out by the user chip: asked first, then the sign-in page, and
    // no open tabs are left for the next person.
    ASSERT_TRUE(shell->userChip());
    QTest::mouseClick(shell->userChip(), Qt::LeftButton);
    KvDialogOverlay *confirm = nullptr;
    ASSERT_TRUE(test::spinUntil(
        [&] {
            confirm = test::topDialog(window);
            return confirm && confirm->panel() && confirm->panel()->objectName() == u"kvMessagePanel";
        },
        3000));
    test::shoot(window, QStringLiteral("logout_confirm"));
    KvButton *yes = nullptr;
    {
        SCOPED_TRACE("logout question");
        const QStringList texts = test::expectTextsFit(confirm->panel());
        EXPECT_TRUE(texts.contains(QStringLiteral("تسجيل الخروج؟")));
        for (KvButton *b : confirm->panel()->findChildren<KvButton *>()) {
            if (b->text() == QStringLiteral("موافق"))
                yes = b;
        }
    }
    ASSERT_TRUE(yes);
    ASSERT_TRUE(test::spinUntil([&] { return test::focused() && confirm->isAncestorOf(test::focused()); }, 3000))
        << "the question has not the focus";
    test::press(Qt::Key_Return);
    ASSERT_TRUE(test::reached(AuthLocations::pharmacyLogin())) << router.location().toStdString();
    EXPECT_TRUE(models::OpenTabs::instance().tabs().isEmpty());
    EXPECT_FALSE(router.currentShell());
    test::shoot(window, QStringLiteral("after_logout"));
    {
        SCOPED_TRACE("signed out");
        test::expectTextsFit(window);
    }
}

} // namespace
