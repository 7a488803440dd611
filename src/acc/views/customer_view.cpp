/*
 * Reads a customer's loyalty points as a whole number through js::pi.
 */
#include "acc/views/customer_view.h"

#include "core/js/js_values.h"

namespace vamlor::acc {

qint64 CustomerView::loyaltyPoints() const
{
    return js::pi(raw(kLoyaltyPoints));
}

} // namespace vamlor::acc
