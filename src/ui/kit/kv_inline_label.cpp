/*
 * Sets the label's look once, in the constructor, and leaves painting to QLabel.
 */
#include "ui/kit/kv_inline_label.h"

#include "ui/theme/ui_scale.h"

namespace vamlor::ui {

KvInlineLabel::KvInlineLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    // Without this, QLabel could render text resembling markup as rich text.
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setFont(appFont(12));
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, QColor(0xFF555555));
    setPalette(pal);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

} // namespace vamlor::ui
