#pragma once

#include "acc/op_result.h"

#include <QString>

namespace vamlor::models {

// The amount of money handed over in a payment, as typed. A text that is no
// finite number is refused with the shared not-a-number message
// (NumberReader); a number not above 0 with the payment's own message. The
// amount is kept in cents, so one that rounds to 0.00 is refused too: it
// would record a payment of nothing.
class AmountText
{
public:
    AmountText() = delete;

    // "أدخل مبلغًا صحيحًا"
    static QString invalidAmountMessage();
    // "المبلغ أقل من 0.01 — أدخل مبلغًا صحيحًا"
    static QString belowCentMessage();
    // The amount in cents when the text is a finite number above 0 that
    // keeps at least a cent, else the refusal.
    static acc::OpResult<double> positive(const QString &text);
    // The same rule for an amount already read as a number.
    static acc::OpResult<double> cents(double amount);
};

} // namespace vamlor::models
