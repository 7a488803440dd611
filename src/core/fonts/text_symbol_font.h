#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

// Byte-level builder of the text symbol font: a copy of a symbol font whose
// character map leaves out the characters that are emoji by default, so that
// those come from the colour emoji font while check marks, stars, warning
// signs and the staff of Aesculapius stay monochrome text glyphs.
//
// Everything here works on whole sfnt files (TrueType / OpenType) in memory:
// big-endian integers, offsets in bytes. The functions keep no state. A read
// past the end of the data throws std::out_of_range; callers that take fonts
// from disk catch it and go on without the font.
namespace vamlor::fonts {

// One row of an sfnt table directory.
struct TableEntry
{
    QByteArray tag; // four ASCII characters
    quint32 offset = 0;
    quint32 length = 0;
};

// Code point -> glyph identifier, in the order the source subtable lists them
// (ascending for a well-formed font). A code point occurs at most once.
using CharacterMap = std::vector<std::pair<char32_t, quint32>>;

// The font family the built font is registered under.
inline constexpr auto kTextSymbolFamily = "VamlorTextSymbols";

// The new font file, or none when the source lacks a "cmap" or a "head" table
// or has no readable character map. emojiCodepoints, when given, are the
// characters the colour emoji font covers: only those receive the
// "symbol + U+FE0F -> missing glyph" ligature; without it every kept character
// from U+2000 up does.
std::optional<QByteArray> buildTextSymbolFont(const QByteArray &font,
                                              const std::optional<QSet<char32_t>> &emojiCodepoints = std::nullopt);

// The code points the font's character map covers, or none.
std::optional<QSet<char32_t>> fontCodepoints(const QByteArray &font);

// The character map of one "cmap" table: the first Unicode format-12
// subtable, else the first Unicode BMP format-4 subtable; none without either.
std::optional<CharacterMap> readCmap(const QByteArray &cmapTable);

// The table directory, in directory order.
QList<TableEntry> tableDirectory(const QByteArray &font);

// Whether the code point is one of the characters shown as emoji by default.
bool isEmojiPresentation(char32_t codePoint);

// A "cmap" table with a format-4 (3,1) and a format-12 (3,10) subtable.
QByteArray buildCmap(const CharacterMap &map);

// A "GSUB" table whose "ccmp" feature turns each of the glyphs (sorted, at
// least one) followed by vs16Glyph into glyph 0.
QByteArray buildVs16Gsub(const QList<quint32> &ligatureGlyphs, quint32 vs16Glyph);

// The source font with "DSIG" dropped and the given tables replaced or added,
// tables in ascending tag order, 4-byte aligned, with fresh checksums; none
// when the source has no "head" table.
std::optional<QByteArray> rebuildFont(const QByteArray &font, const QMap<QByteArray, QByteArray> &replacements);

// A "name" table that names the family (and the full and PostScript names)
// family, style "Regular", in Windows Unicode English records. Qt registers a
// font from memory under the family its own name table gives; a renamed copy
// cannot collide with the installed font it was made from.
QByteArray buildNameTable(const QString &family);

// The sfnt checksum: the sum modulo 2^32 of the big-endian 32-bit words, the
// last one padded with zeros.
quint32 checksum(const QByteArray &bytes);

} // namespace vamlor::fonts
