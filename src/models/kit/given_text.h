#pragma once

#include "core/js/js_values.h"

namespace vamlor::models {

// The text of a record field that js::present counts as given (its jsStr,
// which is also its escStr); an empty text for one not given (missing, null,
// false, 0 or an empty text).
inline QString givenText(const js::Value &value)
{
    return js::present(value) ? js::escStr(value) : QString();
}

} // namespace vamlor::models
