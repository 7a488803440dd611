#pragma once

#include "core/js/value.h"

#include <QDate>

#include <optional>

namespace vamlor::models {

// Whole local calendar days from today to an expiry date, as the store
// counts them, without parsing the same plain date again and again: a list
// of 20,000 items asks this for every item at every redraw. A plain
// yyyy-MM-dd is read directly (out-of-range parts roll over: 2025-02-30 is
// 2 March); any other value goes through the store's own reading.
class StockDays
{
public:
    // today: the local date of nowMs.
    StockDays(qint64 nowMs);

    std::optional<qint64> until(const js::Value &value) const;
    // The expiry window of a day count (the store's table), none beyond 180.
    static std::optional<js::Record> windowOf(const std::optional<qint64> &days);

private:
    qint64 nowMs_;
    QDate today_;
};

} // namespace vamlor::models
