#pragma once

#include "core/js/js_values.h"

namespace vamlor::models {

// A field of a record that holds a truthy value. A key the record does not
// hold reads as the absent-key marker, which is truthy by the value rules;
// the documents' fields count it as not given.
inline bool given(const js::Value &value)
{
    return js::present(value);
}

} // namespace vamlor::models
