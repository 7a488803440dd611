// Cache keys: the token tag keeps one session's cached answers apart from
// another's, and the key text must stay byte for byte what earlier versions
// stored, or every cached answer is lost on update.

#include "core/api/api_client.h"
#include "core/js/json.h"

#include <gtest/gtest.h>

using vamlor::api::ApiClient;
namespace js = vamlor::js;

namespace {

struct TagCase {
    const char *name;
    QString token;
    QString tag;
};

class TokenTag : public ::testing::TestWithParam<TagCase>
{
};

TEST_P(TokenTag, HashesTheUtf16CodeUnits)
{
    EXPECT_EQ(ApiClient::tokenTag(GetParam().token), GetParam().tag);
}

// Expected values computed independently (FNV-1a 32 over UTF-16LE units).
INSTANTIATE_TEST_SUITE_P(
    Tags, TokenTag,
    ::testing::Values(TagCase{"none", QString(), QStringLiteral("anon")},
                      TagCase{"empty", QStringLiteral(""), QStringLiteral("anon")},
                      TagCase{"abc", QStringLiteral("abc"), QStringLiteral("1a47e90b")},
                      TagCase{"padded_with_zeros", QStringLiteral("cfx"), QStringLiteral("0076912c")},
                      TagCase{"token_like", QStringLiteral("eyJhbGciOi.x-y_z"), QStringLiteral("2f65d60f")},
                      // UTF-8 bytes would give a69371dd and 1e9de8c1.
                      TagCase{"arabic", QStringLiteral("صيدلية"), QStringLiteral("2476858c")},
                      TagCase{"latin_accent", QStringLiteral("é"), QStringLiteral("6c0b6c44")},
                      // Two code units (a surrogate pair), not one code point.
                      TagCase{"outside_the_bmp", QStringLiteral("💊"), QStringLiteral("452f5ec6")}),
    vamlor::test::CaseName());

struct KeyCase {
    const char *name;
    QString token;
    QString method;
    QString path;
    const char *query; // JSON object text, or null for none
    QString key;
};

class CacheKey : public ::testing::TestWithParam<KeyCase>
{
};

TEST_P(CacheKey, JoinsTagMethodPathAndFormEncodedQuery)
{
    const KeyCase &c = GetParam();
    js::Record query;
    if (c.query)
        query = js::parseJson(QByteArrayView(c.query, qstrlen(c.query))).value.toMap();
    EXPECT_EQ(ApiClient::cacheKey(c.token, c.method, c.path, query), c.key);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, CacheKey,
    ::testing::Values(
        KeyCase{"anonymous_without_query", {}, "GET", "/categories", nullptr, "anon_GET_/categories"},
        KeyCase{"empty_query_adds_nothing", {}, "GET", "/categories", "{}", "anon_GET_/categories"},
        KeyCase{"token_tag_leads", "abc", "GET", "/pharmacy/me", nullptr, "1a47e90b_GET_/pharmacy/me"},
        KeyCase{"query_in_map_order", {}, "GET", "/materials", R"({"q":"x","page":2,"per_page":20})",
                "anon_GET_/materials?q=x&page=2&per_page=20"},
        KeyCase{"space_is_plus_and_reserved_bytes_escaped", {}, "GET", "/materials",
                R"({"q":"a b&c=d+e/f"})", "anon_GET_/materials?q=a+b%26c%3Dd%2Be%2Ff"},
        KeyCase{"unreserved_marks_kept", {}, "GET", "/x", R"({"k":"A-z_0.9~"})", "anon_GET_/x?k=A-z_0.9~"},
        KeyCase{"arabic_as_utf8_percent", {}, "GET", "/on-duty", R"({"city":"حلب"})",
                "anon_GET_/on-duty?city=%D8%AD%D9%84%D8%A8"},
        KeyCase{"values_as_javascript_text", {}, "GET", "/x", R"({"a":1.5,"b":2.0,"c":true,"d":null})",
                "anon_GET_/x?a=1.5&b=2&c=true&d=null"},
        KeyCase{"names_encoded_too", {}, "GET", "/x", R"({"a b":"1"})", "anon_GET_/x?a+b=1"}),
    vamlor::test::CaseName());

} // namespace
