/*
 * Keeps a select showing the option that matches value_, which changes only through
 * setCurrentValue(). New options, a new value and a user's pick all end in syncShown(), which
 * finds the index again and sets it with signals blocked. A pick is reported first and shown only
 * if the receiver has set it by then or sets it later.
 */
#include "ui/kit/kv_combo_box.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QWheelEvent>

namespace vamlor::ui {

KvComboBox::KvComboBox(QWidget *parent) : QComboBox(parent)
{
    // Leaves out focus by wheel, which a QComboBox takes by default.
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QComboBox::activated, this, &KvComboBox::onActivated);
}

void KvComboBox::setOptions(const QList<KvOption> &options)
{
    if (options == options_)
        return;
    options_ = options;
    {
        // Clearing and filling move the current index, and listeners must not take that for a
        // change.
        const QSignalBlocker block(this);
        clear();
        // Added in one insertion: a long list (a pharmacy's customers) added
        // an item at a time kept the page waiting.
        if (auto *items = qobject_cast<QStandardItemModel *>(model())) {
            QList<QStandardItem *> rows;
            rows.reserve(options_.size());
            for (const KvOption &option : std::as_const(options_)) {
                auto *row = new QStandardItem(option.label);
                if (option.value.isValid())
                    row->setData(option.value, Qt::UserRole);
                rows.append(row);
            }
            // The model takes ownership of the items here.
            items->invisibleRootItem()->appendRows(rows);
        } else {
            for (const KvOption &option : std::as_const(options_))
                addItem(option.label, option.value);
        }
    }
    syncShown();
    updateGeometry();
}

void KvComboBox::setCurrentValue(const QVariant &value)
{
    // Numbers of different types can compare equal, such as int 1 and double 1.0; the type test
    // makes currentValue() return the type last set.
    if (value == value_ && value.typeId() == value_.typeId())
        return;
    value_ = value;
    syncShown();
}

int KvComboBox::shownIndex() const
{
    // With duplicate values the first option wins; with no match, -1 leaves the select without a
    // current item.
    for (int i = 0; i < options_.size(); ++i) {
        if (options_.at(i).value == value_)
            return i;
    }
    return -1;
}

void KvComboBox::syncShown()
{
    const QSignalBlocker block(this);
    setCurrentIndex(shownIndex());
    update();
}

void KvComboBox::onActivated(int index)
{
    if (index < 0 || index >= options_.size())
        return;
    emit picked(options_.at(index).value);
    // The page decides what is shown: a pick it did not take leaves the old value.
    syncShown();
}

void KvComboBox::wheelEvent(QWheelEvent *event)
{
    // Ignored, the event goes on to the parent, so a scroll area around the form still scrolls.
    event->ignore();
}

void KvComboBox::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        // Arrows on the number pad carry KeypadModifier and count as plain; combinations with
        // other modifiers go to QComboBox.
        if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
            showPopup();
            return;
        }
        break;
    case Qt::Key_Space:
        showPopup();
        return;
    default:
        // Type-to-select would change a closed select's value behind the page's back.
        if (!event->text().isEmpty() && event->text().at(0).isPrint()) {
            event->ignore();
            return;
        }
        break;
    }
    QComboBox::keyPressEvent(event);
}

} // namespace vamlor::ui
