/*
 * Hangs a list of suggestion rows under a field and lets the field's keyboard drive it. setItems
 * fills the overlay's layout and asks for the list, and clearItems empties it and withdraws the
 * request. An event filter on the field turns the arrow keys and Enter into highlight moves and
 * activations while rows are set and the overlay shows. Both calls go through removeRows, which
 * resets the highlight, so an index into rows_ holds until the next of them.
 */
#include "ui/kit/kv_suggest_anchor.h"

#include "ui/kit/anchored_overlay.h"
#include "ui/kit/kv_suggest_item.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vamlor::ui {

KvSuggestAnchor::KvSuggestAnchor(QWidget *field, QWidget *parent) : QWidget(parent), field_(field)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(field_);
    // Takes over the field's policy so that a parent layout stretches the anchor as it would the
    // bare field.
    setSizePolicy(field_->sizePolicy());
    overlay_ = new AnchoredOverlay(field_);
    overlay_->setMaxHeight(200);
    connect(overlay_, &AnchoredOverlay::outsidePressed, this, &KvSuggestAnchor::dismissed);
    field_->installEventFilter(this);
}

KvSuggestAnchor::~KvSuggestAnchor() = default;

void KvSuggestAnchor::setItems(const QList<QWidget *> &rows)
{
    removeRows();
    QVBoxLayout *layout = overlay_->rowsLayout();
    for (QWidget *row : rows) {
        layout->addWidget(row);
        rows_.append(row);
    }
    // Set even when rows is empty: an empty list still counts as given and is shown.
    hasItems_ = true;
    overlay_->setWanted(true);
    overlay_->relayout();
}

void KvSuggestAnchor::clearItems()
{
    removeRows();
    hasItems_ = false;
    overlay_->setWanted(false);
}

void KvSuggestAnchor::removeRows()
{
    // The index refers to the rows about to go, so it must not outlive them.
    highlighted_ = -1;
    for (const QPointer<QWidget> &row : std::as_const(rows_)) {
        if (!row)
            continue;
        overlay_->rowsLayout()->removeWidget(row);
        // Deletion waits for the event loop because the row's own action may be what is running;
        // hiding takes the row off the screen at once.
        row->hide();
        row->deleteLater();
    }
    rows_.clear();
}

void KvSuggestAnchor::setMaxHeight(double units)
{
    overlay_->setMaxHeight(units);
}

void KvSuggestAnchor::setShadow(bool shadow)
{
    overlay_->setShadow(shadow);
}

QWidget *KvSuggestAnchor::listBox() const
{
    return overlay_->box();
}

bool KvSuggestAnchor::isListShowing() const
{
    return overlay_->isShowing();
}

// Null for an index out of range, a row already destroyed, a widget of another type or a row
// without an action, so callers may pass -1 unchecked.
KvSuggestItem *KvSuggestAnchor::itemAt(int index) const
{
    if (index < 0 || index >= rows_.size())
        return nullptr;
    auto *item = qobject_cast<KvSuggestItem *>(rows_.at(index).data());
    return item && item->hasTap() ? item : nullptr;
}

void KvSuggestAnchor::moveHighlight(int step)
{
    const int count = int(rows_.size());
    int next = highlighted_;
    for (int tries = 0; tries < count; ++tries) {
        // With nothing lit, Down starts at the first row and Up at the last. Otherwise the index
        // wraps: with 3 rows, Down from 2 gives (2 + 1 + 3) % 3 = 0, and adding count keeps Up
        // from 0 at 2 instead of -1. Rows without an action are skipped, and after count tries the
        // highlight stays as it was.
        next = next < 0 ? (step > 0 ? 0 : count - 1) : (next + step + count) % count;
        KvSuggestItem *item = itemAt(next);
        if (!item)
            continue;
        if (KvSuggestItem *old = itemAt(highlighted_))
            old->setHighlighted(false);
        highlighted_ = next;
        item->setHighlighted(true);
        if (QScrollArea *scroll = overlay_->scrollArea())
            scroll->ensureWidgetVisible(item, 0, 0);
        return;
    }
}

bool KvSuggestAnchor::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == field_ && event->type() == QEvent::KeyPress && hasItems_ && overlay_->isShowing()) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Keypad Enter arrives with KeypadModifier, so it is let through; combinations such as
        // Shift+Down stay with the field.
        if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
            switch (key->key()) {
            case Qt::Key_Down:
                moveHighlight(1);
                return true;
            case Qt::Key_Up:
                moveHighlight(-1);
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                if (KvSuggestItem *item = itemAt(highlighted_)) {
                    item->activate();
                    return true;
                }
                break;
            default:
                break;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vamlor::ui
