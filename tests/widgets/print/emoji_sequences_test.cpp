/*
 * Checks which stretches of a text count as emoji sequences and which font format they get. A
 * table of texts and expected spans runs through find, and a separate test checks that formats
 * changes nothing but the font family. Starts and lengths count UTF-16 units as QString does, so a
 * character above U+FFFF takes two.
 */
#include "ui/fonts/emoji_sequences.h"

#include <gtest/gtest.h>

using vamlor::ui::EmojiSequences;
using Span = EmojiSequences::Span;

namespace {

struct SpanCase
{
    const char *name;
    QString text;
    QList<Span> spans;
};

class FindEmojiSequences : public ::testing::TestWithParam<SpanCase>
{
};

TEST_P(FindEmojiSequences, CoversEachCharacterWithItsSelector)
{
    const QList<Span> found = EmojiSequences::find(GetParam().text);
    // Fatal on a mismatch, because the loop indexes both lists by the same i.
    ASSERT_EQ(found.size(), GetParam().spans.size());
    for (qsizetype i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].start, GetParam().spans[i].start) << i;
        EXPECT_EQ(found[i].length, GetParam().spans[i].length) << i;
    }
}

// The joined person is 2 units, the joiner 1, the staff 1 and the selector 1, which makes the span
// 5 and leaves the trailing space outside. Symbols without U+FE0F give no span.
INSTANTIATE_TEST_SUITE_P(
    Fonts, FindEmojiSequences,
    ::testing::Values(
        SpanCase{"bare_symbols", QStringLiteral("\u26A0 \u2695 تحذير"), {}},
        SpanCase{"warning_heading", QStringLiteral("\u26A0\uFE0F تحذيرات"), {{0, 2}}},
        SpanCase{"inside_arabic_text", QStringLiteral("غير \u2696\uFE0F متوفر"), {{4, 2}}},
        SpanCase{"two_in_a_row", QStringLiteral("\u270F\uFE0F\u2699\uFE0F"), {{0, 2}, {2, 2}}},
        SpanCase{"supplementary_character", QStringLiteral("\U0001F5A8\uFE0F طباعة"), {{0, 3}}},
        SpanCase{"keycap", QStringLiteral("#\uFE0F\u20E3"), {{0, 3}}},
        SpanCase{"joined_person_and_staff", QStringLiteral("\U0001F9D1\u200D\u2695\uFE0F "), {{0, 5}}},
        SpanCase{"joined_after_the_selector", QStringLiteral("\U0001F441\uFE0F\u200D\U0001F5E8\uFE0F"), {{0, 7}}},
        SpanCase{"selector_alone_at_the_start", QStringLiteral("\uFE0Fabc"), {}},
        SpanCase{"doubled_selector_counts_once", QStringLiteral("\u2695\uFE0F\uFE0F"), {{0, 2}}}),
    vamlor::test::CaseName());

TEST(EmojiSequenceFormats, OnlyTheFamilyChanges)
{
    QFont base;
    // Two families go in, so the check below also shows that the whole list is replaced, not
    // extended.
    base.setFamilies({QStringLiteral("Vazirmatn"), QStringLiteral("VamlorTextSymbols")});
    base.setPixelSize(17);
    base.setBold(true);
    const auto formats = EmojiSequences::formats(QStringLiteral("ب \u26A0\uFE0F"), base, QStringLiteral("Emoji Font"));
    ASSERT_EQ(formats.size(), 1);
    EXPECT_EQ(formats[0].start, 2);
    EXPECT_EQ(formats[0].length, 2);
    const QFont font = formats[0].format.font();
    EXPECT_EQ(font.families(), QStringList{QStringLiteral("Emoji Font")});
    EXPECT_EQ(font.pixelSize(), 17);
    EXPECT_TRUE(font.bold());
}

} // namespace
