#pragma once

#include "core/js/value.h"

#include <optional>

namespace vamlor::acc {

// A range {"from", "to"} of plain local days with its bounds read once, for
// walks that test many dates: the same answers as inRange (store_values.h),
// which reads the bounds (a time-zone conversion each) at every call.
class DateRange
{
public:
    explicit DateRange(const js::Value &range);
    // A date that cannot be read is in every range; a bound that cannot be
    // read is ignored; `to` lasts until just before the next local midnight.
    bool contains(const js::Value &date) const;
    // Whether every date is in the range (no bound given).
    bool all() const { return all_; }
    // The first instant of the range and the first after it, when readable.
    const std::optional<double> &start() const { return start_; }
    const std::optional<double> &end() const { return end_; }

private:
    bool all_ = true;
    std::optional<double> start_;
    std::optional<double> end_; // exclusive
};

} // namespace vamlor::acc
