#pragma once

#include "core/js/value.h"
#include "models/access/staff_access_snapshot.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace vamlor::models {

// Who may rewrite what the books already hold on the purchasing pages: a
// posted purchase (edit, delete) and a supplier payment. Hiding the buttons
// is not enough; the page models ask here before they write, and every such
// change is written to the activity log with the name of who made it.
//
// What a member may do is decided by what is hidden from him, never by his
// role: allowed are the owner (no staff member active) and a known member
// who can see the page; refused are locked access, a member the books do
// not know, and a member the page is hidden from.
class PurchasingAccess
{
public:
    // The refusal text, or none when the change is allowed.
    static std::optional<QString> refusal(const StaffAccessSnapshot &snapshot, const QString &pageLocation);
    static QString refusedMessage();

    // The name the activity log records for who is at the controls; read
    // before the change, so that the change and its log entry are written in
    // one store operation.
    static QCoro::Task<QString> actorName(js::Value pharmacyId);
};

} // namespace vamlor::models
