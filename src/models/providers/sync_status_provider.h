#pragma once

#include "core/sync/sync_status.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

namespace vamlor::sync {
class SyncEngine;
}

namespace vamlor::models {

// The sync engine's status for the status bar: a new listener first gets the
// last published status, when there is one, and then every new one.
//
// UI thread only.
class SyncStatusProvider : public QObject
{
    Q_OBJECT

public:
    using Listener = std::function<void(const sync::SyncStatus &)>;

    // Follows this engine. Not owned.
    explicit SyncStatusProvider(sync::SyncEngine &engine, QObject *parent = nullptr);

    // The engine's last status, none before its first.
    std::optional<sync::SyncStatus> value() const;

    // Calls listener with the last status at once (when there is one) and
    // then with every new status, as long as context lives.
    QMetaObject::Connection watch(QObject *context, Listener listener);

Q_SIGNALS:
    void statusChanged(const vamlor::sync::SyncStatus &status);

private:
    QPointer<sync::SyncEngine> engine_;
};

// The process provider over SyncEngine::instance(), created on first use.
SyncStatusProvider &syncStatusProvider();

} // namespace vamlor::models
