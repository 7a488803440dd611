/*
 * Builds small fonts from hand-assembled bytes, runs the font functions on them and checks the
 * result field by field at fixed byte offsets. The parts come first (character map writer and
 * reader, emoji ranges, ligature table, checksum, file rebuild), and buildTextSymbolFont(), whose
 * results need them to agree, comes after. Because its tests read the output back through
 * readCmap() and tableDirectory() and compare it with buildVs16Gsub(), a fault in one of those can
 * show up as failures in the later tests too. Input comes from the sfnt fixture, which shares no
 * code with the functions under test.
 */
#include "core/fonts/text_symbol_font.h"

#include "unit/files/sfnt_fixture.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

using namespace vamlor::fonts;
using namespace vamlor::test::sfnt;

namespace {

using Map = std::map<char32_t, quint32>;

// Copies into a sorted map, so two character maps compare equal whatever order their entries are
// in.
Map asMap(const CharacterMap &map)
{
    return Map(map.begin(), map.end());
}

// The bytes of one table of a font file, found through its directory.
QByteArray tableOf(const QByteArray &font, const char *tag)
{
    // The first entry with the tag wins. A missing table gives empty bytes, the same as a table of
    // length 0, so tests that care about presence compare tagsOf() as well.
    for (const TableEntry &e : tableDirectory(font)) {
        if (e.tag == tag)
            return font.mid(e.offset, e.length);
    }
    return {};
}

// Keeps directory order, so a comparison checks the sorting of the tables as well as which ones
// are present.
QList<QByteArray> tagsOf(const QByteArray &font)
{
    QList<QByteArray> tags;
    for (const TableEntry &e : tableDirectory(font))
        tags.append(e.tag);
    return tags;
}

// --- cmap writer ------------------------------------------------------------

struct CmapCase
{
    const char *name;
    // The input in the order the writer receives it, which may be unsorted.
    CharacterMap map;
    // Expected format-4 segments (start, end, idDelta), the final one included.
    QList<Segment> segments;
    // Expected format-12 groups. Unlike the segments they have no closing entry, so an empty map
    // gives an empty list.
    QList<Group> groups;
};

class BuildCmap : public ::testing::TestWithParam<CmapCase>
{
};

TEST_P(BuildCmap, WritesBothSubtablesAsTheFormatsRequire)
{
    const CmapCase &c = GetParam();
    const QByteArray t = buildCmap(c.map);
    const quint32 s = quint32(c.segments.size());
    const quint32 m = quint32(c.groups.size());
    // The fixed 52 bytes are the 4-byte header, two 8-byte encoding records, 16 bytes of format-4
    // fields and 16 of format-12 header. Each segment adds 8 bytes and each group 12, so the empty
    // map (one segment, no group) takes 60. This must stop the test on a mismatch, as the reads
    // below index straight into the bytes.
    ASSERT_EQ(t.size(), 52 + 8 * s + 12 * m);

    EXPECT_EQ(get16(t, 0), 0u);
    EXPECT_EQ(get16(t, 2), 2u);
    // The two records are platform 3 with encoding 1 for the format-4 subtable, then platform 3
    // with encoding 10 for format 12. They stand in ascending order, as the cmap format requires.
    EXPECT_EQ(get16(t, 4), 3u);
    EXPECT_EQ(get16(t, 6), 1u);
    EXPECT_EQ(get32(t, 8), 20u);
    EXPECT_EQ(get16(t, 12), 3u);
    EXPECT_EQ(get16(t, 14), 10u);
    // Format 12 starts right behind format 4: 20 bytes of header and records plus 16 + 8 * s.
    EXPECT_EQ(get32(t, 16), 36 + 8 * s);

    // Format 4: binary-search fields follow the segment count.
    quint32 power = 1, log = 0;
    // Finds the largest power of two not above s. With s = 5 this ends at power 4 and log 2, so
    // the three fields below must hold 8, 2 and 10 - 8 = 2.
    while (power * 2 <= s) {
        power *= 2;
        ++log;
    }
    EXPECT_EQ(get16(t, 20), 4u);
    EXPECT_EQ(get16(t, 22), 16 + 8 * s);
    EXPECT_EQ(get16(t, 24), 0u);
    EXPECT_EQ(get16(t, 26), 2 * s);
    EXPECT_EQ(get16(t, 28), 2 * power);
    EXPECT_EQ(get16(t, 30), log);
    EXPECT_EQ(get16(t, 32), 2 * s - 2 * power);
    EXPECT_EQ(get16(t, 34 + 2 * s), 0u) << "reservedPad";
    // The four parallel arrays hold s 16-bit values each, with the pad word after the first: ends
    // at 34, starts at 36 + 2s, deltas at 36 + 4s, range offsets at 36 + 6s. A range offset of 0
    // means the glyph is the code point plus the delta, modulo 65536.
    for (quint32 k = 0; k < s; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(get16(t, 34 + 2 * k), c.segments[k].end);
        EXPECT_EQ(get16(t, 36 + 2 * s + 2 * k), c.segments[k].start);
        EXPECT_EQ(get16(t, 36 + 4 * s + 2 * k), c.segments[k].delta);
        EXPECT_EQ(get16(t, 36 + 6 * s + 2 * k), 0u);
    }

    const quint32 f12 = 36 + 8 * s;
    EXPECT_EQ(get16(t, f12), 12u);
    EXPECT_EQ(get16(t, f12 + 2), 0u);
    EXPECT_EQ(get32(t, f12 + 4), 16 + 12 * m);
    EXPECT_EQ(get32(t, f12 + 8), 0u);
    EXPECT_EQ(get32(t, f12 + 12), m);
    // Groups are 12 bytes each and use 32-bit fields, which is why they can hold code points that
    // format 4 cannot.
    for (quint32 j = 0; j < m; ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(get32(t, f12 + 16 + 12 * j), c.groups[j].start);
        EXPECT_EQ(get32(t, f12 + 20 + 12 * j), c.groups[j].end);
        EXPECT_EQ(get32(t, f12 + 24 + 12 * j), c.groups[j].startGlyph);
    }

    // A reader takes the format-12 subtable and gets the map back, sorted.
    const std::optional<CharacterMap> back = readCmap(t);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(asMap(*back), asMap(c.map));
}

// A delta is glyph minus code point in 16 bits: for 0x41 to glyph 10 it is 0xFFC9, and 0x43 +
// 0xFFC9 = 0x1000C wraps to glyph 12. A run continues only while code point and glyph both rise by
// one. The closing segment 0xFFFF with delta 1 wraps to glyph 0, so in the case that crosses
// 0xFFFF format 4 stops at 0xFFFE, while format 12 keeps one group up to 0x10000.
INSTANTIATE_TEST_SUITE_P(
    Fonts, BuildCmap,
    ::testing::Values(
        CmapCase{"empty_map_has_only_the_final_segment", {}, {{0xFFFF, 0xFFFF, 1, {}}}, {}},
        CmapCase{"unsorted_input_is_sorted_and_runs_merge",
                 {{0x43, 12}, {0x41, 10}, {0x42, 11}, {0x2695, 5}},
                 {{0x41, 0x43, (10 - 0x41) & 0xFFFF, {}}, {0x2695, 0x2695, (5 - 0x2695) & 0xFFFF, {}},
                  {0xFFFF, 0xFFFF, 1, {}}},
                 {{0x41, 0x43, 10}, {0x2695, 0x2695, 5}}},
        CmapCase{"consecutive_code_points_with_unrelated_glyphs_stay_apart",
                 {{0x41, 10}, {0x42, 30}, {0x43, 31}},
                 {{0x41, 0x41, (10 - 0x41) & 0xFFFF, {}}, {0x42, 0x43, (30 - 0x42) & 0xFFFF, {}},
                  {0xFFFF, 0xFFFF, 1, {}}},
                 {{0x41, 0x41, 10}, {0x42, 0x43, 30}}},
        CmapCase{"code_points_above_the_bmp_only_in_format_12",
                 {{0x20, 3}, {0x1F600, 40}, {0x1F601, 41}},
                 {{0x20, 0x20, (3 - 0x20) & 0xFFFF, {}}, {0xFFFF, 0xFFFF, 1, {}}},
                 {{0x20, 0x20, 3}, {0x1F600, 0x1F601, 40}}},
        CmapCase{"group_across_ffff_is_cut_in_format_4",
                 {{0xFFFD, 7}, {0xFFFE, 8}, {0xFFFF, 9}, {0x10000, 10}},
                 {{0xFFFD, 0xFFFE, (7 - 0xFFFD) & 0xFFFF, {}}, {0xFFFF, 0xFFFF, 1, {}}},
                 {{0xFFFD, 0x10000, 7}}},
        CmapCase{"five_segments_use_the_largest_power_of_two_below",
                 {{0x10, 1}, {0x20, 2}, {0x30, 3}, {0x40, 4}},
                 {{0x10, 0x10, (1 - 0x10) & 0xFFFF, {}}, {0x20, 0x20, (2 - 0x20) & 0xFFFF, {}},
                  {0x30, 0x30, (3 - 0x30) & 0xFFFF, {}}, {0x40, 0x40, (4 - 0x40) & 0xFFFF, {}},
                  {0xFFFF, 0xFFFF, 1, {}}},
                 {{0x10, 0x10, 1}, {0x20, 0x20, 2}, {0x30, 0x30, 3}, {0x40, 0x40, 4}}}),
    vamlor::test::CaseName());

// --- cmap reader ------------------------------------------------------------

struct ReadCase
{
    const char *name;
    QByteArray cmap;
    // No value means that readCmap() finds no subtable it accepts, which is different from an
    // accepted subtable with an empty map.
    std::optional<Map> expected;
};

class ReadCmap : public ::testing::TestWithParam<ReadCase>
{
};

TEST_P(ReadCmap, PicksTheRightSubtable)
{
    const std::optional<CharacterMap> map = readCmap(GetParam().cmap);
    // Both sides must agree before the dereferences below; otherwise an empty optional would be
    // read.
    ASSERT_EQ(map.has_value(), GetParam().expected.has_value());
    if (map) {
        EXPECT_EQ(asMap(*map), *GetParam().expected);
    }
}

// Both subtables map 0x41, to glyph 5 here and to 20 in kF12, so the map that comes back tells
// which subtable was read.
const QByteArray kF4 = format4Of({{0x41, 5}, {0x2695, 6}});
const QByteArray kF12 = format12({{0x41, 0x42, 20}, {0x1F600, 0x1F600, 30}});

// A subtable is chosen by platform, encoding and format together: format 12 counts under 3/10 but
// not under 3/1, and 3/0 is refused. Glyph 0 is treated differently by format: a format-12 group
// starting at glyph 0 keeps that entry, while format 4 drops it, as with 0x50 + 0xFFB0, which
// wraps to 0. In the glyph array case 7 + 2 gives 9 and 9 + 2 gives 11. In the wrapping case
// 0x2000 + 0xE005 is 0x10005, so glyph 5.
INSTANTIATE_TEST_SUITE_P(
    Fonts, ReadCmap,
    ::testing::Values(
        ReadCase{"windows_bmp_format_4", cmap({{3, 1, kF4}}), Map{{0x41, 5}, {0x2695, 6}}},
        ReadCase{"windows_symbol_encoding_is_not_read", cmap({{3, 0, kF4}}), std::nullopt},
        ReadCase{"unicode_platform_any_encoding", cmap({{0, 3, kF4}}), Map{{0x41, 5}, {0x2695, 6}}},
        ReadCase{"format_12_preferred_over_an_earlier_format_4", cmap({{3, 1, kF4}, {3, 10, kF12}}),
                 Map{{0x41, 20}, {0x42, 21}, {0x1F600, 30}}},
        ReadCase{"format_12_under_bmp_encoding_is_not_taken", cmap({{3, 1, kF12}, {0, 4, kF4}}),
                 Map{{0x41, 5}, {0x2695, 6}}},
        ReadCase{"first_of_two_format_4_subtables", cmap({{0, 3, kF4}, {3, 1, format4Of({{0x41, 9}})}}),
                 Map{{0x41, 5}, {0x2695, 6}}},
        ReadCase{"format_12_records_glyph_0", cmap({{3, 10, format12({{0x30, 0x31, 0}})}}),
                 Map{{0x30, 0}, {0x31, 1}}},
        ReadCase{"format_4_leaves_out_glyph_0_and_ffff",
                 // 0x50 maps to 0 through the delta; 0xFFFF is never a character.
                 cmap({{3, 1, format4({{0x50, 0x51, (0x10000 - 0x50) & 0xFFFF, {}}, {0xFFFF, 0xFFFF, 1, {}}})}}),
                 Map{{0x51, 1}}},
        ReadCase{"format_4_through_the_glyph_array",
                 // Array glyphs get the delta added; an array 0 stays 0.
                 cmap({{3, 1, format4({{0x60, 0x62, 2, {7, 0, 9}}, {0x70, 0x70, 0, {}}, {0xFFFF, 0xFFFF, 1, {}}})}}),
                 Map{{0x60, 9}, {0x62, 11}, {0x70, 0x70}}},
        ReadCase{"format_4_delta_wraps_modulo_65536",
                 cmap({{3, 1, format4({{0x2000, 0x2001, 0xE005, {}}, {0xFFFF, 0xFFFF, 1, {}}})}}),
                 Map{{0x2000, 5}, {0x2001, 6}}}),
    vamlor::test::CaseName());

TEST(ReadCmapBounds, OffsetOutsideTheTableThrows)
{
    QByteArray t;
    put16(t, 0);
    put16(t, 1);
    put16(t, 3);
    put16(t, 1);
    // The whole table is 12 bytes long, so the subtable offset points far past its end. That has
    // to be an exception, not a missing map.
    put32(t, 4000);
    EXPECT_THROW(readCmap(t), std::out_of_range);
}

TEST(ReadCmapBounds, FormatTwelveGroupEndingAtTheTopDoesNotWrap)
{
    // A group that ends at 0xFFFFFFFF would loop for ever with a 32-bit counter;
    // here it starts just below, so it must give exactly two entries.
    const auto map = readCmap(cmap({{3, 10, format12({{0xFFFFFFFE, 0xFFFFFFFF, 1}})}}));
    ASSERT_TRUE(map.has_value());
    EXPECT_EQ(map->size(), 2u);
}

// --- emoji presentation table ----------------------------------------------

struct PresentationCase
{
    const char *name;
    char32_t codePoint;
    bool emoji;
};

class EmojiPresentation : public ::testing::TestWithParam<PresentationCase>
{
};

// Each case is a single lookup; the table has no state, so the cases are independent of one
// another.
TEST_P(EmojiPresentation, MatchesTheRangeTable)
{
    EXPECT_EQ(isEmojiPresentation(GetParam().codePoint), GetParam().emoji);
}

// Most cases sit on an edge of a range or one step outside it, where an off-by-one in the table or
// its search shows: 0x231A and 0x231B are in, 0x2319 and 0x231C are out. The others are lone emoji
// and text symbols that must not be caught by a neighbouring range.
INSTANTIATE_TEST_SUITE_P(Fonts, EmojiPresentation,
                         ::testing::Values(PresentationCase{"before_first", 0x2319, false},
                                           PresentationCase{"watch", 0x231A, true},
                                           PresentationCase{"hourglass", 0x231B, true},
                                           PresentationCase{"after_first", 0x231C, false},
                                           PresentationCase{"staff_of_aesculapius", 0x2695, false},
                                           PresentationCase{"warning_sign", 0x26A0, false},
                                           PresentationCase{"high_voltage", 0x26A1, true},
                                           PresentationCase{"check_mark_button", 0x2705, true},
                                           PresentationCase{"heavy_check_mark", 0x2714, false},
                                           PresentationCase{"star", 0x2B50, true},
                                           PresentationCase{"four_from_1f6dc_first", 0x1F6DC, true},
                                           PresentationCase{"four_from_1f6dc_last", 0x1F6DF, true},
                                           PresentationCase{"after_the_four", 0x1F6E0, false},
                                           PresentationCase{"last", 0x1FAF8, true},
                                           PresentationCase{"after_last", 0x1FAF9, false},
                                           PresentationCase{"ascii", 0x41, false}),
                         vamlor::test::CaseName());

// --- GSUB -------------------------------------------------------------------

class Vs16Gsub : public ::testing::TestWithParam<QList<quint32>>
{
};

// Walks the table the way a shaper does, following every offset from the
// header to the ligatures.
TEST_P(Vs16Gsub, ShaperFindsOneLigaturePerGlyphUnderCcmpOfTheDefaultScript)
{
    const QList<quint32> glyphs = GetParam();
    // An arbitrary glyph number that occurs in none of the glyph lists, so it cannot be mistaken
    // for a covered glyph.
    const quint32 vs16 = 0x1234;
    const QByteArray t = buildVs16Gsub(glyphs, vs16);
    const quint32 n = quint32(glyphs.size());
    // The fixed part is 10 bytes of header, 20 for the script list, 14 for the feature list, 12
    // for the lookup list and 10 for the subtable and coverage headers. Each glyph adds a 2-byte
    // coverage entry, a 2-byte set offset, a 4-byte ligature set and a 6-byte ligature. One glyph
    // therefore gives 80 bytes.
    ASSERT_EQ(t.size(), 66 + 14 * n);
    EXPECT_EQ(get16(t, 0), 1u);
    EXPECT_EQ(get16(t, 2), 0u);

    const quint32 scripts = get16(t, 4);
    ASSERT_EQ(get16(t, scripts), 1u);
    EXPECT_EQ(t.mid(scripts + 2, 4), "DFLT");
    // Offsets count from the start of the structure that holds them, not from the start of the
    // table. The script offset is relative to the script list and the language system offset to
    // the script; the same holds for features, lookups and everything below them.
    const quint32 script = scripts + get16(t, scripts + 6);
    const quint32 langSys = script + get16(t, script);
    EXPECT_EQ(get16(t, script + 2), 0u) << "no language systems besides the default";
    EXPECT_EQ(get16(t, langSys), 0u);
    EXPECT_EQ(get16(t, langSys + 2), 0xFFFFu) << "no required feature";
    ASSERT_EQ(get16(t, langSys + 4), 1u);
    const quint32 featureIndex = get16(t, langSys + 6);

    const quint32 features = get16(t, 6);
    // The index comes from the language system, so it must lie inside the feature list before it
    // is used to reach a 6-byte record.
    ASSERT_LT(featureIndex, get16(t, features));
    EXPECT_EQ(t.mid(features + 2 + 6 * featureIndex, 4), "ccmp");
    const quint32 feature = features + get16(t, features + 6 + 6 * featureIndex);
    EXPECT_EQ(get16(t, feature), 0u) << "no feature parameters";
    ASSERT_EQ(get16(t, feature + 2), 1u);
    const quint32 lookupIndex = get16(t, feature + 4);

    const quint32 lookups = get16(t, 8);
    // The lookup list holds bare 2-byte offsets after its count, hence a step of 2 here against 6
    // for features.
    ASSERT_LT(lookupIndex, get16(t, lookups));
    const quint32 lookup = lookups + get16(t, lookups + 2 + 2 * lookupIndex);
    EXPECT_EQ(get16(t, lookup), 4u) << "ligature substitution";
    EXPECT_EQ(get16(t, lookup + 2), 0u);
    ASSERT_EQ(get16(t, lookup + 4), 1u);
    const quint32 sub = lookup + get16(t, lookup + 6);
    EXPECT_EQ(get16(t, sub), 1u);

    const quint32 coverage = sub + get16(t, sub + 2);
    EXPECT_EQ(get16(t, coverage), 1u);
    ASSERT_EQ(get16(t, coverage + 2), n);
    // Coverage and ligature sets are matched by position: glyph i in the coverage uses set i. The
    // two counts must be equal, or a shaper would pick a wrong set or run out of them.
    ASSERT_EQ(get16(t, sub + 4), n);
    for (quint32 i = 0; i < n; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(get16(t, coverage + 4 + 2 * i), glyphs[i]);
        const quint32 set = sub + get16(t, sub + 6 + 2 * i);
        ASSERT_EQ(get16(t, set), 1u);
        const quint32 lig = set + get16(t, set + 2);
        EXPECT_EQ(get16(t, lig), 0u) << "becomes the missing glyph";
        // The count includes the first glyph, which the coverage already supplies, so just the
        // second component, the selector, is stored.
        ASSERT_EQ(get16(t, lig + 2), 2u);
        EXPECT_EQ(get16(t, lig + 4), vs16);
        // The ligature takes 6 bytes, and the last one may end exactly at the end of the table.
        EXPECT_LE(lig + 6, quint32(t.size()));
    }
}

// Glyph lists are ascending, as a coverage table must be. 300 needs both bytes of a field and
// 65535 is the highest glyph number a field can hold.
INSTANTIATE_TEST_SUITE_P(Fonts, Vs16Gsub,
                         ::testing::Values(QList<quint32>{7}, QList<quint32>{2, 9}, QList<quint32>{1, 3, 5, 300, 65535}));

// --- checksum ---------------------------------------------------------------

struct ChecksumCase
{
    const char *name;
    QByteArray bytes;
    quint32 sum;
};

class Checksum : public ::testing::TestWithParam<ChecksumCase>
{
};

TEST_P(Checksum, SumsBigEndianWordsPaddingTheLast)
{
    EXPECT_EQ(checksum(GetParam().bytes), GetParam().sum);
}

// Lengths are given explicitly because the data contains zero bytes, at which a plain C string
// would end. In the last case the words are 0x00000001 and 0x02030000, the missing low bytes
// counting as zero. 0xFFFFFFFF + 2 wraps to 1.
INSTANTIATE_TEST_SUITE_P(
    Fonts, Checksum,
    ::testing::Values(ChecksumCase{"empty", {}, 0}, ChecksumCase{"one_byte_is_the_high_byte", QByteArray("\x01", 1), 0x01000000},
                      ChecksumCase{"two_words", QByteArray("\x00\x00\x00\x01\x00\x00\x00\x02", 8), 3},
                      ChecksumCase{"wraps_modulo_2_32", QByteArray("\xFF\xFF\xFF\xFF\x00\x00\x00\x02", 8), 1},
                      ChecksumCase{"partial_last_word", QByteArray("\x00\x00\x00\x01\x02\x03", 6), 0x02030001}),
    vamlor::test::CaseName());

// --- rebuildFont ------------------------------------------------------------

// Structural checks every rebuilt file must pass.
void expectWellFormed(const QByteArray &out, const QByteArray &sfntVersion)
{
    // A fatal failure in here leaves this helper alone, and the caller goes on with its own
    // checks.
    ASSERT_GE(out.size(), 12);
    EXPECT_EQ(out.left(4), sfntVersion);
    const quint32 t = get16(out, 4);
    quint32 power = 1, log = 0;
    // The directory header uses the same scheme as format 4 but in units of 16 bytes. Five tables
    // give power 4, so the fields are 64, 2 and 80 - 64 = 16.
    while (power * 2 <= t) {
        power *= 2;
        ++log;
    }
    EXPECT_EQ(get16(out, 6), 16 * power);
    EXPECT_EQ(get16(out, 8), log);
    EXPECT_EQ(get16(out, 10), 16 * t - 16 * power);

    // Table data starts right behind the directory; for five tables that is byte 92.
    qsizetype expectedOffset = 12 + 16 * t;
    // An empty array sorts before any tag, so the first comparison holds without a special case.
    QByteArray previousTag;
    for (quint32 j = 0; j < t; ++j) {
        SCOPED_TRACE(j);
        const QByteArray tag = out.mid(12 + 16 * j, 4);
        const quint32 sum = get32(out, 12 + 16 * j + 4);
        const quint32 offset = get32(out, 12 + 16 * j + 8);
        const quint32 length = get32(out, 12 + 16 * j + 12);
        // Byte order puts capitals first, so OS/2 comes before cmap. Strictly ascending also rules
        // out a tag that occurs twice.
        EXPECT_LT(previousTag, tag) << "tags ascend by byte value";
        previousTag = tag;
        EXPECT_EQ(offset, expectedOffset) << "tables follow each other in tag order";
        EXPECT_EQ(offset % 4, 0u);
        // Rounds up to a multiple of 4: 23 becomes 24 and 2 becomes 4. The directory keeps the
        // unpadded length, while the next table starts after the padding.
        const qsizetype padded = (length + 3) / 4 * 4;
        ASSERT_LE(offset + padded, out.size());
        EXPECT_EQ(out.mid(offset + length, padded - length), QByteArray(padded - length, '\0')) << "zero padding";
        QByteArray table = out.mid(offset, padded);
        // The adjustment depends on the sum of the whole file, so the checksum of head is taken
        // with those four bytes as zero. Summing the stored bytes would give a different value.
        if (tag == "head")
            table.replace(8, 4, QByteArray(4, '\0'));
        EXPECT_EQ(sum, checksum(table)) << tag.constData();
        expectedOffset = offset + padded;
    }
    // Nothing may follow the padding of the last table.
    EXPECT_EQ(out.size(), expectedOffset);
    // The adjustment is this constant minus the sum of the file with the field at zero, so the
    // finished file adds up to the constant. It has to be written last: a later change to any byte
    // that alters the sum breaks it.
    EXPECT_EQ(checksum(out), 0xB1B0AFBAu) << "whole file after the adjustment";
}

// The source directory is deliberately out of tag order and several tables have lengths that need
// padding. One replacement has a counterpart in the source and one does not, which covers both
// replacing and adding. The OTTO version must carry over unchanged.
TEST(RebuildFont, DropsDsigReplacesAndAddsTablesInTagOrder)
{
    const QByteArray os2("OS2-table-of-odd-length", 23);
    const QByteArray src = font({{"cmap", "old-cmap"},
                                 {"head", head()},
                                 {"DSIG", "signature"},
                                 {"OS/2", os2},
                                 {"name", QByteArray("nm", 2)}},
                                QByteArray("OTTO"));
    QMap<QByteArray, QByteArray> replacements;
    replacements.insert("cmap", QByteArray("new-cmap-bytes!", 15));
    replacements.insert("GSUB", QByteArray("gsub", 4));
    const std::optional<QByteArray> out = rebuildFont(src, replacements);
    ASSERT_TRUE(out.has_value());
    expectWellFormed(*out, "OTTO");
    EXPECT_EQ(tagsOf(*out), (QList<QByteArray>{"GSUB", "OS/2", "cmap", "head", "name"}));
    EXPECT_EQ(tableOf(*out, "cmap"), QByteArray("new-cmap-bytes!", 15));
    EXPECT_EQ(tableOf(*out, "GSUB"), "gsub");
    EXPECT_EQ(tableOf(*out, "OS/2"), os2);
    EXPECT_EQ(tableOf(*out, "name"), "nm");
    QByteArray headOut = tableOf(*out, "head");
    EXPECT_NE(get32(headOut, 8), 0xDEADBEEFu);
    // Puts the source's adjustment back, so that one comparison covers the remaining 50 bytes.
    headOut.replace(8, 4, head().mid(8, 4));
    EXPECT_EQ(headOut, head()) << "only the adjustment changes";
}

// The checksum adjustment is stored in head, so a font without that table has no place for it. The
// result is no value, not an exception.
TEST(RebuildFont, WithoutHeadGivesNone)
{
    EXPECT_FALSE(rebuildFont(font({{"cmap", "x"}}), {}).has_value());
}

TEST(RebuildFont, TableBeyondTheDataThrows)
{
    QByteArray src = font({{"head", head()}, {"cmap", "abcd"}});
    // The cmap starts at byte 100, after 12 + 32 bytes of header and directory and 56 for the
    // padded head. Cutting 4 bytes ends the file right there, while the directory still promises 4
    // more.
    src.chop(4);
    EXPECT_THROW(rebuildFont(src, {}), std::out_of_range);
}

// --- buildTextSymbolFont ----------------------------------------------------

// A symbol font in the shape of the Windows one: text symbols, symbols that
// are emoji by default (some with glyphs of their own, one sharing a glyph
// with a text symbol), a signature and a substitution table of its own.
QByteArray symbolFont(const QByteArray &cmapTable)
{
    return font({{"DSIG", "sig!"}, {"GSUB", "own-gsub"}, {"OS/2", "os2"}, {"cmap", cmapTable}, {"head", head()}});
}

// Order matters here: format4Of() writes one segment per entry in this order, and the choice of
// the free glyph follows it. Swapping the watch and aries would change the expected selector glyph
// from 9 to 8.
const QList<std::pair<quint32, quint32>> kSymbols = {
    {0x41, 1},   // A
    {0xE9, 2},   // é: above ASCII, below U+2000
    {0x2318, 3}, // place of interest sign
    {0x231A, 9}, // watch (emoji): its glyph is used by no text symbol
    {0x2648, 8}, // aries (emoji): also a glyph of its own, but listed later
    {0x2695, 4}, // staff of Aesculapius
    {0x2705, 5}, // check mark button (emoji), same glyph as heavy check mark
    {0x2714, 5}, // heavy check mark
};

// The watch, aries and check mark button leave the map. Glyph 5 is still needed by the heavy check
// mark, which leaves 9 and 8 free, and the selector U+FE0F takes 9. DSIG disappears from the tag
// list.
TEST(BuildTextSymbolFont, RemovesEmojiAndMapsTheSelectorToAFreeGlyph)
{
    const std::optional<QByteArray> out = buildTextSymbolFont(symbolFont(cmap({{3, 1, format4Of(kSymbols)}})));
    ASSERT_TRUE(out.has_value());
    expectWellFormed(*out, QByteArray("\x00\x01\x00\x00", 4));
    EXPECT_EQ(tagsOf(*out), (QList<QByteArray>{"GSUB", "OS/2", "cmap", "head"}));

    const auto map = readCmap(tableOf(*out, "cmap"));
    ASSERT_TRUE(map.has_value());
    // The first free glyph in the source's order is the watch's 9, not the
    // smaller 8 of aries.
    EXPECT_EQ(asMap(*map), (Map{{0x41, 1}, {0xE9, 2}, {0x2318, 3}, {0x2695, 4}, {0x2714, 5}, {0xFE0F, 9}}));

    // A and é lie below U+2000, so their glyphs 1 and 2 get no ligature.
    EXPECT_EQ(tableOf(*out, "GSUB"), buildVs16Gsub({3, 4, 5}, 9))
        << "without the emoji font: the kept glyphs from U+2000 up";
}

// The watch is in the set too, but it has been removed from the map, so the staff's glyph 4 is the
// one left.
TEST(BuildTextSymbolFont, EmojiFontDecidesWhichSymbolsGetTheLigature)
{
    // The emoji font covers the staff and "A" (emoji fonts map digits and
    // letters for keycaps); ASCII never gets the ligature.
    const QSet<char32_t> emoji{0x41, 0x2695, 0x231A};
    const auto out = buildTextSymbolFont(symbolFont(cmap({{3, 1, format4Of(kSymbols)}})), emoji);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(tableOf(*out, "GSUB"), buildVs16Gsub({4}, 9));
}

// The emoji set shares no character with the font, so there is no ligature to write. The selector
// is still mapped, since that depends on a free glyph and not on the ligatures.
TEST(BuildTextSymbolFont, EmptyLigatureSetKeepsTheFontsOwnGsub)
{
    const QSet<char32_t> emoji{0x1F600};
    const auto out = buildTextSymbolFont(symbolFont(cmap({{3, 1, format4Of(kSymbols)}})), emoji);
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(tableOf(*out, "GSUB"), "own-gsub");
    EXPECT_EQ(asMap(*readCmap(tableOf(*out, "cmap"))).count(0xFE0F), 1u);
}

// Glyph 5 stays in use through 0x2714 and glyph 6 through 0x2606. Without a glyph for the selector
// no ligature can be formed, and since the source has no GSUB of its own, the result has none
// either.
TEST(BuildTextSymbolFont, NoFreeGlyphMeansNoSelectorAndNoNewGsub)
{
    // Every removed character shares its glyph with a kept one.
    const auto out = buildTextSymbolFont(
        font({{"cmap", cmap({{3, 1, format4Of({{0x2606, 6}, {0x2705, 5}, {0x2714, 5}, {0x2B50, 6}})}})},
              {"head", head()}}));
    ASSERT_TRUE(out.has_value());
    expectWellFormed(*out, QByteArray("\x00\x01\x00\x00", 4));
    EXPECT_EQ(tagsOf(*out), (QList<QByteArray>{"cmap", "head"}));
    EXPECT_EQ(asMap(*readCmap(tableOf(*out, "cmap"))), (Map{{0x2606, 6}, {0x2714, 5}}));
}

// The source maps the selector to glyph 4, the visible staff. The entry must move to the watch's
// freed glyph 9, or a selector would be drawn as a staff.
TEST(BuildTextSymbolFont, ASelectorTheFontAlreadyMapsIsReplaced)
{
    const auto out = buildTextSymbolFont(
        font({{"cmap", cmap({{3, 1, format4Of({{0x231A, 9}, {0x2695, 4}, {0xFE0F, 4}})}})}, {"head", head()}}));
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(asMap(*readCmap(tableOf(*out, "cmap"))), (Map{{0x2695, 4}, {0xFE0F, 9}}));
}

TEST(BuildTextSymbolFont, ReadsAFormat12SourceAndKeepsSupplementaryCharacters)
{
    // U+1F5F8 (light check mark) is a text symbol; U+1F600 is emoji.
    const auto out = buildTextSymbolFont(font(
        {{"cmap", cmap({{3, 10, format12({{0x2695, 0x2695, 4}, {0x1F5F8, 0x1F5F8, 6}, {0x1F600, 0x1F600, 7}})}})},
         {"head", head()}}));
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(asMap(*readCmap(tableOf(*out, "cmap"))), (Map{{0x2695, 4}, {0xFE0F, 7}, {0x1F5F8, 6}}));
    // Characters beyond 0xFFFF count for the ligatures as well: glyph 6 belongs to U+1F5F8. The
    // freed glyph 7 of U+1F600 serves the selector.
    EXPECT_EQ(tableOf(*out, "GSUB"), buildVs16Gsub({4, 6}, 7));
}

struct NoneCase
{
    const char *name;
    QByteArray font;
};

class BuildTextSymbolFontNone : public ::testing::TestWithParam<NoneCase>
{
};

// These inputs are readable files that lack something needed, so the answer is an empty optional;
// the emoji set is left at its default.
TEST_P(BuildTextSymbolFontNone, GivesNone)
{
    EXPECT_FALSE(buildTextSymbolFont(GetParam().font).has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Fonts, BuildTextSymbolFontNone,
    ::testing::Values(NoneCase{"no_cmap", font({{"head", head()}})},
                      NoneCase{"no_head", font({{"cmap", cmap({{3, 1, format4Of({{0x2695, 4}})}})}})},
                      NoneCase{"only_a_symbol_encoded_cmap",
                               font({{"cmap", cmap({{3, 0, format4Of({{0xF020, 4}})}})}, {"head", head()}})}),
    vamlor::test::CaseName());

// --- fontCodepoints ---------------------------------------------------------

TEST(FontCodepoints, CoversTheCharacterMapIncludingGlyphZeroEntries)
{
    // The first group starts at glyph 0, so 0x2695 maps to 0 and 0x2696 to 1. Both must be
    // reported, because the set is made from the map's characters and not from their glyphs.
    const auto points = fontCodepoints(
        font({{"cmap", cmap({{3, 10, format12({{0x2695, 0x2696, 0}, {0x1F600, 0x1F600, 3}})}})}, {"head", head()}}));
    ASSERT_TRUE(points.has_value());
    EXPECT_EQ(*points, (QSet<char32_t>{0x2695, 0x2696, 0x1F600}));
}

TEST(FontCodepoints, WithoutCmapGivesNone)
{
    EXPECT_FALSE(fontCodepoints(font({{"head", head()}})).has_value());
}

// The tags are out of order on purpose to show that nothing is sorted. Data starts at 12 + 2 * 16
// = 44; the 5 bytes of the first table are padded to 8, so head starts at 52, yet the reported
// length stays 5.
TEST(TableDirectory, ListsTagsOffsetsAndLengthsInDirectoryOrder)
{
    const QByteArray f = font({{"zzzz", "12345"}, {"head", head()}});
    const QList<TableEntry> dir = tableDirectory(f);
    ASSERT_EQ(dir.size(), 2);
    EXPECT_EQ(dir[0].tag, "zzzz");
    EXPECT_EQ(dir[0].offset, 12u + 32u);
    EXPECT_EQ(dir[0].length, 5u);
    EXPECT_EQ(dir[1].tag, "head");
    EXPECT_EQ(dir[1].offset, 12u + 32u + 8u);
    EXPECT_EQ(dir[1].length, 54u);
}

TEST(NameTable, NamesTheFamilyInWindowsUnicodeRecords)
{
    const QByteArray t = buildNameTable(QStringLiteral("VamlorTextSymbols"));
    EXPECT_EQ(get16(t, 0), 0u);
    const quint32 count = get16(t, 2);
    const quint32 storage = get16(t, 4);
    // The header takes 6 bytes and each record 12, and the strings follow directly.
    EXPECT_EQ(storage, 6 + 12 * count);
    std::map<quint32, QString> names;
    quint32 lastId = 0;
    for (quint32 i = 0; i < count; ++i) {
        const quint32 at = 6 + 12 * i;
        EXPECT_EQ(get16(t, at), 3u);
        EXPECT_EQ(get16(t, at + 2), 1u);
        EXPECT_EQ(get16(t, at + 4), 0x409u);
        const quint32 id = get16(t, at + 6);
        // Platform, encoding and language are the same in each record, so the name id alone
        // decides the order. Starting from 0 also means that id 0 would fail.
        EXPECT_GT(id, lastId) << "records sorted by name id";
        lastId = id;
        // A record gives the length in bytes at +8 and the offset at +10, counted from the start
        // of the string storage.
        const QByteArray utf16 = t.mid(storage + get16(t, at + 10), get16(t, at + 8));
        QString text;
        // The strings are big-endian UTF-16, so they are put together unit by unit instead of
        // being cast to the machine's byte order.
        for (qsizetype k = 0; k + 1 < utf16.size(); k += 2)
            text += QChar(char16_t(get16(utf16, k)));
        names[id] = text;
    }
    // Indexing adds an empty string for an id that is absent, so a missing record fails the
    // comparison.
    EXPECT_EQ(names[1], QStringLiteral("VamlorTextSymbols"));
    EXPECT_EQ(names[2], QStringLiteral("Regular"));
    EXPECT_EQ(names[4], QStringLiteral("VamlorTextSymbols"));
    EXPECT_EQ(names[6], QStringLiteral("VamlorTextSymbols"));
}

} // namespace
