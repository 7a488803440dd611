#pragma once

#include "core/js/value.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace vamlor::models {

// Who the books are kept for and who is at the controls, as pages and the
// till read them once when they open.
class CurrentSession
{
public:
    CurrentSession() = delete;

    // The signed-in pharmacy's id (session provider, else the session),
    // normalised as the store keeps it; "p_demo" when nobody is signed in.
    static js::Value currentAccPid();
    // The name written into records as the one who made them: the active
    // staff member's name, or "المالك" for the owner or when the stored
    // member cannot be read. Never fails.
    static QCoro::Task<QString> currentUserName(QString pharmacyId);
    static QString ownerName() { return QStringLiteral("المالك"); }
};

} // namespace vamlor::models
