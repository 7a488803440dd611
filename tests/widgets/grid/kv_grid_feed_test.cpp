#include "ui/kit/kv_grid.h"
#include "ui/kit/kv_grid_feed.h"

#include <QApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace vamlor::ui;

namespace {

// Rows of one text cell: the tag and the place.
KvGridFeed::RowAt taggedRows(const QString &tag)
{
    return [tag](int i) { return KvGridRow{KvGridCell(tag + QString::number(i))}; };
}

QString cellOf(const KvGrid &grid, int row)
{
    return grid.rows().at(row).at(0).plainText();
}

// Runs the event loop until the feed is done (or a generous while).
void untilFed(const KvGridFeed &feed)
{
    QElapsedTimer clock;
    clock.start();
    while (feed.feeding() && clock.elapsed() < 10'000)
        QApplication::processEvents();
}

class GridFeed : public ::testing::Test
{
protected:
    GridFeed()
    {
        grid.setColumns({vamlor::models::KvColumn{QStringLiteral("x"), 1, false, false, {}}});
        QObject::connect(&feed, &KvGridFeed::fed, [this] { ++fedCount; });
    }

    KvGrid grid;
    KvGridFeed feed{&grid};
    int fedCount = 0;
};

TEST_F(GridFeed, ShortListIsHandedOverAtOnce)
{
    feed.feed(KvGridFeed::kFirstRows, taggedRows(QStringLiteral("a")));
    EXPECT_FALSE(feed.feeding());
    EXPECT_EQ(grid.rowCount(), KvGridFeed::kFirstRows);
    EXPECT_EQ(fedCount, 1);
    feed.feed(0, taggedRows(QStringLiteral("b")));
    EXPECT_EQ(grid.rowCount(), 0);
    EXPECT_EQ(fedCount, 2);
}

// An empty grid shows the first rows at once and grows to every row, in order.
TEST_F(GridFeed, EmptyGridShowsFirstRowsThenGrows)
{
    const int count = 40'000;
    feed.feed(count, taggedRows(QStringLiteral("a")));
    EXPECT_TRUE(feed.feeding());
    EXPECT_GE(grid.rowCount(), KvGridFeed::kFirstRows);
    EXPECT_LT(grid.rowCount(), count);
    EXPECT_EQ(cellOf(grid, 0), QStringLiteral("a0"));
    untilFed(feed);
    ASSERT_EQ(grid.rowCount(), count);
    EXPECT_EQ(cellOf(grid, count - 1), QStringLiteral("a%1").arg(count - 1));
    EXPECT_EQ(fedCount, 1);
}

// A grid that shows rows keeps them until the new ones are all made.
TEST_F(GridFeed, RefreshKeepsOldRowsUntilAllAreMade)
{
    feed.feed(50, taggedRows(QStringLiteral("old")));
    feed.feed(30'000, taggedRows(QStringLiteral("new")));
    int turnsShowingOther = 0;
    QElapsedTimer clock;
    clock.start();
    while (feed.feeding() && clock.elapsed() < 10'000) {
        if (grid.rowCount() != 50 || cellOf(grid, 0) != QStringLiteral("old0"))
            ++turnsShowingOther;
        QApplication::processEvents();
    }
    EXPECT_EQ(turnsShowingOther, 0);
    ASSERT_EQ(grid.rowCount(), 30'000);
    EXPECT_EQ(cellOf(grid, 0), QStringLiteral("new0"));
    EXPECT_EQ(fedCount, 2);
}

// A feed given while one is under way replaces it: the first never ends.
TEST_F(GridFeed, LastFeedWins)
{
    feed.feed(30'000, taggedRows(QStringLiteral("first")));
    feed.feed(20'000, taggedRows(QStringLiteral("second")));
    untilFed(feed);
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    ASSERT_EQ(grid.rowCount(), 20'000);
    EXPECT_EQ(cellOf(grid, 0), QStringLiteral("second0"));
    EXPECT_EQ(cellOf(grid, 19'999), QStringLiteral("second19999"));
    EXPECT_EQ(fedCount, 1);
}

// Columns measured slice by slice fit every row: a long figure and a long
// name in the last slices widen their columns as the whole list handed over
// at once does, and the rows first shown keep their place.
TEST(GridFeedColumns, LateLongTextsWidenTheirColumns)
{
    const int count = 20'000;
    const auto rowAt = [](int i) {
        const bool late = i == count - 5;
        return KvGridRow{KvGridCell(late ? QStringLiteral("123456789012.50") : QString::number(i % 7)),
                         KvGridCell(late ? QStringLiteral("اسم طويل جدا يأتي في آخر شريحة من القائمة") : QStringLiteral("اسم"))};
    };
    const QList<vamlor::models::KvColumn> columns{{QStringLiteral("#"), 1, true, false, 20},
                                                  {QStringLiteral("الاسم"), 1, false, false, {}}};
    KvGrid fed;
    fed.setColumns(columns);
    fed.setAutoLayout(true);
    fed.resize(300, 400);
    fed.show();
    KvGridFeed feed(&fed);
    feed.feed(count, rowAt);
    const QList<double> early = fed.columnWidths();
    untilFed(feed);
    ASSERT_EQ(fed.rowCount(), count);

    KvGrid whole;
    whole.setColumns(columns);
    whole.setAutoLayout(true);
    whole.resize(300, 400);
    whole.show();
    QList<KvGridRow> rows;
    for (int i = 0; i < count; ++i)
        rows.append(rowAt(i));
    whole.setRows(rows);
    // Both laid out with their scroll bars.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    EXPECT_GT(fed.columnWidths().at(0), early.at(0));
    EXPECT_EQ(fed.columnWidths(), whole.columnWidths());
    EXPECT_EQ(fed.layoutWidth(), whole.layoutWidth());
}

} // namespace
