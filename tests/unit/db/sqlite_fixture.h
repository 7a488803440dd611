#pragma once

#include <QString>
#include <QStringList>

struct sqlite3;

namespace vamlor::test {

// Builds a database file as the first shipped schema (version 1) left it: the
// old outbox table has neither pharmacy_id nor auth_failed. The SQL is kept
// here on purpose, apart from the program's migrations, so that the upgrade is
// tested against the old schema as it was and not as the code remembers it.
// statements run after the schema (test rows).
void createVersion1Database(const QString &path, const QStringList &statements = {});

// Runs SQL written by a test; fails the test on an error.
void execSql(sqlite3 *db, const QString &sql);
void execSql(const QString &path, const QString &sql);

// The first column of every row of a query, NULL as "<null>".
QStringList queryColumn(sqlite3 *db, const QString &sql);
QStringList queryColumn(const QString &path, const QString &sql);

} // namespace vamlor::test
