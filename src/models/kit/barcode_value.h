#pragma once

#include "core/js/value.h"

#include <QString>

#include <optional>

namespace vamlor::models {

// How every page reads an item's barcode from a record.
class BarcodeValue
{
public:
    // The value's text form (empty for null and absent values, JavaScript's
    // number text for numbers), trimmed; none when that is empty or exactly
    // the dash "—" that some records store for "no barcode".
    static std::optional<QString> normalize(const js::Value &value);
};

} // namespace vamlor::models
