/*
 * Tests a reminder's stored status against the exact text "pending".
 */
#include "acc/views/reminder_view.h"

namespace vamlor::acc {

bool ReminderView::isPending() const
{
    return hasStatus(QStringLiteral("pending"));
}

} // namespace vamlor::acc
