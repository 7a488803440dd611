/*
 * Shows the open pages as a row of tabs and keeps the active one in view. setState() throws the
 * old tabs away and builds new ones from the list and location it is given; clicks are just
 * emitted as requests, so the row changes when the owner calls setState() again. A rebuild, a
 * resize and a change of the covered width all lead to revealActive(), which waits for the event
 * loop and then lets scrollIntoView() move the row.
 */
#include "ui/shell/page_tabs_bar.h"

#include "ui/theme/ui_scale.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QScrollArea>
#include <QScrollBar>

namespace vamlor::ui {

// Whether a tab is active is fixed for its lifetime and decides its text colour, height and fill;
// a change of state needs a new tab. close_ stays null on a tab that cannot be closed.
PageTab::PageTab(const QString &label, bool active, bool closable, QWidget *parent)
    : QWidget(parent), active_(active)
{
    auto *row = new QHBoxLayout(this);
    // 14 units at the start (the right), 12 at the end.
    row->setContentsMargins(px(12), 0, px(14), 0);
    row->setSpacing(px(6));
    label_ = new QLabel(label, this);
    label_->setTextFormat(Qt::PlainText);
    label_->setFont(appFont(14));
    QPalette pal = label_->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(active ? 0xFF111111 : 0xFF444444));
    label_->setPalette(pal);
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(label_);
    if (closable) {
        close_ = new QLabel(QStringLiteral("✕"), this);
        close_->setTextFormat(Qt::PlainText);
        close_->setFont(appFont(14));
        QPalette cp = close_->palette();
        cp.setColor(QPalette::WindowText, QColor::fromRgba(0xFF888888));
        close_->setPalette(cp);
        close_->setAttribute(Qt::WA_Hover);
        // The tab handles the mark's mouse events itself, in eventFilter(), so a plain QLabel is
        // enough.
        close_->installEventFilter(this);
        row->addWidget(close_);
    }
    // Never lower than the label itself.
    setFixedHeight(qMax(px(active ? 23 : 22), label_->sizeHint().height() + (active ? 1 : 0)));
    setCursor(Qt::PointingHandCursor);
}

bool PageTab::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == close_) {
        if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
            const bool over = event->type() == QEvent::Enter;
            QPalette cp = close_->palette();
            cp.setColor(QPalette::WindowText, QColor::fromRgba(over ? 0xFFD32F2F : 0xFF888888));
            close_->setPalette(cp);
            close_->setFont(appFont(14, over ? QFont::Bold : QFont::Normal));
        } else if (event->type() == QEvent::MouseButtonRelease) {
            auto *me = static_cast<QMouseEvent *>(event);
            // Releasing outside the mark closes nothing, but the event is still consumed below.
            if (me->button() == Qt::LeftButton && close_->rect().contains(me->position().toPoint()))
                Q_EMIT closeClicked();
            // Press and release stop here. Passed on, they would reach the tab underneath, and its
            // mouseReleaseEvent() would select the page being closed.
            return true;
        } else if (event->type() == QEvent::MouseButtonPress) {
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PageTab::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // No inset at the bottom: the path runs up the left side, across and down the right, and is
    // left open, so the tab has no line at its foot. Filling closes the shape by itself.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, 0);
    const double radius = pxF(3);
    QPainterPath path;
    path.moveTo(r.bottomLeft());
    path.lineTo(r.left(), r.top() + radius);
    // The corner serves as the control point, which rounds the turn between the two points one
    // radius away from it.
    path.quadTo(r.topLeft(), QPointF(r.left() + radius, r.top()));
    path.lineTo(r.right() - radius, r.top());
    path.quadTo(r.topRight(), QPointF(r.right(), r.top() + radius));
    path.lineTo(r.bottomRight());
    p.fillPath(path, QColor::fromRgba(active_ ? 0xFFFFFFFF : 0xFFF5F5F5));
    p.setPen(QPen(QColor::fromRgba(0xFFB9B9B9), 1));
    p.drawPath(path);
}

void PageTab::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}

PageTabsBar::PageTabsBar(QWidget *parent) : QWidget(parent)
{
    // Grows with the font, so that a large text size does not cut the labels.
    setFixedHeight(qMax(px(26), QFontMetrics(appFont(14)).height() + 3));
    outer_ = new QHBoxLayout(this);
    outer_->setContentsMargins(px(4), 0, px(4), 1);
    auto *scroll = new QScrollArea(this);
    scroll_ = scroll;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With both scroll bars hidden, the user gets no handle to drag, so bringing the active tab
    // into view is up to scrollIntoView().
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *inner = new QWidget;
    inner->setAutoFillBackground(false);
    row_ = new QHBoxLayout(inner);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(px(2));
    scroll->setWidget(inner);
    outer_->addWidget(scroll);
    // The row's new width is known only once its layout has run.
    inner->installEventFilter(this);
}

