/*
 * Places items in rows of equal columns, with a height that depends on the width. heightForWidth()
 * and setGeometry() share arrange(), which only measures in the first case and also moves the
 * items in the second, so the announced height follows the same rows as the placement. Empty items
 * are left out of both.
 */
#include "ui/kit/kv_stats_flow_layout.h"

#include "models/kit/kv_stats_grid.h"
#include "ui/theme/ui_scale.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace vamlor::ui {

namespace {

double gapPx()
{
    return pxF(models::KvStatsGrid::kGap);
}

double minTilePx()
{
    return pxF(models::KvStatsGrid::kMinTileWidth);
}

} // namespace

KvStatsFlowLayout::KvStatsFlowLayout(QWidget *parent) : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
}

KvStatsFlowLayout::~KvStatsFlowLayout()
{
    // Deletes the layout items only; the widgets they wrap belong to their parent widget.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void KvStatsFlowLayout::addItem(QLayoutItem *item)
{
    items_.append(item);
    invalidate();
}

int KvStatsFlowLayout::count() const
{
    return int(items_.size());
}

QLayoutItem *KvStatsFlowLayout::itemAt(int index) const
{
    // Qt walks a layout by index until it gets null, so an index out of range must return null.
    return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem *KvStatsFlowLayout::takeAt(int index)
{
    if (index < 0 || index >= items_.size())
        return nullptr;
    QLayoutItem *item = items_.takeAt(index);
    invalidate();
    return item;
}

Qt::Orientations KvStatsFlowLayout::expandingDirections() const
{
    return Qt::Horizontal;
}

QList<QLayoutItem *> KvStatsFlowLayout::shownItems() const
{
    QList<QLayoutItem *> shown;
    for (QLayoutItem *item : items_) {
        // A widget's item normally counts as empty while the widget is hidden, so hidden tiles
        // leave no hole.
        if (!item->isEmpty())
            shown.append(item);
    }
    return shown;
}

double KvStatsFlowLayout::minTileWidth() const
{
    // A tile keeps its figure and its label whole: where the widest tile
    // needs more than the minimum, fewer columns and a row more.
    double widest = minTilePx();
    for (QLayoutItem *item : shownItems())
        widest = std::max(widest, double(item->sizeHint().width()));
    return widest;
}

int KvStatsFlowLayout::columnsFor(int width) const
{
    // Uses the same inputs as arrange(), so the count matches the placed columns.
    return models::KvStatsGrid::columns(width, int(shownItems().size()), minTileWidth(), gapPx());
}

int KvStatsFlowLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

QSize KvStatsFlowLayout::sizeHint() const
{
    const int width = int(std::ceil(minTilePx()));
    return QSize(width, heightForWidth(width));
}

QSize KvStatsFlowLayout::minimumSize() const
{
    return QSize(0, 0);
}

void KvStatsFlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int KvStatsFlowLayout::arrange(const QRect &rect, bool apply) const
{
    const QList<QLayoutItem *> shown = shownItems();
    if (shown.isEmpty())
        return 0;
    const double width = rect.width();
    const double gap = gapPx();
    // The row loop steps by this number, so it must be at least 1.
    const int columns = models::KvStatsGrid::columns(width, int(shown.size()), minTileWidth(), gap);
    const double tile = models::KvStatsGrid::tileWidth(width, columns, gap);
    const bool rtl = parentWidget() && parentWidget()->layoutDirection() == Qt::RightToLeft;

    double y = rect.top();
    // Five tiles in three columns give the rows 0 to 2 and 3 to 4.
    for (int start = 0; start < shown.size(); start += columns) {
        const int end = std::min<int>(start + columns, int(shown.size()));
        int rowHeight = 0;
        for (int i = start; i < end; ++i) {
            QLayoutItem *item = shown.at(i);
            const int tileWidth = int(std::round(tile));
            const int h =
                item->hasHeightForWidth() ? item->heightForWidth(tileWidth) : item->sizeHint().height();
            // The tallest tile sets the height of its whole row.
            rowHeight = std::max(rowHeight, h);
        }
        if (apply) {
            for (int i = start; i < end; ++i) {
                const int column = i - start;
                const double offset = column * (tile + gap);
                // In right-to-left the first column starts at the right edge.
                const double left = rtl ? rect.left() + width - offset - tile : rect.left() + offset;
                const int x0 = int(std::round(left));
                // Both edges are rounded from exact positions, so errors do not add up across
                // columns. With tiles of 100.4 and a gap of 6, the second runs from 106.4 to
                // 206.8, placed as 106 to 207.
                const int x1 = int(std::round(left + tile));
                shown.at(i)->setGeometry(QRect(x0, int(std::round(y)), x1 - x0, rowHeight));
            }
        }
        y += rowHeight;
        // The gap goes between rows only, not after the last.
        if (end < shown.size())
            y += gap;
    }
    return int(std::ceil(y - rect.top()));
}

} // namespace vamlor::ui
