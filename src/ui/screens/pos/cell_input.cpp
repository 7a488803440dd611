#include "ui/screens/pos/cell_input.h"

#include "ui/theme/ui_scale.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QPointer>
#include <QTextDocument>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace vamlor::ui {

// ---- CellEditing --------------------------------------------------------

void CellEditing::end()
{
    // A focus-out sent while the editor goes away must not commit into a
    // line that another row now shows.
    ended_ = true;
    commit_ = nullptr;
}

void CellEditing::focusIn(const QFocusEvent *event)
{
    if (onFocus_ && event->reason() != Qt::PopupFocusReason) {
        // Selecting the line rebuilds the grid; the editor stays (same key).
        const auto f = onFocus_;
        f();
    }
}

void CellEditing::focusOut(const QFocusEvent *event, const QWidget *editor, const QString &typed,
                           const std::function<void()> &commitNow)
{
    if (event->reason() == Qt::PopupFocusReason)
        return;
    if (editor->isVisible()) {
        commitNow();
        return;
    }
    if (ended_ || !commit_ || typed == value_)
        return;
    QTimer::singleShot(0, qApp, [commit = commit_, typed] { commit(typed); });
}

void CellEditing::commitIfChanged(QWidget *editor, const QString &typed,
                                  const std::function<void(const QString &)> &show)
{
    if (ended_ || !commit_ || typed == value_)
        return;
    // The commit may rebuild the grid and drop this editor: keep the call
    // alive on its own copy.
    const Commit commit = commit_;
    QPointer<QWidget> self(editor);
    commit(typed);
    // The committed text is consumed: the editor shows what the cart made
    // of it (1 for a typed 0 quantity).
    if (self)
        show(value_);
}

// ---- CellInput ----------------------------------------------------------

CellInput::CellInput(QWidget *parent) : KvInput(parent)
{
    connect(this, &QLineEdit::returnPressed, this, &CellInput::commitIfChanged);
}

CellInput::~CellInput()
{
    editing_.end();
}

void CellInput::setCellValue(const QString &value)
{
    // An editor that still shows its last value holds nothing typed: it
    // takes the new one even with the focus, which it may have got just
    // before a neighbour's commit changed it (Tab from a line's percent
    // discount to its amount). Left stale, leaving it would commit the old
    // value back.
    const bool untouched = text() == editing_.value();
    editing_.setValue(value);
    if ((untouched || !hasFocus()) && text() != value)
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
    editing_.focusIn(event);
}

void CellInput::focusOutEvent(QFocusEvent *event)
{
    KvInput::focusOutEvent(event);
    editing_.focusOut(event, this, text(), [this] { commitIfChanged(); });
}

void CellInput::commitIfChanged()
{
    editing_.commitIfChanged(this, text(), [this](const QString &value) {
        if (text() != value)
            setText(value);
    });
}

// ---- CellTextArea -------------------------------------------------------

CellTextArea::CellTextArea(QWidget *parent) : KvTextArea(parent)
{
    setFont(appFont(14));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(this, &QPlainTextEdit::textChanged, this, &CellTextArea::fitLines);
    fitLines();
}

CellTextArea::~CellTextArea()
{
    editing_.end();
}

void CellTextArea::setCellValue(const QString &value)
{
    editing_.setValue(value);
    if (!hasFocus())
        setValue(value);
}

int CellTextArea::lineCount() const
{
    // The plain-text layout measures its document in lines, wrapped ones
    // included.
    const double lines = document()->documentLayout()->documentSize().height();
    return std::max({1, int(std::lround(lines)), document()->blockCount()});
}

QSize CellTextArea::sizeHint() const
{
    return QSize(KvTextArea::sizeHint().width(), wantedHeight_);
}

void CellTextArea::fitLines()
{
    // The frame around the text: borders, padding and margins as laid out.
    const int frame = isVisible() && viewport()->height() > 0 ? height() - viewport()->height()
                                                              : 2 * (int(pxF(6)) + 1);
    const int wanted = frame + lineCount() * fontMetrics().lineSpacing() + 2;
    if (wanted == wantedHeight_)
        return;
    wantedHeight_ = wanted;
    setFixedHeight(wanted);
}

void CellTextArea::showEvent(QShowEvent *event)
{
    KvTextArea::showEvent(event);
    fitLines();
}

void CellTextArea::resizeEvent(QResizeEvent *event)
{
    KvTextArea::resizeEvent(event);
    // Another width wraps the text into another number of lines.
    fitLines();
}

void CellTextArea::focusInEvent(QFocusEvent *event)
{
    KvTextArea::focusInEvent(event);
    editing_.focusIn(event);
}

void CellTextArea::focusOutEvent(QFocusEvent *event)
{
    KvTextArea::focusOutEvent(event);
    editing_.focusOut(event, this, toPlainText(), [this] {
        editing_.commitIfChanged(this, toPlainText(), [this](const QString &value) { setValue(value); });
    });
}

} // namespace vamlor::ui
