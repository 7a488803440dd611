/*
 * Pins down the text arNum makes of a double: Arabic-Indic digits, a separator between groups of
 * three, and words or signs for values that are not finite. One parameterised test runs over a
 * table of inputs and compares the whole text, so the invisible U+061C mark before a minus sign
 * counts as well.
 */
#include "core/js/js_dates.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace vamlor::js;

namespace {

struct ArNumCase
{
    const char *name;
    double x;
    // Least number of fraction digits to show. With 0, up to three are kept and trailing zeros go;
    // with 5, all of 1.23456 stays.
    int minFrac;
    const char *text;
};

class ArNum : public ::testing::TestWithParam<ArNumCase>
{
};

TEST_P(ArNum, WritesArabicNumberText)
{
    const auto &c = GetParam();
    EXPECT_EQ(arNum(c.x, c.minFrac), QString::fromUtf8(c.text));
}

const double kInf = std::numeric_limits<double>::infinity();

// Rounding comes before grouping and before the sign is chosen: 999.9996 becomes 1000 and gains a
// separator, while -0.0001 becomes 0 and loses its minus.
INSTANTIATE_TEST_SUITE_P(
    Values, ArNum,
    ::testing::Values(ArNumCase{"nan", std::nan(""), 0, "ليس رقمًا"}, ArNumCase{"zero", 0.0, 0, "٠"},
                      ArNumCase{"negative_zero", -0.0, 0, "٠"}, ArNumCase{"three_digits", 999, 0, "٩٩٩"},
                      ArNumCase{"first_group", 1000, 0, "١٬٠٠٠"},
                      ArNumCase{"six_digits", 123456, 0, "١٢٣٬٤٥٦"},
                      ArNumCase{"grouped_with_fraction", 1234567.891, 0, "١٬٢٣٤٬٥٦٧٫٨٩١"},
                      ArNumCase{"half", 2.5, 0, "٢٫٥"}, ArNumCase{"whole", 3, 0, "٣"},
                      ArNumCase{"whole_with_min_fraction", 3, 2, "٣٫٠٠"},
                      ArNumCase{"min_fraction_keeps_zero", 12.3, 2, "١٢٫٣٠"},
                      ArNumCase{"min_fraction_beyond_three", 1.23456, 5, "١٫٢٣٤٥٦"},
                      ArNumCase{"rounds_to_three_digits", 2.34567, 0, "٢٫٣٤٦"},
                      // The double nearest 1.0005 lies just below it.
                      ArNumCase{"tie_below_rounds_down", 1.0005, 0, "١"},
                      ArNumCase{"rounds_up_into_thousandth", 0.0005, 0, "٠٫٠٠١"},
                      ArNumCase{"rounding_carries_into_group", 999.9996, 0, "١٬٠٠٠"},
                      ArNumCase{"negative", -1500, 0, "\u061C-١٬٥٠٠"},
                      ArNumCase{"negative_fraction", -0.0005, 0, "\u061C-٠٫٠٠١"},
                      ArNumCase{"negative_rounding_to_zero", -0.0001, 0, "٠"},
                      ArNumCase{"negative_rounding_to_zero_with_min_fraction", -0.0001, 2, "٠٫٠٠"},
                      ArNumCase{"large_whole", 1e21, 0, "١٬٠٠٠٬٠٠٠٬٠٠٠٬٠٠٠٬٠٠٠٬٠٠٠٬٠٠٠"},
                      ArNumCase{"infinity", kInf, 0, "∞"}, ArNumCase{"minus_infinity", -kInf, 0, "\u061C-∞"}),
    vamlor::test::CaseName());

} // namespace
