/*
 * Turns a symbol font into a copy whose character map lacks the characters shown as emoji by
 * default. tableDirectory finds the tables and readCmap flattens one subtable into pairs of code
 * point and glyph. buildTextSymbolFont filters those pairs, looks for a spare glyph for U+FE0F,
 * and hands the new tables to rebuildFont, which lays out the whole file again. Font integers are
 * read through need(), so callers must expect std::out_of_range. Writer grows a new table from
 * nothing, while put16 and put32 overwrite bytes that already exist.
 */
#include "core/fonts/text_symbol_font.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <stdexcept>

namespace vamlor::fonts {
namespace {

// Both ends are included, so a single character has first equal to last.
struct Range
{
    char32_t first;
    char32_t last;
};

// Characters whose default presentation is emoji. A symbol font maps many of
// them; left in, they would be drawn as flat text glyphs where the user
// expects the colour picture.
constexpr std::array<Range, 81> kEmojiPresentation{{
    {0x231A, 0x231B},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},
    {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},   {0x26D4, 0x26D4},
    {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},   {0x26FA, 0x26FA},   {0x26FD, 0x26FD},
    {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},
    {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF},
    {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F1E6, 0x1F1FF}, {0x1F201, 0x1F201}, {0x1F21A, 0x1F21A},
    {0x1F22F, 0x1F22F}, {0x1F232, 0x1F236}, {0x1F238, 0x1F23A}, {0x1F250, 0x1F251}, {0x1F300, 0x1F320},
    {0x1F32D, 0x1F335}, {0x1F337, 0x1F37C}, {0x1F37E, 0x1F393}, {0x1F3A0, 0x1F3CA}, {0x1F3CF, 0x1F3D3},
    {0x1F3E0, 0x1F3F0}, {0x1F3F4, 0x1F3F4}, {0x1F3F8, 0x1F43E}, {0x1F440, 0x1F440}, {0x1F442, 0x1F4FC},
    {0x1F4FF, 0x1F53D}, {0x1F54B, 0x1F54E}, {0x1F550, 0x1F567}, {0x1F57A, 0x1F57A}, {0x1F595, 0x1F596},
    {0x1F5A4, 0x1F5A4}, {0x1F5FB, 0x1F64F}, {0x1F680, 0x1F6C5}, {0x1F6CC, 0x1F6CC}, {0x1F6D0, 0x1F6D2},
    {0x1F6D5, 0x1F6D7}, {0x1F6DC, 0x1F6DF}, {0x1F6EB, 0x1F6EC}, {0x1F6F4, 0x1F6FC}, {0x1F7E0, 0x1F7EB},
    {0x1F7F0, 0x1F7F0}, {0x1F90C, 0x1F93A}, {0x1F93C, 0x1F945}, {0x1F947, 0x1F9FF}, {0x1FA70, 0x1FA7C},
    {0x1FA80, 0x1FA88}, {0x1FA90, 0x1FABD}, {0x1FABF, 0x1FAC5}, {0x1FACE, 0x1FADB}, {0x1FAE0, 0x1FAE8},
    {0x1FAF0, 0x1FAF8},
}};

// An initializer list one row short would leave a {0, 0} row at the end.
static_assert([] {
    // isEmojiPresentation searches the table by halving, which gives right answers only for sorted
    // rows that do not overlap. A {0, 0} row at the end fails here, because 0 is not above the
    // last value before it.
    for (size_t i = 1; i < kEmojiPresentation.size(); ++i) {
        if (kEmojiPresentation[i].first <= kEmojiPresentation[i - 1].last)
            return false;
    }
    return true;
}(), "the emoji presentation ranges must ascend without overlap");

// Variation selector 16, which asks for the emoji picture of the character before it.
constexpr char32_t kVs16 = 0xFE0F;

// Bounds-checked big-endian reads; a font from disk may lie about its offsets.
void need(const QByteArray &data, qint64 offset, qint64 size)
{
    // Offsets are held in 64 bits, so adding two 32-bit values from a font cannot wrap around and
    // slip past this test.
    if (offset < 0 || size < 0 || offset + size > data.size())
        throw std::out_of_range("font data ends before the offset it names");
}

quint16 u16(const QByteArray &data, qint64 offset)
{
    need(data, offset, 2);
    const auto *p = reinterpret_cast<const uchar *>(data.constData()) + offset;
    return quint16((p[0] << 8) | p[1]);
}

quint32 u32(const QByteArray &data, qint64 offset)
{
    need(data, offset, 4);
    const auto *p = reinterpret_cast<const uchar *>(data.constData()) + offset;
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

// Overwrites two bytes in place and does not grow the array, so the caller must have sized it
// first.
void put16(QByteArray &out, qint64 offset, quint32 value)
{
    out[offset] = char((value >> 8) & 0xFF);
    out[offset + 1] = char(value & 0xFF);
}

void put32(QByteArray &out, qint64 offset, quint32 value)
{
    put16(out, offset, value >> 16);
    put16(out, offset + 2, value & 0xFFFF);
}

// Appending writer for the tables we build.
class Writer
{
public:
    // Only the low 16 bits are written, high byte first: 0x2713 gives the bytes 27 13.
    void u16(quint32 value)
    {
        bytes_.append(char((value >> 8) & 0xFF));
        bytes_.append(char(value & 0xFF));
    }
    void u32(quint32 value)
    {
        u16(value >> 16);
        u16(value & 0xFFFF);
    }
    void tag(const char *fourChars) { bytes_.append(fourChars, 4); }
    // Moves the bytes out, so call it once, when the table is complete.
    QByteArray take() { return std::move(bytes_); }

private:
    QByteArray bytes_;
};

// Gives the exponent of the largest power of two not above the value: 10 gives 3, and 0 and 1 both
// give 0. The binary search fields of the font headers are derived from it.
int floorLog2(quint32 value)
{
    int log = 0;
    while (value > 1) {
        value >>= 1;
        ++log;
    }
    return log;
}

// Insertion-ordered assignment: a code point listed twice keeps its first
// place and takes the later glyph.
class MapBuilder
{
public:
    // The index holds positions, not pointers, because the vector moves its elements as it grows.
    // Setting 0x41 to 3, 0x42 to 4 and then 0x41 to 7 leaves 0x41 with 7 in front of 0x42 with 4.
    void set(char32_t codePoint, quint32 glyph)
    {
        const auto found = index_.constFind(codePoint);
        if (found != index_.constEnd()) {
            map_[*found].second = glyph;
            return;
        }
        index_.insert(codePoint, map_.size());
        map_.emplace_back(codePoint, glyph);
    }
    CharacterMap take() { return std::move(map_); }

private:
    CharacterMap map_;
    QHash<char32_t, qsizetype> index_;
};

// The group count stands 12 bytes into the subtable and the groups follow from byte 16, 12 bytes
// each. A group from 0x2713 to 0x2715 with start glyph 40 gives glyphs 40, 41 and 42. A group
// whose start lies above its end adds nothing.
void readFormat12(const QByteArray &cmap, qint64 sub, MapBuilder &out)
{
    const quint32 groups = u32(cmap, sub + 12);
    for (quint32 j = 0; j < groups; ++j) {
        const qint64 at = sub + 16 + 12 * qint64(j);
        const quint32 start = u32(cmap, at);
        const quint32 end = u32(cmap, at + 4);
        const quint32 startGlyph = u32(cmap, at + 8);
        // 64-bit counter: an end of 0xFFFFFFFF must not wrap around.
        for (quint64 c = start; c <= end; ++c)
            out.set(char32_t(c), quint32(startGlyph + (c - start)));
    }
}

// The subtable holds four parallel arrays of segX2 bytes each: ends, starts, deltas and range
// offsets. The ends begin at byte 14, and two padding bytes after them push the other three to 16
// plus one, two and three times segX2.
void readFormat4(const QByteArray &cmap, qint64 sub, MapBuilder &out)
{
    const quint16 segX2 = u16(cmap, sub + 6);
    const qint64 ends = sub + 14;
    const qint64 starts = sub + 16 + segX2;
    const qint64 deltas = sub + 16 + 2 * qint64(segX2);
    const qint64 rangeOffsets = sub + 16 + 3 * qint64(segX2);
    for (qint64 k = 0; k < segX2 / 2; ++k) {
        const quint32 start = u16(cmap, starts + 2 * k);
        const quint32 end = u16(cmap, ends + 2 * k);
        const quint16 delta = u16(cmap, deltas + 2 * k);
        const qint64 rangeOffsetAt = rangeOffsets + 2 * k;
        const quint16 rangeOffset = u16(cmap, rangeOffsetAt);
        // 0xFFFF belongs to the closing segment the format demands and is no character, so the
        // loop stops before it.
        for (quint32 c = start; c <= end && c != 0xFFFF; ++c) {
            quint32 glyph = 0;
            if (rangeOffset == 0) {
                // The delta is added modulo 65536, which lets it act as a negative number: 0x41
                // with delta 0xFFE2 is 65 + 65506 = 65571, giving glyph 35.
                glyph = (c + delta) % 65536;
            } else {
                // A range offset counts from its own position in the file, not from the start of
                // the table. With an offset of 8, the glyph for start + 3 is read 8 + 6 bytes
                // after that position. The delta applies only to a glyph other than 0, as 0 means
                // unmapped.
                const quint16 g = u16(cmap, rangeOffsetAt + rangeOffset + 2 * qint64(c - start));
                glyph = g != 0 ? (g + delta) % 65536 : 0;
            }
            if (glyph != 0)
                out.set(char32_t(c), glyph);
        }
    }
}

const TableEntry *findTable(const QList<TableEntry> &directory, const char *tag)
{
    for (const TableEntry &entry : directory) {
        if (entry.tag == tag)
            return &entry;
    }
    return nullptr;
}

// tableDirectory does not check where a table lies, so this check is what stops mid() from quietly
// returning a shortened table.
QByteArray tableBytes(const QByteArray &font, const TableEntry &entry)
{
    need(font, entry.offset, entry.length);
    return font.mid(entry.offset, entry.length);
}

std::optional<CharacterMap> characterMapOf(const QByteArray &font, const QList<TableEntry> &directory)
{
    const TableEntry *cmap = findTable(directory, "cmap");
    if (!cmap)
        return std::nullopt;
    return readCmap(tableBytes(font, *cmap));
}

} // namespace

bool isEmojiPresentation(char32_t codePoint)
{
    // Finds the first row that starts after the code point; only the row before it can hold the
    // character. For 0x2650 that is 0x2648 to 0x2653, so the answer is true; 0x2660 lands on the
    // same row but lies past its end. Below 0x231A there is no row before.
    const auto after = std::upper_bound(kEmojiPresentation.begin(), kEmojiPresentation.end(), codePoint,
                                        [](char32_t c, const Range &r) { return c < r.first; });
    return after != kEmojiPresentation.begin() && codePoint <= std::prev(after)->last;
}

QList<TableEntry> tableDirectory(const QByteArray &font)
{
    // The table count stands at byte 4 and the 16-byte records start at byte 12. Each holds a tag,
    // a checksum that is not read here, an offset and a length.
    const quint16 count = u16(font, 4);
    QList<TableEntry> directory;
    directory.reserve(count);
    for (int i = 0; i < count; ++i) {
        const qint64 at = 12 + 16 * qint64(i);
        need(font, at, 16);
        TableEntry entry{font.mid(at, 4), u32(font, at + 8), u32(font, at + 12)};
        // A tag listed twice: the later record wins, at the earlier place.
        const auto same = std::find_if(directory.begin(), directory.end(),
                                       [&](const TableEntry &e) { return e.tag == entry.tag; });
        if (same != directory.end())
            *same = entry;
        else
            directory.append(entry);
    }
    return directory;
}

std::optional<CharacterMap> readCmap(const QByteArray &cmap)
{
    const quint16 count = u16(cmap, 2);
    std::optional<qint64> format12;
    std::optional<qint64> format4;
    for (int i = 0; i < count; ++i) {
        const qint64 at = 4 + 8 * qint64(i);
        const quint16 platform = u16(cmap, at);
        const quint16 encoding = u16(cmap, at + 2);
        const qint64 sub = u32(cmap, at + 4);
        // The format is read for each record before its platform is looked at, so one record
        // pointing past the end makes the whole call throw. Offsets count from the start of the
        // cmap table.
        const quint16 format = u16(cmap, sub);
        if (format == 12 && !format12 && ((platform == 3 && encoding == 10) || platform == 0))
            format12 = sub;
        else if (format == 4 && !format4 && ((platform == 3 && encoding == 1) || platform == 0))
            format4 = sub;
    }
    MapBuilder map;
    // Format 12 goes first because it reaches code points above 0xFFFF, which the 16-bit fields of
    // format 4 cannot hold.
    if (format12)
        readFormat12(cmap, *format12, map);
    else if (format4)
        readFormat4(cmap, *format4, map);
    else
        return std::nullopt;
    return map.take();
}

// A font without a usable character map gives none, but one whose data ends too early throws, so a
// caller has both cases to handle.
std::optional<QSet<char32_t>> fontCodepoints(const QByteArray &font)
{
    const std::optional<CharacterMap> map = characterMapOf(font, tableDirectory(font));
    if (!map)
        return std::nullopt;
    QSet<char32_t> codePoints;
    codePoints.reserve(qsizetype(map->size()));
    for (const auto &[codePoint, glyph] : *map)
        codePoints.insert(codePoint);
    return codePoints;
}

std::optional<QByteArray> buildTextSymbolFont(const QByteArray &font,
                                              const std::optional<QSet<char32_t>> &emojiCodepoints)
{
    const QList<TableEntry> directory = tableDirectory(font);
    // Both tables are needed further down: the map to filter, and "head" because rebuildFont
    // refuses a font without it.
    if (!findTable(directory, "cmap") || !findTable(directory, "head"))
        return std::nullopt;
    const std::optional<CharacterMap> full = characterMapOf(font, directory);
    if (!full)
        return std::nullopt;

    // A glyph may serve several characters, so the glyphs still in use are collected as a set.
    // With 0x2713 on glyph 5 and 0x2705 on glyph 9, only 0x2713 is kept; glyph 9 is then free for
    // U+FE0F, and the ligature turns 5 followed by 9 into 0.
    CharacterMap kept;
    QSet<quint32> keptGlyphs;
    for (const auto &[codePoint, glyph] : *full) {
        if (isEmojiPresentation(codePoint))
            continue;
        kept.emplace_back(codePoint, glyph);
        keptGlyphs.insert(glyph);
    }

    // A glyph that only the removed characters used is free to stand for
    // U+FE0F, so the ligature can see the selector in the glyph stream.
    std::optional<quint32> vs16Glyph;
    for (const auto &[codePoint, glyph] : *full) {
        if (!keptGlyphs.contains(glyph)) {
            vs16Glyph = glyph;
            break;
        }
    }

    QMap<QByteArray, QByteArray> replacements;
    if (vs16Glyph) {
        QList<quint32> ligatureGlyphs;
        for (const auto &[codePoint, glyph] : kept) {
            // Colour emoji fonts commonly map ASCII digits, # and * for keycaps. Without this
            // skip, such a character followed by U+FE0F would turn into the missing glyph.
            if (codePoint < 0x80)
                continue;
            const bool covered = emojiCodepoints ? emojiCodepoints->contains(codePoint) : codePoint >= 0x2000;
            if (covered)
                ligatureGlyphs.append(glyph);
        }
        // The coverage table in GSUB needs ascending glyph numbers without repeats, and two
        // characters can share a glyph.
        std::sort(ligatureGlyphs.begin(), ligatureGlyphs.end());
        ligatureGlyphs.erase(std::unique(ligatureGlyphs.begin(), ligatureGlyphs.end()), ligatureGlyphs.end());

        // The selector must map to the very glyph the ligature names, so an entry the source
        // already has is redirected rather than doubled.
        const auto selector = std::find_if(kept.begin(), kept.end(), [](const auto &e) { return e.first == kVs16; });
        if (selector != kept.end())
            selector->second = *vs16Glyph;
        else
            kept.emplace_back(kVs16, *vs16Glyph);

        // This table replaces a GSUB the source had, along with the substitutions in it. With no
        // spare glyph or no covered character, the source's own GSUB stays.
        if (!ligatureGlyphs.isEmpty())
            replacements.insert(QByteArrayLiteral("GSUB"), buildVs16Gsub(ligatureGlyphs, *vs16Glyph));
    }
    replacements.insert(QByteArrayLiteral("cmap"), buildCmap(kept));
    return rebuildFont(font, replacements);
}

QByteArray buildCmap(const CharacterMap &map)
{
    struct Group
    {
        quint32 start;
        quint32 end;
        quint32 startGlyph;
    };
    // Works on a sorted copy, since groups can only be joined when code points ascend and the
    // caller's order is not guaranteed; U+FE0F, for one, may have been appended at the end.
    CharacterMap sorted = map;
    std::sort(sorted.begin(), sorted.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<Group> groups;
    for (const auto &[codePoint, glyph] : sorted) {
        if (!groups.empty()) {
            Group &last = groups.back();
            // A pair extends the group only if both code point and glyph go up by one. 0x2713 to 5
            // and 0x2714 to 6 form one group; 0x2714 to 8 would start a new one.
            if (codePoint == last.end + 1 && glyph == last.startGlyph + (codePoint - last.start)) {
                last.end = codePoint;
                continue;
            }
        }
        groups.push_back({codePoint, codePoint, glyph});
    }

    struct Segment
    {
        quint32 start;
        quint32 end;
        quint32 delta;
    };
    std::vector<Segment> segments;
    for (const Group &g : groups) {
        // Format 4 covers 16 bits only: groups from 0xFFFF up are left to format 12, and one that
        // crosses the limit is cut at 0xFFFE. The delta wraps on purpose: glyph 5 for 0x2713 gives
        // 55538, and 10003 + 55538 is 5 modulo 65536.
        if (g.start < 0xFFFF)
            segments.push_back({g.start, std::min<quint32>(g.end, 0xFFFE), (g.startGlyph - g.start) % 65536});
    }
    // The format requires a last segment for 0xFFFF; it maps to glyph 0.
    segments.push_back({0xFFFF, 0xFFFF, 1});

    const quint32 s = quint32(segments.size());
    const quint32 m = quint32(groups.size());
    // With three segments the search range is 4, the exponent 1 and the remaining shift 6 - 4 = 2.
    const quint32 searchRange = 2 * (1u << floorLog2(s));

    Writer w;
    w.u16(0);
    w.u16(2);
    w.u16(3);
    w.u16(1);
    // The header takes 4 bytes and the two records 8 each, so format 4 starts at byte 20. It is 16
    // + 8 * s bytes long, which puts format 12 at 36 + 8 * s.
    w.u32(20);
    w.u16(3);
    w.u16(10);
    w.u32(36 + 8 * s);

    w.u16(4);
    w.u16(16 + 8 * s);
    w.u16(0);
    w.u16(2 * s);
    w.u16(searchRange);
    w.u16(quint32(floorLog2(s)));
    w.u16(2 * s - searchRange);
    for (const Segment &seg : segments)
        w.u16(seg.end);
    w.u16(0);
    for (const Segment &seg : segments)
        w.u16(seg.start);
    for (const Segment &seg : segments)
        w.u16(seg.delta);
    // Zero range offsets make a reader use the delta alone, so no glyph array follows.
    for (quint32 k = 0; k < s; ++k)
        w.u16(0);

    w.u16(12);
    w.u16(0);
    w.u32(16 + 12 * m);
    w.u32(0);
    w.u32(m);
    for (const Group &g : groups) {
        w.u32(g.start);
        w.u32(g.end);
        w.u32(g.startGlyph);
    }
    return w.take();
}

QByteArray buildVs16Gsub(const QList<quint32> &ligatureGlyphs, quint32 vs16Glyph)
{
    const quint32 n = quint32(ligatureGlyphs.size());
    Writer w;
    // Header.
    w.u16(1);
    w.u16(0);
    // The offsets of the script, feature and lookup lists. They are fixed because the header takes
    // 10 bytes, the script list 20 and the feature list 14; a change to any of these lists moves
    // those after it.
    w.u16(10);
    w.u16(30);
    w.u16(44);
    // Script list: the default script, no language systems of its own.
    w.u16(1);
    w.tag("DFLT");
    w.u16(8);
    w.u16(4);
    w.u16(0);
    w.u16(0);
    // 0xFFFF says that no feature is required; the count and index after it name feature 0.
    w.u16(0xFFFF);
    w.u16(1);
    w.u16(0);
    // Feature list: "ccmp", which every shaper applies, pointing at lookup 0.
    w.u16(1);
    w.tag("ccmp");
    w.u16(8);
    w.u16(0);
    w.u16(1);
    w.u16(0);
    // Lookup list: one ligature substitution lookup.
    w.u16(1);
    w.u16(4);
    w.u16(4);
    w.u16(0);
    w.u16(1);
    w.u16(8);
    // Ligature substitution subtable, format 1.
    w.u16(1);
    // The coverage table follows the 6-byte head and n set offsets. It takes 4 + 2 * n bytes, so
    // the sets start at 4 * n + 10, each 10 bytes long. For two glyphs the coverage is at 10 and
    // the sets at 18 and 28.
    w.u16(2 * n + 6);
    w.u16(n);
    for (quint32 i = 0; i < n; ++i)
        w.u16(4 * n + 10 + 10 * i);
    w.u16(1);
    w.u16(n);
    for (const quint32 glyph : ligatureGlyphs)
        w.u16(glyph);
    // One ligature per set: (glyph, VS16) -> glyph 0.
    for (quint32 i = 0; i < n; ++i) {
        w.u16(1);
        w.u16(4);
        w.u16(0);
        // The component count includes the first glyph, which the coverage table already names, so
        // only the selector glyph is listed after it.
        w.u16(2);
        w.u16(vs16Glyph);
    }
    return w.take();
}

std::optional<QByteArray> rebuildFont(const QByteArray &font, const QMap<QByteArray, QByteArray> &replacements)
{
    const QList<TableEntry> directory = tableDirectory(font);
    // Without "head" there is no place for the checksum of the whole file, and headOffset below
    // would stay at -1.
    if (!findTable(directory, "head"))
        return std::nullopt;

    std::vector<std::pair<QByteArray, QByteArray>> tables;
    for (const TableEntry &entry : directory) {
        // A signature cannot survive the rewrite.
        if (entry.tag == "DSIG")
            continue;
        const auto replacement = replacements.constFind(entry.tag);
        tables.emplace_back(entry.tag, replacement != replacements.constEnd() ? *replacement : tableBytes(font, entry));
    }
    for (auto it = replacements.constBegin(); it != replacements.constEnd(); ++it) {
        if (!findTable(directory, it.key().constData()))
            tables.emplace_back(it.key(), it.value());
    }
    // QByteArray compares bytes as unsigned: "GSUB" and "OS/2" sort before "cmap".
    std::sort(tables.begin(), tables.end(), [](const auto &a, const auto &b) { return a.first < b.first; });

    const quint32 t = quint32(tables.size());
    const quint32 searchRange = 16 * (1u << floorLog2(t));
    std::vector<qint64> offsets;
    qint64 end = 12 + 16 * qint64(t);
    for (const auto &[tag, bytes] : tables) {
        offsets.push_back(end);
        // Rounds up to a multiple of four, so a table of 5 bytes takes 8. The record further down
        // still stores the true length, 5.
        end += (bytes.size() + 3) / 4 * 4;
    }

    need(font, 0, 4);
    QByteArray out(end, '\0');
    out.replace(0, 4, font.left(4));
    put16(out, 4, t);
    put16(out, 6, searchRange);
    put16(out, 8, quint32(floorLog2(t)));
    put16(out, 10, 16 * t - searchRange);

    qint64 headOffset = -1;
    for (quint32 j = 0; j < t; ++j) {
        const auto &[tag, bytes] = tables[j];
        const qint64 offset = offsets[j];
        out.replace(offset, bytes.size(), bytes);
        if (tag == "head") {
            // The adjustment field at byte 8 must be zero while the checksums of this table and of
            // the file are taken.
            need(bytes, 8, 4);
            put32(out, offset + 8, 0);
            headOffset = offset;
        }
        const qint64 padded = (bytes.size() + 3) / 4 * 4;
        const qint64 record = 12 + 16 * qint64(j);
        out.replace(record, 4, tag.left(4).leftJustified(4, ' '));
        put32(out, record + 4, checksum(out.mid(offset, padded)));
        put32(out, record + 8, quint32(offset));
        put32(out, record + 12, quint32(bytes.size()));
    }
    // This must come last, as it depends on all other bytes. It makes the 32-bit sum over the
    // finished file come out as 0xB1B0AFBA.
    put32(out, headOffset + 8, 0xB1B0AFBAu - checksum(out));
    return out;
}

QByteArray buildNameTable(const QString &family)
{
    // (name id, text), ascending by id as the format requires.
    const std::array<std::pair<quint16, QString>, 5> names{{
        {1, family},
        {2, QStringLiteral("Regular")},
        {3, family},
        {4, family},
        {6, family},
    }};
    QByteArray storage;
    Writer w;
    w.u16(0);
    w.u16(quint32(names.size()));
    // The text storage starts after the 6-byte head and five records of 12 bytes, at byte 66.
    w.u16(quint32(6 + 12 * names.size()));
    for (const auto &[id, text] : names) {
        QByteArray utf16;
        for (const QChar c : text) {
            utf16.append(char(c.unicode() >> 8));
            utf16.append(char(c.unicode() & 0xFF));
        }
        w.u16(3);
        w.u16(1);
        w.u16(0x409);
        w.u16(id);
        w.u16(quint32(utf16.size()));
        // The offset is taken before the text is appended. For the family "Ab" the first text is 4
        // bytes at 0, "Regular" 14 bytes at 4, and the next starts at 18.
        w.u16(quint32(storage.size()));
        storage += utf16;
    }
    return w.take() + storage;
}

quint32 checksum(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype size = bytes.size();
    quint32 sum = 0;
    for (qsizetype i = 0; i < size; i += 4) {
        // Missing bytes count as zero: 01 02 03 04 05 gives 0x01020304 + 0x05000000 = 0x06020304.
        quint32 word = 0;
        for (int b = 0; b < 4; ++b)
            word = (word << 8) | (i + b < size ? p[i + b] : 0u);
        sum += word;
    }
    return sum;
}

} // namespace vamlor::fonts
