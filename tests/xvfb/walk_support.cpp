#include "xvfb/walk_support.h"

#include "acc/acc_bootstrap.h"
#include "models/auth/auth_locations.h"
#include "ui/app/startup.h"
#include "ui/app/vamlor_app.h"
#include "ui/fonts/text_symbol_font_loader.h"
#include "ui/kit/barcode_text.h"
#include "ui/kit/kv_badge.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_dialog_overlay.h"
#include "ui/kit/kv_elided_label.h"
#include "ui/kit/kv_grid.h"
#include "ui/kit/kv_grid_style.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_suggest_item.h"
#include "ui/kit/kv_toast.h"
#include "ui/print/print_sink.h"
#include "ui/screens/auth/auth_routes.h"
#include "ui/screens/auth/login_button.h"
#include "ui/screens/auth/login_error.h"
#include "ui/screens/auth/login_field.h"
#include "ui/screens/auth/pharmacy_login_form.h"
#include "ui/screens/auth/pharmacy_login_screen.h"
#include "ui/screens/auth/role_select_screen.h"
#include "ui/shell/acc_shell.h"
#include "ui/shell/icon_toolbar.h"
#include "ui/shell/ribbon_bar.h"
#include "ui/theme/app_fonts.h"
#include "ui/theme/ui_scale.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPdfSelection>
#include <QPointer>
#include <QPushButton>
#include <QRawFont>
#include <QScreen>
#include <QSet>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>

#include <algorithm>
#include <iostream>

namespace vamlor::test {

using namespace vamlor::ui;
using models::AuthLocations;

// The hooks, the routes and the shell are in place before the first Startup step runs, and the
// window is shown last, with fonts, theme and local store ready. A test passes just the routes it
// walks; those of the sign-in are added here.
QCoro::Task<> startLikeMain(QList<RouteRegistration> routes)
{
    Startup::hooks().loadTextSymbolFont = &loadTextSymbolFont;
    Startup::hooks().accBootstrapLoad = &acc::AccBootstrap::load;
    registerAuthRoutes(Router::instance());
    for (RouteRegistration registerRoutes : routes)
        registerRoutes(Router::instance());
    AccShell::install(Router::instance());

    Startup::bindToolkit();
    co_await Startup::loadFonts();
    Startup::applyTheme();
    co_await Startup::openLocalStore();
    Startup::startBackgroundWork();
    Startup::startUpdater();
    Startup::installSelectAll();
    Startup::showRootWindow();
}

// Gives the visible window of the program's own type and passes over other top-level widgets, such
// as a select's open list. Null before the start and after the close, which TearDown has to allow
// for.
VamlorApp *rootWindow()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (auto *app = qobject_cast<VamlorApp *>(window); app && app->isVisible())
            return app;
    }
    return nullptr;
}

// The location may change before the new page exists or is shown. All three are awaited together,
// so a caller may use currentPage() right after a true result.
bool reached(const QString &location)
{
    return spinUntil(
        [&] {
            Router &router = Router::instance();
            return router.location() == location && router.currentPage() && router.currentPage()->isVisible();
        },
        kWalkLimitMs);
}

// Later children win, so of two open dialogs the one that comes last among the window's children
// is returned. A dialog already closed is passed over even if it is still visible.
KvDialogOverlay *topDialog(QWidget *window)
{
    KvDialogOverlay *top = nullptr;
    for (KvDialogOverlay *dialog : window->findChildren<KvDialogOverlay *>()) {
        if (dialog->isVisible() && !dialog->isClosed())
            top = dialog;
    }
    return top;
}

// The whole label must match, icon included. isVisibleTo asks about visibility inside root, so a
// button counts even while root itself is not shown, but not when something between them is
// hidden.
KvButton *buttonIn(QWidget *root, const QString &text)
{
    for (KvButton *b : root->findChildren<KvButton *>()) {
        if (b->text() == text && b->isVisibleTo(root))
            return b;
    }
    return nullptr;
}

// Toasts are not filtered by visibility: a message counts for as long as its widget exists under
// the window.
QStringList toastTexts(QWidget *window)
{
    QStringList texts;
    for (KvToast *t : window->findChildren<KvToast *>())
        texts << t->message();
    return texts;
}

bool toastShows(QWidget *window, const QString &text)
{
    return spinUntil([&] { return toastTexts(window).contains(text); }, kWalkLimitMs);
}

// A row too short for the column gives an empty string instead of being left out, so the index in
// the result stays the grid's row number.
QStringList gridColumn(const KvGrid *grid, int column)
{
    QStringList out;
    for (const KvGridRow &row : grid->rows())
        out << (column < row.size() ? row.at(column).plainText() : QString());
    return out;
}

// Each character travels as the text of a key event with an unknown key code, which lets Arabic be
// typed without a keyboard layout. The events go straight to the widget, whether or not it has the
// focus.
void typeKeys(QWidget *widget, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
    QCoreApplication::processEvents();
}

QWidget *focused()
{
    return QApplication::focusWidget();
}

