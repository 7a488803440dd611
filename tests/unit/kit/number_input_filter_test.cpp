/*
 * Checks the filter that runs over text typed into a number field: it drops characters a number
 * can't contain, turns Arabic digits and the Arabic decimal separator into their ASCII forms, and
 * moves the cursor along with the text.
 */
#include "models/kit/number_input_filter.h"

#include <gtest/gtest.h>

using vamlor::models::NumberInputFilter;

namespace {

struct FilterCase
{
    const char *name;
    const char *typed; // UTF-8
    // Counted in QString characters, not in the UTF-8 bytes of typed: "١٢3" takes five bytes, but
    // its end is at 3.
    int cursor;
    const char *kept;
    int keptCursor;
};

class NumberFilter : public ::testing::TestWithParam<FilterCase>
{
};

TEST_P(NumberFilter, DropsOnlyDisallowedCharacters)
{
    const FilterCase &c = GetParam();
    int cursor = c.cursor;
    const QString out = NumberInputFilter::filter(QString::fromUtf8(c.typed), &cursor);
    EXPECT_EQ(out, QString::fromUtf8(c.kept));
    EXPECT_EQ(cursor, c.keptCursor);
}

// The cursor moves back by the characters dropped before it, and those after it don't count. In
// "1xy2" with the cursor at 2 only the x lies before it, so it ends at 1. A comma is dropped and
// not read as a decimal point, so "۱۲,۵" becomes 125. The letter e stays because of exponents.
INSTANTIATE_TEST_SUITE_P(Kit, NumberFilter,
                         ::testing::Values(FilterCase{"letter_and_comma_dropped", "12a,5", 5, "125", 3},
                                           FilterCase{"exponent_kept", "1e-3", 4, "1e-3", 4},
                                           FilterCase{"capital_exponent_and_plus_kept", "2.5E+7", 6, "2.5E+7",
                                                      6},
                                           FilterCase{"spaces_dropped", " 1 000 ", 7, "1000", 4},
                                           FilterCase{"arabic_indic_digits_read_as_digits", "١٢3", 3, "123", 3},
                                           FilterCase{"eastern_digits_read_as_digits", "۱۲,۵", 4, "125", 3},
                                           FilterCase{"arabic_decimal_separator_read_as_point", "1٫5", 3, "1.5",
                                                      3},
                                           FilterCase{"cursor_before_dropped_text_stays", "12ab", 2, "12", 2},
                                           FilterCase{"cursor_inside_dropped_run", "1xy2", 2, "12", 1},
                                           FilterCase{"other_letters_dropped", "abcdfxyz", 8, "", 0},
                                           FilterCase{"empty", "", 0, "", 0}),
                         vamlor::test::CaseName());

} // namespace
