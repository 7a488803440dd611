#include "ui/screens/pos/cell_input.h"

#include "ui/theme/ui_scale.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QTimer>
#include <QPointer>

namespace vamlor::ui {

CellInput::CellInput(QWidget *parent) : KvInput(parent)
{
    connect(this, &QLineEdit::returnPressed, this, &CellInput::commitIfChanged);
}

CellInput::~CellInput()
{
    // A focus-out sent while the editor goes away must not commit into a
    // line that another row now shows.
    dying_ = true;
    commit_ = nullptr;
}

void CellInput::setCellValue(const QString &value)
{
    value_ = value;
    if (!hasFocus() && text() != value)
        setText(value);
}

void CellInput::setNumeric(bool numeric)
{
    setNumberFilter(numeric);
    setLayoutDirection(numeric ? Qt::LeftToRight : Qt::LayoutDirectionAuto);
    if (numeric)
        setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

void CellInput::setCellWidth(double units)
{
    widthPx_ = px(units);
    setFixedWidth(widthPx_);
}

void CellInput::setFillWidth()
{
    widthPx_ = 0;
    setSizePolicy(QSizePolicy::Expanding, sizePolicy().verticalPolicy());
}

QSize CellInput::sizeHint() const
{
    QSize s = KvInput::sizeHint();
    if (widthPx_ > 0)
        s.setWidth(widthPx_);
    return s;
}

void CellInput::focusInEvent(QFocusEvent *event)
{
    KvInput::focusInEvent(event);
    if (onFocus_ && event->reason() != Qt::PopupFocusReason) {
        // Selecting the line rebuilds the grid; the editor stays (same key).
        const auto f = onFocus_;
        f();
    }
}

void CellInput::focusOutEvent(QFocusEvent *event)
{
    KvInput::focusOutEvent(event);
    if (event->reason() == Qt::PopupFocusReason)
        return;
    if (isVisible()) {
        commitIfChanged();
        return;
    }
    // Hidden while the page rebuilds (its row moved, its ticket changed):
    // the text goes to its line after the rebuild, not in the middle of it.
    // The commit finds its line by identity, or drops the text.
    if (dying_ || !commit_ || text() == value_)
        return;
    QTimer::singleShot(0, qApp, [commit = commit_, typed = text()] { commit(typed); });
}

void CellInput::commitIfChanged()
{
    if (dying_ || !commit_)
        return;
    const QString typed = text();
    if (typed == value_)
        return;
    // The commit may rebuild the grid and drop this editor: keep the call
    // alive on its own copy.
    const Commit commit = commit_;
    QPointer<CellInput> self(this);
    commit(typed);
    // The committed text is consumed: the editor shows what the cart made
    // of it (1 for a typed 0 quantity).
    if (self && text() != value_)
        setText(value_);
}

} // namespace vamlor::ui
