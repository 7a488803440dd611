#include "ui/screens/warehouse/wh_search_box.h"

#include "ui/kit/emoji_picture.h"
#include "ui/kit/kv_icon_btn.h"
#include "ui/theme/ui_scale.h"

#include <QEvent>
#include <QPainter>

namespace vamlor::ui {

namespace {

const QString kMagnifier = QStringLiteral("🔍");
const QString kCamera = QStringLiteral("📷");
constexpr double kIconRoom = 26; // layout units kept for an icon at either end
constexpr double kMagnifierOpacity = 0.6;

} // namespace

WhSearchBox::WhSearchBox(QWidget *parent) : KvInput(parent)
{
    camera_ = new KvIconBtn(kCamera, QColor(0xFF444444), this);
    camera_->setFont(appFont(18)); // the emoji draws small at the text's size
    camera_->setBackground(QColor(Qt::transparent));
    camera_->setBorderColor(QColor(Qt::transparent));
    camera_->setToolTip(QStringLiteral("مسح الباركود بالكاميرا"));
    camera_->setAccessibleName(QStringLiteral("مسح الباركود بالكاميرا"));
    camera_->setOnTap([this] { emit cameraPressed(); });
    placeIcons();
}

QRect WhSearchBox::magnifierRect() const
{
    const int room = px(kIconRoom);
    const int x = isRightToLeft() ? width() - room : 0;
    return QRect(x, 0, room, height());
}

void WhSearchBox::placeIcons()
{
    // The same room at both ends; the camera stands at the end, which is the
    // left right to left (the field does not mirror its children).
    const int room = px(kIconRoom);
    setTextMargins(room, 0, room, 0);
    const int inset = 2; // inside the field's focus border
    camera_->setFixedSize(room - inset, height() - 2 * inset);
    const int x = isRightToLeft() ? inset : width() - room;
    camera_->move(x, inset);
}

void WhSearchBox::paintEvent(QPaintEvent *event)
{
    KvInput::paintEvent(event);
    QPainter p(this);
    const QPixmap picture = emojiPicture(kMagnifier, appFont(12));
    const QSizeF size = picture.deviceIndependentSize();
    const QRect box = magnifierRect();
    p.setOpacity(kMagnifierOpacity);
    p.drawPixmap(QPointF(box.center().x() - size.width() / 2 + 1, box.center().y() - size.height() / 2 + 1), picture);
}

void WhSearchBox::resizeEvent(QResizeEvent *event)
{
    KvInput::resizeEvent(event);
    placeIcons();
}

void WhSearchBox::changeEvent(QEvent *event)
{
    KvInput::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        placeIcons();
}

} // namespace vamlor::ui
