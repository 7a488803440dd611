#pragma once

// What every walk through the program's real window shares: the program
// started as main starts it, the window, waiting for a page, signing in to
// the cloud stand-in as a person does, finding and typing into widgets,
// screenshots (<build>/tests/screenshots/xvfb/), the checks that shown texts
// are not cut and that Arabic is drawn joined, and reading a printed PDF back.

#include "cloud_sim.h"
#include "support/settle.h"
#include "ui/router/router.h"

#include <QImage>
#include <QList>
#include <QPdfDocument>
#include <QRect>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

class QComboBox;
class QFont;
class QLineEdit;
class QWidget;

namespace vamlor::ui {
class KvButton;
class KvGrid;
class KvDialogOverlay;
class KvSuggestItem;
class VamlorApp;
} // namespace vamlor::ui

namespace vamlor::test {

// Generous: the first sign-in hashes the password and downloads the books.
constexpr int kWalkLimitMs = 15000;

// A page area's route table, as main joins it in (registerTillRoutes...).
using RouteRegistration = void (*)(ui::Router &);

// As main starts the program: the sign-in routes, the given areas' routes and
// the frame, then the start-up steps up to the shown window.
QCoro::Task<> startLikeMain(QList<RouteRegistration> routes);

// The program's shown root window, or null.
ui::VamlorApp *rootWindow();

// Waits until the router is at the location with its page shown.
bool reached(const QString &location);

// Waits until the router is at the location with a shown page of that type.
template<class Page>
Page *waitForPage(const QString &location)
{
    Page *page = nullptr;
    spinUntil(
        [&] {
            ui::Router &router = ui::Router::instance();
            page = router.location() == location ? qobject_cast<Page *>(router.currentPage()) : nullptr;
            return page && page->isVisible();
        },
        kWalkLimitMs);
    return page;
}

// Goes to the location and waits for its page.
template<class Page>
Page *openPage(const QString &location)
{
    ui::Router::instance().go(location);
    return waitForPage<Page>(location);
}

// The dialog drawn over the window last and still open, or null.
ui::KvDialogOverlay *topDialog(QWidget *window);

// The kit button shown in root with exactly this text, or null.
ui::KvButton *buttonIn(QWidget *root, const QString &text);

// The toast messages on the window now, oldest first.
QStringList toastTexts(QWidget *window);
// Whether a toast with this text shows within the walk's limit.
bool toastShows(QWidget *window, const QString &text);

// The plain texts of one column of a grid, row by row ("" where a row is short).
QStringList gridColumn(const ui::KvGrid *grid, int column);

// Types the text as key presses carrying it (the test library has no key
// codes for Arabic letters).
void typeKeys(QWidget *widget, const QString &text);

// Clicks the middle of the widget.
void clickOn(QWidget *widget);

// The widget that has the keyboard focus now, or null.
QWidget *focused();

// A key pressed and released on the focused widget, as the keyboard sends it.
void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// Text typed on the focused widget (Arabic letters too).
void typeHere(const QString &text);

// Presses Tab (Shift+Tab with back) until target has the focus, at most
// limit times. On the way, the target must show that it took the focus: its
// pixels on the screen before and after differ by at least a frame around it
// (see expectFocusFrame). True when the target has the focus.
bool tabTo(QWidget *target, bool back = false, int limit = 80);

// Presses Tab or Shift+Tab, whichever reaches target sooner along the focus
// chain, until target has the focus, checking its focus frame on arrival as
// tabTo does. True when the target has the focus.
bool reach(QWidget *target, int limit = 250);

// Reaches the field by Tab, selects what it holds (Ctrl+A) and types the
// text over it (Arabic too); an empty text clears the field.
void typeInto(QLineEdit *field, const QString &text);

// Reaches the button by Tab and presses Enter, as a user works a form
// without the mouse.
void pressByKeys(QWidget *button);

// Reaches the select by Tab, opens its list with the down arrow, moves to the
// option shown with that text and takes it with Enter.
void pickByKeys(QComboBox *select, const QString &label);

// With a list of suggestions open under the focused field: the down arrow
// until the highlighted suggestion is the one given, then Enter.
void takeSuggestionByKeys(ui::KvSuggestItem *wanted);

// Presses Tab stops times from the focused widget and checks that each
// control inside root that takes the focus shows its frame. Answers the
// controls checked.
QList<QWidget *> expectFocusFramesAlongTab(QWidget *root, int stops);

// The page's first Tab stops (from the focus it has, or from the first Tab
// into it) each show their focus frame; at least one is checked. Answers the
// controls checked.
QList<QWidget *> expectFramesOnPage(QWidget *page, int stops = 8);

// The widget as the X server shows it now, after a paint.
QImage onScreen(QWidget *widget);

// The focused widget looks focused: compared with its picture without the
// focus, at least as many pixels changed, and clearly, as a frame of one
// pixel all around it takes.
void expectFocusFrame(QWidget *widget, const QImage &unfocused);

QString screenshotFolder();

// The window as the X server shows it, saved as <name>.png in the screenshot
// folder. Fails when the picture is blank (one colour, or a background and a
// frame) or is not the whole window.
void shoot(QWidget *window, const QString &name, int settleMs = 300);

// Signs in to the cloud stand-in's demo pharmacy from the role page by clicks
// and typing, and closes the operator's pop-up that follows the first page.
void signIn(QWidget *window);

// Signs in as that pharmacy from the role page or the pharmacy login, by Tab,
// typing and Enter; closes the operator's pop-up when one comes (it must when
// popupExpected).
void signInAs(QWidget *window, const QString &username, const QString &password, bool popupExpected);

// Signs out by the settings tab of the ribbon and its toolbar's sign-out
// button, the question answered with Enter; ends at the pharmacy login.
void signOut(QWidget *window);

// What expectTextsFit leaves out where a page has a known reason.
struct TextFitRules
{
    // The kit's buttons (a button that wraps its text on purpose is wider
    // than it is given).
    bool kvButtons = true;
    // The kit inputs' own hints, drawn 6 units in from each edge.
    bool kvInputHints = true;
};

// Every shown text of root fits its widget, across and down (an Arabic word
// cut at either end is the fault this looks for): labels (a wrapped one the
// height its text needs at its contents' width), the texts that cut
// themselves with an ellipsis (tiles' figures and labels, barcodes), buttons,
// the sign-in button, input hints (not cut with an ellipsis, their ink within
// the text box) and the kit inputs' own hints. Answers the texts it looked at.
QStringList expectTextsFit(QWidget *root, const TextFitRules &rules = {});

// Where a line edit draws its text and hint, measured as the field measures
// it: the style's text box, less the text margins and the field's own 2
// pixels at both ends.
QRect lineEditTextBox(QLineEdit *field);

// The one-line texts of the figure (numeric) columns of every grid shown
// under root fit their cells within the paddings, in the font the grid draws
// them in (bold ones bold): a figure too wide is cut at its sign or its
// currency. Answers the texts it looked at.
QStringList expectGridFiguresFit(QWidget *root);

// The Arabic letters of text take their joined forms: the shaped text uses
// other glyphs than its letters set apart, no more glyphs than letters, all
// from the application font, none missing.
void expectJoinedInAppFont(const QFont &font, const QString &text);

// Writes the PDF to path and loads it into doc.
void readPdf(const QByteArray &pdf, const QString &path, QPdfDocument &doc);

// The text layer of every page, one after the other.
QString pdfText(QPdfDocument &doc);

// A page of the PDF drawn on white at that size, saved as <name>.png in the
// screenshot folder.
void savePdfPage(QPdfDocument &doc, int page, QSize size, const QString &name);

// A walk's test: the program's data in a folder of its own for the rest of
// the process (the store and the sync engine outlive the test), the cloud
// stand-in with the demo pharmacy, and the window closed at the end.
class WindowWalk : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the program with these areas' routes; sets window_.
    void start(QList<RouteRegistration> routes);
    // Starts it and signs in (see signIn).
    void startSignedIn(QList<RouteRegistration> routes);

    cloudsim::CloudSim sim_;
    // The stand-in's demo pharmacy, the one signIn signs in to.
    QString demoPharmacy_;
    ui::VamlorApp *window_ = nullptr;
};

} // namespace vamlor::test
