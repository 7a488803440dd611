#pragma once

#include "core/js/packed_record.h"

#include <QByteArrayView>

#include <optional>

namespace vamlor::js {

// A stored record's JSON text as a packed record: the bytes packRecord gives
// for the map parseJson reads from the text, written straight from the text
// for the rows the program writes, without building the map (start-up reads
// years of sales this way). Texts that take more care (a repeated key, an
// escaped lone surrogate, a number out of range, deep nesting) go through the
// map. None when the text is not a JSON object.
std::optional<PackedRecord> packedOfJson(QByteArrayView utf8);

// The direct translation alone; none where it leaves the text to the map
// (tests compare the two).
std::optional<QByteArray> packJsonDirect(QByteArrayView utf8);

} // namespace vamlor::js
