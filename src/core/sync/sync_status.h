#pragma once

#include <QMetaType>

namespace vamlor::sync {

// What the status bar and the settings page show about the outbox.
struct SyncStatus {
    // The platform reports some network connection (true when it cannot tell).
    bool online = true;
    // Items waiting in the outbox.
    int pendingCount = 0;
    // Some item waits because the server refused its session (a new sign-in
    // sends it).
    bool needsLogin = false;
    // The last pass got no answer from the server (it is down, or the network
    // leads nowhere) although the platform reports a connection; an answer
    // from a later pass clears it.
    bool serverUnreachable = false;

    friend bool operator==(const SyncStatus &, const SyncStatus &) = default;
};

} // namespace vamlor::sync

Q_DECLARE_METATYPE(vamlor::sync::SyncStatus)
