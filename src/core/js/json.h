#pragma once

#include "core/js/value.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace vamlor::js {

// The result of reading JSON text: the value, or an error the caller can test.
// Reading never throws and never crashes on malformed input.
struct JsonParseResult {
    Value value;       // undefined when the text was not valid JSON
    QString error;     // empty on success
    qsizetype offset = -1; // byte offset of the error, when known

    bool ok() const { return error.isEmpty(); }
};

// Reads UTF-8 JSON text. Object keys keep their order; an integer that fits in
// 64 bits stays an integer, and a number with a fraction or an exponent ("2.0",
// "1e3") stays a double.
// As JSON.parse does, a repeated key keeps the position of its first
// occurrence and the value of its last. An escaped surrogate without its
// partner ("\ud800") reads as U+FFFD. Invalid UTF-8, comments, trailing
// commas, text after the value and nesting deeper than 512 levels are errors.
JsonParseResult parseJson(QByteArrayView utf8);

enum class JsonFormat { Compact, Indented };

// Writes a value as UTF-8 JSON text, compact or indented by two spaces.
// Numbers follow jsNumberText (integral doubles below 2^53 as integers); NaN
// and the infinities are written as null, as JavaScript does. Map entries that
// hold undefined are left out and undefined list elements become null.
// Non-ASCII text is written as it is, not escaped.
// Undefined itself has no JSON text (JSON.stringify gives undefined for it),
// so the result is empty. What JSON cannot hold (byte arrays, tagged values
// such as dates, other simple values) is written as null.
QByteArray toJson(const Value &value, JsonFormat format = JsonFormat::Compact);

} // namespace vamlor::js
