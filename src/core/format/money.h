#pragma once

#include "core/js/value.h"

#include <QString>

// Amounts as pharmacy screens show them: two decimals, no grouping, ASCII
// digits, then the currency symbol of the open pharmacy.
namespace vamlor::format {

// fmt(value), a blank and currentCurrencySymbol(): 1234.5 gives "1234.50 ل.س",
// a negative amount as minusAtLeft writes it. The symbol is read at each call,
// so a change of currency shows at the next repaint.
QString money(const js::Value &value);

// An amount's text that reads the same on a line of either direction: one
// that holds a minus is led by a left-to-right mark (U+200E), as Arabic writes
// a negative amount in Latin figures, so that the minus stays at the left of
// its figures ("-500.00 ل.س"). On a right-to-left line it would go to their
// right ("500.00-") and in a left-to-right cell to their left.
QString minusAtLeft(const QString &amount);

// The symbol that money() appends. It is "ل.س" until a pharmacy session sets
// its own; UI thread only.
QString currentCurrencySymbol();
void setCurrentCurrencySymbol(const QString &symbol);

} // namespace vamlor::format