void press(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    // With nothing focused the active window takes the key, so that Tab can bring the first
    // control into focus.
    QWidget *target = focused() ? focused() : QApplication::activeWindow();
    ASSERT_TRUE(target) << "no widget has the focus";
    QTest::keyClick(target, key, modifiers);
    QCoreApplication::processEvents();
}

// Types at the caret and selects nothing first, so text already in the field stays unless it is
// selected. typeInto is the one that replaces.
void typeHere(const QString &text)
{
    QWidget *target = focused();
    ASSERT_TRUE(target) << "no widget has the focus";
    typeKeys(target, text);
}

// Reads the pixels back from the screen instead of rendering the widget again, so whatever lies
// over it is in the picture too. Pending paints are finished first, and the fixed format lets two
// pictures be compared pixel by pixel.
QImage onScreen(QWidget *widget)
{
    QTest::qWait(60);
    QWidget *window = widget->window();
    window->repaint();
    QCoreApplication::processEvents();
    const QPoint at = widget->mapTo(window, QPoint(0, 0));
    return window->screen()
        ->grabWindow(window->winId(), at.x(), at.y(), widget->width(), widget->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The unfocused picture must have been taken before the focus came. Any clear change of colour
// counts, wherever it lies in the widget, as long as enough pixels changed.
void expectFocusFrame(QWidget *widget, const QImage &unfocused)
{
    ASSERT_TRUE(widget->hasFocus());
    const QImage now = onScreen(widget);
    // The loop reads both pictures at the same coordinates, so a widget that changed size with the
    // focus stops here.
    ASSERT_EQ(now.size(), unfocused.size());
    int changed = 0;
    for (int y = 0; y < now.height(); ++y)
        for (int x = 0; x < now.width(); ++x) {
            const QRgb a = now.pixel(x, y);
            const QRgb b = unfocused.pixel(x, y);
            const int d = std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
            // The three channel differences are added up. White turning to (200, 220, 230) gives
            // 55 + 35 + 25 = 115 and counts; a faint shift of 15 in each channel gives 45 and does
            // not.
            changed += d > 90 ? 1 : 0;
        }
    // The number of pixels in a line one pixel thick around the widget: 2 × (100 + 30) = 260 for a
    // picture of 100 by 30.
    const int frame = 2 * (now.width() + now.height());
    std::string inside;
    // Many widgets have no object name, so the classes of the parents tell where the widget sits;
    // the chain stops growing at about 200 characters.
    for (QWidget *w = widget->parentWidget(); w && inside.size() < 200; w = w->parentWidget())
        inside += std::string(" in ") + w->metaObject()->className();
    EXPECT_GE(changed, frame) << widget->metaObject()->className() << " '" << widget->objectName().toStdString()
                              << "' shows no focus frame (" << changed << " pixels changed)" << inside;
}

// Presses Tab, or Shift+Tab with back, until target has the focus or limit presses are spent. A
// target focused from the start returns true with no key sent and no frame checked. A missing
// frame is recorded as a failure but does not change the result.
bool tabTo(QWidget *target, bool back, int limit)
{
    QStringList path;
    for (int i = 0; i < limit && !target->hasFocus(); ++i) {
        // With nothing focused the key goes to the window, as the keyboard's does.
        QWidget *from = focused() ? focused() : QApplication::activeWindow();
        if (!from)
            return false;
        // Nobody knows yet whether this press will land on the target, so it is photographed
        // before each one. If it is hidden until the focus comes there is no earlier picture, and
        // the frame is not checked.
        const bool visible = target->isVisible();
        const QImage before = visible ? onScreen(target) : QImage();
        QTest::keyClick(from, back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
        QCoreApplication::processEvents();
        if (target->hasFocus() && visible)
            expectFocusFrame(target, before);
        if (QWidget *now = focused())
            path << QString::fromLatin1(now->metaObject()->className()) + u':' + now->objectName();
    }
    if (!target->hasFocus())
        std::cout << "Tab went through: " << path.join(u' ').toStdString() << std::endl;
    return target->hasFocus();
}

namespace {

// A widget Tab stops at now.
bool tabStop(const QWidget *w)
{
    // A widget with a focus proxy is not counted, because the focus goes to the proxy instead.
    return (w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled() && !w->focusProxy();
}

// Tab stops from `from` to target along the focus chain (backwards with
// back), or -1 when target is not on it.
int chainSteps(QWidget *from, const QWidget *target, bool back)
{
    // Widgets passed on the way count when Tab would stop there. From a field over a button and a
    // plain label to the target, the button adds one, the label nothing and the target itself one:
    // 2.
    int stops = 0;
    QWidget *w = from;
    // The bound ends the walk should the chain never lead back to from.
    for (int i = 0; i < 20000; ++i) {
        w = back ? w->previousInFocusChain() : w->nextInFocusChain();
        if (!w || w == from)
            return -1;
        if (w == target)
            return stops + 1;
        stops += tabStop(w) ? 1 : 0;
    }
    return -1;
}

} // namespace

// Takes the focus to target by Tab presses alone, never by setFocus, so a control that the
// keyboard cannot get to makes this return false. An unreached target costs up to twice the limit
// in presses.
bool reach(QWidget *target, int limit)
{
    if (!target)
        return false;
    if (target->hasFocus())
        return true;
    QWidget *from = focused() ? focused() : QApplication::activeWindow();
    if (!from)
        return false;
    const int forward = chainSteps(from, target, false);
    const int backward = chainSteps(from, target, true);
    // Backwards is taken when it is strictly shorter or the sole way found; a tie goes forwards.
    // With 7 stops forwards and 2 backwards, Shift+Tab gets 2 + 4 = 6 presses, four of them to
    // spare.
    const bool back = backward >= 0 && (forward < 0 || backward < forward);
    const int steps = back ? backward : forward;
    // The chain counts what Tab may pass over (a dialog keeps Tab inside
    // itself); the long way round is tried when the short one misses.
    if (steps >= 0 && tabTo(target, back, steps + 4))
        return true;
    // Also the way taken when the chain does not lead to target at all: steps is then -1 and the
    // first attempt is skipped.
    return tabTo(target, back, limit) || tabTo(target, !back, limit);
}

void typeInto(QLineEdit *field, const QString &text)
{
    ASSERT_TRUE(field);
    ASSERT_TRUE(reach(field)) << "the field '" << field->objectName().toStdString() << "' is not reached with Tab";
    // The field selects its text when it takes the focus, in the next turn.
    QTest::qWait(50);
    // Selecting everything makes the typed text replace the old one. For an empty text there is no
    // key to do that, so Backspace clears the selection instead.
    press(Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty())
        press(Qt::Key_Backspace);
    else
        typeHere(text);
}

// Returns once the click has been let through, not when its work is done. What the button sets
// going, such as a dialog or a new row, must be awaited by the caller.
void pressByKeys(QWidget *button)
{
    ASSERT_TRUE(button);
    ASSERT_TRUE(reach(button)) << "the button '" << button->objectName().toStdString() << "' is not reached with Tab";
    press(Qt::Key_Return);
    // A button pressed by the keyboard clicks as it is let go, a moment later.
    QTest::qWait(150);
}

void pickByKeys(QComboBox *select, const QString &label)
{
    ASSERT_TRUE(select);
    // The row is looked up before any key is sent, so a wrong label fails at once and leaves the
    // list closed.
    const int row = select->findText(label);
    ASSERT_GE(row, 0) << "no option " << label.toStdString();
    ASSERT_TRUE(reach(select)) << "the select is not reached with Tab";
    press(Qt::Key_Down);
    QAbstractItemView *list = select->view();
    ASSERT_TRUE(spinUntil([&] { return list->isVisible(); }, 3000)) << "the list did not open";
    // The current row is read again after each key, so the walk may start anywhere: from row 1 to
    // row 3 it takes two Downs. With no current row the index is -1 and Down is pressed. The count
    // limits the presses if the list does not follow.
    for (int i = 0; i <= select->count() && list->currentIndex().row() != row; ++i)
        QTest::keyClick(list, list->currentIndex().row() < row ? Qt::Key_Down : Qt::Key_Up);
    ASSERT_EQ(list->currentIndex().row(), row);
    // Given to the list itself and not through press, which would send it to whatever widget the
    // application calls focused.
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return !list->isVisible(); }, 3000)) << "the list stayed open";
}

// The keys go to the focused widget, normally the field that was typed into, and it is the
// highlight that moves. The wanted item must stay alive meanwhile, so the suggestions have to be
// settled before this is called.
void takeSuggestionByKeys(KvSuggestItem *wanted)
{
    ASSERT_TRUE(wanted);
    for (int i = 0; i < 60 && !wanted->isHighlighted(); ++i)
        press(Qt::Key_Down);
    ASSERT_TRUE(wanted->isHighlighted()) << "the arrows do not reach the suggestion";
    press(Qt::Key_Return);
}

namespace {

// A toast shown over the widget hides it from the screen (the toast lets the
// mouse through, so the window's childAt does not see it).
bool underToast(QWidget *widget)
{
    QWidget *window = widget->window();
    // Both rectangles are put into the window's coordinates to be comparable; the slightest
    // overlap counts as covered.
    const QRect box(widget->mapTo(window, QPoint()), widget->size());
    for (KvToast *toast : window->findChildren<KvToast *>()) {
        if (toast->isVisible() && QRect(toast->mapTo(window, QPoint()), toast->size()).intersects(box))
            return true;
    }
    return false;
}

} // namespace

// Foretells the next stop from the focus chain, photographs it while unfocused, then presses Tab.
// The frame is compared only if the focus lands on the foretold widget, inside root and in sight.
// The result can therefore be shorter than stops, and callers should check its size.
QList<QWidget *> expectFocusFramesAlongTab(QWidget *root, int stops)
{
    QList<QWidget *> checked;
    for (int i = 0; i < stops; ++i) {
        QWidget *from = focused();
        if (!from)
            break;
        QWidget *next = from->nextInFocusChain();
        // Steps over what Tab would skip; coming back to from means that there is no other stop.
        while (next && next != from && !((next->focusPolicy() & Qt::TabFocus) && next->isVisible() && next->isEnabled()))
            next = next->nextInFocusChain();
        const bool inside = next && root->isAncestorOf(next);
        const QImage before = inside ? onScreen(next) : QImage();
        QTest::keyClick(from, Qt::Key_Tab);
        QCoreApplication::processEvents();
        QWidget *now = focused();
        // A control the focus reached out of sight (below a scrolled
        // page's edge, under a toast) cannot be compared on the screen:
        // named, not checked.
        const bool inSight = now && now->visibleRegion().boundingRect() == now->rect() && !underToast(now);
        if (inside && now == next && !inSight)
            std::cout << "focused out of sight, not checked: " << now->metaObject()->className() << std::endl;
        if (inside && now == next && inSight) {
            SCOPED_TRACE(i);
            expectFocusFrame(now, before);
            checked << now;
        }
    }
    return checked;
}

// For a page that may open with the focus elsewhere, on the shell's bars for instance. Up to 200
// Tabs bring it in, their frames unchecked, and the frames are compared from there on. At least
// one must have been comparable, or the page fails.
QList<QWidget *> expectFramesOnPage(QWidget *page, int stops)
{
    if (!page) {
        ADD_FAILURE() << "no page";
        return {};
    }
    SCOPED_TRACE(page->metaObject()->className());
    const auto onPage = [page] { return focused() && page->isAncestorOf(focused()); };
    for (int i = 0; i < 200 && !onPage(); ++i) {
        QWidget *from = focused() ? focused() : QApplication::activeWindow();
        if (!from)
            break;
        QTest::keyClick(from, Qt::Key_Tab);
        QCoreApplication::processEvents();
    }
    if (!onPage()) {
        ADD_FAILURE() << "Tab does not reach the page";
        return {};
    }
    const QList<QWidget *> checked = expectFocusFramesAlongTab(page, stops);
    EXPECT_GE(checked.size(), 1);
    return checked;
}

void clickOn(QWidget *widget)
{
    ASSERT_TRUE(widget);
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// Beside the test program. The folder is not created here; whoever writes into it calls mkpath
// first.
QString screenshotFolder()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots/xvfb");
}

// Photographs the window as the screen shows it and saves it under name. The test for a blank
// picture does not stop the function, so a picture that looks wrong is still saved to be looked
// at.
void shoot(QWidget *window, const QString &name, int settleMs)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // Lets the page finish its layout and paint, and the server take it. A
    // busy machine may not have painted every part by then: the last paint
    // is made now, before the server is asked for the picture.
    QTest::qWait(settleMs);
    window->repaint();
    const QImage image = window->screen()->grabWindow(window->winId()).toImage();
    ASSERT_FALSE(image.isNull());
    // The server's picture is in device pixels: a window 1200 wide at a ratio of 2 must give 2400.
    EXPECT_EQ(image.size(), window->size() * window->devicePixelRatio());

    // Every sixth pixel across and down: no more samples than a step of two
    // or three would take, so no more colours found.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 6) {
        for (int x = 0; x < image.width(); x += 6)
            colours.insert(image.pixel(x, y));
    }
    // Anti-aliased text alone gives dozens of shades.
    EXPECT_GT(colours.size(), 16) << name.toStdString() << " looks blank";

    QDir().mkpath(screenshotFolder());
    const QString file = QDir(screenshotFolder()).filePath(name + QStringLiteral(".png"));
    ASSERT_TRUE(image.save(file));
    std::cout << "screenshot: " << file.toStdString() << std::endl;
}

