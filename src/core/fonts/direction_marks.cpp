/*
 * Patches a font's character map so that the direction marks it lacks share the glyph of a mark it
 * already has. The cmap table is read into pairs, extended in memory and written back through
 * rebuildFont, and the font comes back unchanged whenever a step cannot go on.
 */
#include "core/fonts/direction_marks.h"

#include "core/fonts/text_symbol_font.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace vamlor::fonts {

const QList<char32_t> &directionMarks()
{
    static const QList<char32_t> marks{0x061C, 0x200E, 0x200F, 0x202A, 0x202B, 0x202C, 0x202D,
                                       0x202E, 0x2066, 0x2067, 0x2068, 0x2069};
    return marks;
}

QByteArray withDirectionMarks(const QByteArray &font)
{
    try {
        const QList<TableEntry> directory = tableDirectory(font);
        const auto cmap = std::find_if(directory.begin(), directory.end(),
                                       [](const TableEntry &e) { return e.tag == "cmap"; });
        // The sum is taken in 64 bits, since two 32-bit values from the file could wrap and pass
        // the test.
        if (cmap == directory.end() || qint64(cmap->offset) + cmap->length > font.size())
            return font;
        std::optional<CharacterMap> map = readCmap(font.mid(cmap->offset, cmap->length));
        if (!map)
            return font;
        const auto glyphOf = [&map](char32_t codePoint) -> std::optional<quint32> {
            const auto at = std::find_if(map->begin(), map->end(),
                                         [codePoint](const auto &e) { return e.first == codePoint; });
            // Glyph 0 is the missing glyph, so a mark mapped to it counts as lacking.
            if (at == map->end() || at->second == 0)
                return std::nullopt;
            return at->second;
        };
        const std::optional<quint32> blank = glyphOf(0x200E) ? glyphOf(0x200E) : glyphOf(0x200F);
        if (!blank)
            return font;
        bool added = false;
        for (const char32_t mark : directionMarks()) {
            if (!glyphOf(mark)) {
                map->emplace_back(mark, *blank);
                added = true;
            }
        }
        // Without this exit a complete font would be rebuilt for nothing.
        if (!added)
            return font;
        return rebuildFont(font, {{QByteArrayLiteral("cmap"), buildCmap(*map)}}).value_or(font);
    } catch (const std::out_of_range &) {
        // The table readers throw on data that ends too early; such a font is handed back
        // untouched.
        return font;
    }
}

} // namespace vamlor::fonts
