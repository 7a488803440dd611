#pragma once

#include <QByteArray>
#include <QList>

#include <utility>

// Hand-assembled font data for the font builder tests: a font file is a table
// directory plus the tables' bytes; nothing here uses the code under test.
namespace vamlor::test::sfnt {

inline void put16(QByteArray &out, quint32 v)
{
    out.append(char((v >> 8) & 0xFF));
    out.append(char(v & 0xFF));
}

inline void put32(QByteArray &out, quint32 v)
{
    put16(out, v >> 16);
    put16(out, v & 0xFFFF);
}

inline quint32 get16(const QByteArray &data, qsizetype at)
{
    return (quint32(uchar(data.at(at))) << 8) | uchar(data.at(at + 1));
}

inline quint32 get32(const QByteArray &data, qsizetype at)
{
    return (get16(data, at) << 16) | get16(data, at + 2);
}

using Table = std::pair<QByteArray, QByteArray>; // tag, bytes

// A font file with the tables in the given directory order, each table
// 4-byte aligned; the checksums are left 0 (readers do not check them).
inline QByteArray font(const QList<Table> &tables, QByteArray version = QByteArray("\x00\x01\x00\x00", 4))
{
    QByteArray out = version;
    put16(out, quint32(tables.size()));
    put16(out, 0);
    put16(out, 0);
    put16(out, 0);
    qsizetype offset = 12 + 16 * tables.size();
    QByteArray data;
    for (const auto &[tag, bytes] : tables) {
        out.append(tag);
        put32(out, 0);
        put32(out, quint32(offset + data.size()));
        put32(out, quint32(bytes.size()));
        data.append(bytes);
        while (data.size() % 4)
            data.append('\0');
    }
    return out + data;
}

// A "head" table: 54 bytes, a recognisable pattern, and a non-zero
// checkSumAdjustment that a rebuild must replace.
inline QByteArray head()
{
    QByteArray h;
    put32(h, 0x00010000);
    put32(h, 0x00012345);
    put32(h, 0xDEADBEEF); // checkSumAdjustment
    put32(h, 0x5F0F3CF5); // magic
    while (h.size() < 54)
        h.append(char(h.size()));
    return h;
}

struct Segment
{
    quint32 start;
    quint32 end;
    quint32 delta;
    QList<quint32> glyphs; // when given, the segment maps through the glyph array
};

// A format-4 subtable; the caller includes the final 0xFFFF segment or not.
inline QByteArray format4(const QList<Segment> &segments)
{
    const quint32 s = quint32(segments.size());
    QByteArray glyphArray;
    QList<quint32> rangeOffsets;
    for (quint32 k = 0; k < s; ++k) {
        if (segments[k].glyphs.isEmpty()) {
            rangeOffsets.append(0);
            continue;
        }
        rangeOffsets.append(2 * (s - k) + quint32(glyphArray.size()));
        for (const quint32 g : segments[k].glyphs)
            put16(glyphArray, g);
    }
    QByteArray t;
    put16(t, 4);
    put16(t, 16 + 8 * s + quint32(glyphArray.size()));
    put16(t, 0);
    put16(t, 2 * s);
    put16(t, 0);
    put16(t, 0);
    put16(t, 0);
    for (const Segment &seg : segments)
        put16(t, seg.end);
    put16(t, 0);
    for (const Segment &seg : segments)
        put16(t, seg.start);
    for (const Segment &seg : segments)
        put16(t, seg.delta);
    for (const quint32 r : rangeOffsets)
        put16(t, r);
    return t + glyphArray;
}

struct Group
{
    quint32 start;
    quint32 end;
    quint32 startGlyph;
};

inline QByteArray format12(const QList<Group> &groups)
{
    QByteArray t;
    put16(t, 12);
    put16(t, 0);
    put32(t, 16 + 12 * quint32(groups.size()));
    put32(t, 0);
    put32(t, quint32(groups.size()));
    for (const Group &g : groups) {
        put32(t, g.start);
        put32(t, g.end);
        put32(t, g.startGlyph);
    }
    return t;
}

struct Encoding
{
    quint32 platform;
    quint32 encoding;
    QByteArray subtable;
};

inline QByteArray cmap(const QList<Encoding> &records)
{
    QByteArray t;
    put16(t, 0);
    put16(t, quint32(records.size()));
    quint32 offset = 4 + 8 * quint32(records.size());
    QByteArray data;
    for (const Encoding &r : records) {
        put16(t, r.platform);
        put16(t, r.encoding);
        put32(t, offset + quint32(data.size()));
        data.append(r.subtable);
    }
    return t + data;
}

// A format-4 subtable with one segment per code point, plus the final one.
inline QByteArray format4Of(const QList<std::pair<quint32, quint32>> &map)
{
    QList<Segment> segments;
    for (const auto &[c, g] : map)
        segments.append({c, c, (g - c) & 0xFFFF, {}});
    segments.append({0xFFFF, 0xFFFF, 1, {}});
    return format4(segments);
}

} // namespace vamlor::test::sfnt