// Uses the account of the demo pharmacy that SetUp seeded, whose login pop-up is expected to come.
void signIn(QWidget *window)
{
    signInAs(window, QString::fromLatin1(cloudsim::CloudSim::kDemoUsername),
             QString::fromLatin1(cloudsim::CloudSim::kDemoPassword), true);
}

// Starts from the role page or the login page, so it serves both a first start and a return after
// signOut, and ends on the dashboard with no dialog open. With popupExpected false a pop-up may
// still come: it is given three seconds and closed if it does.
void signInAs(QWidget *window, const QString &username, const QString &password, bool popupExpected)
{
    Router &router = Router::instance();
    ASSERT_TRUE(spinUntil(
        [&] {
            const QString at = router.location();
            return (at == AuthLocations::roleSelect() || at == AuthLocations::pharmacyLogin()) &&
                   router.currentPage() && router.currentPage()->isVisible();
        },
        kWalkLimitMs))
        << router.location().toStdString();
    if (router.location() == AuthLocations::roleSelect()) {
        auto *roles = qobject_cast<RoleSelectScreen *>(router.currentPage());
        ASSERT_TRUE(roles);
        // By the keyboard: Tab to the pharmacy's button (its focus frame
        // shows), Enter.
        if (!focused())
            QTest::keyClick(window, Qt::Key_Tab);
        ASSERT_TRUE(tabTo(roles->pharmacyButton(), false, 10)) << "the role page's button is not reached with Tab";
        press(Qt::Key_Return);
    }

    ASSERT_TRUE(reached(AuthLocations::pharmacyLogin())) << router.location().toStdString();
    // The login page may be destroyed when the program moves on, and the failure message further
    // down still asks it for its error line. The QPointer turns null then, where a plain pointer
    // would dangle.
    const QPointer<PharmacyLoginScreen> login = qobject_cast<PharmacyLoginScreen *>(router.currentPage());
    ASSERT_TRUE(login && login->loginForm());
    PharmacyLoginForm *form = login->loginForm();
    QLineEdit *usernameField = form->usernameField()->input();
    QLineEdit *passwordField = form->passwordField()->input();
    // The page puts the caret in the user name by itself; Tab goes on to the
    // password and to the button.
    ASSERT_TRUE(spinUntil([usernameField] { return usernameField->hasFocus(); }, kWalkLimitMs));
    QTest::qWait(50);
    // A field the page filled in from the last sign-in is typed over.
    if (!usernameField->text().isEmpty())
        press(Qt::Key_A, Qt::ControlModifier);
    typeHere(username);
    EXPECT_EQ(usernameField->text(), username);
    // The small limit is part of the check: the password has to follow the user name within three
    // presses of Tab.
    ASSERT_TRUE(tabTo(passwordField, false, 3));
    QTest::qWait(50);
    if (!passwordField->text().isEmpty())
        press(Qt::Key_A, Qt::ControlModifier);
    typeHere(password);
    EXPECT_EQ(passwordField->text(), password);
    ASSERT_TRUE(tabTo(form->button(), false, 6));
    press(Qt::Key_Return);
    ASSERT_TRUE(reached(QStringLiteral("/app/dashboard")))
        << "still at " << router.location().toStdString() << "; the form says: "
        << (login && login->loginForm() && login->loginForm()->errorLine()->message()
                ? login->loginForm()->errorLine()->message()->toStdString()
                : std::string("nothing"));

    // The operator's login pop-up comes once after the first page; Escape
    // closes it.
    KvDialogOverlay *popup = nullptr;
    const bool popupShown = spinUntil(
        [&] {
            popup = topDialog(window);
            // Recognised by its panel's name, so that another dialog on top is not taken for the
            // pop-up.
            return popup && popup->panel() && popup->panel()->objectName() == u"loginPopup";
        },
        popupExpected ? kWalkLimitMs : 3000);
    if (!popupExpected && !popupShown)
        return;
    ASSERT_TRUE(popupShown) << "no login pop-up";
    // Escape goes to the focused widget, so the focus must be inside the pop-up before the key is
    // sent.
    ASSERT_TRUE(spinUntil([&] { return focused() && popup->isAncestorOf(focused()); }, 3000))
        << "the pop-up has not the focus";
    press(Qt::Key_Escape);
    ASSERT_TRUE(spinUntil([&] { return !topDialog(window); }, 3000));
}

