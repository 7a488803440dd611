#include "core/js/js_values.h"
#include "core/js/number_text.h"
#include "core/js/record_numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vamlor::js {
namespace {

using namespace Qt::StringLiterals;

TEST(RecordNumbers, IntegralDoublesBelowTwoTo53AreStoredAsIntegers)
{
    EXPECT_TRUE(jn(5.0).isInteger());
    EXPECT_TRUE(jn(-0.0).isInteger());
    EXPECT_TRUE(jn(9007199254740991.0).isInteger());
    EXPECT_TRUE(jn(9007199254740992.0).isDouble());
    EXPECT_TRUE(jn(2.5).isDouble());
    EXPECT_TRUE(jn(std::numeric_limits<double>::infinity()).isDouble());
    EXPECT_EQ(jn(Value(u"5.0"_s)), Value(u"5.0"_s));
}

// The store wrote numbers as the text of jn for years; the plain number text
// must read the same for every double, or ids and receipts would change.
TEST(RecordNumbers, TextOfTheStoredNumberIsTheJavaScriptNumberText)
{
    const double values[] = {0.0, -0.0, 5.0, -12.0, 0.1, 2.675, 1e-7, 1e20, 1e21, 9007199254740992.0,
                             std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()};
    for (double x : values)
        EXPECT_EQ(jsStr(jn(x)), jsNumberText(x)) << x;
}

TEST(RecordNumbers, PharmacyIdsOfDigitsReadAsIntegers)
{
    EXPECT_EQ(normPid(u"12"_s), Value(12));
    EXPECT_EQ(normPid(u"+12"_s), Value(12));
    EXPECT_EQ(normPid(u"-"_s), Value(u"-"_s));
    EXPECT_EQ(normPid(u"12a"_s), Value(u"12a"_s));
    EXPECT_EQ(normPid(u"99999999999999999999"_s), Value(u"99999999999999999999"_s));
    EXPECT_EQ(normPid(Value(7.5)), Value(7.5));
    EXPECT_EQ(pidText(jsUndefined()), u"null"_s);
    EXPECT_EQ(pidText(Value(12)), u"12"_s);
}

} // namespace
} // namespace vamlor::js
