#pragma once

#include <QByteArray>
#include <QString>
#include <QThreadPool>

#include <mutex>
#include <optional>
#include <utility>

namespace vamlor::db {

// What the books marker beside the local database ("vamlor_local.books")
// says: the identity of the database that holds this computer's books,
// whether it held any, and the number of the last operation committed to it.
// It lives outside the file so that it survives the file being emptied,
// deleted or replaced, or its log being damaged: the books opened must reach
// the operation it names.
struct BooksMarker
{
    QString dbId;
    bool hasBooks = false;
    qint64 lastOperation = 0; // 0: none recorded (also a marker of an older program)

    bool operator==(const BooksMarker &) const = default;
};

// Reads and writes the marker file. A marker written after a commit may
// only lag behind the database (a crash before it is written), never run
// ahead: it is written once the commit it names is on disk.
class BooksMarkerFile
{
public:
    BooksMarkerFile();
    // Waits for the writes still queued.
    ~BooksMarkerFile();
    BooksMarkerFile(const BooksMarkerFile &) = delete;
    BooksMarkerFile &operator=(const BooksMarkerFile &) = delete;

    // None when there is no marker or it cannot be read (it is then written
    // afresh from the database found).
    static std::optional<BooksMarker> read(const QString &path);
    // Writes now, after the writes queued before.
    void write(const QString &path, const BooksMarker &marker);
    // Writes off this thread: the marker of every committed operation, so
    // the operation does not wait for a second file to reach the disk. A
    // marker still waiting is replaced by a newer one.
    void writeLater(const QString &path, const BooksMarker &marker);
    void waitForWrites();

private:
    QThreadPool writer_;
    std::mutex mutex_;
    std::optional<std::pair<QString, QByteArray>> next_; // guarded by mutex_
    bool writing_ = false;                                // guarded by mutex_
};

} // namespace vamlor::db
