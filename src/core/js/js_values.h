#pragma once

#include "core/js/value.h"

#include <QLatin1StringView>
#include <QString>
#include <QtGlobal>

#include <optional>

// Reading record values the way the books have always read them: JavaScript's
// truthiness, Number(), parseFloat, String(), toFixed and Math.round. Every
// part of the program converts record values through these functions only, so
// that totals, screens and synchronised records agree to the last digit.
//
// Integers and doubles are distinct values; both count as numbers. Texts,
// lists and maps are QCbor strings, arrays and maps; CBOR-only types (byte
// arrays, tags, dates, URLs ...) are treated like maps. The absent-key marker
// is the CBOR undefined value (jsUndefined()).
//
// All functions are pure and reentrant. None throws for an ordinary value,
// except where a function's comment says so.
namespace vamlor::js {

// JavaScript truthiness: false for null, false, any number equal to zero
// (integer 0, 0.0, -0.0), NaN and the empty text; true for everything else,
// including the texts "0" and "false", infinities, empty lists and maps and
// the absent-key marker.
bool truthy(const Value &value);

// Truthiness of a record field where an absent key reads as null: the
// server's and the store's records leave keys out, and an absent key is not a
// value given.
bool present(const Value &value);

// ECMAScript white space and line terminators (StrWhiteSpaceChar): what
// trim(), Number() and parseFloat skip.
bool isJsSpace(char16_t c);

// String.prototype.trim: ECMAScript white space and line terminators, U+FEFF
// included (QString::trimmed keeps U+FEFF and drops U+0085, which JS keeps).
QString jsTrim(QStringView text);

// JavaScript Number(): null and false give 0, true 1, a number its value; a
// text is trimmed of white space and read whole as a decimal number (empty
// gives 0, "Infinity"/"-Infinity" the infinities, anything unreadable NaN —
// hexadecimal, digit separators and non-ASCII digits included). Lists, maps
// and the marker give NaN.
double numberJs(const Value &value);

// numberJs with NaN read as 0 (infinities stay).
double nb(const Value &value);

// JavaScript parseFloat: a number gives its value; a text gives its longest
// leading decimal number after leading white space ("12abc" gives 12, "1e"
// gives 1, "-Infinityx" gives -Infinity), NaN when it has none. Every other
// value, null and booleans included, gives NaN.
double parseFloatJs(const Value &value);

// parseFloatJs with NaN read as 0 (infinities stay).
double pf(const Value &value);

// Integer reading: a finite number truncated toward zero (saturated at the
// 64-bit limits), NaN and infinities 0; a text gives its leading optional
// sign and ASCII digits after leading white space, 0 when there are no
// digits ("12.9" gives 12, "1e3" gives 1). Every other value gives 0.
// Throws std::out_of_range when a text's digits do not fit 64 bits.
qint64 pi(const Value &value);

// JavaScript String(): "null", "true", "false", "undefined" for the marker,
// the text itself, integer digits, and doubles as jsNumberText lays them out
// (5.0 gives "5", 1e21 gives "1e+21"). A list gives its elements joined by
// commas (null and the marker as empty), a map "[object Object]".
QString jsStr(const Value &value);

// Display text: empty for null and the marker, otherwise jsStr.
QString escStr(const Value &value);

// escStr, or an em dash when that is empty.
QString orDash(const Value &value);

// The value stored under key: null when null is stored, the absent-key marker
// when the map has no such key.
Value jget(const Record &map, const QString &key);
Value jget(const Record &map, QLatin1StringView key);

// As above for a value that should hold a map. Throws std::invalid_argument
// when it does not.
Value jget(const Value &map, const QString &key);
Value jget(const Value &map, QLatin1StringView key);

// The text of the value under key (jsStr), or none when the key is absent or
// holds null: profile fields that may be missing read through this.
std::optional<QString> textOrNone(const Record &map, QLatin1StringView key);

// Whether two values name the same identifier: false when either is null,
// otherwise whether their plain texts are equal. The integer 5 and the text
// "5" are the same identifier; the double 5.0 reads "5.0" and is not.
bool sameId(const Value &a, const Value &b);

// JavaScript Number.prototype.toFixed: exactly `digits` fraction digits,
// rounded on the exact binary value with ties away from zero (1.005 gives
// "1.00" because the double lies below 1.005; 0.125 gives "0.13"). Zero of
// either sign prints unsigned; a negative value that rounds to zero keeps its
// sign ("-0.00"). NaN gives "NaN"; magnitudes from 1e21 on, infinities
// included, give jsStr of the value.
// Throws std::out_of_range when digits is outside 0..20.
QString toFixed(int digits, double value);

// toFixed with the arguments in the order of a call on the number.
QString toFixedJs(double value, int digits);

// Two fraction digits of the value's leading number: toFixed(2, pf(value)).
QString fmt(const Value &value);

// JavaScript Math.round for finite numbers: floor(value + 0.5) in double
// arithmetic (2.5 gives 3, -2.5 gives -2), saturated at the 64-bit limits.
// Throws std::invalid_argument for NaN and infinities.
qint64 jsRound(double value);

} // namespace vamlor::js
