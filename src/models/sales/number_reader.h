#pragma once

#include "core/js/value.h"

#include <QString>

#include <optional>

namespace vamlor::models {

// Reads the amounts and quantities typed into the sales documents' forms.
// Texts are read as the books read numbers (numberJs: "" is 0, "1e3" is
// 1000), but nothing that is not a finite number gets through: letters,
// "Infinity" and "1e400" would reach the books as NaN or Infinity, which the
// journal cannot balance and JSON cannot carry.
class NumberReader
{
public:
    NumberReader() = delete;

    // The number of the text, none when it is NaN or infinite.
    static std::optional<double> finite(const QString &text);
    static std::optional<double> finite(const js::Value &value);
    // The message shown when a field holds no finite number.
    static QString notANumberMessage();
};

} // namespace vamlor::models
