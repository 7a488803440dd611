#pragma once

#include "core/js/value.h"

#include <QString>

#include <optional>

namespace vamlor::models {

// Reads the amounts and quantities typed into the pages' forms. Texts are
// read as the books read numbers (numberJs: "" is 0, "1e3" is 1000), with
// Arabic-Indic digits and the Arabic decimal separator as the digits they are
// ("١٢٫٥" is 12.5), but nothing that is not a finite number within the books'
// limit (js::kBooksLimit) reaches the books: "Infinity", "1e400" or "1e308"
// would turn every total they touch into nonsense, and JSON cannot carry the
// infinities.
class NumberReader
{
public:
    NumberReader() = delete;
    // The number of the text, none when it is NaN, infinite or beyond the
    // limit.
    static std::optional<double> finite(const QString &text);
    static std::optional<double> finite(const js::Value &value);
    // For fields whose unreadable text has a rule of its own (most read it
    // as 0): such a text gives whenNotNumber; an infinite value, or one
    // beyond the limit, still none.
    static std::optional<double> read(const QString &text, double whenNotNumber = 0);
    // The same for the fields that read the number a text begins with, as
    // parseFloat does ("12,5" is 12, "2abc" is 2): a text that begins with
    // none gives whenNotNumber.
    static std::optional<double> leading(const QString &text, double whenNotNumber = 0);
    // Whether a computed amount may be stored.
    static bool isStorable(double value);
    // The message shown when a field holds no number the books can take.
    static QString notANumberMessage();
};

} // namespace vamlor::models
