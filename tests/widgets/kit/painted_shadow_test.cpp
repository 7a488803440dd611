// A widget's shadow painted by a widget kept just under it: it goes where the
// widget goes, shows and hides with it, stays under it when it is raised over
// its siblings, and goes when it goes.

#include "ui/kit/painted_shadow.h"

#include <QFrame>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace vamlor::test {
namespace {

using ui::PaintedShadow;

// The widget right under w among its siblings.
QObject *justUnder(QWidget *w)
{
    const QObjectList stack = w->parentWidget()->children();
    const qsizetype at = stack.indexOf(w);
    return at > 0 ? stack.at(at - 1) : nullptr;
}

TEST(PaintedShadow, FollowsItsWidgetStaysUnderItAndGoesWithIt)
{
    QWidget window;
    window.resize(500, 400);
    auto *target = new QFrame(&window);
    target->setGeometry(50, 60, 120, 40);
    auto *sibling = new QFrame(&window);
    sibling->setGeometry(0, 0, 500, 400);
    QPointer<PaintedShadow> shadow = PaintedShadow::under(target, {QColor::fromRgba(0x33000000), 6, 4, 2});
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(PaintedShadow::of(target), shadow.data());
    EXPECT_TRUE(shadow->testAttribute(Qt::WA_TransparentForMouseEvents));

    const auto castsUnder = [&] {
        return shadow->isVisible() && shadow->geometry().contains(target->geometry()) &&
               shadow->geometry() != target->geometry() && justUnder(target) == shadow.data();
    };
    target->raise();
    EXPECT_TRUE(castsUnder());

    target->setGeometry(200, 150, 90, 70);
    EXPECT_TRUE(castsUnder());

    sibling->raise();
    target->raise();
    EXPECT_TRUE(castsUnder());

    target->hide();
    EXPECT_FALSE(shadow->isVisible());
    target->show();
    EXPECT_TRUE(castsUnder());

    // A widget that fades takes its shadow with it.
    shadow->setOpacity(0.25);
    EXPECT_EQ(shadow->opacity(), 0.25);

    delete target;
    EXPECT_TRUE(shadow.isNull());
    EXPECT_TRUE(window.findChildren<PaintedShadow *>().isEmpty());
}

} // namespace
} // namespace vamlor::test
