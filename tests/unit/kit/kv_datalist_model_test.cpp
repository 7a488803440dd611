/*
 * Checks the suggestions a text field offers from a fixed option list, and when leaving the field
 * counts as a change. Matching depends only on the options and the text passed in. Committing
 * depends on earlier calls: focusGained and commit both move the remembered text that the next
 * commit is compared with.
 */
#include "models/kit/kv_datalist_model.h"

#include <gtest/gtest.h>

using vamlor::models::KvDatalistModel;

namespace {

struct MatchCase
{
    const char *name;
    const char *text;
    QStringList expected;
};

// The two Latin and the two Arabic names each contain one another, so a single text can be both an
// exact option and a part of a longer one. Expected lists keep this order.
QStringList options()
{
    return {QStringLiteral("Panadol"), QStringLiteral("panadol extra"), QStringLiteral("Brufen"),
            QString::fromUtf8("بنادول"), QString::fromUtf8("بنادول إكسترا")};
}

class DatalistMatching : public ::testing::TestWithParam<MatchCase>
{
};

TEST_P(DatalistMatching, OffersContainingOptionsExceptTheExactText)
{
    KvDatalistModel model;
    model.setOptions(options());
    EXPECT_EQ(model.matches(QString::fromUtf8(GetParam().text)), GetParam().expected);
}

// The search text is trimmed and ignores case, but the exact-text exclusion compares the raw text.
// "Brufen " thus finds Brufen and still offers it, while "Panadol" drops only the identical
// option.
INSTANTIATE_TEST_SUITE_P(
    Kit, DatalistMatching,
    ::testing::Values(MatchCase{"empty_text_offers_all", "", options()},
                      MatchCase{"case_insensitive_substring",
                                "PANA",
                                {QStringLiteral("Panadol"), QStringLiteral("panadol extra")}},
                      MatchCase{"exact_text_not_offered_again", "Panadol", {QStringLiteral("panadol extra")}},
                      MatchCase{"other_case_of_exact_text_still_offered",
                                "panadol",
                                {QStringLiteral("Panadol"), QStringLiteral("panadol extra")}},
                      MatchCase{
                          "surrounding_spaces_trimmed_for_matching", "  bru ", {QStringLiteral("Brufen")}},
                      MatchCase{"exact_comparison_is_untrimmed", "Brufen ", {QStringLiteral("Brufen")}},
                      MatchCase{"arabic_substring", "بنادول", {QString::fromUtf8("بنادول إكسترا")}},
                      MatchCase{"no_match", "xyz", {}}),
    vamlor::test::CaseName());

TEST(DatalistCommit, ReportsOnlyChangesSinceTheLastCommitOrFocus)
{
    KvDatalistModel model;
    model.focusGained(QStringLiteral("a"));
    EXPECT_FALSE(model.commit(QStringLiteral("a"))) << "focus and leave without a change";
    // A reported change becomes the new baseline, so committing the same text again below returns
    // false.
    EXPECT_TRUE(model.commit(QStringLiteral("ab")));
    EXPECT_FALSE(model.commit(QStringLiteral("ab"))) << "row pick followed by the focus loss";
    // Focus takes "zz" as the baseline although the last commit was "ab"; without that, the next
    // commit would report a change the user did not make.
    model.focusGained(QStringLiteral("zz"));
    EXPECT_FALSE(model.commit(QStringLiteral("zz"))) << "text set from outside while unfocused";
}

} // namespace
