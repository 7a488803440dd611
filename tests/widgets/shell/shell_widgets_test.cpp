// The frame's widgets driven as a person drives them: keys and clicks through
// the window, right to left, on the offscreen platform.

#include "core/sync/sync_status.h"
#include "models/providers/sync_status_provider.h"
#include "models/shell/open_tabs.h"
#include "models/access/staff_switch.h"
#include "models/shell/shell_config.h"
#include "ui/kit/painted_shadow.h"
#include "ui/shell/command_search.h"
#include "ui/shell/page_tabs_bar.h"
#include "ui/shell/ribbon_bar.h"
#include "ui/shell/shell_status_bar.h"
#include "ui/shell/staff_picker_panel.h"
#include "ui/shell/warehouse_tile.h"

#include <QApplication>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace vamlor;
using namespace vamlor::ui;
using namespace Qt::StringLiterals;

namespace {

void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A shown, active window holding the widget under test.
class ShellWidgetTest : public ::testing::Test
{
protected:
    template <typename W, typename... Args>
    W *show(Args &&...args)
    {
        window_ = std::make_unique<QWidget>();
        window_->resize(1200, 400);
        auto *column = new QVBoxLayout(window_.get());
        auto *w = new W(std::forward<Args>(args)...);
        column->addWidget(w);
        // Something else that can hold the focus.
        other_ = new QLineEdit(window_.get());
        column->addWidget(other_);
        column->addStretch(1);
        window_->show();
        window_->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window_.get()));
        return w;
    }

    void TearDown() override
    {
        window_.reset();
        settle();
    }

    std::unique_ptr<QWidget> window_;
    QLineEdit *other_ = nullptr;
};

// --- ribbon ---------------------------------------------------------------

using RibbonKeyboard = ShellWidgetTest;

TEST_F(RibbonKeyboard, TabReachesTheTabsTheArrowsFollowTheReadingDirectionAndEnterSelects)
{
    auto *ribbon = show<RibbonBar>();
    QSignalSpy selected(ribbon, &RibbonBar::tabSelected);
    QSignalSpy opened(ribbon, &RibbonBar::tabOpened);
    const QList<models::RibbonTab> tabs = models::ShellConfig::ribbonTabs();
    ASSERT_GE(tabs.size(), 3);

    // A click selects but leaves the focus where it was.
    other_->setFocus();
    QTest::mouseClick(ribbon->cell(tabs.at(1).key), Qt::LeftButton);
    EXPECT_TRUE(other_->hasFocus());
    ASSERT_EQ(selected.size(), 1);
    QTest::qWait(350); // no double tap with the next one

    ribbon->cell(tabs.at(0).key)->setFocus(Qt::TabFocusReason);
    RibbonTabCell *first = ribbon->cell(tabs.at(0).key);
    ASSERT_TRUE(first->hasFocus());
    // Right to left, the Left arrow goes on to the next tab, Right back.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    EXPECT_TRUE(ribbon->cell(tabs.at(1).key)->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    EXPECT_TRUE(ribbon->cell(tabs.at(2).key)->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    EXPECT_TRUE(ribbon->cell(tabs.at(1).key)->hasFocus());
    // Before the first tab there is nothing: the focus stays.
    first->setFocus(Qt::TabFocusReason);
    QTest::keyClick(first, Qt::Key_Right);
    EXPECT_TRUE(first->hasFocus());
    EXPECT_EQ(selected.size(), 1) << "moving the focus selects nothing";

    // Enter selects the focused tab; a second Enter at once opens its page,
    // as a double tap does.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    ASSERT_EQ(selected.size(), 2);
    EXPECT_EQ(selected.last().at(0).toString(), tabs.at(1).key);
    EXPECT_TRUE(opened.isEmpty());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.last().at(0).value<models::RibbonTab>().key, tabs.at(1).key);
}

// --- open page tabs -------------------------------------------------------

class PageTabsThroughTheBar : public ShellWidgetTest
{
protected:
    void SetUp() override
    {
        models::OpenTabs::instance().clear();
        for (const char *page : {"sales", "stock", "customers"})
            models::OpenTabs::instance().registerTab(QStringLiteral("/app/") + QLatin1String(page), QLatin1String(page));
        bar_ = show<PageTabsBar>();
        // As the frame wires it: the bar follows the list, a close goes to
        // the neighbour that the list names.
        QObject::connect(&models::OpenTabs::instance(), &models::OpenTabs::changed, bar_, [this] { refresh(); });
        QObject::connect(bar_, &PageTabsBar::closeRequested, bar_, [this](const QString &loc) {
            if (const std::optional<QString> next = models::OpenTabs::instance().close(loc, current_))
                go(*next);
        });
        QObject::connect(bar_, &PageTabsBar::selectRequested, bar_, [this](const QString &loc) { go(loc); });
    }

    void TearDown() override
    {
        ShellWidgetTest::TearDown();
        models::OpenTabs::instance().clear();
    }

