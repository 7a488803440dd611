#pragma once

#include "acc/op_result.h"

#include <QString>

namespace vamlor::models {

// The amount of money a customer hands over, as typed. A text that is no
// finite number is refused with the shared not-a-number message
// (NumberReader); a number not above 0 with the payment's own message.
class AmountText
{
public:
    AmountText() = delete;

    // "أدخل مبلغًا صحيحًا"
    static QString invalidAmountMessage();
    // The amount when it is a finite number above 0, else the refusal.
    static acc::OpResult<double> positive(const QString &text);
};

} // namespace vamlor::models
