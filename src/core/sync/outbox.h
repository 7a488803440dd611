#pragma once

#include "core/js/value.h"

#include <QFuture>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace vamlor::db {
class LocalDb;
}

namespace vamlor::sync {

class OutboxStore;

// The outbox as the rest of the program sees it: the queue of OutboxStore,
// opened in the folder "outbox" beside the local database once that database
// is open, and the questions the sync engine, the sessions and the books ask
// of it. Opening moves the rows older programs kept in the database's outbox
// table into the folder, oldest first; a row whose body is not JSON is set
// aside whole as a ".bad" file there (its token protected), so one damaged
// row cannot keep the queue shut. The database knows nothing of the outbox:
// the dependency runs from here to it.
//
// A light handle over the two services, made where it is used. UI thread
// only; failures are those of OutboxStore and of the database.
class Outbox
{
public:
    Outbox(OutboxStore &store, db::LocalDb &db) : store_(store), db_(db) {}
    // Over the process's outbox store and database.
    static Outbox current();

    // Whether the queue is open: opens it (and moves the old table's rows)
    // when the database is open and the queue is not yet.
    bool isOpen();
    // Opens the database first when needed; throws what opening throws.
    void open();

    // Queues one request for the server at baseUrl (empty: whatever address
    // is current) and answers its id; opens the database and the queue first.
    QString enqueue(const QString &method, const QString &path, const js::Value &body,
                    const std::optional<QString> &token, const std::optional<QString> &description,
                    const std::optional<QString> &pharmacyId, const QString &baseUrl = {});
    // The same for a request the caller makes again from its own records
    // when it is lost (the books' upload marks): its file is written off the
    // interface thread, and it is sent once that file is on the disk.
    QString enqueueAside(const QString &method, const QString &path, const js::Value &body,
                         const std::optional<QString> &token, const std::optional<QString> &description,
                         const std::optional<QString> &pharmacyId, const QString &baseUrl = {});
    // Whether the item's file is on the disk, once known (OutboxStore::written).
    QFuture<bool> written(const QString &id);
    // Takes out of the queue an item whose file could not be written.
    void dropUnwritten(const QString &id);
    // The items in queue order; none while the queue is not open.
    QList<js::Record> queue();
    int count();
    // Whether an item waits for a sign-in (the server refused its token).
    bool needsLogin();
    void markAuthFailed(const QString &id);
    // Takes the item out of the queue; its file goes once what the database
    // holds so far is on the disk (the answer recorded for it, which may
    // have been committed without waiting for the disk).
    void remove(const QString &id);
    bool hasToken(const QString &token);
    bool hasPharmacy(const QString &pharmacyId);
    // Moves the pharmacy's items, and when oldToken is set and differs from
    // newToken every item of oldToken, to newToken and clears their
    // auth-failed mark (items of oldToken also take the pharmacy id). Returns
    // the number of items rewritten. When baseUrl is given, only items queued
    // for that server address are touched: a token never moves to writes that
    // wait for another server.
    int retag(const QString &newToken, const std::optional<QString> &oldToken, const QString &pharmacyId,
              const QString &baseUrl = {});
    // Entities with queued "/pharmacy-data/<entity>" writes of the pharmacy.
    QSet<QString> entities(const QString &pharmacyId);

private:
    void moveLegacyRows();

    OutboxStore &store_;
    db::LocalDb &db_;
};

} // namespace vamlor::sync
