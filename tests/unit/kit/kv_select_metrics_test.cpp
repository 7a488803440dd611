/*
 * Checks the size arithmetic for two kinds of select box, and which option the native one shows.
 * The tests pass their own measuring function into the width calculations, so no font is needed
 * and each expected width can be added up by hand. Widths and heights run as tables of named
 * cases, one row per test, while the measuring cost, the minimum width and the shown index have
 * tests of their own.
 */
#include "models/kit/kv_select_metrics.h"

#include <gtest/gtest.h>

using vamlor::models::KvSelectMetrics;

namespace {

// One layout unit per character keeps the expected widths readable.
double charWidth(const QString &text)
{
    return double(text.size());
}

struct SelectWidthCase
{
    // Goes into the generated test's name, and GoogleTest accepts only letters, digits and
    // underscores there.
    const char *name;
    QStringList labels;
    double select;
    double native; // padding 6 at both ends, no minimum
};

class SelectWidth : public ::testing::TestWithParam<SelectWidthCase>
{
};

TEST_P(SelectWidth, AddsArrowAndFrameToTheWidestLabel)
{
    const SelectWidthCase &c = GetParam();
    EXPECT_DOUBLE_EQ(KvSelectMetrics::selectNaturalWidth(c.labels, charWidth), c.select);
    EXPECT_DOUBLE_EQ(KvSelectMetrics::nativeNaturalWidth(c.labels, charWidth, 6, 6), c.native);
}

// With no labels the label part is 0, so only the fixed parts are left: 27.6, or 34 for the native
// box. A widest label of 10 characters adds exactly 10 to each, although the 2-character label
// comes last.
INSTANTIATE_TEST_SUITE_P(Kit, SelectWidth,
                         ::testing::Values(SelectWidthCase{"no_labels", {}, 27.6, 6 + 1.6 + 4 + 6 + 16.4},
                                           SelectWidthCase{"widest_wins_not_last",
                                                     {QStringLiteral("abcdefghij"), QStringLiteral("ab")},
                                                     37.6,
                                                     6 + 1.6 + 4 + 10 + 6 + 16.4}),
                         vamlor::test::CaseName());

// A select of thousands of labels: the widest is found among the longest,
// and the others are not measured.
TEST(SelectWidthOfMany, MeasuresTheLongestLabelsOnly)
{
    // The 17-character label sits at index 4321, so neither the first nor the last entries give
    // the answer; the others reach at most 10 characters ("label 4999").
    QStringList labels;
    for (int i = 0; i < 5000; ++i)
        labels.append(i == 4321 ? QStringLiteral("the longest label") : QStringLiteral("label %1").arg(i));
    int measured = 0;
    const auto counted = [&measured](const QString &text) {
        ++measured;
        return double(text.size());
    };
    EXPECT_DOUBLE_EQ(KvSelectMetrics::widestLabel(labels, counted), 17);
    // The bound is what fails if every label gets measured: the width would still be 17, but after
    // 5000 calls.
    EXPECT_LE(measured, 24);
}

TEST(NativeSelectWidth, MinimumWidthOnlyWidens)
{
    const QStringList labels{QStringLiteral("ab")};
    // The content needs 8 + 1.6 + 4 + 2 + 8 + 16.4 = 40, so a minimum of 230 wins and a minimum of
    // 10 changes nothing.
    EXPECT_DOUBLE_EQ(KvSelectMetrics::nativeNaturalWidth(labels, charWidth, 8, 8, 230), 230);
    EXPECT_DOUBLE_EQ(KvSelectMetrics::nativeNaturalWidth(labels, charWidth, 8, 8, 10),
                     8 + 1.6 + 4 + 2 + 8 + 16.4);
}

struct HeightCase
{
    const char *name;
    double fontSize, ratio, top, bottom, expected;
};

class NativeSelectHeight : public ::testing::TestWithParam<HeightCase>
{
};

TEST_P(NativeSelectHeight, RoundsAscentAndDescentToDevicePixels)
{
    const HeightCase &c = GetParam();
    // Dividing the rounded device pixels by the ratio leaves floating-point residue, hence a
    // tolerance instead of an exact match.
    EXPECT_NEAR(KvSelectMetrics::nativeHeight(c.fontSize, c.ratio, c.top, c.bottom), c.expected, 1e-9);
}

// Each result is the rounded text height divided by the ratio, plus 3.2 and both paddings: 22 +
// 3.2 = 25.2, and with paddings 4 and 2 it is 31.2.
INSTANTIATE_TEST_SUITE_P(Kit, NativeSelectHeight,
                         ::testing::Values(
                             // round(14.35546875) + round(7.51953125) = 14 + 8
                             HeightCase{"size14_ratio1", 14, 1, 0, 0, 25.2},
                             HeightCase{"size14_ratio1_with_padding", 14, 1, 4, 2, 31.2},
                             // 14 x 1.25: round(17.944) + round(9.399) = 18 + 9 -> 27 / 1.25
                             HeightCase{"size14_ratio1_25", 14, 1.25, 0, 0, 27 / 1.25 + 3.2},
                             // 13 x 1.5: round(19.995) + round(10.474) = 20 + 10 -> 30 / 1.5
                             HeightCase{"size13_ratio1_5", 13, 1.5, 0, 0, 20 + 3.2},
                             // 16: round(16.40625) + round(8.59375) = 16 + 9
                             HeightCase{"size16_ratio1", 16, 1, 0, 0, 25 + 3.2}),
                         vamlor::test::CaseName());

TEST(NativeSelectShown, UnknownValueShowsTheFirstOption)
{
    const QStringList values{QStringLiteral(""), QStringLiteral("a"), QStringLiteral("b")};
    EXPECT_EQ(KvSelectMetrics::nativeShownIndex(values, QStringLiteral("b")), 2);
    EXPECT_EQ(KvSelectMetrics::nativeShownIndex(values, QStringLiteral("zzz")), 0);
    // With no options there is no first one to fall back on, so the index is -1 and callers must
    // not use it unchecked.
    EXPECT_EQ(KvSelectMetrics::nativeShownIndex({}, QStringLiteral("a")), -1);
}

} // namespace
