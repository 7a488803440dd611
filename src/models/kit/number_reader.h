#pragma once

#include "core/js/value.h"

#include <QString>

#include <optional>

namespace vamlor::models {

// Reads the amounts and quantities typed into the pages' forms. Texts are
// read as the books read numbers (numberJs: "" is 0, "1e3" is 1000), but
// nothing that is not a finite number reaches the books: "Infinity" and
// "1e400" would turn every total they touch into nonsense, and JSON cannot
// carry them.
class NumberReader
{
public:
    NumberReader() = delete;
    // The number of the text, none when it is NaN or infinite.
    static std::optional<double> finite(const QString &text);
    static std::optional<double> finite(const js::Value &value);
    // For fields whose unreadable text has a rule of its own (most read it
    // as 0): such a text gives whenNotNumber; an infinite value still none.
    static std::optional<double> read(const QString &text, double whenNotNumber = 0);
    // For fields read as parseFloat reads them (the leading number of the
    // text: "10g" is 10): a text without one gives whenNotNumber; an
    // infinite value ("1e999") none.
    static std::optional<double> leading(const QString &text, double whenNotNumber = 0);
    // Whether a computed amount may be stored.
    static bool isStorable(double value);
    // The message shown when a field holds no finite number.
    static QString notANumberMessage();
};

} // namespace vamlor::models
