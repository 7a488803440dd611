#include "ui/print/pdf_text.h"

#include "core/fonts/direction_marks.h"

#include <QGlyphRun>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QTextLayout>

#include <algorithm>

namespace vamlor::ui {

namespace {

bool hasOutlines(const QRawFont &font)
{
    return !font.fontTable("glyf").isEmpty() || !font.fontTable("CFF ").isEmpty();
}

// The shaped glyphs as filled outlines; a font without outlines (a colour
// bitmap emoji) is drawn as the writer draws it.
void drawOutlines(QPainter &painter, const QTextLine &line, QPointF origin, const QColor &color)
{
    for (const QGlyphRun &run : line.glyphRuns()) {
        const QRawFont font = run.rawFont();
        if (!hasOutlines(font)) {
            painter.setPen(color);
            painter.drawGlyphRun(origin, run);
            continue;
        }
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        QPainterPath outlines;
        for (qsizetype i = 0; i < glyphs.size(); ++i)
            outlines.addPath(font.pathForGlyph(glyphs.at(i)).translated(origin + positions.at(i)));
        painter.fillPath(outlines, color);
    }
}

struct Place
{
    double left = 0;
    double width = 0;
    int at = 0;
    int size = 1;
};

// The span of the glyphs drawn for the characters [at, at + size) of the line.
std::pair<double, double> spanOf(const QTextLine &line, int at, int size)
{
    double left = 0;
    double right = 0;
    bool found = false;
    for (const QGlyphRun &run : line.glyphRuns(at, size)) {
        const QList<quint32> glyphs = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        const QList<QPointF> advances = run.rawFont().advancesForGlyphIndexes(glyphs);
        for (qsizetype g = 0; g < glyphs.size(); ++g) {
            const double x = positions.at(g).x();
            const double end = x + advances.value(g).x();
            left = found ? std::min(left, std::min(x, end)) : std::min(x, end);
            right = found ? std::max(right, std::max(x, end)) : std::max(x, end);
            found = true;
        }
    }
    return {left, right};
}

// Where each character (a surrogate pair as one) of the line is drawn, left
// to right as shown; the direction marks have no place. Characters drawn as
// one glyph (a ligature) share its span, the first in reading order taking
// the slice it is read from.
QList<Place> placesOf(const QTextLayout &layout, const QTextLine &line)
{
    const QString &text = layout.text();
    const int end = line.textStart() + line.textLength();
    QList<Place> places;
    for (int i = line.textStart(); i < end;) {
        const int size = text.at(i).isHighSurrogate() && i + 1 < end ? 2 : 1;
        // The direction marks are not read: a reader would give them as
        // words of their own.
        if (fonts::directionMarks().contains(text.at(i).unicode())) {
            i += size;
            continue;
        }
        const auto [left, right] = spanOf(line, i, size);
        places.append({left, right - left, i, size});
        i += size;
    }
    for (qsizetype first = 0; first < places.size();) {
        qsizetype last = first + 1;
        while (last < places.size() && places.at(last).left == places.at(first).left
               && places.at(last).width == places.at(first).width)
            ++last;
        const qsizetype shared = last - first;
        if (shared > 1) {
            const QChar::Direction dir = text.at(places.at(first).at).direction();
            const bool rightToLeft = dir == QChar::DirR || dir == QChar::DirAL;
            const double slice = places.at(first).width / double(shared);
            const double left = places.at(first).left;
            for (qsizetype k = 0; k < shared; ++k) {
                Place &p = places[first + k];
                p.left = left + slice * double(rightToLeft ? shared - 1 - k : k);
                p.width = slice;
            }
        }
        first = last;
    }
    std::stable_sort(places.begin(), places.end(), [](const Place &x, const Place &y) { return x.left < y.left; });
    return places;
}

// The font's plain glyph for the character: the layout's font first, then
// the fonts the line fell back to.
std::pair<QRawFont, quint32> plainGlyph(const QString &character, const QRawFont &primary,
                                        const QList<QGlyphRun> &runs)
{
    const char32_t code = character.toUcs4().value(0);
    if (primary.supportsCharacter(code))
        return {primary, primary.glyphIndexesForString(character).value(0)};
    for (const QGlyphRun &run : runs) {
        const QRawFont font = run.rawFont();
        if (font.supportsCharacter(code))
            return {font, font.glyphIndexesForString(character).value(0)};
    }
    return {QRawFont(), 0};
}

void drawTextLayer(QPainter &painter, const QTextLayout &layout, const QTextLine &line, QPointF origin)
{
    // The layout is measured on a 72 dpi device: its points are pixels.
    const QFont font = layout.font();
    QRawFont primary = QRawFont::fromFont(font);
    primary.setPixelSize(font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize());
    const QList<QGlyphRun> runs = line.glyphRuns();
    const double baseline = origin.y() + line.y() + line.ascent();

    painter.save();
    painter.setPen(QColor(0, 0, 0, 0));
    for (const Place &place : placesOf(layout, line)) {
        const QString character = layout.text().mid(place.at, place.size);
        const auto [raw, glyph] = plainGlyph(character, primary, runs);
        if (glyph == 0)
            continue;
        const double advance = raw.advancesForGlyphIndexes(QList<quint32>{glyph}).value(0).x();
        // A mark takes no room of its own; it keeps a sliver at its place.
        const double stretch = advance > 0 && place.width > 0 ? place.width / advance : 0.01;
        QGlyphRun run;
        run.setRawFont(raw);
        run.setGlyphIndexes({glyph});
        run.setPositions({QPointF(0, 0)});
        painter.save();
        painter.translate(origin.x() + place.left, baseline);
        painter.scale(stretch, 1);
        painter.drawGlyphRun(QPointF(0, 0), run);
        painter.restore();
    }
    painter.restore();
}

} // namespace

bool paintsPdf(const QPainter &painter)
{
    const QPaintEngine *engine = painter.paintEngine();
    return engine && engine->type() == QPaintEngine::Pdf;
}

void drawSearchableLine(QPainter &painter, const QTextLayout &layout, const QTextLine &line, QPointF origin,
                        const QColor &color)
{
    drawOutlines(painter, line, origin, color);
    drawTextLayer(painter, layout, line, origin);
}

} // namespace vamlor::ui
