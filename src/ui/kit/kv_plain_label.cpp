/*
 * Fixes a QLabel to plain text, since its default format guesses from the content whether it is
 * markup.
 */
#include "ui/kit/kv_plain_label.h"

namespace vamlor::ui {

KvPlainLabel::KvPlainLabel(const QString &text, const QString &style, QWidget *parent) : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    if (!style.isEmpty())
        setStyleSheet(style);
}

} // namespace vamlor::ui
