#include "core/js/number_text.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace vamlor::js;

namespace {

struct NumberTextCase {
    const char *name;
    double value;
    const char *js;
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
        EXPECT_FALSE(std::signbit(roundMoney(c.in)) && c.out == 0) << c.in;
    }
    EXPECT_TRUE(std::isinf(roundMoney(kNumberInf)));
    EXPECT_TRUE(std::isnan(roundMoney(std::nan(""))));
    EXPECT_EQ(roundMoney(1e300), 1e300);
}

} // namespace