bool PageTabsBar::eventFilter(QObject *watched, QEvent *event)
{
    // The base class result is returned afterwards, so the row still handles its own resize.
    if (watched == scroll_->widget() && event->type() == QEvent::Resize)
        revealActive();
    return QWidget::eventFilter(watched, event);
}

// Takes real pixels, not units, so the value is added after px(). A negative width counts as 0.
void PageTabsBar::setCoveredLeft(int pixels)
{
    if (pixels == coveredLeft_)
        return;
    coveredLeft_ = std::max(0, pixels);
    outer_->setContentsMargins(px(4) + coveredLeft_, 0, px(4), 1);
    revealActive();
}

void PageTabsBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A narrower bar can push the active tab out of view although the tabs did not change.
    revealActive();
}

void PageTabsBar::revealActive()
{
    // After the row has its new size: the newest tab is the last one, at the
    // far (left) end, where a long row runs out of room.
    QTimer::singleShot(0, this, [self = QPointer<PageTabsBar>(this)] {
        if (!self)
            return;
        // The list is read when the timer fires, not when it was queued, so calls piled up across
        // a setState() all work on the current tabs.
        for (PageTab *tab : std::as_const(self->tabs_))
            if (tab->isActive() && tab->isVisible())
                self->scrollIntoView(tab);
    });
}

void PageTabsBar::scrollIntoView(QWidget *tab)
{
    // By hand: the scroll area's own ensureWidgetVisible counts positions
    // from the left and misses in a right-to-left row.
    QWidget *view = scroll_->viewport();
    // The tab's box in viewport coordinates, where 0 is the left edge of what can be seen.
    const QRect box(tab->mapTo(view, QPoint(0, 0)), tab->size());
    int shift = 0; // how far the row must move to the right
    // In a view 300 wide, a tab starting at -40 gives a shift of 40, and one ending at 329 gives
    // 300 - 1 - 329 = -30. The left edge is tested first, so it wins for a tab that sticks out on
    // both sides.
    if (box.left() < 0)
        shift = -box.left();
    else if (box.right() >= view->width())
        shift = view->width() - 1 - box.right();
    if (shift == 0)
        return;
    QScrollBar *bar = scroll_->horizontalScrollBar();
    // In a left-to-right area a larger value moves the contents left; right to left it moves them
    // right, hence the two signs. The scroll bar clamps the result to its range.
    bar->setValue(bar->value() + (scroll_->layoutDirection() == Qt::RightToLeft ? shift : -shift));
}

void PageTabsBar::setState(const QList<models::OpenTab> &tabs, const QString &location, bool onDashboard)
{
    // A tab may be the sender of the click that led here: let it finish.
    for (PageTab *old : std::as_const(tabs_)) {
        old->hide();
        old->deleteLater();
    }
    tabs_.clear();
    // Deletes just the layout items, the stretch among them; the tabs themselves are already due
    // for deletion.
    while (row_->count() > 0)
        delete row_->takeAt(0);
    // The home tab is made here and not taken from the list, so it comes first and has no close
    // mark.
    auto *home = new PageTab(QStringLiteral("🏠 الرئيسية"), onDashboard, false, row_->parentWidget());
    connect(home, &PageTab::clicked, this, [this] { Q_EMIT selectRequested(QStringLiteral("/app/dashboard")); });
    row_->addWidget(home, 0, Qt::AlignBottom);
    tabs_.append(home);
    for (const models::OpenTab &tab : tabs) {
        const bool active = tab.location == location;
        auto *w = new PageTab(tab.label, active, true, row_->parentWidget());
        const QString where = tab.location;
        // The location is captured by value, as the list belongs to the caller. A click on the
        // active tab asks for nothing, and the captured flag cannot go stale because the next
        // setState() replaces the tab.
        connect(w, &PageTab::clicked, this, [this, where, active] {
            if (!active)
                Q_EMIT selectRequested(where);
        });
        connect(w, &PageTab::closeClicked, this, [this, where] { Q_EMIT closeRequested(where); });
        row_->addWidget(w, 0, Qt::AlignBottom);
        tabs_.append(w);
    }
    row_->addStretch(1);
    // The new tabs have no positions yet; revealActive() puts the scrolling off until they do.
    revealActive();
}

void PageTabsBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(0xFFF0F0F0));
    // The bottom margin of one pixel in the layout keeps the tabs off this line.
    p.fillRect(QRect(0, height() - 1, width(), 1), QColor::fromRgba(0xFFB9B9B9));
}

} // namespace vamlor::ui
