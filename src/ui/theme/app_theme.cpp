#include "ui/theme/app_theme.h"

#include "ui/theme/app_fonts.h"
#include "ui/theme/ui_scale.h"

#include <QApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QWidget>

#include <algorithm>

namespace vamlor::ui {

namespace {

QString hex(QRgb rgb)
{
    return QColor::fromRgb(rgb).name(QColor::HexRgb);
}

// CSS rgba() with alpha 0-255, as Qt's style sheets take it.
QString rgba(QRgb rgb, int alpha)
{
    const QColor c = QColor::fromRgb(rgb);
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

const char *roleName(AppTheme::Role role)
{
    switch (role) {
    case AppTheme::Role::elevated:
        return "elevated";
    case AppTheme::Role::outlined:
        return "outlined";
    case AppTheme::Role::filled:
        return "filled";
    case AppTheme::Role::card:
        return "card";
    case AppTheme::Role::divider:
        return "divider";
    case AppTheme::Role::appBar:
        return "appBar";
    case AppTheme::Role::none:
        break;
    }
    return "";
}

// Fusion, with no icons on the buttons of the toolkit's own dialogs (the
// print dialog): right to left, the style lays a button's icon and text out
// with the text pushed against the button's left edge, where its last letter
// is cut. The program's own buttons draw themselves and keep their pictures.
class AppStyle final : public QProxyStyle
{
public:
    AppStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returned) const override
    {
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

// The scheme's outline colour for the seed blue (outlined button borders); the
// palette table leaves it to the scheme.
constexpr QRgb kOutline = 0xFF73777F;

} // namespace

QStringList AppTheme::fontFamilies()
{
    return {QString::fromLatin1(kAppFontFamily), QStringLiteral("Segoe UI"), QStringLiteral("Arial"),
            QStringLiteral("VamlorTextSymbols"), QStringLiteral("Segoe UI Emoji")};
}

QFont AppTheme::font()
{
    QFont f = appFont(kBodySizeUnits);
    f.setFamilies(fontFamilies());
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    return f;
}

QPalette AppTheme::palette()
{
    // Start from white buttons on the page colour so the bevel shades that no
    // table names are derived consistently, then set the named roles.
    QPalette pal(QColor::fromRgb(0xFFFFFFFF), QColor::fromRgb(kBackground));
    const QColor text = QColor::fromRgb(kText);
    const QColor white = QColor::fromRgb(0xFFFFFFFF);
    pal.setColor(QPalette::Window, QColor::fromRgb(kBackground));
    pal.setColor(QPalette::WindowText, text);
    pal.setColor(QPalette::Base, white);
    pal.setColor(QPalette::AlternateBase, QColor::fromRgb(kBackground));
    pal.setColor(QPalette::Text, text);
    pal.setColor(QPalette::Button, white);
    pal.setColor(QPalette::ButtonText, text);
    pal.setColor(QPalette::BrightText, white);
    pal.setColor(QPalette::PlaceholderText, QColor::fromRgb(kTextSecondary));
    pal.setColor(QPalette::Highlight, QColor::fromRgb(kPrimary));
    pal.setColor(QPalette::HighlightedText, white);
    pal.setColor(QPalette::Link, QColor::fromRgb(kPrimary));
    pal.setColor(QPalette::LinkVisited, QColor::fromRgb(kDarkBlue));
    pal.setColor(QPalette::ToolTipBase, white);
    pal.setColor(QPalette::ToolTipText, text);
    // Disabled text: the body colour at 38 %, as the scheme greys it.
    const QColor disabled = QColor::fromRgba(qRgba(0x22, 0x22, 0x22, 97));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        pal.setColor(QPalette::Disabled, role, disabled);
    return pal;
}

QString AppTheme::styleSheet()
{
    const QString primary = hex(kPrimary);
    const QString line = hex(kLine);
    const QString text = hex(kText);

    // Fully rounded: a radius of half the height. Qt's style sheets drop
    // radii that add up to more than the box (999 gives square corners), so
    // the height is fixed from the label's line and the radius follows it.
    QFont label = font();
    label.setWeight(QFont::ExtraBold);
    const int lineHeight = QFontMetrics(label).height();
    const int padX = px(20);
    const int padY = px(14);
    const int elevatedRadius = (lineHeight + 2 * padY) / 2;
    const int outlinedRadius = (lineHeight + 2 * padY + 2) / 2;

    // Inputs: a 2-pixel frame that is invisible until focused, inside the
    // content padding so focusing does not move the text.
    const int frame = 2;
    const int inPadX = std::max(0, px(14) - frame);
    const int inPadY = std::max(0, px(12) - frame);

    QString css;
    css += QStringLiteral("QPushButton[vamlorRole=\"elevated\"] {"
                          " background-color: %1; color: #ffffff; border: none;"
                          " border-radius: %2px; padding: %3px %4px;"
                          " min-height: %5px; max-height: %5px; font-weight: 800; }\n")
               .arg(primary)
               .arg(elevatedRadius)
               .arg(padY)
               .arg(padX)
               .arg(lineHeight);
    // Hover and press lay white at 8 % and 10 % over the fill.
    css += QStringLiteral("QPushButton[vamlorRole=\"elevated\"]:hover { background-color: #3b80cb; }\n"
                          "QPushButton[vamlorRole=\"elevated\"]:pressed { background-color: #3f83cc; }\n");
    css +=
        QStringLiteral("QPushButton[vamlorRole=\"elevated\"]:disabled { background-color: %1; color: %2; }\n")
            .arg(rgba(kText, 31), rgba(kText, 97));

    css += QStringLiteral("QPushButton[vamlorRole=\"outlined\"] {"
                          " background-color: transparent; color: %1; border: 1px solid %2;"
                          " border-radius: %3px; padding: %4px %5px;"
                          " min-height: %6px; max-height: %6px; font-weight: 600; }\n")
               .arg(primary, hex(kOutline))
               .arg(outlinedRadius)
               .arg(padY)
               .arg(padX)
               .arg(lineHeight);
    css += QStringLiteral("QPushButton[vamlorRole=\"outlined\"]:hover { background-color: %1; }\n"
                          "QPushButton[vamlorRole=\"outlined\"]:pressed { background-color: %2; }\n"
                          "QPushButton[vamlorRole=\"outlined\"]:disabled { color: %3; border-color: %4; }\n")
               .arg(rgba(kPrimary, 20), rgba(kPrimary, 26), rgba(kText, 97), rgba(kText, 31));

    // Keyboard focus: a ring in the primary blue (white on a blue fill).
    css += QStringLiteral("QPushButton[vamlorRole=\"outlined\"][kvKeyboardFocus=\"true\"]:focus {"
                          " border: 2px solid %1; }\n"
                          "QPushButton[vamlorRole=\"elevated\"][kvKeyboardFocus=\"true\"]:focus {"
                          " border: 2px solid #ffffff; }\n")
               .arg(primary);

    css += QStringLiteral("QLineEdit[vamlorRole=\"filled\"] {"
                          " background-color: %1; color: %2; border: %3px solid transparent;"
                          " border-radius: %4px; padding: %5px %6px; }\n"
                          "QLineEdit[vamlorRole=\"filled\"]:focus { border-color: %7; }\n")
               .arg(hex(kBackground), text)
               .arg(frame)
               .arg(px(8))
               .arg(inPadY)
               .arg(inPadX)
               .arg(primary);

    // An editor over a box its parent paints: the style sheet would fill it.
    css += QStringLiteral("QLineEdit#%1, QPlainTextEdit#%1 { background: transparent; border: none; }\n")
               .arg(QString::fromLatin1(kSeeThroughEditorName));

    css += QStringLiteral("QFrame[vamlorRole=\"card\"] {"
                          " background-color: #ffffff; border: 1px solid %1; border-radius: %2px; }\n")
               .arg(line)
               .arg(px(8));
    css +=
        QStringLiteral("QFrame[vamlorRole=\"divider\"] { background-color: %1; border: none; }\n").arg(line);

    css += QStringLiteral("*[vamlorRole=\"appBar\"] { background-color: %1; color: #ffffff; }\n"
                          "*[vamlorRole=\"appBar\"] QLabel { color: #ffffff; background: transparent; }\n")
               .arg(primary);
    return css;
}

void AppTheme::apply(QApplication &app)
{
    // Fusion draws from the palette on every platform; native styles would
    // ignore parts of it.
    QApplication::setStyle(new AppStyle);
    QApplication::setPalette(palette());
    QApplication::setFont(font());
    app.setStyleSheet(styleSheet());
}

void AppTheme::setRole(QWidget *widget, Role role)
{
    if (!widget || roleOf(widget) == role)
        return;
    widget->setProperty(kRoleProperty, QString::fromLatin1(roleName(role)));
    // Plain widgets paint a style-sheet background only when asked to.
    if (role == Role::appBar || role == Role::card || role == Role::divider)
        widget->setAttribute(Qt::WA_StyledBackground);
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

AppTheme::Role AppTheme::roleOf(const QWidget *widget)
{
    if (!widget)
        return Role::none;
    const QString name = widget->property(kRoleProperty).toString();
    for (auto role :
         {Role::elevated, Role::outlined, Role::filled, Role::card, Role::divider, Role::appBar}) {
        if (name == QLatin1String(roleName(role)))
            return role;
    }
    return Role::none;
}

QFrame *AppTheme::makeDivider(Qt::Orientation orientation, QWidget *parent)
{
    auto *frame = new QFrame(parent);
    frame->setFrameShape(QFrame::NoFrame);
    if (orientation == Qt::Horizontal) {
        frame->setFixedHeight(1);
        frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        frame->setFixedWidth(1);
        frame->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
    setRole(frame, Role::divider);
    return frame;
}

} // namespace vamlor::ui
