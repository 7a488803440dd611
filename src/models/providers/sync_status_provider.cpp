/*
 * Relays the sync engine's status to watchers without keeping a copy: value asks the engine each
 * time, and statusChanged is forwarded signal to signal. Once the engine is destroyed, value
 * returns none.
 */
#include "models/providers/sync_status_provider.h"

#include "core/sync/sync_engine.h"

namespace vamlor::models {

SyncStatusProvider::SyncStatusProvider(sync::SyncEngine &engine, QObject *parent)
    : QObject(parent), engine_(&engine)
{
    connect(&engine, &sync::SyncEngine::statusChanged, this, &SyncStatusProvider::statusChanged);
}

std::optional<sync::SyncStatus> SyncStatusProvider::value() const
{
    return engine_ ? engine_->lastStatus() : std::nullopt;
}

QMetaObject::Connection SyncStatusProvider::watch(QObject *context, Listener listener)
{
    // Called before the connect below, which moves the listener and would leave nothing to call.
    if (const std::optional<sync::SyncStatus> last = value())
        listener(*last);
    return connect(this, &SyncStatusProvider::statusChanged, context, std::move(listener));
}

SyncStatusProvider &syncStatusProvider()
{
    static auto *provider = new SyncStatusProvider(sync::SyncEngine::instance());
    return *provider;
}

} // namespace vamlor::models
