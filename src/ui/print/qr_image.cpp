/*
 * Encodes text with libqrencode into a one-bit image, one pixel a module, and paints such an image
 * as filled rectangles through a QPainter. The image is the only link between the two steps:
 * colour index 1 marks a black module, and the painting reads that index, not a colour.
 */
#include "ui/print/qr_image.h"

#include <QPainter>
#include <QRectF>

#include <qrencode.h>

#include <memory>
#include <stdexcept>

namespace vamlor::ui {

namespace {

constexpr int kQuietZone = 4;

} // namespace

QImage qrImage(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString8bit(bytes.constData(), 0, QR_ECLEVEL_L), &QRcode_free);
    if (!code)
        throw std::runtime_error("the address is too long for a QR code");
    const int width = code->width;
    // The border is added on both sides: a 21-module code gives an image of 21 + 2 * 4 = 29 pixels
    // a side.
    const int side = width + 2 * kQuietZone;
    QImage image(side, side, QImage::Format_Mono);
    image.setColor(0, qRgb(255, 255, 255));
    image.setColor(1, qRgb(0, 0, 0));
    image.fill(0);
    for (int y = 0; y < width; ++y) {
        for (int x = 0; x < width; ++x) {
            // libqrencode keeps the module's colour in the lowest bit; the higher bits describe
            // its role and must be masked off.
            if (code->data[y * width + x] & 1)
                image.setPixel(x + kQuietZone, y + kQuietZone, 1);
        }
    }
    return image;
}

void paintQr(QPainter &painter, const QImage &qr, const QRectF &square)
{
    painter.save();
    painter.fillRect(square, Qt::white);
    // Counts the quiet zone too: 29 pixels over a 58-unit square give 2 units a module. The height
    // is not consulted, so the area must be square.
    const double module = square.width() / qr.width();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (int y = 0; y < qr.height(); ++y) {
        for (int x = 0; x < qr.width(); ++x) {
            if (qr.pixelIndex(x, y) == 1) {
                // A hair wider than the module, so neighbours leave no seam.
                painter.drawRect(QRectF(square.left() + x * module, square.top() + y * module, module + 0.01,
                                        module + 0.01));
            }
        }
    }
    painter.restore();
}

} // namespace vamlor::ui
