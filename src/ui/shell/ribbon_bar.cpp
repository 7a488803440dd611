/*
 * Draws the ribbon: a cell for each tab the shell configuration lists, then room at the end for
 * widgets added by the owner, and a rounded chip that runs a callback. A click and Enter or Space
 * both go through tapAt(), which emits selected and, on a double tap, opened as well. A cell does
 * not light itself; the owner answers with setActiveTab(). Arrow keys leave the cell as
 * stepRequested, since the bar is the one that knows the neighbours.
 */
#include "ui/shell/ribbon_bar.h"

#include "ui/kit/kv_focus_ring.h"
#include "ui/theme/ui_scale.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace vamlor::ui {
namespace {

// Counts from the first call, so a value means something only next to another from this function.
// Unlike the time of day, it does not jump when the system clock is set, which would upset the
// double-tap test.
qint64 monotonicMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

} // namespace

RibbonChip::RibbonChip(QWidget *content, std::function<void()> onTap, QColor color, std::optional<QColor> hover,
                       QWidget *parent)
    : QWidget(parent), onTap_(std::move(onTap)), color_(color), hover_(hover)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(px(10), 0, px(10), 0);
    // The chip takes over the content widget, which must not be null.
    content->setParent(this);
    layout->addWidget(content, 0, Qt::AlignCenter);
    setFixedHeight(px(24));
    setCursor(Qt::PointingHandCursor);
}

void RibbonChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(shownColor());
    p.drawRoundedRect(rect(), pxF(2), pxF(2));
}

void RibbonChip::enterEvent(QEnterEvent *)
{
    hovered_ = true;
    update();
}

void RibbonChip::leaveEvent(QEvent *)
{
    hovered_ = false;
    update();
}

void RibbonChip::mouseReleaseEvent(QMouseEvent *event)
{
    // An empty callback is allowed and makes the chip do nothing; calling it without the test
    // would throw.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_)
        onTap_();
}

RibbonTabCell::RibbonTabCell(models::RibbonTab tab, QWidget *parent) : QLabel(parent), tab_(std::move(tab))
{
    setTextFormat(Qt::PlainText);
    setText(tab_.label);
    setAlignment(Qt::AlignCenter);
    setContentsMargins(px(14), 0, px(14), 0);
    setFixedHeight(px(33));
    setCursor(Qt::PointingHandCursor);
    // The keyboard reaches the tabs; a click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(tab_.label);
    // setActive() returns early when the state is unchanged, so the first look has to be set here.
    restyle();
}

void RibbonTabCell::keyPressEvent(QKeyEvent *event)
{
    // Drops the keypad flag, so that Enter on the number pad counts as plain.
    const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        tapAt(monotonicMs());
        return;
    }
    if (plain && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
        // The arrow that points along the reading direction goes forward.
        const bool forward = (event->key() == Qt::Key_Left) == isRightToLeft();
        // Right to left, Left gives 1 and Right gives -1; left to right it is the other way round.
        Q_EMIT stepRequested(forward ? 1 : -1);
        return;
    }
    QLabel::keyPressEvent(event);
}

void RibbonTabCell::focusInEvent(QFocusEvent *event)
{
    QLabel::focusInEvent(event);
    update();
}

void RibbonTabCell::focusOutEvent(QFocusEvent *event)
{
    QLabel::focusOutEvent(event);
    update();
}

void RibbonTabCell::setActive(bool active)
{
    if (active_ == active)
        return;
    active_ = active;
    restyle();
}

void RibbonTabCell::restyle()
{
    // The lit cell gets blue text for the light fill painted under it, the others white text for
    // the blue ribbon.
    setFont(appFont(15, active_ ? QFont::DemiBold : QFont::Normal));
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, active_ ? QColor::fromRgba(0xFF2A75C6) : QColor(Qt::white));
    setPalette(pal);
    update();
}

