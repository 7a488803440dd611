#pragma once

#include "acc/op_result.h"

#include <QString>

namespace vamlor::models {

// Reading an amount typed by the user with the JavaScript Number rules. A
// text that is no number, and one that reads as infinite ("1e400",
// "Infinity"), is refused with the same message: nothing that is not a
// finite number may reach the books.
class AmountText
{
public:
    AmountText() = delete;

    // "أدخل مبلغًا صحيحًا"
    static QString invalidAmountMessage();
    // The amount when it is a finite number above 0, else the refusal.
    static acc::OpResult<double> positive(const QString &text);
    // The number when it is finite; NaN and the infinities give none.
    static std::optional<double> finite(const QString &text);
};

} // namespace vamlor::models
