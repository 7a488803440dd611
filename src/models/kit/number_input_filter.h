#pragma once

#include <QString>

namespace vamlor::models {

// The character filter of numeric inputs. It drops characters rather than
// refusing an edit, so a pasted "1,2a5" still lands as "125"; the exponent
// letters and signs stay, so "1e-3" can be typed as it is written.
class NumberInputFilter
{
public:
    // Whether a character may stay in a numeric input: 0-9, ".", "e", "E",
    // "+" and "-" (ASCII).
    static bool allows(QChar c);

    // The text with Arabic-Indic digits (and the Arabic decimal separator)
    // read as 0-9 and ".", without the characters that allows() rejects.
    static QString filter(const QString &text);

    // As above; *cursor (a position in text, may be null) is moved left by the
    // number of characters dropped before it.
    static QString filter(const QString &text, int *cursor);
};

} // namespace vamlor::models
