/*
 * Lays out and paints a figure tile. The value and label are child widgets, so their setters pass
 * straight through, while the square and emoji are painted by the tile itself from color_ and
 * emoji_, whose setters ask for a repaint. The spacer square_ ties the two together: the layout
 * positions it, and paintEvent() reads its geometry to find where to draw.
 */
#include "ui/kit/kv_stat.h"

#include "ui/kit/emoji_picture.h"
#include "ui/kit/kv_elided_label.h"
#include "ui/theme/ui_scale.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace vamlor::ui {

KvStat::KvStat(const QColor &color, const QString &emoji, const QString &label, const QString &value,
               QWidget *parent)
    : QWidget(parent), color_(color), emoji_(emoji)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    // The extra pixel on each side leaves room for the 1-pixel frame.
    row->setContentsMargins(px(10) + 1, px(8) + 1, px(10) + 1, px(8) + 1);
    row->setSpacing(0);
    // The square and the 10-unit gap after it; painted by us.
    square_ = new QSpacerItem(px(36) + px(10), px(36), QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The row owns the spacer from here on; square_ only serves to read its geometry.
    row->addItem(square_);

    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    value_ = new KvElidedLabel(value, this);
    value_->setFont(appFont(19, QFont::Bold));
    value_->setTextDirection(Qt::LeftToRight);
    // AlignAbsolute asks for the physical right edge, which a right-to-left layout would otherwise
    // mirror.
    value_->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter);
    value_->setTextColor(QColor(0xFF222222));
    label_ = new KvElidedLabel(label, this);
    label_->setFont(appFont(13));
    label_->setTextColor(QColor(0xFF666666));
    // Equal stretches above and below keep the two lines centred vertically.
    column->addStretch(1);
    column->addWidget(value_);
    column->addWidget(label_);
    column->addStretch(1);
    row->addLayout(column, 1);
}

void KvStat::setValue(const QString &value)
{
    value_->setText(value);
}

QString KvStat::value() const
{
    return value_->text();
}

void KvStat::setLabel(const QString &label)
{
    label_->setText(label);
}

QString KvStat::label() const
{
    return label_->text();
}

void KvStat::setValueColor(std::optional<QColor> color)
{
    // The fallback repeats the constructor's value colour, so the two must change together.
    value_->setTextColor(color.value_or(QColor(0xFF222222)));
}

void KvStat::setColor(const QColor &color)
{
    color_ = color;
    update();
}

void KvStat::setEmoji(const QString &emoji)
{
    emoji_ = emoji;
    update();
}

QColor KvStat::emojiColor() const
{
    // The comparison includes alpha, so a translucent version of this yellow gets white.
    return color_.rgba() == 0xFFFFCA28 ? QColor(0xFF333333) : QColor(0xFFFFFFFF);
}

void KvStat::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0xFFFFFFFF));
    p.setPen(QPen(QColor(0xFFB9C7D3), 1));
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));

    const QRect slot = square_->geometry();
    const int side = px(36);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // In right-to-left the gap is on the left of the square. QRect::right() is left + width - 1,
    // hence the + 1: a slot at 100, 46 wide, with a side of 36 puts the square at 145 + 1 - 36 =
    // 110.
    const QRectF square(rtl ? slot.right() + 1 - side : slot.left(),
                        slot.top() + (slot.height() - side) / 2.0, side, side);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color_);
    p.drawRoundedRect(square, pxF(4), pxF(4));
    const QFont font = appFont(19);
    if (isPictureEmoji(emoji_)) {
        const QPixmap picture = emojiPicture(emoji_, font);
        // The logical size is used because the picture may hold several pixels per logical one.
        const QSizeF size = picture.deviceIndependentSize();
        p.drawPixmap(QPointF(square.center().x() - size.width() / 2, square.center().y() - size.height() / 2),
                     picture);
        return;
    }
    p.setPen(emojiColor());
    p.setFont(font);
    p.drawText(square, Qt::AlignCenter, emoji_);
}

} // namespace vamlor::ui
