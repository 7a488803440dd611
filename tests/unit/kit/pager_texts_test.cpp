/*
 * Page items, the range line under a list and Arabic-Indic digit grouping are run through tables
 * of inputs and expected results. Each table feeds one parameterised test, and a row's name
 * becomes the suffix of its test name. Pager items are flattened to plain integers before they are
 * compared, and the texts are compared as whole strings. One separate test feeds the range line
 * numbers near the top of the 64-bit range.
 */
#include "models/kit/pager_texts.h"

#include <gtest/gtest.h>
#include <limits>

using namespace vamlor::models;

namespace {

constexpr qint64 gap = -1; // stands for a gap marker in the tables

struct PagerCase
{
    const char *name;
    qint64 current;
    qint64 last;
    QList<qint64> expected;
};

class PagerItems : public ::testing::TestWithParam<PagerCase> {};

TEST_P(PagerItems, PagesWithGaps)
{
    const auto &c = GetParam();
    // An item without a value is a gap and is stored as -1, which cannot be mistaken for a page
    // number because pages start at 1.
    QList<qint64> got;
    for (const auto &item : pagerItems(c.current, c.last))
        got.append(item ? *item : gap);
    EXPECT_EQ(got, c.expected);
}

// Two neighbours are kept on each side of the current page, plus the first and last page. Page 5
// of 10 gives 3 to 7 with a gap on both sides. Page 2 of 6 gives 1 to 4, and a gap appears even
// though it hides just page 5. Page 4 of 6 gives 2 to 6, which touches page 1, so no gap is
// needed.
INSTANTIATE_TEST_SUITE_P(
    Pager, PagerItems,
    ::testing::Values(PagerCase{"single_page", 1, 1, {1}}, PagerCase{"middle_of_ten", 5, 10, {1, gap, 3, 4, 5, 6, 7, gap, 10}},
                      PagerCase{"near_start", 2, 6, {1, 2, 3, 4, gap, 6}},
                      PagerCase{"window_touches_both_ends", 4, 6, {1, 2, 3, 4, 5, 6}},
                      PagerCase{"last_page", 10, 10, {1, gap, 8, 9, 10}},
                      PagerCase{"first_of_many", 1, 100, {1, 2, 3, gap, 100}},
                      PagerCase{"two_pages", 2, 2, {1, 2}}),
    vamlor::test::CaseName());

struct SummaryCase
{
    const char *name;
    qint64 page;
    qint64 perPage;
    qint64 total;
    const char16_t *expected;
};

class ListSummary : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(ListSummary, RangeOfThePage)
{
    const auto &c = GetParam();
    EXPECT_EQ(listSummary(c.page, c.perPage, c.total), QString::fromUtf16(c.expected));
}

// Page 3 at 20 per page starts at 2 * 20 + 1 = 41 and would end at 60, but the total cuts it to
// 45. An empty list reads 0–0 rather than 1–0.
INSTANTIATE_TEST_SUITE_P(Pager, ListSummary,
                         ::testing::Values(SummaryCase{"nothing", 1, 20, 0, u"عرض ٠–٠ من ٠"},
                                           SummaryCase{"full_middle_page", 2, 20, 45, u"عرض ٢١–٤٠ من ٤٥"},
                                           SummaryCase{"short_last_page", 3, 20, 45, u"عرض ٤١–٤٥ من ٤٥"},
                                           SummaryCase{"grouped_thousands", 1, 100, 12000,
                                                       u"عرض ١–١٠٠ من ١٢٬٠٠٠"}),
                         vamlor::test::CaseName());

TEST(ListSummaryEdges, HugeServerNumbersDoNotOverflow)
{
    // Multiplying page by page size here goes far beyond qint64. The end of the range must still
    // be cut to the total of 5; the start is left unchecked.
    const qint64 big = std::numeric_limits<qint64>::max();
    const QString text = listSummary(big, big, 5);
    EXPECT_TRUE(text.endsWith(QStringLiteral("–٥ من ٥"))) << text.toStdString();
}

struct DigitsCase
{
    const char *name;
    qint64 n;
    const char16_t *expected;
};

class ArDigits : public ::testing::TestWithParam<DigitsCase> {};

TEST_P(ArDigits, GroupedArabicIndic)
{
    EXPECT_EQ(arDigits(GetParam().n), QString::fromUtf16(GetParam().expected));
}

// A negative number starts with U+061C, the Arabic letter mark, followed by the minus sign. The
// smallest qint64 has its own row because its magnitude, 9223372036854775808, does not fit in a
// qint64, so plain negation would overflow.
INSTANTIATE_TEST_SUITE_P(Pager, ArDigits,
                         ::testing::Values(DigitsCase{"zero", 0, u"٠"}, DigitsCase{"three_digits", 999, u"٩٩٩"},
                                           DigitsCase{"four_digits", 1000, u"١٬٠٠٠"},
                                           DigitsCase{"millions", 1234567, u"١٬٢٣٤٬٥٦٧"},
                                           DigitsCase{"negative", -1500, u"\u061C-١٬٥٠٠"},
                                           DigitsCase{"most_negative", std::numeric_limits<qint64>::min(),
                                                      u"\u061C-٩٬٢٢٣٬٣٧٢٬٠٣٦٬٨٥٤٬٧٧٥٬٨٠٨"}),
                         vamlor::test::CaseName());

} // namespace
