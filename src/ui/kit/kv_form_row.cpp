#include "ui/kit/kv_form_row.h"

#include "ui/theme/ui_scale.h"

#include <QHBoxLayout>
#include <QLabel>

namespace vamlor::ui {

KvFormRow::KvFormRow(const QString &label, QWidget *field, QWidget *parent) : QWidget(parent), field_(field)
{
    auto *layout = new QHBoxLayout(this);
    // The end gap and the space below the row.
    layout->setContentsMargins(0, 0, 0, px(5));
    layout->setSpacing(px(8));
    if (layoutDirection() == Qt::RightToLeft)
        layout->setContentsMargins(px(8), 0, 0, px(5));
    else
        layout->setContentsMargins(0, 0, px(8), px(5));

    label_ = new QLabel(label, this);
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    label_->setFont(appFont(14));
    QPalette pal = label_->palette();
    pal.setColor(QPalette::WindowText, QColor(0xFF222222));
    label_->setPalette(pal);
    label_->setFixedWidth(px(80));
    layout->addWidget(label_, 0, Qt::AlignVCenter);
    layout->addWidget(field_, 1, Qt::AlignVCenter);
}

void KvFormRow::setTopAlign(bool top)
{
    auto *layout = static_cast<QHBoxLayout *>(this->layout());
    const Qt::Alignment align = top ? Qt::AlignTop : Qt::AlignVCenter;
    layout->setAlignment(label_, align);
    layout->setAlignment(field_, align);
}

} // namespace vamlor::ui
