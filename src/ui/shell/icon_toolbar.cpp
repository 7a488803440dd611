/*
 * Shows a row of large icon buttons that scrolls sideways and reports which one was tapped.
 * setItems() replaces the row when the item list differs from the stored one, then decides anew
 * which buttons are lit. A button turns a left click, Enter or Space into tapped() with its own
 * item, and the bar passes that signal on unchanged. Neither class opens a page or lights a button
 * in answer to a tap; that waits for the next setItems().
 */
#include "ui/shell/icon_toolbar.h"

#include "ui/kit/kv_focus_ring.h"
#include "ui/shell/shell_svg_icon.h"
#include "ui/theme/ui_scale.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace vamlor::ui {

// The parameter has been moved from by the time the body runs, so the body reads item_.
ToolbarButton::ToolbarButton(models::ToolbarItem item, QWidget *parent) : QWidget(parent), item_(std::move(item))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(px(4), px(2), px(4), px(2));
    column->setSpacing(px(2));
    auto *icon = new ShellSvgIcon(ShellSvgIcon::svgFor(item_.iconKey), 34, this);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto *label = new QLabel(item_.label, this);
    label->setTextFormat(Qt::PlainText);
    label->setFont(appFont(13));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // One line, as wide as it needs: two lines do not fit the bar's height,
    // and a cut label is worse than a wider button.
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(0xFF222222));
    label->setPalette(pal);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(label, 1, Qt::AlignHCenter | Qt::AlignTop);
    setMinimumWidth(px(62));
    setMaximumHeight(px(69));
    setCursor(Qt::PointingHandCursor);
    // Reached with Tab (a click leaves the focus where it was); Enter or
    // Space taps it.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(item_.label);
}

void ToolbarButton::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // Enter on the number pad arrives with KeypadModifier and has to count as plain. With Ctrl,
    // Alt or Shift held, the key goes on to the base class.
    const bool plain = event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier;
    if (plain && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
        // Holding the key down taps once; the repeats are swallowed, not passed to the parent.
        if (!event->isAutoRepeat())
            Q_EMIT tapped(item_);
        return;
    }
    QWidget::keyPressEvent(event);
}

void ToolbarButton::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    update();
}

void ToolbarButton::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}

void ToolbarButton::setActive(bool active)
{
    // setItems() calls this for the whole row on each update, so an unchanged state costs no
    // repaint.
    if (active_ != active) {
        active_ = active;
        update();
    }
}

void ToolbarButton::paintEvent(QPaintEvent *)
{
    QColor fill = Qt::transparent;
    QColor border = Qt::transparent;
    // Active wins over hovered, so a lit button does not change under the mouse.
    if (active_) {
        fill = QColor::fromRgba(0xFFDBE9F5);
        border = QColor::fromRgba(0xFF90C4EE);
    } else if (hovered_) {
        fill = QColor::fromRgba(0xFFE3ECF5);
        border = QColor::fromRgba(0xFFB9D4EE);
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(border == Qt::transparent ? QPen(Qt::NoPen) : QPen(border, 1));
    p.setBrush(fill);
    // The half-pixel inset centres the one-pixel pen on whole pixels: for a width of 62 the
    // outline runs from 0.5 to 61.5 and its stroke fills 0 to 62.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), pxF(2), pxF(2));
    if (hasFocus())
        KvFocusRing::paint(p, QRectF(rect()), pxF(2));
}

void ToolbarButton::enterEvent(QEnterEvent *)
{
    hovered_ = true;
    update();
}

void ToolbarButton::leaveEvent(QEvent *)
{
    hovered_ = false;
    update();
}

void ToolbarButton::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing outside the button cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT tapped(item_);
}

IconToolbar::IconToolbar(QWidget *parent) : QWidget(parent)
{
    setFixedHeight(px(74));
    auto *outer = new QHBoxLayout(this);
    // The bottom pixel stays free for the line drawn in paintEvent(). If px() left its argument
    // unchanged, 74 - 4 - 1 would leave 69, the maximum height of a button.
    outer->setContentsMargins(px(6), px(4), px(6), 1);
    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    // Lets the grey painted by the bar show through behind the buttons.
    scroll->viewport()->setAutoFillBackground(false);
    row_ = new QWidget;
    row_->setAutoFillBackground(false);
    rowLayout_ = new QHBoxLayout(row_);
    rowLayout_->setContentsMargins(0, 0, 0, 0);
    rowLayout_->setSpacing(px(2));
    rowLayout_->addStretch(1);
    // The scroll area takes ownership of the row and, being resizable, stretches it to the full
    // width when the buttons need less.
    scroll->setWidget(row_);
    outer->addWidget(scroll);
}

void IconToolbar::setItems(const QList<models::ToolbarItem> &items, const QString &pageKey)
{
    if (items != items_) {
        items_ = items;
        // A button may be the sender of the tap that led here: let it finish.
        buttons_.clear();
        // This takes out the stretch and the separators as well as the buttons. Deleting a layout
        // item does not delete its widget, hence the separate deleteLater().
        while (rowLayout_->count() > 0) {
            QLayoutItem *it = rowLayout_->takeAt(0);
            if (QWidget *w = it->widget()) {
                w->hide();
                w->deleteLater();
            }
            delete it;
        }
        for (const models::ToolbarItem &item : items_) {
            if (item.separator) {
                auto *line = new QFrame(row_);
                line->setFixedSize(1, px(57));
                line->setStyleSheet(QStringLiteral("background:#c8c8c8;"));
                // The holder gives the thin line its margins. Separators are left out of buttons_,
                // so the lighting loop below does not meet them.
                auto *holder = new QWidget(row_);
                auto *h = new QHBoxLayout(holder);
                h->setContentsMargins(px(3), px(4), px(3), px(4));
                h->addWidget(line);
                rowLayout_->addWidget(holder, 0, Qt::AlignTop);
                continue;
            }
            auto *button = new ToolbarButton(item, row_);
            connect(button, &ToolbarButton::tapped, this, &IconToolbar::tapped);
            rowLayout_->addWidget(button, 0, Qt::AlignTop);
            buttons_.append(button);
        }
        rowLayout_->addStretch(1);
    }
    // The match is a plain substring test, so several buttons can light together: the key "sales"
    // lights both "/sales/new" and "/sales/list". An empty key has to be ruled out first, because
    // every string contains the empty one.
    for (ToolbarButton *button : std::as_const(buttons_))
        button->setActive(!pageKey.isEmpty() && !button->item().route.isEmpty()
                          && button->item().route.contains(pageKey));
}

void IconToolbar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(0xFFF0F0F0));
    p.fillRect(QRect(0, height() - 1, width(), 1), QColor::fromRgba(0xFFBCBCBC));
}

} // namespace vamlor::ui
