/*
 * Widens a stored integer or double position to double; anything else gives -1.
 */
#include "acc/views/return_view.h"

namespace vamlor::acc {

double ReturnLineView::saleLinePosition() const
{
    const js::Value at = raw(kSaleLine);
    if (at.isInteger())
        return double(at.toInteger());
    return at.isDouble() ? at.toDouble() : -1;
}

} // namespace vamlor::acc
