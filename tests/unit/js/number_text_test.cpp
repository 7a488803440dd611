#include "core/js/number_text.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace vamlor::js;

namespace {

struct NumberCase {
    const char *name;
    double value;
    const char *js;
    const char *plain;
};

class NumberText : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberText, MatchesJavaScriptLayout)
{
    const auto &c = GetParam();
    EXPECT_EQ(jsNumberText(c.value), QString::fromLatin1(c.js));
    EXPECT_EQ(plainNumberText(c.value), QString::fromLatin1(c.plain));
}

const double inf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    Values, NumberText,
    ::testing::Values(NumberCase{"integral", 5.0, "5", "5.0"}, NumberCase{"negative_integral", -3.0, "-3", "-3.0"},
                      NumberCase{"negative_zero", -0.0, "0", "-0.0"}, NumberCase{"tenth", 0.1, "0.1", "0.1"},
                      NumberCase{"sum_of_tenths", 0.1 + 0.2, "0.30000000000000004", "0.30000000000000004"},
                      NumberCase{"two_pow_53", 9007199254740992.0, "9007199254740992.0", "9007199254740992.0"},
                      NumberCase{"large_integral", 1e20, "100000000000000000000.0", "100000000000000000000.0"},
                      NumberCase{"one_e21", 1e21, "1e+21", "1e+21"}, NumberCase{"small", 1e-7, "1e-7", "1e-7"},
                      NumberCase{"micro", 0.000001, "0.000001", "0.000001"},
                      NumberCase{"small_fraction", 1.5e-7, "1.5e-7", "1.5e-7"},
                      NumberCase{"big_fraction", 1.2345e25, "1.2345e+25", "1.2345e+25"},
                      NumberCase{"nan", std::nan(""), "NaN", "NaN"}, NumberCase{"infinity", inf, "Infinity", "Infinity"},
                      NumberCase{"minus_infinity", -inf, "-Infinity", "-Infinity"},
                      NumberCase{"price", 1234.5, "1234.5", "1234.5"}),
    [](const auto &i) { return std::string(i.param.name); });

} // namespace
