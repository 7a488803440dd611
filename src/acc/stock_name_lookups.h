#pragma once

#include "acc/lookup_warmup.h"

#include <QList>

namespace vamlor::acc {

// The stock's lookups by barcode and by name, through which a line of a
// purchase finds its item (StockBook::findStockByNameOrBarcode).
QList<LookupName> stockNameLookups();

} // namespace vamlor::acc
