#pragma once

#include <QColor>
#include <QPointF>

class QPainter;
class QTextLayout;
class QTextLine;

namespace vamlor::ui {

// Text on a PDF that reads back as the words written.
//
// Qt's PDF writer tells a reader the text of a glyph from the font's
// character map alone: the first character that maps to the glyph. A joined
// Arabic letter then reads back as a presentation form ("ﻋﻤ" for "عم"), and a
// letter the font builds from parts (a dotless body and its dots, as the
// medial teh and yeh) as nothing at all; the writer's own way out, an
// ActualText span per cluster, is compiled out.
//
// So on a PDF a line is drawn twice: its shaped glyphs as outlines (seen, no
// text), and under them, invisible, each of its characters as the font's
// plain glyph for it, stretched over the place the character takes in the
// line and given in the order the line shows them, which is what a reader
// extracts, selects and searches.
bool paintsPdf(const QPainter &painter);
void drawSearchableLine(QPainter &painter, const QTextLayout &layout, const QTextLine &line, QPointF origin,
                        const QColor &color);

} // namespace vamlor::ui
