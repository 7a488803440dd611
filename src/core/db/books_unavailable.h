#pragma once

#include "core/db/db_error.h"

#include <QString>

namespace vamlor::db {

// The local database cannot serve as this computer's books: it cannot be
// opened or read, or it is missing or empty although this computer had
// books. Start-up then loads nothing and starts no sync, so that nothing is
// written over what is left of the books.
class BooksUnavailable : public DbError
{
public:
    enum class Kind {
        CannotOpen,  // SQLite refused the file (damaged, not a database, no access)
        Missing,     // no file, or an empty one, where this computer had books
        NewerSchema, // written by a newer version of the program: its tables may mean what this one does not
                     // know
        Incomplete,  // the books stop short of the last operation confirmed: a damaged or cut log
    };

    BooksUnavailable(Kind kind, const std::string &message, QString path, int code = 0)
        : DbError(message, code), kind_(kind), path_(std::move(path))
    {
    }
    Kind kind() const { return kind_; }
    // The database file the program looked for.
    const QString &path() const { return path_; }

private:
    Kind kind_;
    QString path_;
};

} // namespace vamlor::db