// Goes by mouse through the ribbon's settings tab to the logout button, then answers the question
// with Enter. It returns when the location is the login page, which is where signInAs can take
// over.
void signOut(QWidget *window)
{
    auto *shell = window->findChild<AccShell *>();
    ASSERT_TRUE(shell);
    RibbonTabCell *settings = shell->ribbon()->cell(QStringLiteral("settings"));
    ASSERT_TRUE(settings);
    clickOn(settings);
    ToolbarButton *logout = nullptr;
    ASSERT_TRUE(spinUntil(
        [&] {
            // Looked for anew at each turn, since the toolbar's buttons need not be there right
            // after the tab is clicked.
            for (ToolbarButton *b : shell->toolbar()->buttons())
                if (b->item().label == u"تسجيل الخروج" && b->isVisible())
                    logout = b;
            return logout != nullptr;
        },
        3000));
    clickOn(logout);
    KvDialogOverlay *question = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (question = topDialog(window)); }, kWalkLimitMs));
    ASSERT_TRUE(spinUntil([&] { return focused() && question->isAncestorOf(focused()); }, 3000))
        << "the question has not the focus";
    press(Qt::Key_Return);
    ASSERT_TRUE(spinUntil([] { return Router::instance().location() == AuthLocations::pharmacyLogin(); }, kWalkLimitMs))
        << Router::instance().location().toStdString();
}

