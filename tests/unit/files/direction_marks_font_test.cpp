// The application font is registered with every direction mark it lacks
// drawn by its own invisible mark glyph; fonts that cannot take them come
// back untouched.

#include "core/fonts/direction_marks.h"
#include "core/fonts/text_symbol_font.h"

#include "unit/files/sfnt_fixture.h"

#include <gtest/gtest.h>

#include <map>

using namespace vamlor::fonts;
using namespace vamlor::test::sfnt;

namespace {

// Gives an empty map both for a font without a cmap table and for one whose cmap cannot be read.
// The at() calls in the tests then throw, so a broken font fails the test.
std::map<char32_t, quint32> characterMapOf(const QByteArray &fontFile)
{
    for (const TableEntry &e : tableDirectory(fontFile)) {
        if (e.tag == "cmap") {
            const std::optional<CharacterMap> map = readCmap(fontFile.mid(e.offset, e.length));
            return map ? std::map<char32_t, quint32>(map->begin(), map->end()) : std::map<char32_t, quint32>();
        }
    }
    return {};
}

// Builds a font of just two tables, with one Windows Unicode subtable in format 4, which covers
// 16-bit code points.
QByteArray fontMapping(const QList<std::pair<quint32, quint32>> &map)
{
    return font({{"cmap", cmap({{3, 1, format4Of(map)}})}, {"head", head()}});
}

TEST(DirectionMarksFont, EveryMissingMarkTakesTheGlyphOfTheLeftToRightMark)
{
    // U+200E has glyph 7, the one to be lent out. U+200F has its own glyph 8, which must not be
    // overwritten.
    const QByteArray out = withDirectionMarks(fontMapping({{0x41, 3}, {0x0627, 4}, {0x200E, 7}, {0x200F, 8}}));
    const std::map<char32_t, quint32> map = characterMapOf(out);
    EXPECT_EQ(map.at(0x41), 3u);
    EXPECT_EQ(map.at(0x0627), 4u);
    EXPECT_EQ(map.at(0x200F), 8u) << "a mark the font has keeps its glyph";
    for (const char32_t mark : directionMarks()) {
        if (mark != 0x200F)
            EXPECT_EQ(map.at(mark), 7u) << "U+" << QString::number(mark, 16).toStdString();
    }
}

TEST(DirectionMarksFont, WithoutItsOwnMarkOrWithEveryMarkTheFontIsUnchanged)
{
    // Without U+200E there is no glyph to lend, so nothing is added.
    const QByteArray noMark = fontMapping({{0x41, 3}});
    EXPECT_EQ(withDirectionMarks(noMark), noMark);
    QList<std::pair<quint32, quint32>> all{{0x41, 3}};
    for (const char32_t mark : directionMarks())
        all.append({mark, 7});
    const QByteArray complete = fontMapping(all);
    EXPECT_EQ(withDirectionMarks(complete), complete);
    // The header takes 12 bytes and each directory entry 16, so 30 bytes end inside the second
    // entry, at byte 28 plus 2.
    const QByteArray truncated = fontMapping({{0x200E, 7}}).left(30);
    EXPECT_EQ(withDirectionMarks(truncated), truncated);
}

} // namespace
