#pragma once

#include "core/js/value.h"

#include <optional>

namespace vamlor::models {

// A nested object of a server reply as a record, or none when the value is
// anything else: reading a reply's sub-object never fails on a missing or
// mistyped key. The market and the warehouse read every nested object so.
std::optional<js::Record> asMap(const js::Value &value);

// Quantities and prices kept in a cart are stored through this so that 2.0 is
// written to JSON as 2: a finite number without a fraction becomes an integer,
// any other (a fraction, an infinity, not-a-number) stays the double.
js::Value _num(double x);

} // namespace vamlor::models