// Rebuilds the rectangle in which a QLineEdit draws its text: the style's contents area, less the
// field's text margins, less the 2 pixels the widget keeps free at each side. Contents 104 wide
// without text margins leave 100.
QRect lineEditTextBox(QLineEdit *field)
{
    QStyleOptionFrame option;
    option.initFrom(field);
    option.rect = field->contentsRect();
    option.lineWidth = field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field) : 0;
    option.state |= QStyle::State_Sunken;
    return field->style()
        ->subElementRect(QStyle::SE_LineEditContents, &option, field)
        .marginsRemoved(field->textMargins())
        .adjusted(2, 0, -2, 0);
}

namespace {

// A label that wraps is judged by the height it needs at its width, any other by the size of its
// text. Measured texts go into checked, so a caller can see that a certain one was really looked
// at.
void expectLabelsFit(QWidget *root, QStringList &checked)
{
    for (QLabel *label : root->findChildren<QLabel *>()) {
        const QString text = label->text();
        if (text.isEmpty() || !label->isVisibleTo(root))
            continue;
        SCOPED_TRACE(text.toStdString());
        const int margin = label->margin();
        const QRect box = label->contentsRect().marginsRemoved(QMargins(margin, margin, margin, margin));
        if (label->wordWrap()) {
            // Asked at the label's whole width: it takes its own margins off.
            EXPECT_LE(label->heightForWidth(label->width()), label->height());
        } else {
            // A label with a buddy shows "&" as the underline of its key.
            const QSize needed = label->fontMetrics().size(label->buddy() ? Qt::TextShowMnemonic : 0, text);
            EXPECT_LE(needed.width(), box.width());
            EXPECT_LE(needed.height(), box.height());
        }
        checked << text;
    }
}

// Texts that cut themselves with an ellipsis where they are short of room
// (a tile's figure and label, a barcode) show whole, and a badge is as wide
// as its text.
void expectKitTextsWhole(QWidget *root, QStringList &checked)
{
    for (KvElidedLabel *label : root->findChildren<KvElidedLabel *>()) {
        if (label->text().isEmpty() || !label->isVisibleTo(root))
            continue;
        // Asks the label which text it is showing after its own shortening, instead of measuring
        // the font again here.
        EXPECT_EQ(label->shownText(), label->text()) << "the text is cut";
        checked << label->text();
    }
    for (BarcodeText *barcode : root->findChildren<BarcodeText *>()) {
        if (!barcode->isVisibleTo(root))
            continue;
        EXPECT_EQ(barcode->drawnText(), barcode->shownText()) << "the barcode is cut";
        checked << barcode->shownText();
    }
    for (KvBadge *badge : root->findChildren<KvBadge *>()) {
        if (badge->text().isEmpty() || !badge->isVisibleTo(root))
            continue;
        EXPECT_GE(badge->width(), badge->sizeHint().width()) << "the badge " << badge->text().toStdString() << " is cut";
        checked << badge->text();
    }
}

// A button's text is drawn clear of its frame: on the screen, no pixel in
// its text colour lies within three pixels of its left or right side. A
// button wide enough for its text still cuts it when the style pushes the
// text against one side (right to left, beside an icon).
void expectInkClearOfSides(QWidget *button)
{
    // A button partly covered or scrolled away would be judged by pixels that are not its own, so
    // it is passed over.
    if (!button->isVisible() || button->visibleRegion().boundingRect() != button->rect())
        return;
    const QColor ink = button->palette().color(QPalette::ButtonText);
    const QImage picture = onScreen(button);
    constexpr int kClear = 3;
    // Starting values for "no ink yet": the first matching pixel sets both. If none matches, right
    // stays -1 and there is nothing to judge.
    int left = picture.width();
    int right = -1;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb p = picture.pixel(x, y);
            const int d = std::abs(qRed(p) - ink.red()) + std::abs(qGreen(p) - ink.green()) +
                          std::abs(qBlue(p) - ink.blue());
            // Near the text colour is enough, because smoothed letter edges are blends. In a
            // picture 80 wide the ink may then lie from column 3 to column 76.
            if (d < 120) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    if (right < 0)
        return;
    EXPECT_GE(left, kClear) << "the text touches the left side of its button";
    EXPECT_LT(right, picture.width() - kClear) << "the text touches the right side of its button";
}

// Buttons of three kinds are measured, each by the way it is drawn. The kit's own come last, so
// that rules can leave them out by the early return.
void expectButtonsFit(QWidget *root, const TextFitRules &rules, QStringList &checked)
{
    for (LoginButton *button : root->findChildren<LoginButton *>()) {
        if (!button->isVisibleTo(root))
            continue;
        SCOPED_TRACE(button->text().toStdString());
        // The button draws its label itself, centred in its whole rectangle.
        const QFontMetrics metrics(button->font());
        EXPECT_LE(metrics.horizontalAdvance(button->text()), button->contentsRect().width());
        EXPECT_LE(metrics.height(), button->contentsRect().height());
        checked << button->text();
    }
    for (QPushButton *button : root->findChildren<QPushButton *>()) {
        if (button->text().isEmpty() || !button->isVisibleTo(root))
            continue;
        SCOPED_TRACE(button->text().toStdString());
        // The style's own measure of the text, icon and padding.
        EXPECT_LE(button->sizeHint().width(), button->width());
        // The style's framed buttons: where the style put the text.
        if (!button->isFlat() && button->styleSheet().isEmpty())
            expectInkClearOfSides(button);
        checked << button->text();
    }
    if (!rules.kvButtons)
        return;
    for (KvButton *button : root->findChildren<KvButton *>()) {
        if (button->text().isEmpty() || !button->isVisibleTo(root))
            continue;
        // The class two levels up is named in the trace, as the direct parent is often a plain
        // container.
        QWidget *owner = button->parentWidget() ? button->parentWidget()->parentWidget() : nullptr;
        SCOPED_TRACE(button->text().toStdString() + " in " + (owner ? owner->metaObject()->className() : "?"));
        // The label and its padding at both sides.
        EXPECT_LE(button->sizeHint().width(), button->width());
        EXPECT_LE(button->sizeHint().height(), button->height());
        checked << button->text();
    }
}

void expectHintsFit(QWidget *root, const TextFitRules &rules, QStringList &checked)
{
    if (rules.kvInputHints) {
        // The kit's inputs draw their hint themselves, cut at 6 units from
        // each edge: a whole hint fits in between.
        for (KvInput *field : root->findChildren<KvInput *>()) {
            const QString hint = field->hint();
            // A hint shows only in an empty field, and a field at most one pixel wide has not been
            // laid out yet.
            if (!field->text().isEmpty() || hint.isEmpty() || !field->isVisibleTo(root) || field->width() <= 1)
                continue;
            SCOPED_TRACE(hint.toStdString());
            EXPECT_LE(QFontMetrics(field->font()).horizontalAdvance(hint), field->width() - 2 * px(6))
                << "the hint is cut";
        }
    }
    for (QLineEdit *field : root->findChildren<QLineEdit *>()) {
        if (!field->text().isEmpty() || field->placeholderText().isEmpty() || !field->isVisibleTo(root))
            continue;
        SCOPED_TRACE(field->placeholderText().toStdString());
        const QRect box = lineEditTextBox(field);
        const QFontMetrics metrics(field->font());
        // A longer hint is cut with an ellipsis.
        EXPECT_EQ(metrics.elidedText(field->placeholderText(), Qt::ElideRight, box.width()), field->placeholderText())
            << "the hint is cut";
        // The field clips to its box: the letters' ink fits in it.
        EXPECT_LE(metrics.tightBoundingRect(field->placeholderText()).height(), box.height());
        checked << field->placeholderText();
    }
}

// The glyphs the text shaper gives text in font, right to left, with the
// family of each run.
struct ShapedText
{
    QList<quint32> glyphs;
    QSet<QString> families;
};

// Lays the text out as one line with no width set, so nothing wraps. More than one family in the
// result means that some letters came from a fallback font.
ShapedText shapeRightToLeft(const QFont &font, const QString &text)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setTextDirection(Qt::RightToLeft);
    layout.setTextOption(option);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    ShapedText out;
    for (const QGlyphRun &run : layout.glyphRuns()) {
        out.glyphs += run.glyphIndexes();
        out.families.insert(run.rawFont().familyName());
    }
    return out;
}

} // namespace

