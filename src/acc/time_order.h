#pragma once

#include <QList>

#include <vector>

namespace vamlor::acc {

// Positions 0..n-1 ordered by the times (earliest first, or latest first
// when descending) by the store's stable merge sort: equal and unreadable
// (NaN) times keep their order. The times are read beforehand, once each, so
// that a long list (a statement, the whole journal) is not parsed again at
// every comparison, and the sort moves positions only.
QList<qsizetype> stableTimeOrder(const std::vector<double> &times, bool descending = false);

} // namespace vamlor::acc
