/*
 * Checks that a focus ring appears on a button reached with the keyboard and not on one that was
 * clicked, for several button kinds. A small window puts an input in front of the button, so a Tab
 * key press sent to the input moves the focus on. The ring is verified twice, through its own
 * query and by looking for its colour in a grabbed image. The window has to be active throughout,
 * since an inactive one gives its widgets no focus.
 */
#include "ui/kit/kv_action_button.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_check_label.h"
#include "ui/kit/kv_checkbox.h"
#include "ui/kit/kv_focus_ring.h"
#include "ui/kit/kv_icon_btn.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_mini_tab.h"
#include "ui/screens/auth/login_button.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace vamlor::ui;

namespace {

struct ButtonCase
{
    const char *name;
    // A factory instead of a widget: a widget needs a QApplication, which parameter values cannot
    // count on, and each run gets a fresh button that the window's layout then places under its
    // parent.
    std::function<QAbstractButton *()> make;
};

bool hasRingBlue(const QImage &image)
{
    // The ring's blue: the inputs' focus frame colour.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            // Each channel may differ by up to 11, so red passes from 31 to 53. This tolerates
            // blending at the ring's edges, and a single matching pixel is enough.
            if (qAbs(qRed(c) - 0x2A) < 12 && qAbs(qGreen(c) - 0x75) < 12 && qAbs(qBlue(c) - 0xC6) < 12)
                return true;
        }
    }
    return false;
}

// A window with an input before the button, so Tab moves onto the button.
struct Window
{
    QWidget widget;
    KvInput *before = new KvInput;
    QAbstractButton *button;

    // Adding both to the row makes `widget` their parent, so it deletes them. The input goes in
    // first, which also puts it first in the Tab order.
    explicit Window(QAbstractButton *b) : button(b)
    {
        auto *row = new QHBoxLayout(&widget);
        row->addWidget(before);
        row->addWidget(button);
        widget.show();
        widget.activateWindow();
        // A non-fatal check, because the fatal assertions contain a return that a constructor does
        // not allow.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&widget));
        before->setFocus(Qt::OtherFocusReason);
    }
};

class FocusRing : public ::testing::TestWithParam<ButtonCase> {};

TEST_P(FocusRing, TabShowsTheRingAClickDoesNotAndEnterPressesLikeSpace)
{
    Window w(GetParam().make());
    QAbstractButton *button = w.button;
    QSignalSpy clicked(button, &QAbstractButton::clicked);

    // A page's ghost button or tab shows no blue of its own.
    EXPECT_FALSE(KvFocusRing::shows(button));

    QTest::keyClick(w.before, Qt::Key_Tab);
    ASSERT_TRUE(button->hasFocus()) << "reached with Tab";
    EXPECT_TRUE(KvFocusRing::shows(button));
    EXPECT_TRUE(hasRingBlue(button->grab().toImage())) << "the ring is drawn";

    QTest::keyClick(button, Qt::Key_Return);
    // Enter's click is given up to two seconds to arrive, whereas the one from Space is checked
    // straight after the key event. Waiting for an exact count keeps the three presses apart.
    ASSERT_TRUE(QTest::qWaitFor([&] { return clicked.count() == 1; }, 2000)) << "Enter presses the button";
    QTest::keyClick(button, Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return clicked.count() == 2; }, 2000)) << "as does the keypad's Enter";
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(clicked.count(), 3) << "Space still presses it";

    // The focus must leave the button first. Otherwise the click would land on a button already
    // focused by Tab and say nothing about focus gained by mouse.
    w.before->setFocus(Qt::OtherFocusReason);
    EXPECT_FALSE(KvFocusRing::shows(button));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(KvFocusRing::shows(button)) << "a click gives no ring";
}

INSTANTIATE_TEST_SUITE_P(
    Kit, FocusRing,
    ::testing::Values(
        ButtonCase{"ghost_button",
                   [] {
                       auto *b = new KvButton(QStringLiteral("إلغاء"), [] {});
                       b->setColor(KvBtnColor::ghost);
                       return b;
                   }},
        ButtonCase{"icon_button", [] { return new KvIconBtn(QStringLiteral("✕"), QColor(0xFFE53935)); }},
        ButtonCase{"action_tile", [] { return new KvActionButton(QStringLiteral("بيع"), QIcon(), KvBtnColor::gray); }},
        ButtonCase{"mini_tab", [] { return new KvMiniTab(QStringLiteral("أدوية")); }},
        ButtonCase{"check_label", [] { return new KvCheckLabel(QStringLiteral("عرض المنتهية فقط")); }},
        ButtonCase{"login_button", [] { return new LoginButton(QStringLiteral("دخول"), [] {}, 16); }}),
    vamlor::test::CaseName());

// On a blue button the ring's inner white line keeps it visible.
TEST(FocusRingOnBlue, APrimaryButtonShowsAWhiteInnerLine)
{
    Window w(new KvButton(QStringLiteral("حفظ"), [] {}));
    QTest::keyClick(w.before, Qt::Key_Tab);
    ASSERT_TRUE(KvFocusRing::shows(w.button));
    const QImage image = w.button->grab().toImage();
    const int y = image.height() / 2;
    int white = 0;
    // Scans the middle row over the left sixth only, where the ring's side runs, to keep clear of
    // the caption. Each comparison adds 0 or 1, so `white` counts near-white pixels.
    for (int x = 0; x < image.width() / 6; ++x)
        white += qGray(image.pixel(x, y)) > 230;
    EXPECT_GT(white, 0);
}

} // namespace