// Records a failure for each visible text under root that does not fit, and returns the texts it
// measured. An empty result means that nothing was looked at, which is no proof of a good page.
QStringList expectTextsFit(QWidget *root, const TextFitRules &rules)
{
    // Rows that arrived just before (a reply's) are laid out by posted
    // requests: measured before those ran, a label is 0 pixels high.
    for (int pass = 0; pass < 3; ++pass) {
        // Repeated, because laying out a parent can post a new request for its children.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
    QStringList checked;
    expectLabelsFit(root, checked);
    expectKitTextsWhole(root, checked);
    expectButtonsFit(root, rules, checked);
    expectHintsFit(root, rules, checked);
    return checked;
}

// Judges the figures in numeric columns against the room the grid gives them. Cells that span
// columns, are empty, hold something other than text or have no rectangle are skipped.
QStringList expectGridFiguresFit(QWidget *root)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
    QStringList checked;
    for (KvGrid *grid : root->findChildren<KvGrid *>()) {
        if (!grid->isVisibleTo(root))
            continue;
        const KvGridStyle &style = grid->tableStyle();
        const QList<models::KvColumn> &columns = grid->columns();
        for (int r = 0; r < grid->rowCount(); ++r) {
            const KvGridRow &row = grid->rows().at(r);
            // A row may have fewer cells than there are columns, or more; the smaller count keeps
            // both lookups in range.
            for (int c = 0; c < std::min<int>(int(row.size()), int(columns.size())); ++c) {
                const KvGridCell &cell = row.at(c);
                if (!columns.at(c).numeric || cell.kind() != KvGridCell::Kind::Text || cell.isColSpan() ||
                    cell.span() > 1 || cell.plainText().isEmpty())
                    continue;
                const QRect box = grid->cellRect(r, c);
                if (box.isNull())
                    continue;
                const KvGridCell::TextStyle &look = cell.style();
                // Must be the font the grid paints with: the cell's own size where it has one,
                // otherwise the table's. Another size here would measure a text that is not on the
                // screen.
                const QFont font = appFont(look.sizeUnits > 0 ? look.sizeUnits : style.fontSize,
                                           look.bold ? QFont::DemiBold : QFont::Normal);
                // Within a pixel: the grid measures in fractions and rounds
                // its widths.
                const int room = box.width() - 2 * px(style.cellPaddingH) - 1;
                // With a cell 100 wide and a padding of 8 pixels a side, room is 100 - 16 - 1 = 83
                // and a figure up to 84 passes.
                EXPECT_LE(QFontMetricsF(font).horizontalAdvance(cell.plainText()), room + 1)
                    << "the figure '" << cell.plainText().toStdString() << "' (row " << r << ", column " << c
                    << ") is cut";
                checked << cell.plainText();
            }
        }
    }
    return checked;
}

