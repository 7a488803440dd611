#include "ui/kit/kv_count_button.h"

#include "ui/kit/emoji_picture.h"
#include "ui/kit/kv_badge.h"
#include "ui/theme/ui_scale.h"

#include <QEvent>
#include <QPainter>

#include <cmath>

namespace vamlor::ui {

namespace {

constexpr double kGap = 6; // between the label and its pill, layout units

} // namespace

KvCountButton::KvCountButton(const QString &label, std::function<void()> onPressed, QWidget *parent)
    // The button draws its label itself, beside the pill.
    : KvButton(QString(), std::move(onPressed), parent), label_(label)
{
    const auto [background, foreground] = KvBadge::colorsOf(KvBadgeKind::gray);
    badge_ = new KvBadge(QString(), background, foreground, 12, this);
    badge_->setObjectName(QStringLiteral("kvCountBadge"));
    badge_->setAttribute(Qt::WA_TransparentForMouseEvents);
    setCount(QStringLiteral("0"));
}

void KvCountButton::setCount(const QString &count)
{
    setAccessibleName(label_ + u' ' + count);
    if (count == badge_->text())
        return;
    badge_->setText(count);
    updateGeometry();
    placeBadge();
    update();
}

QString KvCountButton::count() const
{
    return badge_->text();
}

int KvCountButton::padding() const
{
    // What KvButton keeps at each side of its label.
    return (KvButton::sizeHint().width() - 2) / 2;
}

QSize KvCountButton::sizeHint() const
{
    const QSize bare = KvButton::sizeHint(); // the padding alone: no text of its own
    const int label = int(std::ceil(leadTextWidth(label_, font())));
    return QSize(bare.width() + label + px(kGap) + badge_->sizeHint().width(), bare.height());
}

void KvCountButton::placeBadge()
{
    const QSize size = badge_->sizeHint();
    const int x = isRightToLeft() ? padding() : width() - padding() - size.width();
    badge_->setGeometry(x, (height() - size.height()) / 2, size.width(), size.height());
}

void KvCountButton::paintEvent(QPaintEvent *event)
{
    KvButton::paintEvent(event);
    QPainter p(this);
    p.setPen(textColor());
    p.setFont(font());
    // The label takes what the pill leaves, at the start side.
    const int pad = padding();
    const int room = badge_->width() + px(kGap);
    const bool rtl = isRightToLeft();
    const QRectF box = QRectF(rect()).adjusted(pad + (rtl ? room : 0), 0, -(pad + (rtl ? 0 : room)), 0);
    drawLeadText(p, box, label_, layoutDirection());
}

void KvCountButton::resizeEvent(QResizeEvent *event)
{
    KvButton::resizeEvent(event);
    placeBadge();
}

void KvCountButton::changeEvent(QEvent *event)
{
    KvButton::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::FontChange)
        placeBadge();
}

} // namespace vamlor::ui
