/*
 * Loosely typed reply values are narrowed here to records and numbers. asMap yields a map for a
 * record and an empty optional for the other kinds tried, an empty list included. _num chooses
 * between integer and double storage by the number's value.
 */
#include "models/kit/reply_values.h"

#include "core/js/json.h"

#include <gtest/gtest.h>
#include <limits>

using namespace vamlor;
using namespace vamlor::models;

TEST(ReplyValues, AsMapGivesRecordsOnlyAndKeepsOrder)
{
    js::Record seller;
    seller.insert(QStringLiteral("name"), QStringLiteral("صيدلية النور"));
    seller.insert(QStringLiteral("is_verified"), true);
    const auto map = asMap(js::Value(seller));
    ASSERT_TRUE(map.has_value());
    // Sorted keys would put "is_verified" first, so finding "name" here proves that insertion
    // order is kept.
    EXPECT_EQ(map->keys().first().toString(), QStringLiteral("name"));
    EXPECT_EQ(map->value(QStringLiteral("name")).toString(), QStringLiteral("صيدلية النور"));

    for (const js::Value &notARecord : {js::Value(), js::jsUndefined(), js::Value(QStringLiteral("x")),
                                        js::Value(3), js::Value(js::List{})})
        EXPECT_FALSE(asMap(notARecord).has_value()) << notARecord.toDiagnosticNotation().toStdString();
}

TEST(ReplyValues, NumStoresWholeNumbersAsIntegers)
{
    const double inf = std::numeric_limits<double>::infinity();
    // 1e300 is a whole number too, but it is far outside the 64-bit integer range and so stays a
    // double.
    struct Case { double in; bool integer; double out; } cases[] = {
        {3.0, true, 3}, {-0.0, true, 0}, {2.5, false, 2.5}, {-7.0, true, -7},
        {inf, false, inf}, {1e300, false, 1e300},
    };
    for (const auto &c : cases) {
        const js::Value v = _num(c.in);
        EXPECT_EQ(v.isInteger(), c.integer) << c.in;
        EXPECT_EQ(v.toDouble(), c.out) << c.in;
    }
    // NaN is kept out of the table because it never equals itself, so EXPECT_EQ would fail on it.
    const js::Value nan = _num(std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(nan.isDouble());
    EXPECT_TRUE(std::isnan(nan.toDouble()));
    // -0.0 == 0.0 holds, so the table cannot see a lost or kept sign; signbit can.
    EXPECT_FALSE(std::signbit(_num(-0.0).toDouble()));
}
