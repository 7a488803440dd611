#pragma once

#include <cmath>

namespace vamlor::js {

// The largest amount or quantity the books take, in magnitude: a million
// million. No pharmacy's price, stock or till comes near it, and below it a
// double still holds every cent of a sum of many such amounts (2^53 cents is
// about 9e13), so totals, balances and the JSON of the books stay exact to
// the cent. One bound for money and quantities alike: what the pages read,
// what the store accepts and what replies and imported files may carry.
inline constexpr double kBooksLimit = 1e12;

// Whether the number is finite and within kBooksLimit either side of 0.
inline bool withinBooksLimit(double value)
{
    return std::isfinite(value) && std::fabs(value) <= kBooksLimit;
}

} // namespace vamlor::js
