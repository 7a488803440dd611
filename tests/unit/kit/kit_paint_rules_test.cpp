/*
 * Checks three kinds of display rule through static functions: where the dashes of a line fall,
 * how a watermark's measures follow its box, and which values count as a barcode. Dashes and
 * barcodes run from tables of named cases, so a new case needs only a new row. The watermark tests
 * spell out their boxes instead. Nothing is shared between cases, so they can run in any order.
 */
#include "models/kit/barcode_value.h"
#include "models/kit/dash_pattern.h"
#include "models/kit/watermark_metrics.h"

#include <gtest/gtest.h>

using vamlor::js::Value;
using vamlor::models::BarcodeValue;
using vamlor::models::DashPattern;
using vamlor::models::WatermarkMetrics;

namespace {

struct DashCase
{
    const char *name;
    double width;
    // Each pair is a start and an end, not a start and a length.
    QList<QPair<double, double>> dashes;
};

class Dashes : public ::testing::TestWithParam<DashCase>
{
};

TEST_P(Dashes, StartAtTheLeftEdgeAndAreCutAtTheRight)
{
    // A dash of 3 and a gap of 3 repeat every 6. Width 10 therefore starts dashes at 0 and 6, and
    // width 8 cuts the second one from 6–9 to 6–8.
    EXPECT_EQ(DashPattern::dashes(GetParam().width, 3, 3), GetParam().dashes);
}

INSTANTIATE_TEST_SUITE_P(Kit, Dashes,
                         ::testing::Values(DashCase{"ten_wide", 10, {{0, 3}, {6, 9}}},
                                           DashCase{"last_dash_cut", 8, {{0, 3}, {6, 8}}},
                                           DashCase{"narrower_than_a_dash", 2, {{0, 2}}},
                                           DashCase{"no_width", 0, {}}),
                         vamlor::test::CaseName());

TEST(Watermark, ScalesWithTheSmallerSide)
{
    const auto m = WatermarkMetrics::forBox(240, 240);
    // Stops the test here on an empty result, which the lines below would otherwise dereference.
    ASSERT_TRUE(m);
    // The scale is the smaller side over 200: 240 / 200 = 1.2, and 100 / 200 = 0.5 for the wide
    // box below.
    EXPECT_DOUBLE_EQ(m->scale, 1.2);
    EXPECT_DOUBLE_EQ(m->fontSize, 48);
    EXPECT_DOUBLE_EQ(m->letterSpacing, 3.6);
    EXPECT_DOUBLE_EQ(m->strokeWidth, 1.8);
    EXPECT_DOUBLE_EQ(WatermarkMetrics::forBox(400, 100)->scale, 0.5);
}

TEST(Watermark, NothingOnABoxWithoutArea)
{
    EXPECT_FALSE(WatermarkMetrics::forBox(100, 0));
    EXPECT_FALSE(WatermarkMetrics::forBox(-5, 100));
}

struct BarcodeCase
{
    const char *name;
    Value value;
    // std::nullopt stands for no barcode; an empty string would be a different result and fail the
    // case.
    std::optional<QString> normalized;
};

class BarcodeNormalize : public ::testing::TestWithParam<BarcodeCase>
{
};

TEST_P(BarcodeNormalize, TrimsAndTreatsBlankOrDashAsNone)
{
    EXPECT_EQ(BarcodeValue::normalize(GetParam().value), GetParam().normalized);
}

// 123.0 must come out without a decimal part, and 6291041500213 does not fit in 32 bits, so both
// guard the number-to-text step.
INSTANTIATE_TEST_SUITE_P(
    Kit, BarcodeNormalize,
    ::testing::Values(BarcodeCase{"null", Value(nullptr), std::nullopt},
                      BarcodeCase{"absent", vamlor::js::jsUndefined(), std::nullopt},
                      BarcodeCase{"empty", Value(QString()), std::nullopt},
                      BarcodeCase{"spaces_only", Value(QStringLiteral("   ")), std::nullopt},
                      BarcodeCase{"dash", Value(QString::fromUtf8("—")), std::nullopt},
                      BarcodeCase{"dash_with_spaces", Value(QString::fromUtf8(" — ")), std::nullopt},
                      BarcodeCase{"trimmed", Value(QStringLiteral(" 6281000 ")), QStringLiteral("6281000")},
                      BarcodeCase{"integer", Value(123), QStringLiteral("123")},
                      BarcodeCase{"integral_double", Value(123.0), QStringLiteral("123")},
                      BarcodeCase{"long_integer", Value(qint64(6291041500213)),
                                  QStringLiteral("6291041500213")}),
    vamlor::test::CaseName());

} // namespace