// Shapes the text whole and letter by letter and compares the glyphs. The text needs at least one
// pair of letters that join: in a word like "دار" no letter joins the next, so both ways give the
// same glyphs and the check would fail.
void expectJoinedInAppFont(const QFont &font, const QString &text)
{
    SCOPED_TRACE(text.toStdString());
    const ShapedText joined = shapeRightToLeft(font, text);
    QList<quint32> apart;
    for (const QChar letter : text)
        apart += shapeRightToLeft(font, QString(letter)).glyphs;
    QList<quint32> joinedSorted = joined.glyphs;
    // Sorted, because the shaper may list the glyphs in another order than the letters; what
    // matters is which glyphs were used.
    std::sort(joinedSorted.begin(), joinedSorted.end());
    std::sort(apart.begin(), apart.end());
    EXPECT_NE(joinedSorted, apart) << "the letters were drawn in their isolated forms";
    // Joining letters into one sign lowers the number of glyphs, so fewer than the letters is
    // fine. Glyph 0 is a font's sign for a missing character.
    EXPECT_LE(joined.glyphs.size(), text.size()) << "more glyphs than letters";
    EXPECT_FALSE(joined.glyphs.contains(0u)) << "a letter has no glyph";
    EXPECT_EQ(joined.families, QSet<QString>{QString::fromLatin1(kAppFontFamily)});
}

