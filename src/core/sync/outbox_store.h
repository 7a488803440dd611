#pragma once

#include "core/js/value.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QThreadPool;

namespace vamlor::sync {

// The queue of server writes that could not be sent yet or must wait behind
// older ones. Each item is one small JSON file in the outbox folder, named by
// its sequence number, and the same items are kept in memory in queue order.
// Every file write is finished and flushed to the disk before the call
// returns, so a queued write survives a crash or a power cut the moment
// add() returns (but for items written aside, below); a write cut short is
// repaired (or dropped) at the next open.
//
// Item keys, in this order: id ("q", the epoch microseconds and 32 hex
// digits of 128 secure random bits, so unique whatever the clock does), seq,
// method, path, body (JSON text or null), token (null for anonymous
// requests), description, queued_at (epoch ms),
// pharmacy_id, auth_failed (0 or 1), and base_url when the caller named the
// server address the item was queued for. In memory the token is clear text;
// on disk it is protected like the session tokens of the preferences.
//
// Runs on the UI thread; every call touches at most the files of the items
// it changes, synchronously but for the writes aside and removeAfter(),
// whose file work runs on a thread of the store's own, in the order asked.
class OutboxStore
{
public:
    OutboxStore();
    ~OutboxStore();
    OutboxStore(const OutboxStore &) = delete;
    OutboxStore &operator=(const OutboxStore &) = delete;

    static OutboxStore &instance();
    // Replaces the process store; nullptr restores the default one. Not owned.
    static void setInstance(OutboxStore *store);
    // Replaces the default store with a closed, empty one.
    static void resetForTests();

    // Binds the store to a folder (created when missing) and loads its items,
    // repairing writes that a crash interrupted and setting aside files that
    // cannot be read. The sequence counter never goes down, even on a reopen.
    // An item whose stored token cannot be unprotected (another user, a lost
    // key) is kept with that text as its token and marked auth-failed in
    // memory, so it waits until a sign-in re-tags it. Throws
    // std::runtime_error when the folder cannot be created.
    void open(const QString &folder);
    bool isOpen() const { return !directory_.isEmpty(); }
    // The bound folder; empty until open().
    QString directory() const { return directory_; }

    // Queues one request and returns its id once its file is on the disk.
    // body: a map or list, or null/undefined for none; for paths under
    // "/pharmacy-data/" a map body gains `op_id` = the item id, so that the
    // server can recognise a write it has already applied. baseUrl: the API
    // address the request is meant for; empty leaves the key out (the item
    // then counts as queued for whatever address is current).
    // Throws std::logic_error "OutboxStore is not open" before open(), and
    // std::runtime_error when the file cannot be written or the token cannot
    // be protected; the item is then not queued.
    //
    // Aside: for a request its caller can make again from what it keeps on
    // the disk itself (the upload marks of the books). The item is queued at
    // once and its file is written off the interface thread; written(id)
    // tells when the file is on the disk, and nothing may send the item
    // before. A crash before then loses the item, which its caller makes
    // again; a failed write drops it (its caller sends the change anew).
    enum class Write { Now, Aside };
    QString add(const QString &method, const QString &path, const js::Value &body,
                const std::optional<QString> &token, const std::optional<QString> &description,
                const std::optional<QString> &pharmacyId, const QString &baseUrl = {},
                bool authFailed = false, Write how = Write::Now);
    // Whether the item's file is on the disk, once known: true at once for
    // an item written by add() itself, false for one whose write failed
    // (no longer queued then) or an unknown id.
    QFuture<bool> written(const QString &id) const;

    // Copies of all items in queue order.
    QList<js::Record> all() const { return items_; }
    qsizetype count() const { return items_.size(); }

    using ItemTest = std::function<bool(const js::Record &)>;
    using ItemPatch = std::function<js::Record(const js::Record &)>;
    // For every item the test accepts, sets the entries of patch(item) (keys
    // it already has keep their place), rewrites its file and keeps its place
    // in the queue. Returns the number of items changed. A write error is
    // thrown after the items before it were changed.
    int update(const ItemTest &test, const ItemPatch &patch);

    // Removes the first item with this id and its file; unknown ids are ignored.
    void remove(const QString &id);
    // Removes the item from the queue now and its file off the interface
    // thread once `after` has finished (what the item's answer wrote is on
    // the disk): until then a crash leaves the file, and the item is sent
    // again under its key, its answer recorded once more.
    void removeAfter(const QString &id, QFuture<void> after);
    // Takes out of the queue an item whose write aside failed.
    void dropUnwritten(const QString &id);
    // Waits until every file write and removal handed off the interface
    // thread has ended.
    void waitForFiles() const;

    // Whether an item carries exactly this token and is not marked auth-failed.
    bool hasSendableFor(const QString &token) const;

    // Whether the item is marked as refused by the server for its token.
    static bool isAuthFailed(const js::Record &item);

    // Whether the item may be sent to the server at baseUrl: items that name
    // no address (queued before addresses were recorded) may.
    static bool queuedFor(const js::Record &item, const QString &baseUrl);

    // The file of a sequence number: 17 digits, zero-padded, and ".json".
    QString fileOf(qint64 seq) const;

private:
    void write(const js::Record &item) const;
    static std::optional<js::Record> parse(const QString &file);
    static QString newId();

    QString directory_;
    QList<js::Record> items_;
    qint64 seq_ = 0;
    // One thread, so the file work of the items runs in the order it was
    // asked for: an item's removal after its write.
    std::unique_ptr<QThreadPool> files_;
    // Items whose file is being written aside, by id.
    QHash<QString, QFuture<bool>> writing_;
    // The item's text as its file holds it (its token protected).
    QByteArray fileText(const js::Record &item) const;
    void removeFileAfter(qint64 seq, QFuture<void> after);
};

} // namespace vamlor::sync
