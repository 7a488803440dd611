/*
 * Lays items out in lines that wrap at the available width. Measuring and placing share arrange():
 * the height and line-count queries run it without collecting rectangles, and setGeometry()
 * collects them, so a measured height matches what is placed. Rectangles are computed left to
 * right from a zero origin, and only setGeometry() moves them into the box and mirrors them. Empty
 * items, such as hidden widgets, take neither room nor spacing but keep their index.
 */
#include "ui/kit/kv_flow_layout.h"

#include <QGuiApplication>
#include <QStyle>
#include <QWidget>

#include <algorithm>

namespace vamlor::ui {

KvFlowLayout::KvFlowLayout(QWidget *parent) : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items, not the widgets in them, which belong to their parent widget.
KvFlowLayout::~KvFlowLayout()
{
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void KvFlowLayout::setItemSpacing(int pixels)
{
    if (pixels == itemSpacing_)
        return;
    itemSpacing_ = pixels;
    invalidate();
}

void KvFlowLayout::setLineSpacing(int pixels)
{
    if (pixels == lineSpacing_)
        return;
    lineSpacing_ = pixels;
    invalidate();
}

void KvFlowLayout::setSpread(Spread spread)
{
    if (spread == spread_)
        return;
    spread_ = spread;
    invalidate();
}

void KvFlowLayout::addItem(QLayoutItem *item)
{
    items_.append(item);
    invalidate();
}

// An index out of range is pulled to the nearest end: -1 inserts first, a too large one last.
// addChildWidget() gives the widget its parent, which creating the item alone would not do.
void KvFlowLayout::insertWidget(int index, QWidget *widget)
{
    addChildWidget(widget);
    items_.insert(std::clamp<qsizetype>(index, 0, items_.size()), new QWidgetItem(widget));
    invalidate();
}

int KvFlowLayout::count() const
{
    return int(items_.size());
}

// Gives null outside the range, which is how Qt's walks over a layout find its end.
QLayoutItem *KvFlowLayout::itemAt(int index) const
{
    return items_.value(index);
}

QLayoutItem *KvFlowLayout::takeAt(int index)
{
    if (index < 0 || index >= items_.size())
        return nullptr;
    QLayoutItem *item = items_.takeAt(index);
    invalidate();
    return item;
}

// Growing items share only what their own line leaves free; the layout claims no extra room from
// its parent.
Qt::Orientations KvFlowLayout::expandingDirections() const
{
    return {};
}

int KvFlowLayout::heightForWidth(int width) const
{
    const QMargins m = contentsMargins();
    return arrange(std::max(0, width - m.left() - m.right()), nullptr, nullptr) + m.top() + m.bottom();
}

int KvFlowLayout::lineCountFor(int width) const
{
    const QMargins m = contentsMargins();
    int lines = 0;
    arrange(std::max(0, width - m.left() - m.right()), nullptr, &lines);
    return lines;
}

QSize KvFlowLayout::sizeHint() const
{
    // Everything on one line.
    int width = 0;
    int shown = 0;
    for (QLayoutItem *item : items_) {
        if (item->isEmpty())
            continue;
        width += item->sizeHint().width();
        ++shown;
    }
    // Widths 50, 70 and 30 with spacing 6 give 150 + 12 = 162; the max keeps an empty layout from
    // going negative.
    width += std::max(0, shown - 1) * itemSpacing_;
    const QMargins m = contentsMargins();
    width += m.left() + m.right();
    return QSize(width, heightForWidth(width));
}

QSize KvFlowLayout::minimumSize() const
{
    // As narrow as the widest item that cannot shrink.
    int width = 0;
    for (QLayoutItem *item : items_) {
        if (!item->isEmpty())
            width = std::max(width, item->minimumSize().width());
    }
    const QMargins m = contentsMargins();
    width += m.left() + m.right();
    // Height at the preferred width, not the minimum one, which would demand the tallest stack of
    // lines at every width.
    return QSize(width, heightForWidth(sizeHint().width()));
}

void KvFlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    const QRect box = rect.marginsRemoved(contentsMargins());
    QList<Placed> places;
    arrange(box.width(), &places, nullptr);
    const QWidget *owner = parentWidget();
    // A layout not yet installed on a widget follows the application's direction.
    const Qt::LayoutDirection direction = owner ? owner->layoutDirection() : QGuiApplication::layoutDirection();
    for (const Placed &placed : std::as_const(places)) {
        const QRect logical = placed.rect.translated(box.topLeft());
        placed.item->setGeometry(QStyle::visualRect(direction, box, logical));
    }
}

// Breaks the items into lines by their preferred widths, then settles each line's widths, heights
// and positions in that order. Returns the total height without margins; places and lines are
// filled only when given.
int KvFlowLayout::arrange(int width, QList<Placed> *places, int *lines) const
{
    struct Entry
    {
        QLayoutItem *item;
        int width;
        int maxWidth;
        bool grows;
    };
    QList<QList<Entry>> rows;
    int x = 0;
    for (QLayoutItem *item : items_) {
        if (item->isEmpty())
            continue;
        const QSize min = item->minimumSize();
        const QSize max = item->maximumSize();
        const int maxWidth = std::min(max.width(), width);
        // The preferred width, held between minimum and maximum and then cut to the line. The
        // inner max keeps the clamp's bounds in order if an item's maximum is below its minimum.
        const int base = std::min(std::clamp(item->sizeHint().width(), min.width(), std::max(min.width(), max.width())),
                                  width);
        const bool grows = item->expandingDirections() & Qt::Horizontal;
        const int start = rows.isEmpty() || rows.last().isEmpty() ? 0 : x + itemSpacing_;
        // With width 100, spacing 10 and items of 40, 40 and 30, the second ends at 90 and the
        // third would end at 130, so it wraps. The first item of a line is never moved on, so an
        // item as wide as the line gets one to itself.
        if (rows.isEmpty() || (!rows.last().isEmpty() && start + base > width)) {
            rows.append(QList<Entry>());
            x = 0;
        } else {
            x = start;
        }
        // The stored maximum is never below the width, so the growth worked out later cannot be
        // negative.
        rows.last().append(Entry{item, std::max(0, base), std::max(base, maxWidth), grows});
        x += base;
    }

    int y = 0;
    for (qsizetype r = 0; r < rows.size(); ++r) {
        QList<Entry> &row = rows[r];
        int used = 0;
        for (const Entry &e : std::as_const(row))
            used += e.width;
        used += int(row.size() - 1) * itemSpacing_;
        int free = std::max(0, width - used);
        // Growing items take the free room first, each up to its maximum.
        for (Entry &e : row) {
            if (!e.grows || free <= 0)
                continue;
            // Served in order, not evenly: of 60 free, a first item able to grow by 25 takes that
            // and the next may take the other 35.
            const int extra = std::min(free, e.maxWidth - e.width);
            e.width += extra;
            free -= extra;
        }
        int lineHeight = 0;
        QList<int> heights;
        for (const Entry &e : std::as_const(row)) {
            // Asked only after growing, since a wrapped item's height depends on its final width.
            int h = e.item->hasHeightForWidth() ? e.item->heightForWidth(e.width) : e.item->sizeHint().height();
            h = std::clamp(h, e.item->minimumSize().height(),
                           std::max(e.item->minimumSize().height(), e.item->maximumSize().height()));
            heights.append(h);
            lineHeight = std::max(lineHeight, h);
        }
        if (places) {
            // A single item has no gap to widen, and the division by gaps below needs at least
            // one.
            const bool between = spread_ == Spread::between && row.size() > 1;
            const int gaps = int(row.size() - 1);
            int left = 0;
            for (qsizetype i = 0; i < row.size(); ++i) {
                const Entry &e = row[i];
                const int h = heights[i];
                // Lower items are centred on their line: 20 high in a line of 30 sits 5 down.
                places->append(Placed{e.item, QRect(left, y + (lineHeight - h) / 2, e.width, h)});
                int gap = itemSpacing_;
                // With 11 free and 3 gaps, each gets 3 and the remainder of 2 widens the first two
                // to 4.
                if (between) {
                    // The remainder goes to the first gaps, so the last item
                    // meets the end edge exactly.
                    gap += free / gaps + (i < free % gaps ? 1 : 0);
                }
                left += e.width + gap;
            }
        }
        y += lineHeight;
        // Spacing goes only between lines, so one line adds none and no items give height 0.
        if (r + 1 < rows.size())
            y += lineSpacing_;
    }
    if (lines)
        *lines = int(rows.size());
    return y;
}

} // namespace vamlor::ui
