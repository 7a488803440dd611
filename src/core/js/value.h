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

// Whether a and b are copies of one map that neither has changed since:
// copies share their data until one of them is changed, which gives it data
// of its own. Iterators are equal only when they point to the same entry of
// the same data, so the first entries tell. A map without data (a new empty
// one) has the first entry every such map has: it never counts as shared.
// False says nothing about the values: equal maps with data of their own are
// compared with ==.
//
// The first form takes b by its first entry (b.constBegin()), which is
// cheaper to keep than b; it tells only while b's data is kept alive by
// some copy, as an iterator points into the data, not into one copy. Neither
// form reads the data, so a record out of cache costs no miss here.
inline bool sharesData(const Record &a, const Record::ConstIterator &bFirst)
{
    static const Record noData;
    const Record::ConstIterator first = a.constBegin();
    return first == bFirst && first != noData.constBegin();
}

inline bool sharesData(const Record &a, const Record &b) { return sharesData(a, b.constBegin()); }

} // namespace vamlor::js
