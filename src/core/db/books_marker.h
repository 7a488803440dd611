#pragma once

#include <QString>

#include <optional>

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
    qint64 lastOperation = 0; // 0: none recorded (also a marker of an older program); may lag the record

    bool operator==(const BooksMarker &) const = default;
};

// Reads and writes the marker file. It changes when the books do as a
// whole (first books, another database); the last operation of each
// commit is named in place beside it (LastOperationRecord).
class BooksMarkerFile
{
public:
    BooksMarkerFile() = delete;

    // None when there is no marker or it cannot be read (it is then written
    // afresh from the database found).
    static std::optional<BooksMarker> read(const QString &path);
    // Replaces the file whole, on the disk before it returns.
    static void write(const QString &path, const BooksMarker &marker);
};

} // namespace vamlor::db
