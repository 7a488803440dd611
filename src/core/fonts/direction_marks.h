#pragma once

#include <QByteArray>
#include <QList>

// The invisible characters that give a run of text its direction: the marks
// the program puts around figures and Latin words inside Arabic sentences.
//
// Text layout draws a character the font does not map with the first other
// font on the computer that does. The marks show nothing and take no room,
// but a font found for them (a monospaced one, as desktops carry) brings its
// own advance and line height and splits the run: a line grows, an alert's
// text falls out of the application font, a printed line reads back in
// pieces. A font that answers every mark itself keeps them whatever fonts
// the computer has.
namespace vamlor::fonts {

// U+061C, U+200E, U+200F, U+202A to U+202E and U+2066 to U+2069.
const QList<char32_t> &directionMarks();

// The font with every direction mark it lacks added to its character map,
// drawn with the glyph of its own left-to-right (else right-to-left) mark: no
// ink, no advance. A font that maps neither of those marks, already maps
// every mark, or cannot be read comes back as it was.
QByteArray withDirectionMarks(const QByteArray &font);

} // namespace vamlor::fonts