    void go(const QString &location)
    {
        current_ = location;
        visited_ << location;
        refresh();
    }

    void refresh() { bar_->setState(models::OpenTabs::instance().tabs(), current_, current_ == u"/app/dashboard"); }

    PageTab *tab(const QString &label) const
    {
        for (PageTab *t : bar_->tabWidgets()) {
            if (t->label() == label)
                return t;
        }
        return nullptr;
    }

    QStringList labels() const
    {
        QStringList out;
        for (PageTab *t : bar_->tabWidgets())
            out << t->label();
        return out;
    }

    PageTabsBar *bar_ = nullptr;
    QString current_;
    QStringList visited_;
};

TEST_F(PageTabsThroughTheBar, ClosingTheShownPageGoesToItsNeighbourAndOnlyCloses)
{
    go(QStringLiteral("/app/stock"));
    settle();
    visited_.clear();
    ASSERT_EQ(labels(), (QStringList{QStringLiteral("🏠 الرئيسية"), "sales", "stock", "customers"}));
    ASSERT_TRUE(tab("stock")->isActive());

    // The middle tab, shown: the one that followed it is shown next.
    QTest::mouseClick(tab("stock")->closeMark(), Qt::LeftButton);
    settle();
    EXPECT_EQ(visited_, QStringList{"/app/customers"}) << "a close mark only closes and goes to the neighbour";
    EXPECT_EQ(labels(), (QStringList{QStringLiteral("🏠 الرئيسية"), "sales", "customers"}));
    EXPECT_TRUE(tab("customers")->isActive());

    // The last tab, shown: the one before it.
    visited_.clear();
    QTest::mouseClick(tab("customers")->closeMark(), Qt::LeftButton);
    settle();
    EXPECT_EQ(visited_, QStringList{"/app/sales"});

    // A tab that is not shown: closed, and the page stays.
    go(QStringLiteral("/app/dashboard"));
    visited_.clear();
    QTest::mouseClick(tab("sales")->closeMark(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(visited_.isEmpty());
    EXPECT_EQ(labels(), QStringList{QStringLiteral("🏠 الرئيسية")});
}

// With a full row the newest page, the active one, stays in sight with its
// close mark, clear of what covers the bar's left end (the logo tile).
TEST_F(PageTabsThroughTheBar, TheActiveTabAndItsCloseMarkStayInSightWithAFullRow)
{
    window_->resize(700, 200);
    const int covered = 120;
    bar_->setCoveredLeft(covered);
    for (int i = 0; i < 12; ++i)
        models::OpenTabs::instance().registerTab(u"/app/page%1"_s.arg(i), u"صفحة طويلة الاسم %1"_s.arg(i));
    go(u"/app/page11"_s);
    QTest::qWait(50);
    settle();
    PageTab *active = tab(u"صفحة طويلة الاسم 11"_s);
    ASSERT_TRUE(active && active->isActive());
    const QRect mark(active->closeMark()->mapTo(bar_, QPoint(0, 0)), active->closeMark()->size());
    EXPECT_GE(mark.left(), covered) << "the close mark lies under the tile";
    EXPECT_LE(mark.right(), bar_->width());
}

TEST_F(PageTabsThroughTheBar, ClickingTheShownTabDoesNothingAndTheHomeTabAlwaysGoesHome)
{
    go(QStringLiteral("/app/sales"));
    settle();
    visited_.clear();
    QTest::mouseClick(tab("sales"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(visited_.isEmpty());
    QTest::mouseClick(tab("customers"), Qt::LeftButton);
    settle();
    EXPECT_EQ(visited_, QStringList{"/app/customers"});
    go(QStringLiteral("/app/dashboard"));
    settle();
    visited_.clear();
    QTest::mouseClick(tab(QStringLiteral("🏠 الرئيسية")), Qt::LeftButton);
    settle();
    EXPECT_EQ(visited_, QStringList{"/app/dashboard"});
}

// --- quick search ---------------------------------------------------------

using QuickSearchKeys = ShellWidgetTest;

TEST_F(QuickSearchKeys, EnterOpensTheFirstResultAndEscapeLeavesTheFieldKeepingTheText)
{
    auto *search = show<CommandSearch>();
    QSignalSpy opened(search, &CommandSearch::openRequested);

    search->setFocus(Qt::ShortcutFocusReason);
    ASSERT_TRUE(search->hasFocus());
    EXPECT_TRUE(search->isPanelShown());
    QTest::keyClicks(search, QStringLiteral("pos"));
    ASSERT_FALSE(search->shownEntries().isEmpty());
    const QString first = search->shownEntries().first().route;
    QTest::keyClick(search, Qt::Key_Return);
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().at(0).toString(), first);
    EXPECT_FALSE(search->isPanelShown());
    EXPECT_FALSE(search->hasFocus());
    EXPECT_EQ(search->text(), QStringLiteral("pos"));

    // Nothing found: Enter does nothing and the field keeps the focus.
    search->setFocus(Qt::ShortcutFocusReason);
    search->selectAll();
    QTest::keyClicks(search, QStringLiteral("zzqx"));
    EXPECT_TRUE(search->shownEntries().isEmpty());
    QTest::keyClick(search, Qt::Key_Return);
    EXPECT_EQ(opened.size(), 1);
    EXPECT_TRUE(search->hasFocus());
    EXPECT_TRUE(search->isPanelShown());

    // Escape: the panel goes at once, the text stays, nothing opens.
    QTest::keyClick(search, Qt::Key_Escape);
    EXPECT_FALSE(search->hasFocus());
    EXPECT_FALSE(search->isPanelShown());
    EXPECT_EQ(search->text(), QStringLiteral("zzqx"));
    EXPECT_EQ(opened.size(), 1);
}

TEST_F(QuickSearchKeys, TheTextRightToLeftKeepsClearOfTheSearchGlyph)
{
    auto *search = show<CommandSearch>();
    ASSERT_TRUE(search->isRightToLeft());
    // The glyph at the left end; the text box starts after it.
    const QMargins margins = search->textMargins();
    EXPECT_GE(margins.left(), search->glyphRect().right() - 1);
    EXPECT_LT(margins.right(), margins.left());
    search->setLayoutDirection(Qt::LeftToRight);
    EXPECT_GE(search->textMargins().left(), 0);
    EXPECT_GT(search->textMargins().right(), search->textMargins().left());
}

// --- status bar -----------------------------------------------------------

using StatusBarBadge = ShellWidgetTest;

TEST_F(StatusBarBadge, FollowsEachPublishedStatus)
{
    auto *bar = show<ShellStatusBar>();
    struct Case
    {
        sync::SyncStatus status;
        QString text;
    };
    const QList<Case> cases = {
        {{true, 0, false}, QStringLiteral("🟢 متصل ومتزامن")},
        {{true, 3, false}, QStringLiteral("🟡 جارٍ مزامنة 3 عمليات...")},
        {{false, 5, false}, QStringLiteral("🔴 غير متصل — 5 عمليات بانتظار المزامنة")},
        {{false, 0, true}, QStringLiteral("🟠 انتهت الجلسة — سجّل الدخول مجددًا لإرسال 0 عملية")},
        {{false, 0, false}, QStringLiteral("🔴 غير متصل")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // As the sync engine publishes it.
        Q_EMIT models::syncStatusProvider().statusChanged(c.status);
        settle();
        EXPECT_EQ(bar->badge()->text(), c.text);
        EXPECT_TRUE(bar->badge()->isVisible());
        // The badge keeps its whole width; the hints give way.
        EXPECT_GE(bar->badge()->width(), bar->badge()->sizeHint().width());
    }
}

// --- warehouse tile -------------------------------------------------------

using WarehouseTileLogo = ShellWidgetTest;

TEST_F(WarehouseTileLogo, DrawsTheLogoMarkAtItsSize)
{
    auto *tile = show<WarehouseTile>();
    const QImage picture = tile->grab().toImage();
    ASSERT_FALSE(tile->logo().isNull());
    EXPECT_EQ(tile->logo().deviceIndependentSize().toSize(), QSize(tile->width(), tile->height()) * 84 / 92);
    // The mark's green in the middle of the cross's upper arm, not the white
    // of a stand-in drawing nor the tile's blue.
    const QColor arm = picture.pixelColor(picture.width() / 2, picture.height() / 4);
    EXPECT_GT(arm.green(), arm.blue()) << arm.name().toStdString();
    EXPECT_GT(arm.green(), arm.red()) << arm.name().toStdString();
}

// --- shadows --------------------------------------------------------------

// The frame's floating pieces cast their shadows from a widget painted
// behind each, never through a drop shadow effect, which painted the piece
// again into an image at each paint of the window and could wait on Qt's
// global thread pool while a key was typed.
using FrameShadows = ShellWidgetTest;

TEST_F(FrameShadows, ArePaintedBehindTheTileThePanelAndTheStaffPicker)
{
    const auto paintedBehind = [](QWidget *piece) {
        const PaintedShadow *shadow = PaintedShadow::of(piece);
        return piece->graphicsEffect() == nullptr && shadow && shadow->isVisible() &&
               shadow->geometry().contains(piece->geometry());
    };
    EXPECT_TRUE(paintedBehind(show<WarehouseTile>()));

    auto *search = show<CommandSearch>();
    search->setFocus(Qt::ShortcutFocusReason);
    ASSERT_TRUE(search->isPanelShown());
    EXPECT_TRUE(paintedBehind(window_->findChild<QFrame *>(u"commandSearchPanel"_s)));

    models::StaffSwitch staff{models::StaffSwitch::Backend{}};
    EXPECT_TRUE(paintedBehind(show<StaffPickerPanel>(staff)));
    window_.reset(); // the panel before its model
}

} // namespace
