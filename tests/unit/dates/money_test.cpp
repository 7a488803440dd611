#include "core/format/money.h"

#include <gtest/gtest.h>

using vamlor::format::currentCurrencySymbol;
using vamlor::format::money;
using vamlor::format::setCurrentCurrencySymbol;
using vamlor::js::Value;

namespace {

struct MoneyCase
{
    const char *name;
    Value value;
    const char *text;
};

class Money : public ::testing::TestWithParam<MoneyCase>
{
};

TEST_P(Money, IsTwoDecimalsAndTheDefaultSymbol)
{
    ASSERT_EQ(currentCurrencySymbol(), QStringLiteral("ل.س"));
    EXPECT_EQ(money(GetParam().value), QString::fromUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(Values, Money,
                         ::testing::Values(MoneyCase{"no_grouping", Value(1234.5), "1234.50 ل.س"},
                                           MoneyCase{"integer", Value(7), "7.00 ل.س"},
                                           MoneyCase{"numeric_text", Value(QStringLiteral("7")), "7.00 ل.س"},
                                           MoneyCase{"unreadable_text", Value(QStringLiteral("abc")),
                                                     "0.00 ل.س"},
                                           MoneyCase{"negative_minus_kept_at_the_left", Value(-0.5), "\u200E-0.50 ل.س"}),
                         vamlor::test::CaseName());

TEST(MoneySymbol, ChangeShowsAtTheNextCall)
{
    const QString before = currentCurrencySymbol();
    setCurrentCurrencySymbol(QStringLiteral("$"));
    EXPECT_EQ(money(Value(1234.5)), QStringLiteral("1234.50 $"));
    setCurrentCurrencySymbol(before);
    EXPECT_EQ(money(Value(1234.5)), QString::fromUtf8("1234.50 ل.س"));
}

} // namespace
