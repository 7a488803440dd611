/*
 * Builds a caption beside a box with a minus button, a number and a plus button. Both buttons go
 * through setValue, which limits the number, stores it and then writes the label, so what is shown
 * follows what is held.
 */
#include "ui/screens/pos/pos_stepper.h"

#include "ui/kit/kv_button.h"
#include "ui/theme/ui_scale.h"

#include <QHBoxLayout>
#include <QLabel>

namespace vamlor::ui {

using namespace Qt::StringLiterals;

PosStepper::PosStepper(const QString &caption, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(px(4));
    auto *label = new QLabel(caption);
    label->setTextFormat(Qt::PlainText);
    label->setFont(appFont(12));
    label->setStyleSheet(u"color:#777777"_s);
    row->addWidget(label);
    auto *box = new QWidget;
    box->setObjectName(u"stepperBox"_s);
    box->setStyleSheet(u"#stepperBox{background:#F5F7F9;border:1px solid #A0A0A0;border-radius:3px}"_s);
    auto *inner = new QHBoxLayout(box);
    inner->setContentsMargins(px(3), px(1), px(3), px(1));
    inner->setSpacing(px(3));
    // The value is read at the click, so clicks add up: from 3, minus gives 2. At 1 it asks for 0
    // and setValue keeps 1.
    minus_ = new KvButton(u"−"_s, [this] { setValue(value_ - 1); });
    plus_ = new KvButton(u"+"_s, [this] { setValue(value_ + 1); });
    for (KvButton *b : {minus_, plus_}) {
        b->setColor(KvBtnColor::ghost);
        b->setSmall(true);
        b->setBold(true);
        b->setHPadding(2);
    }
    shown_ = new QLabel(u"1"_s);
    shown_->setAlignment(Qt::AlignCenter);
    shown_->setMinimumWidth(px(16));
    shown_->setFont(appFont(14, QFont::Bold));
    inner->addWidget(minus_);
    inner->addWidget(shown_);
    inner->addWidget(plus_);
    row->addWidget(box);
}

void PosStepper::setValue(int value)
{
    // Zero and negative numbers become 1; no upper limit is applied here.
    value_ = value < 1 ? 1 : value;
    shown_->setText(QString::number(value_));
}

} // namespace vamlor::ui
