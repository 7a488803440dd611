#pragma once

#include <QIcon>
#include <QString>

namespace vamlor::ui {

// The sale buttons' icons: 24 x 24 SVG drawings of one colour each.
class PosIcons
{
public:
    PosIcons() = delete;
    static QString svg(const QString &key); // save, invoice, card, print, delete, barcode, clear, return, customer
    static QIcon icon(const QString &key, int sizeUnits);
};

} // namespace vamlor::ui
