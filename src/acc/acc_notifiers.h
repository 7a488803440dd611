#pragma once

#include "acc/store_change.h"

#include <QObject>
#include <QString>

#include <optional>

namespace vamlor::acc {

// The two process-wide notices of the store's server binding. Screens that
// show accounting data reload on accRemoteRevision; the frame shows a
// non-empty accSyncRejection as an error toast and then clears it.
//
// UI thread only.
class AccNotifiers : public QObject
{
    Q_OBJECT

public:
    static AccNotifiers &instance();

    // Starts at 0; goes up by one each time remote data was applied.
    int remoteRevision() const { return remoteRevision_; }
    void raiseRemoteRevision();

    // The message of the last refused or unsendable change; none once the
    // frame has shown it.
    std::optional<QString> syncRejection() const { return syncRejection_; }
    void setSyncRejection(std::optional<QString> message);

    // Tells the listeners what a committed store operation changed.
    void publishStoreChange(const StoreChange &change) { Q_EMIT storeChanged(change); }

    // Back to the start values (tests).
    void resetForTests();

Q_SIGNALS:
    void accRemoteRevision(int revision);
    // Empty text when the notice was cleared.
    void accSyncRejection(const QString &message);
    // After every committed store operation that wrote something (local
    // work, pulls and downloads alike).
    void storeChanged(const vamlor::acc::StoreChange &change);

private:
    int remoteRevision_ = 0;
    std::optional<QString> syncRejection_;
};

} // namespace vamlor::acc
