/*
 * Makes labels of a given size, weight and colour through their font and palette, and sets a field
 * under such a label as its caption.
 */
#include "ui/kit/kv_wrapped_label.h"

#include "ui/kit/kv_plain_label.h"
#include "ui/theme/ui_scale.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vamlor::ui {

QLabel *kvWrappedLabel(const QString &text, QWidget *parent, double size, const QColor &color, bool bold)
{
    auto *l = new KvPlainLabel(text, {}, parent);
    kvSetLabelLook(l, size, color, bold);
    return l;
}

void kvSetLabelLook(QLabel *label, double size, const QColor &color, bool bold)
{
    // Font and palette are changed as copies of the label's own, so its font family and other
    // colour roles stay.
    QFont f = label->font();
    f.setPixelSize(px(size));
    f.setBold(bold);
    label->setFont(f);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
}

QWidget *kvCaptioned(const QString &caption, QWidget *field, QWidget *parent)
{
    auto *box = new QWidget(parent);
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(px(3));
    v->addWidget(kvWrappedLabel(caption, box, 12, QColor(0x55, 0x55, 0x55)));
    // Moves the field out of any earlier parent; from here on it is deleted with the box.
    field->setParent(box);
    v->addWidget(field);
    return box;
}

} // namespace vamlor::ui
