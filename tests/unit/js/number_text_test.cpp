/*
 * Pins exact results for number formatting, rounding to cents and splitting an amount by weights.
 * The formatting cases run as a parameterised suite, one test per row, while the two money tests
 * loop over local tables. Doubles are compared with exact equality, so a result must be the same
 * double as the literal in the table, not merely close to it.
 */
#include "core/js/number_text.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace vamlor::js;

namespace {

struct NumberTextCase {
    const char *name;
    double value;
    // Expected from jsNumberText: 5.0 gives "5" and -0.0 gives "0", but 2^53 and 1e20 keep a
    // trailing ".0".
    const char *js;
    // Expected from plainNumberText, which keeps ".0" on 5.0 and the sign on -0.0.
    const char *plain;
};

class NumberText : public ::testing::TestWithParam<NumberTextCase> {};

TEST_P(NumberText, MatchesJavaScriptLayout)
{
    const auto &c = GetParam();
    EXPECT_EQ(jsNumberText(c.value), QString::fromLatin1(c.js));
    EXPECT_EQ(plainNumberText(c.value), QString::fromLatin1(c.plain));
}

const double kNumberInf = std::numeric_limits<double>::infinity();

// The rows straddle the switch to exponent form: 1e20 is written out in full and 1e21 is not,
// 0.000001 stays decimal and 1e-7 does not.
INSTANTIATE_TEST_SUITE_P(
    Values, NumberText,
    ::testing::Values(NumberTextCase{"integral", 5.0, "5", "5.0"}, NumberTextCase{"negative_integral", -3.0, "-3", "-3.0"},
                      NumberTextCase{"negative_zero", -0.0, "0", "-0.0"}, NumberTextCase{"tenth", 0.1, "0.1", "0.1"},
                      NumberTextCase{"sum_of_tenths", 0.1 + 0.2, "0.30000000000000004", "0.30000000000000004"},
                      NumberTextCase{"two_pow_53", 9007199254740992.0, "9007199254740992.0", "9007199254740992.0"},
                      NumberTextCase{"large_integral", 1e20, "100000000000000000000.0", "100000000000000000000.0"},
                      NumberTextCase{"one_e21", 1e21, "1e+21", "1e+21"}, NumberTextCase{"small", 1e-7, "1e-7", "1e-7"},
                      NumberTextCase{"micro", 0.000001, "0.000001", "0.000001"},
                      NumberTextCase{"small_fraction", 1.5e-7, "1.5e-7", "1.5e-7"},
                      NumberTextCase{"big_fraction", 1.2345e25, "1.2345e+25", "1.2345e+25"},
                      NumberTextCase{"nan", std::nan(""), "NaN", "NaN"}, NumberTextCase{"infinity", kNumberInf, "Infinity", "Infinity"},
                      NumberTextCase{"minus_infinity", -kNumberInf, "-Infinity", "-Infinity"},
                      NumberTextCase{"price", 1234.5, "1234.5", "1234.5"}),
    vamlor::test::CaseName());

// Every amount that reaches the books is rounded by one rule: half away from
// zero on the decimal written, whatever binary holds for it.
TEST(RoundMoney, HalvesGoAwayFromZeroOnTheDecimalWritten)
{
    const struct
    {
        double in, out;
    } cases[] = {
        {1.005, 1.01},      {10.075, 10.08},      {-2.675, -2.68},   {2.675, 2.68},
        {0.125, 0.13},      {-0.125, -0.13},      {89.991, 89.99},   {0.1 + 0.2, 0.3},
        {10.004, 10.0},     {-0.004, 0.0},        {99.995, 100.0},   {1234.5, 1234.5},
        {33.33 * 3, 99.99}, {1e13 + 0.125, 1e13 + 0.13},             {7.0, 7.0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(roundMoney(c.in), c.out) << c.in;
        // -0.0 compares equal to 0.0, so the equality above cannot catch a negative zero; -0.004
        // must round to a zero without the sign.
        EXPECT_FALSE(std::signbit(roundMoney(c.in)) && c.out == 0) << c.in;
    }
    EXPECT_TRUE(std::isinf(roundMoney(kNumberInf)));
    // NaN is unequal even to itself, so EXPECT_EQ could not check this.
    EXPECT_TRUE(std::isnan(roundMoney(std::nan(""))));
    EXPECT_EQ(roundMoney(1e300), 1e300);
}

} // namespace

// A split of money keeps every cent: the parts add up to the amount, and
// the cents left over by rounding go to the largest part.
TEST(SpreadMoney, PartsAddUpToTheAmountToTheCent)
{
    // On equal largest weights the last one takes the difference: 10 over three gives 3.33, 3.33,
    // 3.34. The difference can also be negative: 0.1 over 1, 2, 1 rounds to 0.03, 0.05, 0.03, one
    // cent too many, so the middle part drops to 0.04.
    const struct
    {
        const char *name;
        double amount;
        QList<double> weights;
        QList<double> parts;
    } cases[] = {
        {"three_equal_lines", 10, {10, 10, 10}, {3.33, 3.33, 3.34}},
        {"thirds_of_a_hundred", 100, {1, 1, 1}, {33.33, 33.33, 33.34}},
        {"remainder_to_the_largest", 10, {10, 20, 10}, {2.5, 5, 2.5}},
        {"largest_takes_the_odd_cent", 0.1, {1, 2, 1}, {0.03, 0.04, 0.03}},
        {"proportional", 10, {50, 30, 20}, {5, 3, 2}},
        {"edited_total_over_one_line", 150, {200}, {150}},
        {"one_cent_over_three", 0.01, {1, 1, 1}, {0, 0, 0.01}},
        {"negative_amount", -10, {10, 10, 10}, {-3.33, -3.33, -3.34}},
        {"half_cent_amount", 1.005, {1, 1}, {0.5, 0.51}},
        {"weights_not_above_zero_take_nothing", 9, {0, 3, -1, 6}, {0, 3, 0, 6}},
        {"no_positive_weight", 9, {0, -2}, {0, 0}},
        {"no_parts", 9, {}, {}},
    };
    for (const auto &c : cases) {
        const QList<double> got = spreadMoney(c.amount, c.weights);
        // A fatal assertion, because the loop below indexes both lists by the size of the result.
        ASSERT_EQ(got.size(), c.parts.size()) << c.name;
        for (qsizetype i = 0; i < got.size(); ++i)
            EXPECT_EQ(got.at(i), c.parts.at(i)) << c.name << " part " << i;
    }
}
