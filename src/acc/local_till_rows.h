#pragma once

// The till sessions as rows of the local database.
//
// A session keeps every cash movement of its day, and every cash sale adds
// one: a session row holding them all would be encoded and written whole at
// each sale, a cost that grows through the day. A session is therefore
// stored "apart": its row without the list, and one row per movement. The
// rows of a session's movements carry its id and a token; the session row
// names the token it was written with, and only those rows are its list, in
// stored order (newest first, as the list is). Rows of an older token are
// never read again.
//
// A session row holding its list (as older programs write it, and as every
// write of the whole collection writes it) is read as it is, and is written
// apart at its next write.
//
// What the server receives does not change: the books hold each session
// whole, with its list; only its rows differ.
//
// UI thread only. Every write joins the operation's transaction; what this
// knows of the rows follows the operation's commit or rollback.

#include "core/db/local_db.h"
#include "core/js/value.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace vamlor::acc {

class LocalTillRows
{
public:
    // The sessions as the books hold them, each with its movements in order.
    // Throws what the database's reads throw.
    js::List load(db::LocalDb &db);

    // One session written (new or changed), `previous` the session as the
    // books held it before this write (none for a new one): its movements'
    // rows are written, and the session's own row is returned for the
    // caller to write with the other records of the change. A session whose
    // list the writer knows only took its first movement (`grownAtFront`
    // names the list, as CollectionChange::grownAtFront) is not compared
    // with `previous`, which may then be left out.
    js::Record written(db::LocalDb &db, const js::Record &session, const std::optional<js::Record> &previous,
                       const QString &grownAtFront = {});
    // Sessions the books no longer hold: their movements' rows go too.
    void removed(db::LocalDb &db, const QStringList &ids);
    // Every session was written with its list in its row (a write of the
    // whole collection): no movement row is a session's any more.
    void allWhole(db::LocalDb &db);
    // These sessions were written with their lists in their rows.
    void writtenWhole(db::LocalDb &db, const QStringList &ids);

    void commit();
    void rollback();

    // The entity of the movements' rows.
    static QString movementEntity();

private:
    // A session stored apart: its rows are numbered seq = next - count ..
    // next - 1, the newest movement (the list's first) holding next - 1.
    struct Apart
    {
        QString token;
        qint64 next = 0;
        qint64 count = 0;
    };

    js::Record writeAllMovements(db::LocalDb &db, const QString &id, const js::Record &session,
                                 const js::List &movements);
    void dropRows(db::LocalDb &db, const QString &id);
    void set(const QString &id, std::optional<Apart> apart);

    // Forgets what it knew of rows of another database than the one it read
    // (books set aside or replaced without a new load): every session is
    // then written apart anew.
    void keepTo(db::LocalDb &db);

    QHash<QString, Apart> apart_; // by session id, as committed plus this operation's writes
    const void *readFrom_ = nullptr; // the connection apart_ was read from
    // Each session's entry before this operation first changed it.
    QHash<QString, std::optional<Apart>> undo_;
    std::optional<QHash<QString, Apart>> undoAll_; // before allWhole
};

} // namespace vamlor::acc
