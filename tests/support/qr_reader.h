#pragma once

// Reads the QR codes of a picture with the ZBar library, so tests can check
// that what the program draws decodes to what it meant. Only the runtime
// library is installed (its development package drags in fonts that would
// change how the real-window tests draw text), so the few C entry points the
// tests call are declared here.

#include <QImage>
#include <QString>
#include <QStringList>

extern "C" {
struct zbar_image_scanner_s;
struct zbar_image_s;
struct zbar_symbol_s;
typedef void(zbar_image_cleanup_handler_t)(zbar_image_s *);
zbar_image_scanner_s *zbar_image_scanner_create(void);
void zbar_image_scanner_destroy(zbar_image_scanner_s *scanner);
int zbar_image_scanner_set_config(zbar_image_scanner_s *scanner, int symbology, int config, int value);
zbar_image_s *zbar_image_create(void);
void zbar_image_destroy(zbar_image_s *image);
void zbar_image_set_format(zbar_image_s *image, unsigned long format);
void zbar_image_set_size(zbar_image_s *image, unsigned width, unsigned height);
void zbar_image_set_data(zbar_image_s *image, const void *data, unsigned long length,
                         zbar_image_cleanup_handler_t *cleanup);
int zbar_scan_image(zbar_image_scanner_s *scanner, zbar_image_s *image);
const zbar_symbol_s *zbar_image_first_symbol(const zbar_image_s *image);
const zbar_symbol_s *zbar_symbol_next(const zbar_symbol_s *symbol);
const char *zbar_symbol_get_data(const zbar_symbol_s *symbol);
}

namespace vamlor::test {

// Every QR code found in the picture, as text.
inline QStringList qrTexts(const QImage &picture)
{
    constexpr int kAllSymbols = 0;  // ZBAR_NONE
    constexpr int kQrCode = 64;     // ZBAR_QRCODE
    constexpr int kEnable = 0;      // ZBAR_CFG_ENABLE
    constexpr unsigned long kGrey = 'Y' | ('8' << 8) | ('0' << 16) | (static_cast<unsigned long>('0') << 24);
    const QImage grey = picture.convertToFormat(QImage::Format_Grayscale8);
    QByteArray raw;
    for (int y = 0; y < grey.height(); ++y)
        raw.append(reinterpret_cast<const char *>(grey.constScanLine(y)), grey.width());
    zbar_image_scanner_s *scanner = zbar_image_scanner_create();
    zbar_image_scanner_set_config(scanner, kAllSymbols, kEnable, 0);
    zbar_image_scanner_set_config(scanner, kQrCode, kEnable, 1);
    zbar_image_s *image = zbar_image_create();
    zbar_image_set_format(image, kGrey);
    zbar_image_set_size(image, unsigned(grey.width()), unsigned(grey.height()));
    zbar_image_set_data(image, raw.constData(), static_cast<unsigned long>(raw.size()), nullptr);
    zbar_scan_image(scanner, image);
    QStringList out;
    for (const zbar_symbol_s *symbol = zbar_image_first_symbol(image); symbol; symbol = zbar_symbol_next(symbol))
        out << QString::fromUtf8(zbar_symbol_get_data(symbol));
    zbar_image_destroy(image);
    zbar_image_scanner_destroy(scanner);
    return out;
}

} // namespace vamlor::test
