#pragma once

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>

namespace vamlor::js {

// Records are loose JSON maps. Qt's CBOR containers keep key insertion order,
// keep integers apart from doubles, share their data on copy and have an
// `undefined` value, which stands for a key that a map does not hold.
using Value = QCborValue;
using Record = QCborMap;
using List = QCborArray;

// The absent-key marker (JavaScript's undefined).
inline Value jsUndefined() { return Value(QCborSimpleType::Undefined); }

} // namespace vamlor::js
