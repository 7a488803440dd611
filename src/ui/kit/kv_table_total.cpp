/*
 * Shows label and value pairs as small QLabels on a grey strip and wraps them into runs held at
 * the end edge. setItems builds the pieces, or reuses them when the labels are unchanged, and
 * arrange serves both measuring and placing, so heightForWidth agrees with the final positions.
 * Changes to items, border or padding call updateGeometry for the parent layout and then arrange
 * directly, because no resize event comes when the size stays the same.
 */
#include "ui/kit/kv_table_total.h"

#include "ui/theme/ui_scale.h"

#include <QLabel>
#include <QPainter>

namespace vamlor::ui {

namespace {

constexpr QRgb kFill = 0xFFF2F2F2;
constexpr QRgb kLine = 0xFFB9C7D3;

QLabel *makeLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Plain text keeps characters such as < in a label from being read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(appFont(14));
    label->setStyleSheet(QStringLiteral("color: #666666; background: transparent;"));
    return label;
}

QLabel *makeValue(const QString &text, QWidget *parent)
{
    auto *value = new QLabel(text, parent);
    value->setTextFormat(Qt::PlainText);
    value->setFont(appFont(14, QFont::DemiBold));
    // Held left to right so that the value reads the same way on a right-to-left page, and
    // AlignLeft stays the physical left.
    value->setLayoutDirection(Qt::LeftToRight);
    value->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    value->setMinimumWidth(px(80));
    value->setStyleSheet(QStringLiteral("color: #222222; background: white; border: 1px solid #A0A0A0;"
                                        " padding: %1px %2px;")
                             .arg(px(2))
                             .arg(px(8)));
    return value;
}

} // namespace

KvTableTotal::KvTableTotal(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void KvTableTotal::setItems(const QList<QPair<QString, QString>> &items)
{
    if (items == items_)
        return;
    // Same labels: only the values change, so the boxes stay.
    bool sameShape = items.size() == items_.size();
    // Only labels are compared, since they decide how many pieces there are and what each one is.
    for (qsizetype i = 0; sameShape && i < items.size(); ++i)
        sameShape = items[i].first == items_[i].first;
    if (sameShape) {
        int piece = 0;
        for (qsizetype i = 0; i < items.size(); ++i) {
            // Steps over the label, which exists only when its text is not empty. For ("Sum", "5")
            // and ("", "7") the pieces are label, value, value, so the values are found at 1 and
            // 2.
            if (!items[i].first.isEmpty())
                ++piece;
            static_cast<QLabel *>(pieces_[piece++])->setText(items[i].second);
        }
        items_ = items;
        updateGeometry();
        arrange(width(), true);
        return;
    }

    qDeleteAll(pieces_);
    pieces_.clear();
    items_ = items;
    for (const auto &[label, value] : items_) {
        if (!label.isEmpty())
            pieces_.append(makeLabel(label, this));
        pieces_.append(makeValue(value, this));
    }
    // Children added to a parent that is already visible stay hidden until shown.
    for (QWidget *piece : std::as_const(pieces_))
        piece->show();
    updateGeometry();
    arrange(width(), true);
}

void KvTableTotal::setBordered(bool bordered)
{
    if (bordered == bordered_)
        return;
    bordered_ = bordered;
    updateGeometry();
    arrange(width(), true);
    update();
}

void KvTableTotal::setPadding(const QMarginsF &units)
{
    if (units == padding_)
        return;
    padding_ = units;
    updateGeometry();
    arrange(width(), true);
}

// Adds one pixel to the padding for each painted line, so the pieces do not cover it. The top gets
// one only when bordered: if px keeps units as they are, the default padding gives 9, 4, 9, 5, or
// 9, 5, 9, 5 with the border.
QMargins KvTableTotal::innerMargins() const
{
    return QMargins(px(padding_.left()) + 1, px(padding_.top()) + (bordered_ ? 1 : 0), px(padding_.right()) + 1,
                    px(padding_.bottom()) + 1);
}

// The width that holds all the pieces in one run, with a gap before each but the first.
QSize KvTableTotal::sizeHint() const
{
    const QMargins m = innerMargins();
    int width = m.left() + m.right();
    for (qsizetype i = 0; i < pieces_.size(); ++i)
        width += pieces_[i]->sizeHint().width() + (i > 0 ? px(12) : 0);
    return QSize(width, heightForWidth(width));
}

// Zero width lets the strip be narrowed, at which point the pieces wrap; the height is that of a
// single run.
QSize KvTableTotal::minimumSizeHint() const
{
    return QSize(0, heightForWidth(sizeHint().width()));
}

int KvTableTotal::heightForWidth(int width) const
{
    return arrange(width, false);
}

void KvTableTotal::resizeEvent(QResizeEvent *)
{
    arrange(width(), true);
}

int KvTableTotal::arrange(int width, bool apply) const
{
    const QMargins m = innerMargins();
    const int available = std::max(1, width - m.left() - m.right());
    const int gap = px(12);
    const int runGap = px(4);

    // Break the pieces into runs that fit the width.
    QList<QList<QWidget *>> runs;
    QList<int> runWidths;
    int used = 0;
    for (QWidget *piece : pieces_) {
        const int w = piece->sizeHint().width();
        // Starts a new run when the gap and the piece no longer fit. With 200 available, a gap of
        // 12 and widths 60, 80 and 80, the first two take 152; the third would make 244, so it
        // begins a second run. A piece wider than the space gets a run to itself and keeps its
        // width.
        if (!runs.isEmpty() && !runs.last().isEmpty() && used + gap + w > available) {
            runs.append(QList<QWidget *>());
            runWidths.append(0);
            used = 0;
        }
        if (runs.isEmpty()) {
            runs.append(QList<QWidget *>());
            runWidths.append(0);
        }
        used += (runs.last().isEmpty() ? 0 : gap) + w;
        runs.last().append(piece);
        runWidths.last() = used;
    }

    int y = m.top();
    const bool rtl = isRightToLeft();
    for (qsizetype r = 0; r < runs.size(); ++r) {
        int height = 0;
        // The tallest piece sets the run's height, and shorter ones are centred in it.
        for (QWidget *piece : runs[r])
            height = std::max(height, piece->sizeHint().height());
        if (apply) {
            // The run sits at the end edge; its pieces go in reading order.
            int x = rtl ? m.left() + runWidths[r] : width - m.right() - runWidths[r];
            for (QWidget *piece : runs[r]) {
                const QSize size = piece->sizeHint();
                // x is the piece's right edge when right to left and its left edge otherwise. For
                // that 152 run in a width of 218 with side margins of 9, left to right puts the
                // pieces at 57 and 129, and right to left at 101 and 9.
                const int left = rtl ? x - size.width() : x;
                piece->setGeometry(left, y + (height - size.height()) / 2, size.width(), size.height());
                x = rtl ? left - gap : left + size.width() + gap;
            }
        }
        // The run gap goes between runs, not after the last; with no pieces the height is just the
        // two margins.
        y += height + (r + 1 < runs.size() ? runGap : 0);
    }
    return y + m.bottom();
}

void KvTableTotal::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect r = rect();
    painter.fillRect(r, QColor(kFill));
    const QColor line(kLine);
    painter.fillRect(QRect(r.left(), r.top(), 1, r.height()), line);
    // QRect::right() is left + width - 1, so this one-pixel strip covers the last column inside
    // the widget.
    painter.fillRect(QRect(r.right(), r.top(), 1, r.height()), line);
    painter.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), line);
    if (bordered_)
        painter.fillRect(QRect(r.left(), r.top(), r.width(), 1), line);
}

} // namespace vamlor::ui
