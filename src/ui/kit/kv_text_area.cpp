#include "ui/kit/kv_text_area.h"

#include "ui/theme/ui_scale.h"

#include <QEvent>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>

namespace vamlor::ui {

KvTextArea::KvTextArea(QWidget *parent) : QPlainTextEdit(parent)
{
    setFont(appFont(14));
    setTabChangesFocus(true);
    // The focused frame is one pixel wider; the padding gives it back so the
    // text does not move when the focus arrives. The vertical padding is a
    // little under the 6 units so that two lines fit the usual 60-unit box
    // at the rounded-up font size.
    const int padH = int(pxF(6));
    const int padV = padH - 1;
    setStyleSheet(QStringLiteral("QPlainTextEdit { background: #ffffff; color: #222222;"
                                 " border: 1px solid #a0a0a0; border-radius: 0px; padding: %1px %2px; }"
                                 "QPlainTextEdit:focus { border: 2px solid #2a75c6; padding: %3px %4px; }")
                      .arg(padV)
                      .arg(padH)
                      .arg(std::max(0, padV - 1))
                      .arg(std::max(0, padH - 1)));
    QPalette pal = palette();
    pal.setColor(QPalette::PlaceholderText, QColor(0xFF999999));
    setPalette(pal);
    document()->setDocumentMargin(0);
    applyDirection();
    setBoxHeight(60);
}

void kvStartLinesAtFieldEdge(QPlainTextEdit *edit)
{
    // Every line starts at the start edge of the field, whatever its first letter.
    const Qt::LayoutDirection direction = edit->layoutDirection();
    const Qt::Alignment start =
        Qt::AlignAbsolute | (direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    QTextDocument *document = edit->document();
    QTextOption option = document->defaultTextOption();
    option.setTextDirection(direction);
    option.setAlignment(start);
    document->setDefaultTextOption(option);
    // The plain-text layout reads each block's own direction; new blocks take
    // over the format of the block they split from.
    QTextCursor cursor(document);
    cursor.select(QTextCursor::Document);
    QTextBlockFormat format;
    format.setLayoutDirection(direction);
    format.setAlignment(start);
    cursor.mergeBlockFormat(format);
}

void KvTextArea::applyDirection()
{
    kvStartLinesAtFieldEdge(this);
}

void KvTextArea::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LayoutDirectionChange)
        applyDirection();
    QPlainTextEdit::changeEvent(event);
}

void KvTextArea::setValue(const QString &text)
{
    if (text == toPlainText())
        return;
    setPlainText(text);
    applyDirection();
}

void KvTextArea::setHint(const QString &hint)
{
    if (hint != placeholderText())
        setPlaceholderText(hint);
}

void KvTextArea::setBoxHeight(double units)
{
    setFixedHeight(px(units));
}

} // namespace vamlor::ui
