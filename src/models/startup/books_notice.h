#pragma once

#include "core/db/local_db.h"

#include <QList>
#include <QStringList>

namespace vamlor::models {

// The words for the stored rows that the books' load could not read and set
// aside (AccBootstrap::setAsideAtLoad): one line per collection or map, in the
// order they were met, for the frame to show as notices.
class BooksNotice
{
public:
    BooksNotice() = delete;

    static QStringList setAsideNotices(const QList<db::LocalDb::SetAsideRow> &rows);
};

} // namespace vamlor::models
