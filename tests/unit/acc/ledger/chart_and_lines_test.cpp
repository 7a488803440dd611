/*
 * Checks the fixed chart of accounts and the two helpers that decide which journal lines count and
 * whether they balance. The chart is read through its rows and through lookups by key and by code.
 * The line cases run as a table: JSON text is parsed, filtered by kept, and the filtered list, not
 * the raw one, goes to balanced.
 */
#include "acc/chart_of_accounts.h"
#include "acc/journal_lines.h"

#include "core/js/json.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

using namespace vamlor;
using namespace vamlor::acc;
using namespace Qt::Literals::StringLiterals;

namespace {

TEST(ChartOfAccounts, KeysMapToCodesInTrialBalanceOrder)
{
    const auto &rows = ChartOfAccounts::rows();
    QStringList codes;
    for (const Account &a : rows)
        codes << QString(a.code);
    // Joining the codes pins content and order together, so adding, dropping or moving an account
    // fails here.
    EXPECT_EQ(codes.join(u','), u"1010,1020,1025,1030,2010,3010,4010,4020,4030,5010,5020,5030,5040,5050"_s);
    EXPECT_EQ(ChartOfAccounts::code("CASH"_L1), u"1010"_s);
    EXPECT_EQ(ChartOfAccounts::code("OTHER_EXPENSE"_L1), u"5050"_s);
    EXPECT_EQ(ChartOfAccounts::code("FX"_L1), u"5040"_s);
}

TEST(ChartOfAccounts, NameOfUnknownCodeIsTheCode)
{
    EXPECT_EQ(ChartOfAccounts::name(u"5040"_s), u"فروقات أسعار الصرف"_s);
    EXPECT_EQ(ChartOfAccounts::name(u"9999"_s), u"9999"_s);
    EXPECT_TRUE(ChartOfAccounts::contains(u"1025"_s));
    // The trailing space makes this a different code: the lookup does not trim.
    EXPECT_FALSE(ChartOfAccounts::contains(u"1025 "_s));
}

struct LinesCase {
    const char *name;
    const char *lines; // JSON
    int kept;
    bool balanced;
};

class Lines : public ::testing::TestWithParam<LinesCase> {};

TEST_P(Lines, KeepsAmountLinesAndChecksBalance)
{
    const LinesCase &c = GetParam();
    const js::Value lines = js::parseJson(QByteArrayView(c.lines)).value;
    const js::List kept = JournalLines::kept(lines);
    EXPECT_EQ(kept.size(), c.kept);
    // An empty list counts as balanced, so balanced alone cannot tell a good entry from one with
    // nothing to post.
    EXPECT_EQ(JournalLines::balanced(kept), c.balanced);
}

// A gap of 0.005 or 0.01 passes and 0.02 fails. The line with debit -5 is dropped, leaving a lone
// credit of 5: one line kept, unbalanced.
INSTANTIATE_TEST_SUITE_P(
    Journal, Lines,
    ::testing::Values(
        LinesCase{"half_a_cent_apart",
                  R"([{"account":"1010","debit":100,"credit":0},{"account":"4010","debit":0,"credit":100.005}])", 2,
                  true},
        LinesCase{"two_cents_apart",
                  R"([{"account":"1010","debit":100,"credit":0},{"account":"4010","debit":0,"credit":100.02}])", 2,
                  false},
        LinesCase{"single_cent_line", R"([{"account":"1010","debit":0.01,"credit":0}])", 1, true},
        LinesCase{"all_zero", R"([{"account":"1010","debit":0,"credit":0}])", 0, true},
        LinesCase{"zero_line_dropped",
                  R"([{"account":"1010","debit":5,"credit":0},{"account":"1020","debit":0,"credit":0},)"
                  R"({"account":"4010","debit":0,"credit":5}])",
                  2, true},
        LinesCase{"text_amount_counts",
                  R"([{"account":"1010","debit":"100","credit":0},{"account":"4010","debit":0,"credit":100}])", 2,
                  true},
        LinesCase{"negative_only_line_dropped",
                  R"([{"account":"1010","debit":-5,"credit":0},{"account":"4010","debit":0,"credit":5}])", 1, false},
        LinesCase{"absent_lines", "null", 0, true}),
    vamlor::test::CaseName());

} // namespace
