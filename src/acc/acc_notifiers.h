#pragma once

#include "acc/books_change.h"

#include <QObject>
#include <QString>

#include <optional>

namespace vamlor::acc {

// The process-wide notices of the store. Screens that show accounting data
// refresh what booksChanged names (or reload on accRemoteRevision); the frame
// shows a non-empty accSyncRejection as an error toast and then clears it.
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

    // Told after every committed operation of the store (AccountingDB::onCommitted).
    void tellBooksChanged(const BooksChange &change) { Q_EMIT booksChanged(change); }

    // Back to the start values (tests).
    void resetForTests();

Q_SIGNALS:
    void accRemoteRevision(int revision);
    // Empty text when the notice was cleared.
    void accSyncRejection(const QString &message);
    // What a committed operation changed (local or from the server).
    void booksChanged(const vamlor::acc::BooksChange &change);
    // A full download set aside records the server lacks; the text says
    // how many and of what.
    void recordsSetAside(const QString &message);
    // A full download lacks a large share of a collection and leaves it as
    // it is until the user answers (AccountingDB::heldDrops).
    void downloadHeld();
    // Start-up has loaded the whole books and built the counter's search,
    // the first of the lookups it builds after: light work ahead of need
    // (a walk of a collection, not a lookup) may start then, beside the
    // rest of them.
    void counterWarm();
    // Start-up has loaded the whole books and built the lookups it builds
    // after (LookupWarmup::warmAfterLoad): work done ahead of need starts
    // then, never in the way of the counter's first keys.
    void booksWarm();

private:
    int remoteRevision_ = 0;
    std::optional<QString> syncRejection_;
};

} // namespace vamlor::acc