// Writes the PDF to path, whose folder must exist, and loads it into the caller's document. The
// file stays there afterwards.
void readPdf(const QByteArray &pdf, const QString &path, QPdfDocument &doc)
{
    {
        // The inner block closes the file, and so writes out its buffer, before the document reads
        // it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        ASSERT_EQ(file.write(pdf), pdf.size());
    }
    ASSERT_EQ(doc.load(path), QPdfDocument::Error::None);
}

// The pages' texts follow each other with no separator, so the last word of one page may touch the
// first of the next.
QString pdfText(QPdfDocument &doc)
{
    QString text;
    for (int page = 0; page < doc.pageCount(); ++page)
        text += doc.getAllText(page).text();
    return text;
}

void savePdfPage(QPdfDocument &doc, int page, QSize size, const QString &name)
{
    const QImage drawn = doc.render(page, size);
    ASSERT_FALSE(drawn.isNull());
    // A rendered page can have a transparent ground, on which dark text is hard to see in a
    // viewer. It is painted onto white before being saved.
    QImage flat(drawn.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    // The painter is a temporary that ends with this statement, so nothing is painting on the
    // image when it is saved.
    QPainter(&flat).drawImage(0, 0, drawn);
    QDir().mkpath(screenshotFolder());
    const QString file = QDir(screenshotFolder()).filePath(name + QStringLiteral(".png"));
    ASSERT_TRUE(flat.save(file));
    std::cout << "screenshot: " << file.toStdString() << std::endl;
}

// Sets up the surroundings but does not start the program: the environment has to be complete
// before start() is called. Without a display the test is skipped, not failed.
void WindowWalk::SetUp()
{
    if (!qApp)
        GTEST_SKIP() << "no X display: run under xvfb-run (ctest does)";
    // On another platform plugin there would be no X server's screen to photograph.
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    // Static, so the tests of one process share the folder, and what one stores there the next may
    // find. It is removed when the process ends.
    static QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    qputenv("VAMLOR_DATA_DIR", data.path().toUtf8());
    ASSERT_GT(sim_.start(0), 0);
    demoPharmacy_ = sim_.seedDemo();
    qputenv("VAMLOR_API_BASE_URL", sim_.baseUrl().toUtf8());
}

void WindowWalk::TearDown()
{
    PrintSink::setInstance(nullptr);
    if (QWidget *window = rootWindow())
        window->close();
    QCoreApplication::processEvents();
    sim_.stop();
}

// Runs the startup to its end and fails the test if it did not succeed in time. Call it after
// SetUp and before anything that uses window_.
void WindowWalk::start(QList<RouteRegistration> routes)
{
    ASSERT_TRUE(settle(Startup::guard(startLikeMain(std::move(routes))), kWalkLimitMs).ok());
    window_ = rootWindow();
    ASSERT_TRUE(window_);
    // The key helpers need a focused widget or an active window; with neither there is nothing to
    // send a key to.
    window_->activateWindow();
}

// window_ is set by start, so the sign-in must come second and must not run if the start failed.
void WindowWalk::startSignedIn(QList<RouteRegistration> routes)
{
    ASSERT_NO_FATAL_FAILURE(start(std::move(routes)));
    ASSERT_NO_FATAL_FAILURE(signIn(window_));
}

} // namespace vamlor::test
