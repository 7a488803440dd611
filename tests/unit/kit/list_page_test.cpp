/*
 * Checks the two ways a page of a list is made: read from a reply that holds the items under a
 * given key with paging numbers in "meta", or cut out of a complete list by the "page" and
 * "per_page" parameters. Both end in the same fields, so the tables compare total, page, page size
 * and last page alike. Missing or unreadable paging numbers fall back to defaults, whereas a list
 * element that is not a map throws.
 */
#include "models/kit/list_page.h"

#include "core/js/json.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace vamlor::models;
using vamlor::js::List;
using vamlor::js::Record;
using vamlor::js::Value;

namespace {

// A text that doesn't parse is reported as a failure together with the text, but the case goes on
// with whatever map the parser gave.
Record json(const char *text)
{
    const auto parsed = vamlor::js::parseJson(QByteArray(text));
    EXPECT_TRUE(parsed.ok()) << text;
    return parsed.value.toMap();
}

struct FromJsonCase
{
    const char *name;
    const char *reply;
    qsizetype items;
    qint64 total;
    qint64 page;
    qint64 perPage;
    qint64 lastPage;
};

class FromJson : public ::testing::TestWithParam<FromJsonCase> {};

// The 25 passed here is the page size used when the reply gives none, which is why it turns up in
// the rows without a readable per_page.
TEST_P(FromJson, ReadsItemsAndMeta)
{
    const auto &c = GetParam();
    const ListPage page = ListPage::fromJson(json(c.reply), QStringLiteral("results"), {}, 25);
    EXPECT_EQ(page.items.size(), c.items);
    EXPECT_EQ(page.total, c.total);
    EXPECT_EQ(page.page, c.page);
    EXPECT_EQ(page.perPage, c.perPage);
    EXPECT_EQ(page.lastPage, c.lastPage);
}

// Without a readable total, the number of items stands in for it, so three items give 3. Doubles
// are cut toward zero: 41.9 becomes 41 and -1.5 becomes -1, and that negative last page is kept as
// it is. A text must be a whole number, so "8.5" counts as unreadable. The total in meta holds
// even when the list itself can't be read, as with 4 and no items.
INSTANTIATE_TEST_SUITE_P(
    ListPages, FromJson,
    ::testing::Values(
        FromJsonCase{"meta_with_text_total",
                     R"({"results":[{"a":1},{"a":2},{"a":3}],"meta":{"total":"57","page":2,"per_page":20,"last_page":3}})",
                     3, 57, 2, 20, 3},
        FromJsonCase{"no_meta", R"({"results":[{"a":1},{"a":2},{"a":3}]})", 3, 3, 1, 25, 1},
        FromJsonCase{"meta_not_a_map", R"({"results":[{"a":1}],"meta":[1,2]})", 1, 1, 1, 25, 1},
        FromJsonCase{"meta_entries_missing_or_bad",
                     R"({"results":[{"a":1},{"a":2}],"meta":{"total":null,"page":"two","per_page":true}})", 2, 2, 1,
                     25, 1},
        FromJsonCase{"meta_doubles_truncate", R"({"results":[],"meta":{"total":41.9,"page":2.7,"last_page":-1.5}})",
                     0, 41, 2, 25, -1},
        FromJsonCase{"meta_texts_trimmed", R"({"results":[],"meta":{"total":" 8 ","page":"+2"}})", 0, 8, 2, 25, 1},
        FromJsonCase{"fraction_text_is_not_whole", R"({"results":[],"meta":{"total":"8.5"}})", 0, 0, 1, 25, 1},
        FromJsonCase{"list_key_not_a_list", R"({"results":{"a":1},"meta":{"total":4}})", 0, 4, 1, 25, 1},
        FromJsonCase{"list_key_missing", R"({"orders":[{"a":1}]})", 0, 0, 1, 25, 1}),
    vamlor::test::CaseName());

TEST(FromJsonItems, BuilderTurnsEachMapIntoAnItem)
{
    const Record reply = json(R"({"results":[{"name":"a"},{"name":"b"}]})");
    const ListPage page = ListPage::fromJson(
        reply, QStringLiteral("results"), [](const Record &r) { return r.value(QStringLiteral("name")); }, 20);
    ASSERT_EQ(page.items.size(), 2);
    EXPECT_EQ(page.items.at(0).toString(), QStringLiteral("a"));
    EXPECT_EQ(page.items.at(1).toString(), QStringLiteral("b"));
}

TEST(FromJsonItems, WithoutBuilderTheMapsAreTheItems)
{
    const ListPage page = ListPage::fromJson(json(R"({"results":[{"id":7}]})"), QStringLiteral("results"), {}, 20);
    ASSERT_EQ(page.items.size(), 1);
    EXPECT_EQ(page.items.at(0).toMap().value(QStringLiteral("id")).toInteger(), 7);
}

// One bad element spoils the whole reply, even after a good one; it is neither skipped nor turned
// into an empty item, which would make the items disagree with the total.
TEST(FromJsonItems, AnElementThatIsNoMapIsAnError)
{
    EXPECT_THROW(ListPage::fromJson(json(R"({"results":[{"id":1},5]})"), QStringLiteral("results"), {}, 20),
                 std::invalid_argument);
}

struct LocalCase
{
    const char *name;
    int itemCount;
    Value page;
    Value perPage;
    qint64 expectedPage;
    qint64 expectedPerPage;
    qint64 expectedLastPage;
    int firstItem; // -1 when the page has no items
    int itemsOnPage;
};

class LocalPage : public ::testing::TestWithParam<LocalCase> {};

TEST_P(LocalPage, SlicesAndClamps)
{
    const auto &c = GetParam();
    List all;
    // Each item is its own position counted from 1, so the first and last value of a page show
    // exactly where the slice was cut.
    for (int i = 1; i <= c.itemCount; ++i)
        all.append(i);
    Record params;
    // A parameter that has nothing to do with paging; the total must still be the full item count.
    params.insert(QStringLiteral("q"), QString());
    // Undefined in the table means that the key is left out altogether, so these rows test a
    // missing parameter and not one with an odd value.
    if (!c.page.isUndefined())
        params.insert(QStringLiteral("page"), c.page);
    if (!c.perPage.isUndefined())
        params.insert(QStringLiteral("per_page"), c.perPage);

    const ListPage page = ListPage::local(all, params);
    EXPECT_EQ(page.total, c.itemCount);
    EXPECT_EQ(page.page, c.expectedPage);
    EXPECT_EQ(page.perPage, c.expectedPerPage);
    EXPECT_EQ(page.lastPage, c.expectedLastPage);
    // Stops the case on a wrong count, since first() and last() below must not be called on an
    // empty list.
    ASSERT_EQ(page.items.size(), c.itemsOnPage);
    if (c.itemsOnPage > 0) {
        EXPECT_EQ(page.items.first().toInteger(), c.firstItem);
        EXPECT_EQ(page.items.last().toInteger(), c.firstItem + c.itemsOnPage - 1);
    }
}

const Value none = Value(QCborSimpleType::Undefined);

// 45 items in pages of 20 make three pages, so page "9" falls back to page 3 with items 41 to 45.
// An empty list still has page 1 of 1. A page size of 0 becomes 1, so page 2 of three items holds
// just item 2. The size of 2^62 is half the range of qint64, where careless rounding up or
// multiplying would overflow; it must give one page with all seven items.
INSTANTIATE_TEST_SUITE_P(
    ListPages, LocalPage,
    ::testing::Values(LocalCase{"texts_page_beyond_last", 45, QStringLiteral("9"), QStringLiteral("20"), 3, 20, 3, 41, 5},
                      LocalCase{"empty_list", 0, 1, 20, 1, 20, 1, -1, 0},
                      LocalCase{"defaults_when_missing", 45, none, none, 1, 20, 3, 1, 20},
                      LocalCase{"unreadable_texts_fall_back", 45, QStringLiteral("x"), QStringLiteral("many"), 1, 20, 3,
                                1, 20},
                      LocalCase{"zero_page_size_raised_to_one", 3, 2, 0, 2, 1, 3, 2, 1},
                      LocalCase{"negative_page_clamped_to_first", 10, -4, 5, 1, 5, 2, 1, 5},
                      LocalCase{"double_page_truncated", 10, 2.9, 5, 2, 5, 2, 6, 5},
                      LocalCase{"exact_multiple", 40, 2, 20, 2, 20, 2, 21, 20},
                      LocalCase{"huge_page_size", 7, 1, Value(qint64(1) << 62), 1, qint64(1) << 62, 1, 1, 7}),
    vamlor::test::CaseName());

} // namespace
