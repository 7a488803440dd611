/*
 * Gives a staff member's id as text by JavaScript's string conversion.
 */
#include "acc/views/staff_member_view.h"

#include "core/js/js_values.h"

namespace vamlor::acc {

QString StaffMemberView::idText() const
{
    return js::jsStr(raw(kId));
}

} // namespace vamlor::acc
