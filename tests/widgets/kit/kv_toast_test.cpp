#include "ui/kit/kv_dialogs.h"
#include "ui/kit/kv_toast.h"
#include "ui/kit/painted_shadow.h"

#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using namespace vamlor::ui;

namespace {

void settleToast()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class KvToastTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window_ = std::make_unique<QWidget>();
        window_->resize(900, 600);
        auto *column = new QVBoxLayout(window_.get());
        column->addStretch(1);
        // A wide button along the bottom, right where toasts appear.
        beneath_ = new QPushButton(QStringLiteral("تحت"));
        beneath_->setFixedHeight(120);
        column->addWidget(beneath_);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    }

    void TearDown() override
    {
        window_.reset();
        settleToast();
    }

    QList<KvToast *> toasts() const { return window_->findChildren<KvToast *>(); }

    std::unique_ptr<QWidget> window_;
    QPushButton *beneath_ = nullptr;
};

TEST_F(KvToastTest, NoContextShowsNothing)
{
    kvToast(nullptr, QStringLiteral("تم الحفظ"));
    settleToast();
    EXPECT_TRUE(toasts().isEmpty());
}

TEST_F(KvToastTest, WithoutAKindTheToastIsInfoBlue)
{
    kvToast(beneath_, QStringLiteral("تم الحفظ"));
    ASSERT_EQ(toasts().size(), 1);
    EXPECT_EQ(toasts().front()->color(), QColor::fromRgba(0xFF2A75C6));
    EXPECT_EQ(toasts().front()->message(), QStringLiteral("تم الحفظ"));
}

TEST_F(KvToastTest, SitsCentredNearTheBottomOfTheWindow)
{
    kvToast(beneath_, QStringLiteral("تم"), ToastKind::ok);
    KvToast *toast = toasts().front();
    EXPECT_EQ(toast->geometry().bottom() + 1, window_->height() - 30); // 40 layout units
    EXPECT_LE(std::abs(toast->geometry().center().x() - window_->width() / 2), 1);

    // It follows the window.
    window_->resize(500, 400);
    EXPECT_EQ(toast->geometry().bottom() + 1, 400 - 30);
    EXPECT_LE(std::abs(toast->geometry().center().x() - 250), 1);
}

TEST_F(KvToastTest, LongMessageWrapsInsideTheWindow)
{
    window_->resize(300, 400);
    kvToast(beneath_, QString(QStringLiteral("رسالة طويلة جدا ")).repeated(20), ToastKind::error);
    KvToast *toast = toasts().front();
    EXPECT_LE(toast->width(), 300);
    EXPECT_GT(toast->height(), 3 * toast->fontMetrics().height());
}

// A click where the toast lies reaches the button beneath, through the same
// hit test the platform's clicks go through.
TEST_F(KvToastTest, ClicksPassThroughToWhatLiesBeneath)
{
    int clicks = 0;
    QObject::connect(beneath_, &QPushButton::clicked, beneath_, [&] { ++clicks; });
    kvToast(beneath_, QStringLiteral("تنبيه"));
    KvToast *toast = toasts().front();
    const QPoint onToast = toast->geometry().center();
    ASSERT_TRUE(beneath_->geometry().contains(onToast));
    EXPECT_EQ(window_->childAt(onToast), beneath_);
    QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, {}, onToast);
    EXPECT_EQ(clicks, 1);
}

// Two messages at one place cannot be read: a second toast stacks above the
// first, and takes its place when the first leaves.
TEST_F(KvToastTest, SecondToastStacksAboveTheFirstAndMovesDownWhenItLeaves)
{
    kvToast(beneath_, QStringLiteral("أول"));
    kvToast(beneath_, QStringLiteral("ثان"), ToastKind::error);
    const auto all = toasts();
    ASSERT_EQ(all.size(), 2);
    KvToast *first = all[0]->message() == QStringLiteral("أول") ? all[0] : all[1];
    QPointer<KvToast> second = first == all[0] ? all[1] : all[0];
    EXPECT_FALSE(first->geometry().intersects(second->geometry()));
    EXPECT_EQ(first->geometry().bottom() + 1, window_->height() - 30);
    EXPECT_LT(second->geometry().bottom(), first->geometry().top());
    // Stacking order: later children of the window are drawn above.
    const auto children = window_->children();
    EXPECT_GT(children.indexOf(second), children.indexOf(first));

    // Still stacked after the window changes size.
    window_->resize(500, 400);
    EXPECT_FALSE(first->geometry().intersects(second->geometry()));
    EXPECT_EQ(first->geometry().bottom() + 1, 400 - 30);

    first->applyTime(2600);
    settleToast();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->geometry().bottom() + 1, 400 - 30);
}

TEST_F(KvToastTest, ScheduleFadesThenRemovesFromTheWindow)
{
    kvToast(beneath_, QStringLiteral("تم"));
    QPointer<KvToast> toast = toasts().front();
    toast->applyTime(1999);
    EXPECT_EQ(toast->opacity(), 1.0);
    toast->applyTime(2150);
    EXPECT_NEAR(toast->opacity(), 0.5, 1e-9);
    toast->applyTime(2599);
    settleToast();
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->opacity(), 0.0);
    toast->applyTime(2600);
    settleToast();
    EXPECT_TRUE(toast.isNull());
}

// Its shadow is painted behind it, not through an effect that painted the
// toast again into an image at each of its fading steps; it fades and goes
// with the toast.
TEST_F(KvToastTest, ShadowIsPaintedBehindItFadesAndGoesWithIt)
{
    kvToast(beneath_, QStringLiteral("تم"));
    QPointer<KvToast> toast = toasts().front();
    EXPECT_EQ(toast->graphicsEffect(), nullptr);
    QPointer<PaintedShadow> shadow = PaintedShadow::of(toast);
    ASSERT_TRUE(shadow);
    EXPECT_TRUE(shadow->isVisible());
    EXPECT_TRUE(shadow->geometry().contains(toast->geometry()));
    toast->applyTime(2150);
    EXPECT_NEAR(shadow->opacity(), 0.5, 1e-9);
    toast->applyTime(2600);
    settleToast();
    EXPECT_TRUE(toast.isNull());
    EXPECT_TRUE(shadow.isNull());
}

// The real timers end the toast on their own; nothing else needs to.
TEST_F(KvToastTest, RemovesItselfWithoutHelp)
{
    kvToast(beneath_, QStringLiteral("تم"));
    QPointer<KvToast> toast = toasts().front();
    EXPECT_TRUE(QTest::qWaitFor([&] { return toast.isNull(); }, 10000));
}

// Asked for from inside an open dialog, the toast lies above that dialog.
TEST_F(KvToastTest, ToastFromInsideADialogLiesAboveIt)
{
    auto pending = kvAlert(beneath_, QStringLiteral("رسالة"));
    auto *overlay = window_->findChild<KvDialogOverlay *>();
    ASSERT_NE(overlay, nullptr);
    kvToast(overlay->panel(), QStringLiteral("فوق"));
    KvToast *toast = toasts().front();
    EXPECT_EQ(toast->parentWidget(), window_.get());
    const auto children = window_->children();
    EXPECT_GT(children.indexOf(toast), children.indexOf(overlay));
    overlay->dismiss();
    QCoro::waitFor(pending);
}

} // namespace
