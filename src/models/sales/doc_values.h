#pragma once

#include "core/js/js_values.h"
#include "models/kit/given_text.h"

namespace vamlor::models {

// The lines of a sale or a return; a document whose "items" is not a list has
// none.
inline js::List documentItems(const js::Record &document)
{
    using namespace Qt::StringLiterals;
    const js::Value items = document.value("items"_L1);
    return items.isArray() ? items.toArray() : js::List();
}

} // namespace vamlor::models
