/*
 * Unwraps the contact card from a reply, checking for a map at both levels.
 */
#include "acc/views/support_contact_view.h"

namespace vamlor::acc {

js::Record SupportContactView::of(const js::Value &reply)
{
    const js::Value c = reply.isMap() ? reply.toMap().value(kContact) : js::Value();
    return c.isMap() ? c.toMap() : js::Record();
}

} // namespace vamlor::acc
