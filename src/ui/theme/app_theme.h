#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>
#include <QStringList>

class QApplication;
class QFrame;
class QWidget;

namespace vamlor::ui {

// The one look of the application: palette, font and the shapes of the
// component kinds the screens take for granted. Applied once at start-up.
//
// Component looks are opt-in through a role (setRole): the widget kit draws
// its own flat, square controls, so a blanket rule for every QPushButton or
// QLineEdit would fight it. Screens outside the kit (sign-in, splash) mark
// their buttons, inputs and cards with a role instead.
class AppTheme
{
public:
    AppTheme() = delete;

    // Palette, ARGB.
    static constexpr QRgb kPrimary = 0xFF2A75C6;       // buttons, app bars, focused inputs, active tab
    static constexpr QRgb kDarkBlue = 0xFF1F5FA3;      // sign-in background, hovered sign-in buttons
    static constexpr QRgb kBackground = 0xFFF0F0F0;    // page background and input fill
    static constexpr QRgb kLine = 0xFFB9C7D3;          // card borders, dividers, input borders
    static constexpr QRgb kText = 0xFF222222;          // body and display text
    static constexpr QRgb kTextSecondary = 0xFF666666; // subtitles, field labels, back buttons
    static constexpr QRgb kError = 0xFFD32F2F;
    static constexpr QRgb kSuccess = 0xFF388E3C;

    // The object name of an editor drawn over a box its parent paints (the
    // style sheet leaves it without background and border).
    static constexpr const char *kSeeThroughEditorName = "seeThroughEditor";

    // The body text size, in layout units.
    static constexpr double kBodySizeUnits = 14;

    enum class Role {
        none,
        elevated, // fully rounded blue button with a white bold label
        outlined, // fully rounded outlined button
        filled,   // single-line input filled with the page colour, blue frame when focused
        card,     // white box, rounded, thin line border
        divider,  // a line in the line colour
        appBar,   // blue bar with white text
    };

    // The dynamic property that carries a widget's role into the style sheet.
    static constexpr const char *kRoleProperty = "vamlorRole";

    // The font: Vazirmatn, then "Segoe UI", "Arial", "VamlorTextSymbols" and
    // "Segoe UI Emoji" for what it lacks; no letter spacing, the font's own
    // line height.
    static QFont font();
    static QStringList fontFamilies();

    static QPalette palette();

    // The application style sheet for the roles above, every size through
    // px(). Needs a running QGuiApplication (it measures the font so that the
    // rounded buttons come out as true pills).
    static QString styleSheet();

    // Sets style, palette, font and style sheet on the application.
    static void apply(QApplication &app);

    // Gives widget a role and re-polishes it so the look follows at once.
    static void setRole(QWidget *widget, Role role);
    static Role roleOf(const QWidget *widget);

    // A one-pixel line in the line colour, across (Qt::Horizontal) or down.
    static QFrame *makeDivider(Qt::Orientation orientation, QWidget *parent = nullptr);
};

} // namespace vamlor::ui
