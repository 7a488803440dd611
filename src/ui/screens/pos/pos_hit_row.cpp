#include "ui/screens/pos/pos_hit_row.h"

#include "ui/theme/ui_scale.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace vamlor::ui {

using namespace Qt::StringLiterals;

PosHitRow::PosHitRow(std::function<void()> onTap, QWidget *parent) : QFrame(parent), onTap_(std::move(onTap))
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setObjectName(u"posHitRow"_s);
    setStyleSheet(u"#posHitRow{background:white;border-bottom:1px solid #EEEEEE}"_s);
    lines_ = new QVBoxLayout(this);
    lines_->setContentsMargins(px(10), px(6), px(10), px(6));
    lines_->setSpacing(px(2));
}

QLabel *PosHitRow::addLine(const QString &text, double sizeUnits, unsigned color, bool bold)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFocusPolicy(Qt::NoFocus);
    label->setFont(appFont(sizeUnits, bold ? QFont::DemiBold : QFont::Normal));
    label->setStyleSheet(u"color:#%1;background:transparent"_s.arg(color & 0xFFFFFF, 6, 16, QLatin1Char('0')));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (lines_->count() == 0) {
        auto *first = new QWidget;
        auto *row = new QHBoxLayout(first);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(px(6));
        row->addWidget(label, 1);
        first->setAttribute(Qt::WA_TransparentForMouseEvents);
        lines_->addWidget(first);
    } else {
        lines_->addWidget(label);
    }
    return label;
}

void PosHitRow::setChip(const QString &text, std::function<void()> onTap)
{
    onChip_ = std::move(onTap);
    chip_ = new QLabel(text);
    chip_->setTextFormat(Qt::PlainText);
    chip_->setFont(appFont(10));
    chip_->setStyleSheet(u"color:#1E88E5;border:1px solid #1E88E5;border-radius:3px;background:white;padding:0 3px"_s);
    if (!onChip_) {
        auto *dim = new QGraphicsOpacityEffect(chip_);
        dim->setOpacity(0.5);
        chip_->setGraphicsEffect(dim);
    }
    chip_->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (lines_->count() > 0)
        if (auto *first = lines_->itemAt(0)->widget())
            static_cast<QHBoxLayout *>(first->layout())->addWidget(chip_);
}

void PosHitRow::setBackground(unsigned color)
{
    setStyleSheet(u"#posHitRow{background:#%1;border-bottom:1px solid #EEEEEE}"_s.arg(color & 0xFFFFFF, 6, 16,
                                                                                       QLatin1Char('0')));
}

void PosHitRow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (chip_) {
        const QRect box(chip_->mapTo(this, QPoint(0, 0)), chip_->size());
        if (box.contains(event->position().toPoint())) {
            if (onChip_) {
                const auto f = onChip_;
                f();
            }
            return;
        }
    }
    if (onTap_) {
        const auto f = onTap_;
        f();
    }
}

} // namespace vamlor::ui