// The caller supplies the time in milliseconds. Both taps of a double tap emit selected and the
// second adds opened, so a receiver has the tab selected before it is asked to open it.
void RibbonTabCell::tapAt(qint64 nowMs)
{
    const bool isDouble = doubleTap_.tap(nowMs);
    Q_EMIT selected(tab_.key);
    if (isDouble)
        Q_EMIT opened(tab_);
}

void RibbonTabCell::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    if (active_)
        p.fillRect(rect(), QColor::fromRgba(0xFFF0F0F0));
    else if (hovered_)
        p.fillRect(rect(), QColor(255, 255, 255, 31));
    // QLabel opens its own painter on this widget, and two may not be active at once. The fill
    // goes first so the text lands on it, and the ring needs a new painter afterwards.
    p.end();
    QLabel::paintEvent(event);
    // Only the keyboard gives a tab the focus.
    if (hasFocus()) {
        QPainter ring(this);
        ring.setRenderHint(QPainter::Antialiasing);
        KvFocusRing::paint(ring, QRectF(rect()), pxF(2));
    }
}

void RibbonTabCell::enterEvent(QEnterEvent *)
{
    hovered_ = true;
    update();
}

void RibbonTabCell::leaveEvent(QEvent *)
{
    hovered_ = false;
    update();
}

void RibbonTabCell::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        tapAt(monotonicMs());
}

RibbonBar::RibbonBar(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(px(34));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addSpacing(px(62));
    // The tabs take the free width and are cut where the window is narrow.
    auto *tabs = new QWidget(this);
    auto *tabsRow = new QHBoxLayout(tabs);
    // The gap at the top leaves the dark line of paintEvent() uncovered. If px() left its argument
    // unchanged, 1 + 33 would fill the bar's 34.
    tabsRow->setContentsMargins(0, px(1), 0, 0);
    tabsRow->setSpacing(0);
    for (const models::RibbonTab &tab : models::ShellConfig::ribbonTabs()) {
        auto *cell = new RibbonTabCell(tab, tabs);
        connect(cell, &RibbonTabCell::selected, this, &RibbonBar::tabSelected);
        connect(cell, &RibbonTabCell::opened, this, &RibbonBar::tabOpened);
        connect(cell, &RibbonTabCell::stepRequested, this, [this, cell](int step) {
            // Moves the focus without selecting the tab. There is no wrapping: a step back from
            // the first cell gives -1 and is ignored, as is a step past the last.
            const qsizetype next = cells_.indexOf(cell) + step;
            if (next >= 0 && next < cells_.size())
                cells_.at(next)->setFocus(Qt::TabFocusReason);
        });
        tabsRow->addWidget(cell, 0, Qt::AlignBottom);
        cells_.append(cell);
    }
    tabsRow->addStretch(1);
    tabs->setMinimumWidth(0);
    // Ignored keeps the width of the cells out of the bar's minimum. Otherwise a long row of tabs
    // would stop the window from getting narrower.
    tabs->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    row->addWidget(tabs, 1);
    trailing_ = new QHBoxLayout;
    trailing_->setSpacing(px(6));
    trailing_->setContentsMargins(0, 0, px(6), 0);
    row->addLayout(trailing_);
}

// A key that matches no tab leaves all the cells unlit.
void RibbonBar::setActiveTab(const QString &key)
{
    for (RibbonTabCell *cell : std::as_const(cells_))
        cell->setActive(cell->tab().key == key);
}

// The bar becomes the widget's parent and so its owner. Widgets line up in the order of the calls.
void RibbonBar::addTrailing(QWidget *widget)
{
    widget->setParent(this);
    trailing_->addWidget(widget, 0, Qt::AlignVCenter);
}

// Returns null for an unknown key, so callers have to check.
RibbonTabCell *RibbonBar::cell(const QString &key) const
{
    for (RibbonTabCell *c : cells_) {
        if (c->tab().key == key)
            return c;
    }
    return nullptr;
}

void RibbonBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(0xFF2A75C6));
    p.fillRect(QRect(0, 0, width(), 1), QColor::fromRgba(0xFF1F5FA3));
}

} // namespace vamlor::ui
