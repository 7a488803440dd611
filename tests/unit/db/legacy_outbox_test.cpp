// Rows of the old SQLite outbox table move into outbox files when the
// database opens. One damaged row must not keep the database shut: it is set
// aside as a ".bad" file, and the rows after it still move.

#include "local_db_fixture.h"
#include "sqlite_fixture.h"

#include "core/settings/local_prefs.h"

#include <QDir>
#include <QFile>

using namespace vamlor;
using namespace vamlor::test;

namespace {

struct LegacyCase
{
    const char *name;
    QStringList rows; // VALUES tuples of (id, method, path, body, token, description, queued_at, pharmacy_id,
                      // auth_failed)
    QStringList items;    // "path body token pharmacy auth_failed" per item, queue order; body without op_id
    QStringList setAside; // the raw bodies kept in ".bad" files
};

// ctest and failure messages name the case, not its bytes.

class LegacyOutbox : public LocalDbTest, public ::testing::WithParamInterface<LegacyCase>
{
};

QString describe(const js::Record &item)
{
    js::Value body = item.value(QLatin1StringView("body"));
    if (body.isString()) {
        // op_id is the new item id; leave it out to compare the rest.
        js::Record decoded = js::parseJson(body.toString().toUtf8()).value.toMap();
        decoded.remove(QLatin1StringView("op_id"));
        body = QString::fromUtf8(js::toJson(decoded));
    }
    QStringList parts{item.value(QLatin1StringView("path")).toString(), QString::fromUtf8(js::toJson(body)),
                      QString::fromUtf8(js::toJson(item.value(QLatin1StringView("token")))),
                      QString::fromUtf8(js::toJson(item.value(QLatin1StringView("pharmacy_id")))),
                      QString::fromUtf8(js::toJson(item.value(QLatin1StringView("auth_failed"))))};
    return parts.join(QLatin1Char(' '));
}

TEST_P(LegacyOutbox, MovesEveryReadableRowAndSetsAsideTheRest)
{
    const LegacyCase &c = GetParam();
    db::LocalDb::openAt(dbPath());
    for (const QString &row : c.rows)
        execSql(dbPath(), QStringLiteral("INSERT INTO sync_outbox VALUES ") + row);

    ASSERT_NO_THROW(outbox().open());

    QStringList items;
    for (const js::Record &item : outbox().queue())
        items << describe(item);
    EXPECT_EQ(items, c.items);
    EXPECT_EQ(queryColumn(localDb().db(), QStringLiteral("SELECT count(*) FROM sync_outbox")),
              QStringList{"0"});

    const QStringList badFiles =
        QDir(outboxPath()).entryList({QStringLiteral("*.bad")}, QDir::Files, QDir::Name);
    QStringList rawBodies;
    for (const QString &name : badFiles) {
        QFile f(QDir(outboxPath()).filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray content = f.readAll();
        const js::Record aside = js::parseJson(content).value.toMap();
        rawBodies << aside.value(QLatin1StringView("body")).toString();
        // The whole row is kept, its token only in protected form.
        EXPECT_FALSE(content.contains("secret-token")) << content.toStdString();
        const js::Value token = aside.value(QLatin1StringView("token"));
        if (token.isString()) {
            EXPECT_EQ(settings::LocalPrefs::unprotectValue(token.toString()), QStringLiteral("secret-token"));
        }
        EXPECT_TRUE(aside.value(QLatin1StringView("path")).isString());
    }
    EXPECT_EQ(rawBodies, c.setAside);

    // A second start moves nothing again and loads nothing set aside.
    const qsizetype count = outbox().count();
    resetServices();
    localDb().db();
    EXPECT_EQ(outbox().count(), count);
}

INSTANTIATE_TEST_SUITE_P(
    LocalDb, LegacyOutbox,
    ::testing::Values(
        LegacyCase{"queue_time_then_insertion_order",
                   {R"(('r3', 'POST', '/late', NULL, NULL, NULL, 30, NULL, 0))",
                    R"(('r1', 'POST', '/tie-first', NULL, NULL, NULL, 20, NULL, 0))",
                    R"(('r0', 'POST', '/early', NULL, NULL, NULL, 10, NULL, 0))",
                    R"(('r2', 'POST', '/tie-second', NULL, NULL, NULL, 20, NULL, 0))"},
                   {"/early null null null 0", "/tie-first null null null 0", "/tie-second null null null 0",
                    "/late null null null 0"},
                   {}},
        LegacyCase{
            "fields_and_refused_token_kept",
            {R"(('r1', 'PATCH', '/pharmacy-data/sales', '{"a":1}', 'secret-token', 'مزامنة sales', 5, '7', 1))",
             R"(('r2', 'POST', '/customers', '{"b":2}', 'secret-token', NULL, 6, NULL, 0))"},
            {R"(/pharmacy-data/sales "{\"a\":1}" "secret-token" "7" 1)",
             R"(/customers "{\"b\":2}" "secret-token" null 0)"},
            {}},
        LegacyCase{"body_that_is_not_an_object_is_dropped",
                   {R"(('r1', 'POST', '/x', '[1,2]', NULL, NULL, 1, NULL, 0))",
                    R"(('r2', 'POST', '/y', '"text"', NULL, NULL, 2, NULL, 0))"},
                   {"/x null null null 0", "/y null null null 0"},
                   {}},
        LegacyCase{
            "damaged_body_set_aside_and_the_rest_moved",
            {R"(('r1', 'POST', '/first', '{"a":1}', NULL, NULL, 1, NULL, 0))",
             R"(('r2', 'PATCH', '/pharmacy-data/sales', '{"delta":', 'secret-token', NULL, 2, '7', 0))",
             R"(('r3', 'POST', '/third', NULL, NULL, NULL, 3, NULL, 0))"},
            {R"(/first "{\"a\":1}" null null 0)", "/third null null null 0"},
            {R"({"delta":)"}},
        LegacyCase{"only_damaged_rows",
                   {R"(('r1', 'POST', '/a', 'not json', NULL, NULL, 1, NULL, 0))",
                    R"((NULL, 'POST', '/b', '{', 'secret-token', NULL, 2, NULL, 0))"},
                   {},
                   {"not json", "{"}}),
    vamlor::test::CaseName());

} // namespace
