// The warehouse card grid makes a card only when its row comes near the
// scrolled view, a few a turn when they are slow to make, keeps the cards it
// made, and places the rows of a new width from the reading edge without
// overlap.

#include "ui/kit/kv_workspace.h"
#include "ui/screens/warehouse/wh_widgets.h"

#include <QApplication>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

using namespace vamlor::ui;

namespace {

// A card with one button, of heights that differ within a row.
QWidget *plainCard(int index)
{
    auto *w = new QWidget;
    w->setMinimumHeight(120 + (index % 3) * 20);
    auto *button = new QPushButton(QString::number(index), w);
    button->setObjectName(QString::number(index));
    return w;
}

struct Page
{
    Page()
    {
        grid = new WhGrid(2000, plainCard);
        KvWorkspace::fill(&window, grid);
        window.setLayoutDirection(Qt::RightToLeft);
        window.resize(700, 600);
        window.show();
        QApplication::processEvents();
    }
    QScrollBar *bar() { return window.findChild<KvWorkspace *>()->verticalScrollBar(); }
    // Scrolls as a user does, a page at a time, to the end.
    void scrollToEnd()
    {
        for (int guard = 0; guard < 10000 && bar()->value() < bar()->maximum(); ++guard) {
            bar()->setValue(bar()->value() + bar()->pageStep());
            QApplication::processEvents();
        }
    }
    QWidget window;
    WhGrid *grid;
};

TEST(WhGridLazy, MakesOnlyTheCardsNearTheView)
{
    Page page;
    ASSERT_EQ(page.grid->columns(), 2);
    EXPECT_NE(page.grid->cardAt(0), nullptr);
    EXPECT_GT(page.grid->builtCount(), 0);
    EXPECT_LT(page.grid->builtCount(), 40);
    EXPECT_EQ(page.grid->cardAt(1999), nullptr);
}

TEST(WhGridLazy, SlowCardsAreMadeAFewATurn)
{
    QWidget window;
    auto *grid = new WhGrid(2000, [](int index) {
        QThread::msleep(6); // a card as slow to make as a rich one
        return plainCard(index);
    });
    KvWorkspace::fill(&window, grid);
    window.resize(700, 600);
    window.show();
    QApplication::processEvents();
    // Near the view stand some 16 cards; the first turns make a row or two.
    EXPECT_GT(grid->builtCount(), 0);
    EXPECT_LT(grid->builtCount(), 8);
    EXPECT_NE(grid->cardAt(0), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return grid->builtCount() >= 12; }, 10000));
    EXPECT_EQ(grid->cardAt(1999), nullptr);
}

TEST(WhGridLazy, ScrollingToTheEndReachesTheLastCardAndHidesTheFirst)
{
    Page page;
    page.scrollToEnd();
    QApplication::processEvents();
    page.scrollToEnd(); // the grid's height follows the rows measured last
    QWidget *last = page.grid->cardAt(1999);
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(last->isVisible());
    EXPECT_FALSE(page.grid->cardAt(0)->isVisible()); // kept, far from the view
    // The grid ends with the last row: nothing stands below it.
    EXPECT_LE(last->geometry().bottom(), page.grid->height());
    EXPECT_GE(last->geometry().bottom(), page.grid->height() - 2);
}

TEST(WhGridLazy, ANewWidthPlacesTheShownRowsFromTheReadingEdge)
{
    Page page;
    page.window.resize(1100, 600);
    QApplication::processEvents();
    const int columns = page.grid->columns();
    ASSERT_GT(columns, 2);
    QList<QRect> shown;
    for (int i = 0; i < page.grid->count(); ++i)
        if (QWidget *c = page.grid->cardAt(i); c && c->isVisible())
            shown << c->geometry();
    ASSERT_GE(shown.size(), columns);
    EXPECT_EQ(shown[0].right(), page.grid->width() - 1); // first card at the right edge
    EXPECT_EQ(shown[0].width(), shown[1].width());
    for (int i = 0; i < shown.size(); ++i)
        for (int j = i + 1; j < shown.size(); ++j)
            EXPECT_FALSE(shown[i].intersects(shown[j])) << i << " " << j;
}

} // namespace
