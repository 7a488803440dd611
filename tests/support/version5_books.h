#pragma once

// A books file as the program of schema version 5 left it: its tables as
// they were then, in the 4 KB pages it wrote, with `sales` rows as long as a
// sale of several lines (longer than a 4 KB page keeps in itself). The SQL
// is kept here, apart from the program's own steps, as that version had it.

#include <QFile>
#include <QString>

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <string>

namespace vamlor::test {

// The text of sale row `id`.
inline QString version5SaleRow(int id)
{
    return QStringLiteral(R"({"id":%1,"pharmacyId":"7","items":"%2"})").arg(id).arg(QString(900, QChar(0x0628)));
}

// Writes the file at `path` with `sales` such rows (ids 1 to sales), the
// identity "feedface..." and one upload mark and settings map. Failures are
// gtest failures: check HasFatalFailure().
inline void writeVersion5Books(const QString &path, int sales)
{
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    const auto run = [db](const std::string &sql) {
        char *error = nullptr;
        const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
        const std::string message = error ? error : "";
        sqlite3_free(error);
        return rc == SQLITE_OK ? std::string() : message + " in " + sql;
    };
    std::string failed;
    for (const char *sql :
         {"PRAGMA page_size = 4096", "PRAGMA journal_mode = WAL",
          "CREATE TABLE local_records (entity TEXT NOT NULL, record_id TEXT NOT NULL, pharmacy_id TEXT,"
          " data TEXT NOT NULL, updated_at INTEGER NOT NULL, PRIMARY KEY (entity, record_id)) WITHOUT ROWID",
          "CREATE TABLE sync_outbox (id TEXT PRIMARY KEY, method TEXT NOT NULL, path TEXT NOT NULL, body TEXT,"
          " token TEXT, description TEXT, queued_at INTEGER NOT NULL, pharmacy_id TEXT,"
          " auth_failed INTEGER NOT NULL DEFAULT 0)",
          "CREATE TABLE api_cache (cache_key TEXT PRIMARY KEY, data TEXT NOT NULL, cached_at INTEGER NOT NULL)",
          "CREATE TABLE damaged_rows (source TEXT NOT NULL, entity TEXT NOT NULL, record_id TEXT,"
          " position INTEGER, data TEXT, set_aside_at INTEGER NOT NULL)",
          "CREATE TABLE local_meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)",
          "INSERT INTO local_meta (key, value) VALUES ('db_id', 'feedfacefeedfacefeedfacefeedface')",
          "CREATE TABLE upload_marks (made INTEGER PRIMARY KEY, entity TEXT NOT NULL, record_id TEXT NOT NULL,"
          " pharmacy_id TEXT, base TEXT, deleted INTEGER NOT NULL DEFAULT 0, held INTEGER NOT NULL DEFAULT 0)",
          "CREATE TABLE pending_writes (seq INTEGER PRIMARY KEY, writes BLOB NOT NULL)",
          "INSERT INTO upload_marks VALUES (3, 'zr_acc_sales', '1', '7', NULL, 0, 0)",
          "INSERT INTO api_cache VALUES ('zr_acc_settings', '{\"currency\":\"ل.س\"}', 5)",
          "PRAGMA user_version = 5", "BEGIN"}) {
        if (failed.empty())
            failed = run(sql);
    }
    sqlite3_stmt *insert = nullptr;
    if (failed.empty() && sqlite3_prepare_v2(db, "INSERT INTO local_records VALUES ('sales', ?1, '7', ?2, ?1)", -1,
                                             &insert, nullptr) != SQLITE_OK)
        failed = sqlite3_errmsg(db);
    for (int i = 1; failed.empty() && i <= sales; ++i) {
        const QByteArray row = version5SaleRow(i).toUtf8();
        sqlite3_bind_int(insert, 1, i);
        sqlite3_bind_text(insert, 2, row.constData(), int(row.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(insert) != SQLITE_DONE)
            failed = sqlite3_errmsg(db);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    if (failed.empty())
        failed = run("COMMIT");
    sqlite3_close(db);
    ASSERT_TRUE(failed.empty()) << failed;
}

} // namespace vamlor::test
