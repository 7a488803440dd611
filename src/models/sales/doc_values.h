#pragma once

#include "acc/views/sale_view.h"
#include "core/js/js_values.h"
#include "models/kit/given_text.h"

namespace vamlor::models {

// A field of a record that holds a truthy value. A key the record does not
// hold reads as the absent-key marker, which is truthy by the value rules;
// the documents' fields count it as not given.
inline bool given(const js::Value &value)
{
    return js::present(value);
}

// The lines of a sale or a return; a document whose "items" is not a list has
// none.
inline js::List documentItems(const js::Record &document)
{
    return acc::DocumentView(document).items();
}

} // namespace vamlor::models
