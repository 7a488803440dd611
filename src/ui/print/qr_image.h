#pragma once

#include <QImage>
#include <QString>

class QPainter;
class QRectF;

namespace vamlor::ui {

// A QR code of a text (UTF-8, byte mode) at the lowest error-correction level
// (L): black modules on white, one pixel a module, with the standard quiet
// zone of four modules. Throws std::runtime_error when the text does not fit.
QImage qrImage(const QString &text);

// Draws a QR code's modules as filled squares over the square (any painter:
// PDF, printer, image), so it stays sharp at every size; the quiet zone is the
// square's own margin.
void paintQr(QPainter &painter, const QImage &qr, const QRectF &square);

} // namespace vamlor::ui
