#pragma once

#include "core/js/js_values.h"

namespace vamlor::models {

// A field of a record that holds a truthy value. A key the record does not
// hold reads as the absent-key marker, which is truthy by the value rules;
// the records' fields count it as not given.
inline bool given(const js::Value &value)
{
    return !value.isUndefined() && js::truthy(value);
}

// The text of a given field (its jsStr, which is also its escStr); an empty
// text for one not given (missing, null, false, 0 or an empty text).
inline QString givenText(const js::Value &value)
{
    return given(value) ? js::escStr(value) : QString();
}

} // namespace vamlor::models
