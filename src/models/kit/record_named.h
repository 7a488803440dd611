#pragma once

#include "core/js/js_values.h"
#include "core/js/value.h"

#include <QString>

#include <cmath>
#include <optional>

namespace vamlor::models {

// The record a change notice names: notices carry ids as text, while a file
// may have brought a document's id as a number, which the store finds only
// under the number itself.
template <class Books>
std::optional<js::Record> recordNamed(const Books &books, const QString &key, const QString &id)
{
    if (std::optional<js::Record> found = books.findById(key, js::Value(id)))
        return found;
    bool isNumber = false;
    const double number = id.toDouble(&isNumber);
    if (!isNumber || js::jsStr(js::Value(number)) != id)
        return std::nullopt;
    // A whole number may be stored as an integer or as a double.
    if (std::trunc(number) == number && std::abs(number) < 9007199254740992.0) {
        if (std::optional<js::Record> found = books.findById(key, js::Value(qint64(number))))
            return found;
    }
    return books.findById(key, js::Value(number));
}

} // namespace vamlor::models
