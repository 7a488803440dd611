#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace vamlor::models {

// What the frame asks of the session and the books behind it, so the frame
// needs neither the store nor the local database.
struct ShellSession
{
    // Refreshes the pharmacy's exchange rate when it is due. A failure keeps
    // the old rate in use (the next refresh tries again) and is only logged.
    static QCoro::Task<> refreshRate(QString pharmacyId);
    // How many writes wait for the server: the outbox's count, or the last
    // sync status when the database cannot be read.
    static int pendingUploads();
    // Signs out: the books are closed and the session and open tabs are
    // forgotten. What waits in the outbox stays for the next sign-in.
    static QCoro::Task<> signOut();
};

} // namespace vamlor::models
