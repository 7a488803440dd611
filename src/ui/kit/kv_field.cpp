/*
 * Stacks a label over a field made by the caller, at a fixed height taken from the two, with a
 * width that can be pinned or released later.
 */
#include "ui/kit/kv_field.h"

#include "ui/theme/ui_scale.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vamlor::ui {

KvField::KvField(const QString &label, QWidget *field, QWidget *parent) : QWidget(parent), field_(field)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(px(3));
    label_ = new QLabel(label, this);
    label_->setTextFormat(Qt::PlainText);
    label_->setFont(appFont(14));
    QPalette pal = label_->palette();
    pal.setColor(QPalette::WindowText, QColor(0xFF222222));
    label_->setPalette(pal);
    layout->addWidget(label_);
    // Adding it to the layout makes this widget the field's parent, and so its owner.
    layout->addWidget(field_);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void KvField::setWidth(std::optional<double> units)
{
    if (units) {
        setFixedWidth(px(*units));
    } else {
        // A fixed width sets both bounds, so both are released here.
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
    }
}

} // namespace vamlor::ui
