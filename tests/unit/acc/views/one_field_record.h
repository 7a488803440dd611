#pragma once

#include "core/js/value.h"

#include <QLatin1StringView>

namespace vamlor::acc::test {

// A record holding one field; an absent value gives an empty record, so a
// table of cases can try a reader on a missing key too.
inline js::Record one(QLatin1StringView key, const js::Value &v)
{
    js::Record r;
    if (!v.isUndefined())
        r.insert(key, v);
    return r;
}

} // namespace vamlor::acc::test
