#pragma once

#include "core/js/value.h"

#include <QString>

// Amounts as pharmacy screens show them: two decimals, no grouping, ASCII
// digits, then the currency symbol of the open pharmacy.
namespace vamlor::format {

// fmt(value), a blank and currentCurrencySymbol(): 1234.5 gives "1234.50 ل.س".
// The symbol is read at each call, so a change of currency shows at the next
// repaint.
QString money(const js::Value &value);

// The symbol that money() appends. It is "ل.س" until a pharmacy session sets
// its own; UI thread only.
QString currentCurrencySymbol();
void setCurrentCurrencySymbol(const QString &symbol);

} // namespace vamlor::format
