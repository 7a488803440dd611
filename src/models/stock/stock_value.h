#pragma once

#include "core/js/js_values.h"

namespace vamlor::models {

// How the stock pages read a record's field: a key the record does not hold
// counts as nothing, the same as null ("truthy" alone treats the absent-key
// marker as a value).
class StockValue
{
public:
    StockValue() = delete;

    static bool truthy(const js::Value &v) { return !v.isUndefined() && js::truthy(v); }
    // The field's text when it holds something, else "".
    static QString text(const js::Value &v) { return truthy(v) ? js::jsStr(v) : QString(); }
};

} // namespace vamlor::models
