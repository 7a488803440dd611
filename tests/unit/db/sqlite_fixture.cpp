/*
 * Sets up and inspects SQLite files for tests through the raw C API. The overloads taking a path
 * open a short-lived connection and pass it to those taking a handle. SQL errors are recorded as
 * non-fatal test failures, so the calling test keeps running.
 */
#include "sqlite_fixture.h"

#include <QFile>
#include <gtest/gtest.h>

#include <sqlite3.h>

namespace vamlor::test {
namespace {

struct Handle
{
    explicit Handle(const QString &path)
    {
        if (sqlite3_open(QFile::encodeName(path).constData(), &db) != SQLITE_OK)
            ADD_FAILURE() << "cannot open " << path.toStdString();
    }
    // sqlite3_open usually hands back a connection even when it fails, so closing is
    // unconditional; a null handle is a no-op.
    ~Handle() { sqlite3_close(db); }
    sqlite3 *db = nullptr;
};

} // namespace

void createVersion1Database(const QString &path, const QStringList &statements)
{
    Handle h(path);
    // sqlite3_exec stops at the first failing statement, so user_version becomes 1 only once every
    // table and the index exist.
    execSql(h.db,
            QStringLiteral(
                "CREATE TABLE local_records (entity TEXT NOT NULL, record_id TEXT NOT NULL, pharmacy_id TEXT,"
                " data TEXT NOT NULL, updated_at INTEGER NOT NULL, PRIMARY KEY (entity, record_id));"
                "CREATE INDEX idx_local_records_entity ON local_records(entity, pharmacy_id);"
                "CREATE TABLE sync_outbox (id TEXT PRIMARY KEY, method TEXT NOT NULL, path TEXT NOT NULL,"
                " body TEXT, token TEXT, description TEXT, queued_at INTEGER NOT NULL);"
                "CREATE TABLE api_cache (cache_key TEXT PRIMARY KEY, data TEXT NOT NULL,"
                " cached_at INTEGER NOT NULL);"
                "PRAGMA user_version = 1;"));
    for (const QString &sql : statements)
        execSql(h.db, sql);
}

void execSql(sqlite3 *db, const QString &sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error) != SQLITE_OK)
        ADD_FAILURE() << "SQL failed: " << (error ? error : "?") << "\n" << sql.toStdString();
    // The message is allocated by SQLite and must be released with its own function; after success
    // it is still null, which is accepted.
    sqlite3_free(error);
}

void execSql(const QString &path, const QString &sql)
{
    Handle h(path);
    execSql(h.db, sql);
}

QStringList queryColumn(sqlite3 *db, const QString &sql)
{
    QStringList out;
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "SQL failed: " << sqlite3_errmsg(db) << "\n" << sql.toStdString();
        return out;
    }
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        // Checked before the text is read: a null pointer would give an empty string, making NULL
        // look like ''.
        if (sqlite3_column_type(stmt, 0) == SQLITE_NULL)
            out.append(QStringLiteral("<null>"));
        else
            out.append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0))));
    }
    // Must come before the connection closes, since sqlite3_close refuses while a statement is
    // still open.
    sqlite3_finalize(stmt);
    return out;
}

QStringList queryColumn(const QString &path, const QString &sql)
{
    Handle h(path);
    return queryColumn(h.db, sql);
}

} // namespace vamlor::test
