#include "ui/kit/vamlor_logo.h"

#include "ui/theme/ui_scale.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vamlor::ui {

namespace {

constexpr QRgb kVamColor = 0xFF12241D;
constexpr QRgb kLorColor = 0xFF1E7D5C;
const QString kVam = QStringLiteral("VAM");
const QString kLor = QStringLiteral("LOR");

// Room under the square for its soft shadow (2 down, blur 8).
int shadowRoom()
{
    return px(2) + px(4);
}

} // namespace

VamlorLogo::VamlorLogo(double fontSizeUnits, QWidget *parent)
    : QWidget(parent), fontSize_(fontSizeUnits), image_(QString::fromLatin1(kImageResource))
{
    // The mark and the word keep their order on right-to-left pages.
    setLayoutDirection(Qt::LeftToRight);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QFont VamlorLogo::wordFont() const
{
    return appFont(fontSize_, QFont::ExtraBold);
}

QSize VamlorLogo::sizeHint() const
{
    const QFontMetricsF fm(wordFont());
    const double word = fm.horizontalAdvance(kVam) + px(10) + fm.horizontalAdvance(kLor);
    const int width = px(40) + px(10) + int(std::ceil(word)) + 1;
    const int height = std::max(px(40) + shadowRoom(), int(std::ceil(fm.height())));
    return QSize(width, height);
}

void VamlorLogo::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int side = px(40);
    const QRectF square(0, (height() - shadowRoom() - side) / 2.0 + 0.0, side, side);
    const double radius = pxF(8);

    // A faint blue shadow, 2 down, blurred over 8.
    for (int i = 4; i >= 1; --i) {
        const double spread = pxF(8) * i / 8.0;
        QColor shade(0x2A, 0x75, 0xC6, 4);
        p.setPen(Qt::NoPen);
        p.setBrush(shade);
        p.drawRoundedRect(square.translated(0, pxF(2)).adjusted(-spread, -spread, spread, spread),
                          radius + spread, radius + spread);
    }

    QPainterPath clip;
    clip.addRoundedRect(square, radius, radius);
    p.fillPath(clip, QColor(0xFFFFFFFF));
    p.save();
    p.setClipPath(clip);
    if (!image_.isNull()) {
        const QSizeF fitted = QSizeF(image_.size()).scaled(square.size(), Qt::KeepAspectRatio);
        const QRectF target(square.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, image_);
    } else {
        // Without the picture: a green cross, the pharmacy sign.
        const double arm = side * 0.18;
        const QPointF c = square.center();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(kLorColor));
        p.drawRoundedRect(QRectF(c.x() - arm / 2, c.y() - side * 0.3, arm, side * 0.6), arm / 4, arm / 4);
        p.drawRoundedRect(QRectF(c.x() - side * 0.3, c.y() - arm / 2, side * 0.6, arm), arm / 4, arm / 4);
    }
    p.restore();

    const QFont font = wordFont();
    const QFontMetricsF fm(font);
    p.setFont(font);
    const double baseline = square.center().y() + (fm.ascent() - fm.descent()) / 2.0;
    double x = side + px(10);
    p.setPen(QColor(kVamColor));
    p.drawText(QPointF(x, baseline), kVam);
    x += fm.horizontalAdvance(kVam) + px(10);
    p.setPen(QColor(kLorColor));
    p.drawText(QPointF(x, baseline), kLor);
}

} // namespace vamlor::ui
