/*
 * Lays out a row of tabs inside a scroll area without visible scroll bars and paints the strip's
 * background and bottom line around it. setLabels() rebuilds the tabs and setSelected() passes the
 * choice on to them. A click is only reported by index; the selection moves when setSelected() is
 * called.
 */
#include "ui/kit/kv_mini_tabs.h"

#include "ui/kit/kv_mini_tab.h"
#include "ui/theme/ui_scale.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <cmath>

namespace vamlor::ui {

KvMiniTabs::KvMiniTabs(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *layout = new QHBoxLayout(this);
    // Bottom pixel: the strip's line.
    layout->setContentsMargins(px(4), px(2), px(4), 1);
    layout->setSpacing(0);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The strip keeps its height; a long row scrolls with the wheel.
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->viewport()->setAutoFillBackground(false);
    row_ = new QWidget;
    row_->setAutoFillBackground(false);
    rowLayout_ = new QHBoxLayout(row_);
    rowLayout_->setContentsMargins(0, 0, 0, 0);
    rowLayout_->setSpacing(0);
    // Pushes the tabs to the start of the row. setLabels() inserts new holders before this
    // stretch, which stays the last item.
    rowLayout_->addStretch(1);
    scroll_->setWidget(row_);
    layout->addWidget(scroll_);
    scroll_->viewport()->installEventFilter(this);
    setFixedHeight(sizeHint().height());
}

// The selected index is kept, not reset, so an index set before the labels takes effect once such
// a tab exists.
void KvMiniTabs::setLabels(const QStringList &labels)
{
    if (labels == labels_)
        return;
    labels_ = labels;
    // Each tab sits in a holder that carries its left gap, so the holder is what gets removed, and
    // the tab goes with it as its child.
    for (KvMiniTab *tab : std::as_const(tabs_)) {
        QWidget *holder = tab->parentWidget();
        rowLayout_->removeWidget(holder);
        holder->hide();
        holder->deleteLater();
    }
    tabs_.clear();
    for (int i = 0; i < labels_.size(); ++i) {
        // Each tab keeps 2 units of space on its left.
        auto *holder = new QWidget(row_);
        auto *holderLayout = new QHBoxLayout(holder);
        holderLayout->setContentsMargins(px(2), 0, 0, 0);
        holderLayout->setSpacing(0);
        auto *tab = new KvMiniTab(labels_.at(i), holder);
        tab->setSelected(i == selected_);
        connect(tab, &QAbstractButton::clicked, this, [this, i] { emit tabClicked(i); });
        holderLayout->addWidget(tab);
        rowLayout_->insertWidget(rowLayout_->count() - 1, holder, 0, Qt::AlignBottom);
        tabs_.append(tab);
    }
    setFixedHeight(sizeHint().height());
    updateGeometry();
}

void KvMiniTabs::setSelected(int index)
{
    if (index == selected_)
        return;
    selected_ = index;
    for (int i = 0; i < tabs_.size(); ++i)
        tabs_.at(i)->setSelected(i == selected_);
}

KvMiniTab *KvMiniTabs::tab(int index) const
{
    return index >= 0 && index < tabs_.size() ? tabs_.at(index) : nullptr;
}

QSize KvMiniTabs::sizeHint() const
{
    int tabHeight = 0;
    int width = 0;
    for (const KvMiniTab *tab : tabs_) {
        tabHeight = std::max(tabHeight, tab->sizeHint().height());
        width += tab->sizeHint().width() + px(2);
    }
    // Without tabs, uses the same height formula as KvMiniTab::sizeHint(), so the strip does not
    // jump when labels arrive.
    if (tabHeight == 0)
        tabHeight = int(std::ceil(QFontMetricsF(appFont(14, QFont::DemiBold)).height())) + 2 * px(3) + 1;
    return QSize(width + 2 * px(4), tabHeight + px(2) + 1);
}

bool KvMiniTabs::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == scroll_->viewport() && event->type() == QEvent::Wheel) {
        auto *wheel = static_cast<QWheelEvent *>(event);
        const QPoint delta = wheel->angleDelta();
        // A sideways delta wins; otherwise the vertical wheel moves the row. A delta of -120 adds
        // 30 to the scroll position, and the bar limits the result to its range.
        const int step = delta.x() != 0 ? delta.x() : delta.y();
        QScrollBar *bar = scroll_->horizontalScrollBar();
        bar->setValue(bar->value() - step / 4);
        // Ends the handling here, so the scroll area does not act on the same wheel event.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void KvMiniTabs::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0xFFF5F7F9));
    p.fillRect(QRect(0, height() - 1, width(), 1), QColor(0xFFB9C7D3));
}

} // namespace vamlor::ui
