#include "models/kit/lower_match.h"

#include <gtest/gtest.h>

// The journal's text search reads stored UTF-8 and skips making a QString
// where the bytes already tell: it must keep exactly the texts a search over
// the lower-cased text keeps, whatever mix of scripts and cases they hold.

using namespace vamlor::models;
using namespace Qt::StringLiterals;

namespace {

struct LowerMatchCase
{
    const char *name;
    QString text;
    QString query; // lower-cased, as the register gives it
    bool kept;
};

class LowerMatchOf : public ::testing::TestWithParam<LowerMatchCase> {};

TEST_P(LowerMatchOf, KeepsWhatTheLowerCasedTextHolds)
{
    const LowerMatchCase &c = GetParam();
    ASSERT_EQ(c.text.toLower().contains(c.query), c.kept) << "the table's own expectation";
    const LowerMatch match(c.query);
    EXPECT_EQ(match.in(QByteArrayView(c.text.toUtf8())), c.kept);
    EXPECT_EQ(match.in(c.text), c.kept);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, LowerMatchOf,
    ::testing::Values(
        LowerMatchCase{"arabic_word_inside", u"قيد رقم 12"_s, u"رقم"_s, true},
        LowerMatchCase{"arabic_word_absent", u"قيد رقم 12"_s, u"الصندوق"_s, false},
        LowerMatchCase{"upper_case_reference_by_lower_case_query", u"R-12"_s, u"r-1"_s, true},
        LowerMatchCase{"upper_case_reference_by_its_digits", u"R-12"_s, u"-12"_s, true},
        LowerMatchCase{"upper_case_reference_and_an_arabic_query", u"R-12"_s, u"ص"_s, false},
        LowerMatchCase{"upper_case_letters_that_lower_into_the_query", u"INV-1 بيع"_s, u"inv-1 ب"_s, true},
        LowerMatchCase{"upper_case_letters_never_meeting_the_query", u"ABC"_s, u"abd"_s, false},
        LowerMatchCase{"latin_letters_beyond_ascii", u"ÄRGER"_s, u"är"_s, true},
        LowerMatchCase{"a_capital_that_lowers_into_two_characters", u"İSTANBUL"_s, u"i\u0307s"_s, true},
        LowerMatchCase{"greek_capital", u"ΣΑ"_s, u"σα"_s, true},
        LowerMatchCase{"a_mark_between_directions", u"A\u200FB"_s, u"a\u200fb"_s, true},
        LowerMatchCase{"arabic_indic_digits", u"فاتورة ٤٥"_s, u"٤٥"_s, true},
        LowerMatchCase{"empty_query_keeps_everything", u"بيع"_s, QString(), true},
        LowerMatchCase{"empty_text_holds_nothing", QString(), u"a"_s, false},
        LowerMatchCase{"query_longer_than_the_text", u"بيع"_s, u"بيع نقدي"_s, false},
        LowerMatchCase{"a_query_of_a_broken_surrogate", u"abc"_s, QString(QChar(0xd800)), false}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
