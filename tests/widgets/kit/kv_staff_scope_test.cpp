/*
 * Checks that sections and stat tiles named in an access scope disappear from a page and come back
 * when the scope changes. The fixture copies the lookup structure: widgets sit on the page, and
 * the scope is a child object of the window around it, found by walking upwards. A test changes
 * the scope, lets the event loop settle, and then reads visibility, size hints or the list of
 * shown tiles. The last, table-driven test needs no scope and checks how tiles divide a row.
 */
#include "models/access/staff_access_scope.h"
#include "ui/kit/kv_section.h"
#include "ui/kit/kv_stat.h"
#include "ui/kit/kv_stats.h"
#include "ui/kit/staff_scope_watcher.h"
#include "ui/theme/ui_scale.h"

#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using namespace vamlor::ui;
using vamlor::models::StaffAccessScope;

namespace {

// Several rounds, because handling one event can post further ones, such as a layout request after
// a visibility change.
void settleStaffScope()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// The shell's arrangement: a host holding the routed page and, as its direct
// child object, the page's access scope.
class StaffScopeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window_ = std::make_unique<QWidget>();
        window_->resize(800, 600);
        auto *hostLayout = new QVBoxLayout(window_.get());
        hostLayout->setContentsMargins(0, 0, 0, 0);
        page_ = new QWidget;
        pageLayout_ = new QVBoxLayout(page_);
        pageLayout_->setSpacing(6);
        // Gives page_ its parent, so the window deletes it together with the sections added later.
        hostLayout->addWidget(page_);
        scope_ = new StaffAccessScope(window_.get());
    }

    QWidget *addSection(const QString &title)
    {
        auto *section = new KvSection(new QLabel(QStringLiteral("body")), title);
        pageLayout_->addWidget(section);
        return section;
    }

    // The assertion leaves only this helper: after a failed wait the calling test goes on, just
    // without the settling step.
    void showWindow()
    {
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        settleStaffScope();
    }

    // Owns, through QObject parents, everything the raw pointers below refer to.
    std::unique_ptr<QWidget> window_;
    QWidget *page_ = nullptr;
    QVBoxLayout *pageLayout_ = nullptr;
    StaffAccessScope *scope_ = nullptr;
};

TEST_F(StaffScopeTest, LookupStopsAtTheWindow)
{
    showWindow();
    EXPECT_EQ(StaffScopeWatcher::maybeOf(page_), scope_);
    // The dialog is a child of the page but a window of its own, so the upward search ends there
    // and finds no scope. It lives on the stack and is destroyed before window_, so the page does
    // not delete it.
    QDialog dialog(page_);
    auto *inDialog = new QLabel(&dialog);
    EXPECT_EQ(StaffScopeWatcher::maybeOf(inDialog), nullptr);
}

TEST_F(StaffScopeTest, HiddenSectionTakesNoSpaceAndReturnsWhenTheScopeChanges)
{
    // Set before the sections exist, so they must pick up the current scope and not only later
    // changes. The first list holds section titles, the second tile labels. A title need not match
    // exactly: the hidden one has an icon in front and a note in brackets behind.
    scope_->setHidden({QString::fromUtf8("جميع المبيعات")}, {});
    auto *shown = addSection(QString::fromUtf8("فواتير اليوم"));
    auto *hidden = static_cast<KvSection *>(addSection(QString::fromUtf8("📋 جميع المبيعات (آخر 30 يومًا)")));
    pageLayout_->addStretch(1);
    showWindow();

    EXPECT_TRUE(shown->isVisible());
    EXPECT_FALSE(hidden->isVisible());
    EXPECT_TRUE(hidden->isHiddenByScope());
    // Measured while the section is hidden. A larger hint after clear() shows that the section
    // took no room before.
    const int shownOnly = pageLayout_->sizeHint().height();

    scope_->clear();
    settleStaffScope();
    EXPECT_TRUE(hidden->isVisible());
    EXPECT_GT(pageLayout_->sizeHint().height(), shownOnly);

    scope_->setHidden({QString::fromUtf8("جميع المبيعات")}, {});
    settleStaffScope();
    EXPECT_FALSE(hidden->isVisible());
}

TEST_F(StaffScopeTest, PageHidingASectionItselfStaysHidden)
{
    auto *section = addSection(QString::fromUtf8("حركات الجلسة الحالية"));
    showWindow();
    section->hide();
    // The scope changes but names no existing title. The section must not react by showing itself,
    // since it was the page that hid it.
    scope_->setHidden({QString::fromUtf8("غير موجود")}, {});
    settleStaffScope();
    EXPECT_FALSE(section->isVisible());
    section->show();
    EXPECT_TRUE(section->isVisible());
}

