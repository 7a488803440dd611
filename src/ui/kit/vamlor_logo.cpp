/*
 * Paints the logo in one row: a shadow, a white rounded square with the mark clipped into it, then
 * the two halves of the word. sizeHint() and paintEvent() work out the same positions separately,
 * so a new side, gap or font has to go into both. The rendered mark is kept in mark_ between
 * paints.
 */
#include "ui/kit/vamlor_logo.h"

#include "ui/theme/ui_scale.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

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
    // Matches the outermost shadow pass in paintEvent(): moved 2 units down and spread by 4, it
    // ends 6 units below the square.
    return px(2) + px(4);
}

} // namespace

VamlorLogo::VamlorLogo(double fontSizeUnits, QWidget *parent)
    : QWidget(parent), fontSize_(fontSizeUnits)
{
    // The mark and the word keep their order on right-to-left pages.
    setLayoutDirection(Qt::LeftToRight);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QImage VamlorLogo::markImage(int side, qreal devicePixelRatio)
{
    QSvgRenderer renderer(QString::fromLatin1(kImageResource));
    if (!renderer.isValid() || side <= 0)
        return {};
    // Rounded up to whole pixels: side 40 gives 50 at ratio 1.25 and 54 at 1.33. The cache test in
    // paintEvent() repeats this formula and must change with it.
    const int pixels = int(std::ceil(side * devicePixelRatio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // A little air between the mark and the rounded edge of its square.
    const double inset = pixels * 0.08;
    renderer.render(&p, QRectF(inset, inset, pixels - 2 * inset, pixels - 2 * inset));
    p.end();
    // Set only after painting, so the drawing above works in raw pixels; from here on the image
    // measures about side in logical units.
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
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
    // Centred in the height left above the shadow room. At a height of exactly px(40) +
    // shadowRoom() the square starts at 0.
    const QRectF square(0, (height() - shadowRoom() - side) / 2.0 + 0.0, side, side);
    const double radius = pxF(8);

    // A faint blue shadow, 2 down, blurred over 8.
    for (int i = 4; i >= 1; --i) {
        // The passes spread 4, 3, 2 and 1 units. Each adds a nearly clear layer, so the shade
        // builds up towards the square and fades outwards.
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
    const qreal ratio = devicePixelRatioF();
    // A null image does not count as cached, so a mark that could not be rendered is tried again
    // at the next paint.
    if (mark_.isNull() || mark_.devicePixelRatio() != ratio || mark_.width() != int(std::ceil(side * ratio)))
        mark_ = markImage(side, ratio);
    if (!mark_.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(square.topLeft(), mark_);
    }
    p.restore();

    const QFont font = wordFont();
    const QFontMetricsF fm(font);
    p.setFont(font);
    // Centres the text line on the square: with ascent 20 and descent 6 the baseline lies 7 below
    // the centre, leaving 13 on either side.
    const double baseline = square.center().y() + (fm.ascent() - fm.descent()) / 2.0;
    double x = side + px(10);
    p.setPen(QColor(kVamColor));
    p.drawText(QPointF(x, baseline), kVam);
    x += fm.horizontalAdvance(kVam) + px(10);
    p.setPen(QColor(kLorColor));
    p.drawText(QPointF(x, baseline), kLor);
}

} // namespace vamlor::ui
