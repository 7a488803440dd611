#pragma once

#include <QString>

namespace vamlor::js {

// Bidirectional isolation for text that mixes Arabic with Latin addresses,
// identifiers or figures. Without it the neutral characters of an embedded
// run (":" "/" "." "-") take the direction of the Arabic sentence around
// them, so "https://" reads "//:https" and "-5" shows as "5-".

// The run as a left-to-right isolate: U+2066 LRI, run, U+2069 PDI. For
// addresses, e-mail addresses, user names and figures.
QString isolateLtr(const QString &run);

// The run as an isolate of its own direction (first strong character): U+2068
// FSI, run, U+2069 PDI. For names from data, which may be Arabic or Latin.
QString isolate(const QString &run);

// A sentence with every embedded Latin run (a phrase of Latin words with the
// blanks between them, an address, a figure with an immediate leading sign)
// put in a left-to-right isolate, so it reads correctly inside a
// right-to-left line. Sentence punctuation right after a run stays outside
// it. Text without right-to-left letters, and text that already holds
// isolates, is returned as it is.
QString isolateLatinRuns(const QString &text);

} // namespace vamlor::js