// The title matches the hidden name exactly, so only the window boundary between dialog and page
// keeps the section visible.
TEST_F(StaffScopeTest, SectionInADialogShowsWhateverThePageHides)
{
    scope_->setHidden({QString::fromUtf8("جميع المبيعات")}, {});
    showWindow();
    QDialog dialog(page_);
    auto *layout = new QVBoxLayout(&dialog);
    auto *section = new KvSection(new QLabel(QStringLiteral("body")), QString::fromUtf8("جميع المبيعات"));
    layout->addWidget(section);
    dialog.show();
    settleStaffScope();
    EXPECT_TRUE(section->isVisible());
}

TEST_F(StaffScopeTest, StatsRowLeavesOutHiddenTilesOnly)
{
    scope_->setHidden({}, {QString::fromUtf8("قيمة المخزون (ل.س)")});
    auto *stats = new KvStats;
    // Carries the same text as the hidden tile but is a plain label, so it must survive: filtering
    // applies to stat tiles only.
    auto *other = new QLabel(QString::fromUtf8("قيمة المخزون (ل.س)"));
    stats->setTiles({new KvStat(QColor(0xFF43A047), QStringLiteral("📦"), QString::fromUtf8("عدد الأصناف"),
                                QStringLiteral("1,250")),
                     new KvStat(QColor(0xFF2A75C6), QStringLiteral("💰"),
                                QString::fromUtf8("  قيمة المخزون (ل.س) "), QStringLiteral("3,400,000.00")),
                     other});
    pageLayout_->addWidget(stats);
    showWindow();
    EXPECT_EQ(stats->shownTiles().size(), 2)
        << "the label with spaces around it is hidden, the plain label kept";
    EXPECT_TRUE(other->isVisible());

    // Both stat tiles match now, leaving just the plain label: 3 - 2 = 1. The empty lists
    // afterwards must bring back all three, so hidden tiles are kept and not discarded.
    scope_->setHidden({}, {QString::fromUtf8("عدد الأصناف"), QString::fromUtf8("قيمة المخزون (ل.س)")});
    settleStaffScope();
    EXPECT_EQ(stats->shownTiles().size(), 1);
    scope_->setHidden({}, {});
    settleStaffScope();
    EXPECT_EQ(stats->shownTiles().size(), 3);
}

struct StatsWidthCase
{
    const char *name;
    // Passed through px(), so the window grows with the interface scale and the expected columns
    // do not depend on it.
    double widthUnits;
    int tiles;
    int columns;
};

class StatsColumnsOnScreen : public ::testing::TestWithParam<StatsWidthCase>
{
};

TEST_P(StatsColumnsOnScreen, TilesShareTheRowEqually)
{
    const StatsWidthCase &c = GetParam();
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *stats = new KvStats;
    QList<QWidget *> tiles;
    for (int i = 0; i < c.tiles; ++i)
        tiles << new KvStat(QColor(0xFF2A75C6), QStringLiteral("💊"), QStringLiteral("t%1").arg(i),
                            QString::number(i));
    stats->setTiles(tiles);
    layout->addWidget(stats);
    // Takes the spare height, so the tiles are not stretched to fill the 600.
    layout->addStretch(1);
    window.resize(px(c.widthUnits), 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    settleStaffScope();
    EXPECT_EQ(stats->columns(), c.columns);
    const QList<QWidget *> shown = stats->shownTiles();
    const int widest = std::max_element(shown.begin(), shown.end(),
                                        [](auto *a, auto *b) { return a->width() < b->width(); })[0]
                           ->width();
    const int narrowest = std::min_element(shown.begin(), shown.end(),
                                           [](auto *a, auto *b) { return a->width() < b->width(); })[0]
                              ->width();
    // A width that does not divide evenly leaves spare pixels, so tiles may differ by one.
    EXPECT_LE(widest - narrowest, 1);
    // In reading order from the right: the first tile is the rightmost of its row.
    if (c.columns > 1) {
        // With a single column the second tile lies in the next row at the same x, which is why
        // that case is skipped.
        EXPECT_GT(shown[0]->x(), shown[1]->x());
    }
}

// Taking tiles at least 180 wide with 6 between them, 300 holds one because two need 366. 760
// holds four (738) but not five (924), so eight tiles make two rows. 1200 would have room for six,
// yet there are only five tiles.
INSTANTIATE_TEST_SUITE_P(Kit, StatsColumnsOnScreen,
                         ::testing::Values(StatsWidthCase{"five_in_300", 300, 5, 1},
                                           StatsWidthCase{"five_in_1200", 1200, 5, 5},
                                           StatsWidthCase{"eight_in_760", 760, 8, 4}),
                         vamlor::test::CaseName());

} // namespace
