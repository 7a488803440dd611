#include "acc/views/till_views.h"

namespace vamlor::acc {

namespace {

// Texts the till keeps as typed: only a stored text counts.
QString storedText(const js::Value &v)
{
    return v.isString() ? v.toString() : QString();
}

} // namespace

QString TillMovementView::reasonIfText() const
{
    return storedText(raw(kReason));
}

QString TillSessionView::cashierName() const
{
    return storedText(raw(kCashierName));
}

QString TillSessionView::closeNotes() const
{
    return storedText(raw(kCloseNotes));
}

} // namespace vamlor::acc
