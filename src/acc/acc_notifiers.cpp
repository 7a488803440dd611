/*
 * Keeps the store's process-wide notices; each setter stores its value before emitting, so a slot
 * that reads the getter sees the new state.
 */
#include "acc/acc_notifiers.h"

namespace vamlor::acc {

AccNotifiers &AccNotifiers::instance()
{
    static AccNotifiers notifiers;
    return notifiers;
}

void AccNotifiers::raiseRemoteRevision()
{
    ++remoteRevision_;
    Q_EMIT accRemoteRevision(remoteRevision_);
}

void AccNotifiers::setSyncRejection(std::optional<QString> message)
{
    syncRejection_ = std::move(message);
    Q_EMIT accSyncRejection(syncRejection_.value_or(QString()));
}

// Emits nothing, so connected slots are not told.
void AccNotifiers::resetForTests()
{
    remoteRevision_ = 0;
    syncRejection_.reset();
}

} // namespace vamlor::acc
