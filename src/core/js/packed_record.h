#pragma once

#include "core/js/value.h"

#include <QByteArray>
#include <QLatin1StringView>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace vamlor::js {

// A record held as its CBOR encoding: a few hundred bytes where the map it
// decodes to takes several times that (every map and list inside a record is
// a container of its own, with its own element table and text buffer). The
// large collections of the books are held this way and decoded on use.
// Encoding then decoding gives back an equal record: integers stay integers,
// doubles stay doubles, keys keep their order.
QByteArray packRecord(const Record &record);
// An empty map for bytes that do not hold a map (which packRecord never gives).
Record unpackRecord(const QByteArray &bytes);

// The values of top-level fields of a packed record, in the order asked,
// undefined for a field it does not hold: read without decoding the rest of
// the record, so that a walk decodes only the records it wants.
QList<Value> packedFields(const QByteArray &bytes, const QList<QLatin1StringView> &keys);

// For each map in the list under the top-level field `listKey`, the values
// of `itemKeys` in the order asked (undefined where absent), read without
// building the list: a journal's lines summed over years of entries. Items
// that are not maps give all undefined; a field that is not a list gives none.
void packedItemFields(const QByteArray &bytes, QLatin1StringView listKey, const QList<QLatin1StringView> &itemKeys,
                      const std::function<void(const QList<Value> &)> &visit);

// A record read for a packed collection, with the two fields the store files
// it under read while the record was at hand. Neither refers to the map it
// was read from (a text value taken from a map keeps the whole map alive).
struct PackedRecord
{
    QByteArray bytes;
    std::optional<QString> idText; // jsStr of the id; none without an id (or a null one)
    Value pharmacyId;
};

// A packed record of a map, its fields read from the map.
PackedRecord packedOf(const Record &record);

} // namespace vamlor::js
