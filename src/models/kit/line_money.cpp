/*
 * Prices one line, rounding the discount and the total but leaving the gross as multiplied.
 */
#include "models/kit/line_money.h"

#include "core/js/number_text.h"

namespace vamlor::models {

LineMoney LineMoney::of(double qty, double unitPrice, double discountPct)
{
    LineMoney m;
    m.gross = qty * unitPrice;
    // 3 at 9.99 less 10 percent: 2.997 becomes 3.00, leaving 26.97.
    m.discount = js::roundMoney(discountPct / 100 * m.gross);
    m.total = js::roundMoney(js::roundMoney(m.gross) - m.discount);
    return m;
}

} // namespace vamlor::models
