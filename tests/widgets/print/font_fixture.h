#pragma once

#include "core/fonts/text_symbol_font.h"

#include <QFile>
#include <QSet>

#include <stdexcept>

// Real, loadable fonts for the text symbol font tests, made from the bundled
// Vazirmatn: the test machine has no Windows symbol or emoji font, and these
// tests must not depend on whatever fonts the system has.
namespace vamlor::test::fonts {

inline QByteArray vazirmatn()
{
    QFile file(QStringLiteral(":/fonts/Vazirmatn-Regular.ttf"));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("Vazirmatn is missing from the resources");
    return file.readAll();
}

inline QByteArray tableOf(const QByteArray &font, const char *tag)
{
    for (const vamlor::fonts::TableEntry &e : vamlor::fonts::tableDirectory(font)) {
        if (e.tag == tag)
            return font.mid(e.offset, e.length);
    }
    return {};
}

inline vamlor::fonts::CharacterMap characterMap(const QByteArray &font)
{
    return *vamlor::fonts::readCmap(tableOf(font, "cmap"));
}

inline quint32 glyphOf(const QByteArray &font, char32_t codePoint)
{
    for (const auto &[c, g] : characterMap(font)) {
        if (c == codePoint)
            return g;
    }
    return 0;
}

// The highest glyph no character maps to (Vazirmatn has many: contextual
// Arabic forms are reached through substitution only).
inline quint32 unmappedGlyph(const QByteArray &font)
{
    const QByteArray maxp = tableOf(font, "maxp");
    const quint32 count = (quint32(uchar(maxp.at(4))) << 8) | uchar(maxp.at(5));
    QSet<quint32> used;
    for (const auto &[c, g] : characterMap(font))
        used.insert(g);
    for (quint32 g = count - 1; g > 0; --g) {
        if (!used.contains(g))
            return g;
    }
    throw std::runtime_error("every glyph is mapped");
}

// The font with exactly this character map, under another family name.
inline QByteArray withCmap(const QByteArray &font, const vamlor::fonts::CharacterMap &map, const QString &family)
{
    QMap<QByteArray, QByteArray> tables;
    tables.insert("cmap", vamlor::fonts::buildCmap(map));
    tables.insert("name", vamlor::fonts::buildNameTable(family));
    return *vamlor::fonts::rebuildFont(font, tables);
}

// The font with extra characters in its map, under another family name.
inline QByteArray withCharacters(const QByteArray &font, const vamlor::fonts::CharacterMap &extra, const QString &family)
{
    vamlor::fonts::CharacterMap map = characterMap(font);
    for (const auto &entry : extra)
        map.push_back(entry);
    return withCmap(font, map, family);
}

} // namespace vamlor::test::fonts
