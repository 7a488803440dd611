// What the pages read from typed numbers: the books' readings, Arabic-Indic
// digits as the digits they are, and nothing beyond the books' limit.

#include "core/js/books_limit.h"
#include "models/kit/number_reader.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

using vamlor::models::NumberReader;

namespace {

// The three readings differ in how they treat text that isn't wholly a number: finite gives
// nullopt, read gives the fallback, and leading takes the number at the start if there is one.
struct ReadCase
{
    const char *name;
    const char *typed;             // UTF-8
    std::optional<double> finite;  // NumberReader::finite
    // Two kinds of failure stay apart here: -1 is the fallback the test passes for unreadable
    // text, while nullopt means a number was read but is too large to hold.
    std::optional<double> read;    // NumberReader::read, unreadable as -1
    std::optional<double> leading; // NumberReader::leading, unreadable as -1
};

class NumberReading : public ::testing::TestWithParam<ReadCase>
{
};

// finite is asked twice, with the text and with the same text wrapped in a Value, because both
// overloads must agree.
TEST_P(NumberReading, EachReadingTakesOnlyWhatTheBooksCanHold)
{
    const ReadCase &c = GetParam();
    const QString text = QString::fromUtf8(c.typed);
    EXPECT_EQ(NumberReader::finite(text), c.finite);
    EXPECT_EQ(NumberReader::finite(vamlor::js::Value(text)), c.finite);
    EXPECT_EQ(NumberReader::read(text, -1), c.read);
    EXPECT_EQ(NumberReader::leading(text, -1), c.leading);
}

// "2abc" has a leading 2 but is unreadable as a whole, and "12,5" leads with 12 because the comma
// ends the number. Empty text is 0 for finite and read, yet has no leading number. The limit
// itself is allowed: 1e12 passes and 1e13 doesn't. In "Infinityx" the whole is unreadable, so read
// gives -1, but leading meets the infinity and gives nullopt.
INSTANTIATE_TEST_SUITE_P(
    Kit, NumberReading,
    ::testing::Values(ReadCase{"plain", "12.5", 12.5, 12.5, 12.5},
                      ReadCase{"exponent", "1e3", 1000, 1000, 1000}, ReadCase{"empty_is_zero", "", 0, 0, -1},
                      ReadCase{"letters", "abc", std::nullopt, -1, -1},
                      ReadCase{"trailing_letters", "2abc", std::nullopt, -1, 2},
                      ReadCase{"comma_decimal", "12,5", std::nullopt, -1, 12},
                      ReadCase{"arabic_indic_digits", "١٢٫٥", 12.5, 12.5, 12.5},
                      ReadCase{"eastern_arabic_digits", "۳۰", 30, 30, 30},
                      ReadCase{"at_the_limit", "1e12", 1e12, 1e12, 1e12},
                      ReadCase{"negative_at_the_limit", "-1e12", -1e12, -1e12, -1e12},
                      ReadCase{"beyond_the_limit", "1e13", std::nullopt, std::nullopt, std::nullopt},
                      ReadCase{"huge_but_finite", "1e308", std::nullopt, std::nullopt, std::nullopt},
                      ReadCase{"overflowing", "1e400", std::nullopt, std::nullopt, std::nullopt},
                      ReadCase{"overflowing_negative", "-1e400", std::nullopt, std::nullopt, std::nullopt},
                      ReadCase{"infinity_word", "Infinity", std::nullopt, std::nullopt, std::nullopt},
                      ReadCase{"infinity_word_then_letters", "Infinityx", std::nullopt, -1, std::nullopt}),
    vamlor::test::CaseName());

TEST(NumberReaderLimit, ComputedAmountsAreStorableOnlyWithinTheLimit)
{
    EXPECT_TRUE(NumberReader::isStorable(vamlor::js::kBooksLimit));
    EXPECT_TRUE(NumberReader::isStorable(-vamlor::js::kBooksLimit));
    EXPECT_FALSE(NumberReader::isStorable(vamlor::js::kBooksLimit * 1.0000001));
    EXPECT_FALSE(NumberReader::isStorable(std::numeric_limits<double>::infinity()));
    // NaN compares false with everything, so a check that merely asks whether the amount exceeds
    // the limit would let it through.
    EXPECT_FALSE(NumberReader::isStorable(std::numeric_limits<double>::quiet_NaN()));
    // A number read as a value (not a text) is bounded alike.
    EXPECT_EQ(NumberReader::finite(vamlor::js::Value(1e300)), std::nullopt);
    EXPECT_EQ(NumberReader::finite(vamlor::js::Value(qint64(5))), 5);
}

} // namespace
