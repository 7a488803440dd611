#include "ui/screens/warehouse/wh_widgets.h"

#include "ui/kit/kv_wrapped_label.h"
#include "ui/theme/ui_scale.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace vamlor::ui {

QLabel *whLabel(const QString &text, double pt, bool bold, QColor color, QWidget *parent)
{
    return kvWrappedLabel(text, parent, pt, color, bold);
}

QWidget *whSectionTitle(const QString &text)
{
    auto *label = whLabel(text, 21, true, QColor(0x21, 0x21, 0x21));
    label->setContentsMargins(0, px(24), 0, px(12));
    return label;
}

QWidget *whGridMessage(const QString &text, QColor color)
{
    auto *label = whLabel(text, 17, false, color);
    label->setAlignment(Qt::AlignCenter);
    label->setContentsMargins(px(34), px(34), px(34), px(34));
    return label;
}

QWidget *whField(const QString &label, QWidget *child, std::optional<double> width)
{
    auto *box = new QWidget;
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(px(3));
    v->addWidget(whLabel(label, 15, false, QColor(0x42, 0x42, 0x42)));
    v->addWidget(child);
    if (width)
        box->setFixedWidth(px(*width));
    return box;
}

QColor whToneFill(models::WhTone tone)
{
    switch (tone) {
    case models::WhTone::orange: return QColor(0xFF, 0xF3, 0xE0);
    case models::WhTone::blue: return QColor(0xE3, 0xF2, 0xFD);
    case models::WhTone::green: return QColor(0xE8, 0xF5, 0xE9);
    case models::WhTone::red: return QColor(0xFF, 0xEB, 0xEE);
    case models::WhTone::plain: break;
    }
    return Qt::transparent;
}

QColor whToneText(models::WhTone tone)
{
    switch (tone) {
    case models::WhTone::orange: return QColor(0xEF, 0x6C, 0x00);
    case models::WhTone::blue: return QColor(0x15, 0x65, 0xC0);
    case models::WhTone::green: return QColor(0x2E, 0x7D, 0x32);
    case models::WhTone::red: return QColor(0xC6, 0x28, 0x28);
    case models::WhTone::plain: break;
    }
    return QColor(0x21, 0x21, 0x21);
}

namespace {

QWidget *pill(const QString &text, QColor fill, QColor ink, double pt, const QString &tooltip)
{
    auto *label = whLabel(text, pt, true, ink);
    label->setWordWrap(false);
    label->setAutoFillBackground(fill.alpha() > 0);
    QPalette p = label->palette();
    p.setColor(QPalette::Window, fill);
    label->setPalette(p);
    label->setContentsMargins(px(13), px(4), px(13), px(4));
    label->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    if (!tooltip.isEmpty())
        label->setToolTip(tooltip);
    return label;
}

} // namespace

QWidget *whBadge(const QString &text, models::WhBadgeKind kind, const QString &tooltip)
{
    const models::WhTone tone = kind == models::WhBadgeKind::cold     ? models::WhTone::blue
                                : kind == models::WhBadgeKind::expiry ? models::WhTone::orange
                                                                      : models::WhTone::red;
    return pill(text, whToneFill(tone), whToneText(tone), 13, tooltip);
}

QWidget *whStatusBadge(const QString &status)
{
    const models::WhStatus s = models::whOrderStatus(status);
    return pill(s.label, whToneFill(s.tone), whToneText(s.tone), 13, {});
}

QWidget *whBordered(QWidget *child)
{
    auto *frame = new QFrame;
    frame->setObjectName(QStringLiteral("whBordered"));
    frame->setStyleSheet(QStringLiteral("#whBordered{background:white;border:1px solid #cfd8dc;}"));
    auto *v = new QVBoxLayout(frame);
    v->setContentsMargins(1, 1, 1, 1);
    v->addWidget(child);
    return frame;
}

WhGrid::WhGrid(QList<QWidget *> children, QWidget *parent) : QWidget(parent), children_(std::move(children))
{
    for (QWidget *child : children_)
        child->setParent(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

int WhGrid::layoutFor(int width, bool place) const
{
    if (children_.isEmpty())
        return 0;
    const double units = width / kUiScale;
    const models::WhGridLayout g = models::whGridLayout(units);
    columns_ = g.columns;
    const int gap = px(16);
    const int cell = std::max(1, px(g.cellWidth));
    int y = 0;
    for (int start = 0; start < children_.size(); start += g.columns) {
        int rowHeight = 0;
        const int end = std::min<int>(start + g.columns, int(children_.size()));
        for (int i = start; i < end; ++i) {
            QWidget *c = children_[i];
            rowHeight = std::max(rowHeight, c->hasHeightForWidth() ? c->heightForWidth(cell) : c->sizeHint().height());
        }
        if (place) {
            for (int i = start; i < end; ++i) {
                const int col = i - start;
                // Reading order right to left.
                const int x = layoutDirection() == Qt::RightToLeft ? width - (col + 1) * cell - col * gap
                                                                   : col * (cell + gap);
                children_[i]->setGeometry(x, y, cell, rowHeight);
            }
        }
        y += rowHeight + gap;
    }
    return y - gap;
}

int WhGrid::heightForWidth(int width) const
{
    return layoutFor(width, false);
}

QSize WhGrid::sizeHint() const
{
    return QSize(px(320), layoutFor(px(320), false));
}

void WhGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutFor(event->size().width(), true);
}

} // namespace vamlor::ui
