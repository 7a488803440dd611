#pragma once

#include <QString>
#include <QStringView>

// Texts under which stock items are compared: names and codes typed at the
// counter or read from old documents often carry stray blanks, a byte order
// mark or other letter case.
namespace vamlor::acc::stock {

// js::jsTrim and lower case: the comparison form of item names and loose
// barcodes.
QString nameKey(QStringView text);

} // namespace vamlor::acc::stock
