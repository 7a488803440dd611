#include "ui/kit/kv_busy_button.h"

#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

using namespace vamlor::ui;

namespace {

// While at work the button says so and takes no second start; once done it
// has its text and, for a keyboard user, the focus back. A button gone
// meanwhile is left be.
TEST(KvBusyButton, ShowsTheWorkThenGivesTheButtonAndItsFocusBack)
{
    QWidget page;
    auto *column = new QVBoxLayout(&page);
    auto *other = new QPushButton(QStringLiteral("أخرى"));
    auto *button = new QPushButton(QStringLiteral("📤 تصدير"));
    column->addWidget(other);
    column->addWidget(button);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    button->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(button->hasFocus());
    {
        KvBusyButton busy(button, QStringLiteral("⏳ جارٍ التصدير..."));
        EXPECT_EQ(button->text(), QStringLiteral("⏳ جارٍ التصدير..."));
        EXPECT_FALSE(button->isEnabled());
        EXPECT_FALSE(button->hasFocus());
    }
    EXPECT_EQ(button->text(), QStringLiteral("📤 تصدير"));
    EXPECT_TRUE(button->isEnabled());
    EXPECT_TRUE(button->hasFocus());

    other->setFocus(Qt::TabFocusReason);
    {
        KvBusyButton busy(button, QStringLiteral("⏳"));
    }
    EXPECT_TRUE(other->hasFocus()); // it had none to give back

    {
        KvBusyButton busy(button, QStringLiteral("⏳"));
        delete button;
    }
}

} // namespace
