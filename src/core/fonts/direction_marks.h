#pragma once

#include <QList>

// The invisible characters that give a run of text its direction: the marks
// the program puts around figures and Latin words inside Arabic sentences.
namespace vamlor::fonts {

// U+061C, U+200E, U+200F, U+202A to U+202E and U+2066 to U+2069.
const QList<char32_t> &directionMarks();

} // namespace vamlor::fonts
