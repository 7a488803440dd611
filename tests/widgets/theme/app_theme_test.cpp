/*
 * Checks the look that the theme gives the application, from the palette and font down to single
 * pixels. The pixel tests build a window of widgets, give all but one a role or a themed maker,
 * and compare what the window draws with the theme's colour constants. The theme has to be applied
 * before those widgets are made, and the window must be active with its events worked off before a
 * pixel is read. Focus starts on the input without a role, so the filled one is first seen
 * unfocused.
 */
#include "ui/theme/app_theme.h"

#include <QApplication>
#include <QFontInfo>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using vamlor::ui::AppTheme;

namespace {

// Handling one event can post others, such as a layout followed by a repaint, so the queue is
// worked through more than once.
void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// What the window shows of a widget. A widget's own grab would fill its
// background from its palette first, hiding rounded corners.
QImage shownImage(QWidget *widget)
{
    // The area is given in the window's coordinates, hence mapTo. The result is in device pixels,
    // so a widget's own coordinates match the image only at a scale of 1.
    QWidget *window = widget->window();
    return window->grab(QRect(widget->mapTo(window, QPoint(0, 0)), widget->size())).toImage();
}

QRgb pixelAt(QWidget *widget, QPoint at)
{
    // The alpha byte is forced to opaque, so that the value compares equal to a colour constant
    // written with full alpha.
    return shownImage(widget).pixel(at) | 0xFF000000;
}

// The theme is applied to the whole test application once; the other tests
// of this executable do not depend on the look.
class AppThemeTest : public ::testing::Test
{
protected:
    // GoogleTest calls this before the first test of each suite, and ThemedWidgets inherits it, so
    // a further application must leave the same look.
    static void SetUpTestSuite() { AppTheme::apply(*qApp); }
};

TEST_F(AppThemeTest, ApplicationTakesThePalette)
{
    const QPalette pal = QApplication::palette();
    EXPECT_EQ(pal.color(QPalette::Window).rgba(), AppTheme::kBackground);
    EXPECT_EQ(pal.color(QPalette::WindowText).rgba(), AppTheme::kText);
    EXPECT_EQ(pal.color(QPalette::Text).rgba(), AppTheme::kText);
    EXPECT_EQ(pal.color(QPalette::Highlight).rgba(), AppTheme::kPrimary);
    EXPECT_EQ(pal.color(QPalette::PlaceholderText).rgba(), AppTheme::kTextSecondary);
    // A new widget sees it too.
    QWidget plain;
    EXPECT_EQ(plain.palette().color(QPalette::Window).rgba(), AppTheme::kBackground);
}

TEST_F(AppThemeTest, ApplicationFontIsVazirmatnWithItsFallbacks)
{
    const QFont font = QApplication::font();
    // The order counts as well as the names: Qt tries the families from first to last.
    EXPECT_EQ(font.families(),
              QStringList({QStringLiteral("Vazirmatn"), QStringLiteral("Segoe UI"), QStringLiteral("Arial"),
                           QStringLiteral("VamlorTextSymbols"), QStringLiteral("Segoe UI Emoji")}));
    EXPECT_EQ(font.letterSpacing(), 0.0);
    // The bundled face is really the one drawing, at 14 units (11 px).
    QLabel label(QStringLiteral("مرحبا"));
    EXPECT_EQ(QFontInfo(label.font()).family(), QStringLiteral("Vazirmatn"));
    EXPECT_EQ(label.font().pixelSize(), 11);
}

class ThemedWidgets : public AppThemeTest
{
protected:
    void SetUp() override
    {
        window_ = std::make_unique<QWidget>();
        auto *column = new QVBoxLayout(window_.get());
        elevated_ = new QPushButton(QStringLiteral("تسجيل الدخول"));
        AppTheme::setRole(elevated_, AppTheme::Role::elevated);
        outlined_ = new QPushButton(QStringLiteral("رجوع"));
        AppTheme::setRole(outlined_, AppTheme::Role::outlined);
        input_ = new QLineEdit(QStringLiteral("pharmacy"));
        AppTheme::setRole(input_, AppTheme::Role::filled);
        // Left without a role on purpose: it stands for the plain look and also holds the focus
        // away from the filled input.
        other_ = new QLineEdit;
        card_ = new QFrame;
        // The fixed size makes the sampled points certain: at 200 by 80, (100, 0) is the middle of
        // the top edge and (100, 40) the centre.
        card_->setFixedSize(200, 80);
        AppTheme::setRole(card_, AppTheme::Role::card);
        divider_ = AppTheme::makeDivider(Qt::Horizontal);
        // The layout hands these widgets to the window, which then owns them; the raw pointers
        // below last as long as window_. Centring keeps each at its own width instead of
        // stretching it across the column.
        for (QWidget *w :
             std::initializer_list<QWidget *>{elevated_, outlined_, input_, other_, card_, divider_})
            column->addWidget(w, 0, Qt::AlignHCenter);
        divider_->setFixedWidth(200);
        window_->show();
        window_->activateWindow();
        // A widget has the keyboard focus only in an active window, so the focus checks depend on
        // this wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        other_->setFocus();
        settle();
    }

