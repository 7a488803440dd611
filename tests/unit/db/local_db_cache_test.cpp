// The answer cache: values come back as they went in, and purging by prefix
// removes exactly the keys that begin with the prefix.

#include "local_db_fixture.h"
#include "sqlite_fixture.h"

#include "core/db/db_error.h"

using namespace vamlor;
using namespace vamlor::test;

namespace {

struct PurgeCase
{
    const char *name;
    QStringList keys;
    QString prefix;
    QStringList remaining; // sorted
};

// ctest and failure messages name the case, not its bytes.

class CachePurge : public LocalDbTest, public ::testing::WithParamInterface<PurgeCase>
{
};

TEST_P(CachePurge, RemovesExactlyTheKeysThatBeginWithThePrefix)
{
    const PurgeCase &c = GetParam();
    for (const QString &key : c.keys)
        localDb().cacheGet(key, json(R"({"v":1})"));

    localDb().purgeCachePrefix(c.prefix);

    EXPECT_EQ(
        queryColumn(localDb().db(), QStringLiteral("SELECT cache_key FROM api_cache ORDER BY cache_key")),
        c.remaining);
    for (const QString &key : c.remaining)
        EXPECT_TRUE(localDb().readCachedGet(key).has_value()) << key.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    LocalDb, CachePurge,
    ::testing::Values(
        // The old key form must not take the anonymous answers with it.
        PurgeCase{"old_key_form_only",
                  {"GET_/a", "GET_/b?x=1", "anon_GET_/a", "anon_POST_GET_/a"},
                  "GET_",
                  {"anon_GET_/a", "anon_POST_GET_/a"}},
        // With LIKE, "_" would match any character.
        PurgeCase{"underscore_is_an_ordinary_character",
                  {"1a47e90b_GET_/me", "1a47e90bXGET_/me", "1a47e90b_POST_/x"},
                  "1a47e90b_",
                  {"1a47e90bXGET_/me"}},
        // With LIKE, "%" would match anything.
        PurgeCase{"percent_is_an_ordinary_character",
                  {"anon_GET_/q?d=50%_off", "anon_GET_/q?d=50abc"},
                  "anon_GET_/q?d=50%",
                  {"anon_GET_/q?d=50abc"}},
        PurgeCase{"one_token_leaves_the_others",
                  {"1a47e90b_GET_/a", "0badf00d_GET_/a", "anon_GET_/a"},
                  "0badf00d_",
                  {"1a47e90b_GET_/a", "anon_GET_/a"}},
        PurgeCase{"arabic_prefix",
                  {"anon_GET_/بحث?q=دواء", "anon_GET_/بحث?q=دو", "anon_GET_/بح"},
                  "anon_GET_/بحث",
                  {"anon_GET_/بح"}},
        // One character outside the basic plane is two UTF-16 units but one
        // SQLite character; a length in units would match nothing.
        PurgeCase{"character_outside_the_basic_plane", {"😀_a", "😀a_", "x😀_"}, "😀_", {"x😀_", "😀a_"}},
        PurgeCase{"no_match_changes_nothing", {"anon_GET_/a"}, "GET_", {"anon_GET_/a"}}),
    vamlor::test::CaseName());

struct ValueCase
{
    const char *name;
    const char *json;
};

// ctest and failure messages name the case, not its bytes.

class CacheRoundTrip : public LocalDbTest, public ::testing::WithParamInterface<ValueCase>
{
};

TEST_P(CacheRoundTrip, ReadsBackTheValueItStored)
{
    const js::Value value = json(GetParam().json);
    localDb().cacheGet(QStringLiteral("k"), json(R"({"old":true})"));
    localDb().cacheGet(QStringLiteral("k"), value);

    const auto read = localDb().readCachedGet(QStringLiteral("k"));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, value);
    EXPECT_EQ(text(*read), QString::fromUtf8(GetParam().json)); // integers stay integers, key order stays
    EXPECT_EQ(queryColumn(localDb().db(), QStringLiteral("SELECT cached_at FROM api_cache")),
              QStringList{QString::number(clock_.nowMs())});
}

INSTANTIATE_TEST_SUITE_P(
    LocalDb, CacheRoundTrip,
    ::testing::Values(ValueCase{"object_keeps_key_order", R"({"z":1,"a":[1,2.5],"m":{"k":null}})"},
                      ValueCase{"list", R"([{"id":1},{"id":2}])"}, ValueCase{"integer", "12"},
                      ValueCase{"double", "1.5"}, ValueCase{"text", R"("ل.س")"}, ValueCase{"null", "null"}),
    vamlor::test::CaseName());

using Cache = LocalDbTest;

TEST_F(Cache, AMissingKeyReadsAsNone)
{
    EXPECT_FALSE(localDb().readCachedGet(QStringLiteral("anon_GET_/nothing")).has_value());
}

TEST_F(Cache, AStoredTextThatIsNotJsonIsAnError)
{
    execSql(localDb().db(), QStringLiteral("INSERT INTO api_cache VALUES ('k', '{broken', 1)"));
    EXPECT_THROW(localDb().readCachedGet(QStringLiteral("k")), db::DbError);
}

} // namespace
