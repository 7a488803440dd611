#pragma once

#include <QFile>
#include <QString>

namespace vamlor::db {

// How far the books reach, beside the database ("vamlor_local.last"): the
// number of the last operation confirmed, written before the operation
// returns. The database's write-ahead log is read at the next start only up
// to its first damage, silently; the books found short of this number are
// then known to have lost confirmed operations.
//
// It is written in place, without waiting for the disk: a process killed
// right after leaves it in the system's cache, which reaches the disk after
// it. The disk gets it lazily (sync(), beside the log's copy into the file):
// after a power cut it may lag, never run ahead, since it is written only
// once the operation it names is on the disk. Two slots, each checksummed,
// taken in turn: a write cut part-way spoils only its own slot, and the
// other still names the operation before.
class LastOperationRecord
{
public:
    LastOperationRecord() = default;
    LastOperationRecord(const LastOperationRecord &) = delete;
    LastOperationRecord &operator=(const LastOperationRecord &) = delete;

    // Opens (creating) the record for writing; a record that cannot be
    // opened names nothing, with a warning.
    void open(const QString &path);
    void close();
    // Names `number` as the last operation of the database `dbId`.
    void put(const QString &dbId, qint64 number);

    // The highest number a whole slot names for the database `dbId`; 0 when
    // none does (no record, another database's, or spoilt).
    static qint64 read(const QString &path, const QString &dbId);
    // Puts what was written on the disk. Any thread.
    static void sync(const QString &path);

private:
    QFile file_;
    bool warned_ = false;
};

} // namespace vamlor::db