    std::unique_ptr<QWidget> window_;
    QPushButton *elevated_ = nullptr;
    QPushButton *outlined_ = nullptr;
    QLineEdit *input_ = nullptr;
    QLineEdit *other_ = nullptr;
    QFrame *card_ = nullptr;
    QFrame *divider_ = nullptr;
};

// Fully rounded: blue across the middle, reaching the very left and right
// edges at mid-height, and nothing blue in the corners. Qt drops radii that do
// not fit the box, which would give a square blue corner.
TEST_F(ThemedWidgets, ElevatedButtonIsABluePillWithAWhiteLabel)
{
    const QImage image = shownImage(elevated_);
    const int midY = image.height() / 2;
    EXPECT_EQ(image.pixel(image.width() / 2, 2) | 0xFF000000, AppTheme::kPrimary);
    EXPECT_EQ(image.pixel(1, midY) | 0xFF000000, AppTheme::kPrimary);
    EXPECT_EQ(image.pixel(image.width() - 2, midY) | 0xFF000000, AppTheme::kPrimary);
    EXPECT_NE(image.pixel(0, 0) | 0xFF000000, AppTheme::kPrimary);
    EXPECT_NE(image.pixel(image.width() - 1, image.height() - 1) | 0xFF000000, AppTheme::kPrimary);
    EXPECT_TRUE(QFontInfo(elevated_->font()).bold());
    bool hasWhite = false;
    // Smoothed letter edges blend white with blue, so a single pure white pixel on the middle row
    // is enough to prove the label.
    for (int x = 0; x < image.width() && !hasWhite; ++x)
        hasWhite = (image.pixel(x, midY) | 0xFF000000) == 0xFFFFFFFF;
    EXPECT_TRUE(hasWhite);
}

TEST_F(ThemedWidgets, OutlinedButtonIsRoundedToo)
{
    const QImage image = shownImage(outlined_);
    const QRgb corner = image.pixel(0, 0) | 0xFF000000;
    const QRgb topMiddle = image.pixel(image.width() / 2, 0) | 0xFF000000;
    // With square corners the border would run through both points in one colour. A rounded one
    // leaves the corner outside its curve.
    EXPECT_NE(corner, topMiddle);
}

TEST_F(ThemedWidgets, FilledInputGetsABlueFrameOnlyWhileFocused)
{
    const QPoint midTop(input_->width() / 2, 0);
    // Three pixels in from the right edge at half height, so it reads the fill and not the frame.
    const QPoint centre(input_->width() - 3, input_->height() / 2);
    EXPECT_EQ(pixelAt(input_, centre), AppTheme::kBackground);
    EXPECT_NE(pixelAt(input_, midTop), AppTheme::kPrimary);
    input_->setFocus();
    settle();
    EXPECT_EQ(pixelAt(input_, midTop), AppTheme::kPrimary);
}

TEST_F(ThemedWidgets, InputsWithoutARoleKeepThePlainLook)
{
    EXPECT_NE(pixelAt(other_, QPoint(other_->width() - 4, other_->height() / 2)), AppTheme::kBackground);
}

TEST_F(ThemedWidgets, CardIsWhiteWithALineBorder)
{
    EXPECT_EQ(pixelAt(card_, QPoint(100, 0)), AppTheme::kLine);
    // The middle of the card, 40 of its 80 pixels down, shows the fill clear of the border.
    EXPECT_EQ(pixelAt(card_, QPoint(100, 40)), 0xFFFFFFFF);
}

TEST_F(ThemedWidgets, DividerIsOneLinePixelHigh)
{
    EXPECT_EQ(divider_->height(), 1);
    EXPECT_EQ(pixelAt(divider_, QPoint(100, 0)), AppTheme::kLine);
}

} // namespace
