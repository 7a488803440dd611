/*
 * Joins a line input, a matching model and a drop-down overlay into one field. Edits and mouse
 * presses lead to refresh(), which asks the model for matches and rebuilds the rows. Enter, a row
 * tap and a focus loss lead to commit(), where the model decides whether picked() goes out.
 * Whether the list is open is read from the overlay, because shown_ keeps the last rows built even
 * while they are hidden.
 */
#include "ui/kit/kv_datalist_input.h"

#include "ui/kit/anchored_overlay.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_suggest_item.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vamlor::ui {

KvDatalistInput::KvDatalistInput(QWidget *parent) : QWidget(parent)
{
    input_ = new KvInput(this);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(input_);
    setSizePolicy(input_->sizePolicy());

    overlay_ = new AnchoredOverlay(input_);
    overlay_->setMaxHeight(180);
    overlay_->setBorder(QColor(0xFFA0A0A0), 0);
    overlay_->setShadow(true, QColor::fromRgba(0x40000000));

    connect(input_, &QLineEdit::textEdited, this, &KvDatalistInput::refresh);
    connect(input_, &QLineEdit::returnPressed, this, &KvDatalistInput::commit);
    input_->installEventFilter(this);
    model_.focusGained(input_->text());
}

void KvDatalistInput::setOptions(const QStringList &options)
{
    if (options == model_.options())
        return;
    model_.setOptions(options);
    // A hidden list stays hidden; it takes up the new options at the next edit or press.
    if (overlay_->isWanted())
        refresh();
}

void KvDatalistInput::setHint(const QString &hint)
{
    input_->setHint(hint);
}

QStringList KvDatalistInput::shownOptions() const
{
    return overlay_->isWanted() ? shown_ : QStringList();
}

bool KvDatalistInput::isListShowing() const
{
    return overlay_->isShowing();
}

void KvDatalistInput::refresh()
{
    const QStringList matches = model_.matches(input_->text());
    if (matches.isEmpty()) {
        hideList();
        return;
    }
    if (matches != shown_ || !overlay_->isWanted()) {
        QLayout *layout = overlay_->rowsLayout();
        while (QLayoutItem *item = layout->takeAt(0)) {
            if (QWidget *row = item->widget()) {
                // The row lives on until the event loop deletes it, so it is hidden now to keep it
                // from showing meanwhile. The layout item was handed over by takeAt() and is
                // deleted separately.
                row->hide();
                row->deleteLater();
            }
            delete item;
        }
        for (const QString &option : matches) {
            auto *row = new KvSuggestItem(option);
            row->setFontSize(13);
            row->setPadding(8, 4);
            row->setHoverColor(QColor(0xFFE8E8E8));
            // The option is captured by value, since the list it refers into is gone once this
            // method returns.
            row->setOnTap([this, option] { pick(option); });
            layout->addWidget(row);
        }
        shown_ = matches;
    }
    overlay_->setWanted(true);
    overlay_->relayout();
}

void KvDatalistInput::hideList()
{
    overlay_->setWanted(false);
}

void KvDatalistInput::commit()
{
    const QString text = input_->text();
    if (model_.commit(text))
        emit picked(text);
}

void KvDatalistInput::pick(const QString &option)
{
    // The text goes in first because commit() reads it back from the input. The list is hidden
    // before picked() is emitted, so a slot that calls setOptions() does not reopen it.
    input_->setValue(option);
    hideList();
    commit();
}

bool KvDatalistInput::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == input_) {
        switch (event->type()) {
        case QEvent::FocusIn:
            model_.focusGained(input_->text());
            break;
        case QEvent::FocusOut:
            hideList();
            commit();
            break;
        // A press on an input that already has the focus brings no FocusIn, so the list is opened
        // from the press itself.
        case QEvent::MouseButtonPress:
            refresh();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vamlor::ui
