#include "core/js/packed_record.h"

#include "core/js/cbor_walk.h"

#include "core/js/js_values.h"

#include <QCborParserError>

#include <cstring>
#include <limits>
#include <optional>

namespace vamlor::js {

using namespace Qt::StringLiterals;

QByteArray packRecord(const Record &record)
{
    QByteArray bytes = Value(record).toCbor();
    // Kept for as long as the record is: only its bytes, not the room the
    // encoder grew into.
    bytes.squeeze();
    return bytes;
}

Record unpackRecord(const QByteArray &bytes)
{
    return Value::fromCbor(bytes).toMap();
}

// The value of one well-formed item. Scalars are read here: Qt's decoder
// costs more to set up than a field of a record takes to read.
Value cbor::valueOf(const char *from, const char *to)
{
    const auto *p = reinterpret_cast<const unsigned char *>(from);
    const qsizetype size = to - from;
    const int major = p[0] >> 5;
    const int info = p[0] & 0x1f;
    if ((major == 0 || major == 1) && info <= 27) {
        quint64 arg = quint64(info);
        if (info >= 24) {
            arg = 0;
            for (qsizetype i = 1; i < size; ++i)
                arg = (arg << 8) | p[i];
        }
        // Beyond qint64 Qt keeps the value apart; leave those to its decoder.
        if (arg <= quint64(std::numeric_limits<qint64>::max()))
            return major == 0 ? Value(qint64(arg)) : Value(-1 - qint64(arg));
    } else if (major == 3 && info < 24) {
        return Value(QString::fromUtf8(from + 1, size - 1));
    } else if (major == 3 && info <= 27) {
        const qsizetype head = 1 + (qsizetype(1) << (info - 24));
        return Value(QString::fromUtf8(from + head, size - head));
    } else if (p[0] == 0xfb && size == 9) {
        quint64 bits = 0;
        for (int i = 1; i < 9; ++i)
            bits = (bits << 8) | p[i];
        double d;
        std::memcpy(&d, &bits, sizeof d);
        return Value(d);
    } else if (p[0] == 0xf4 || p[0] == 0xf5) {
        return Value(p[0] == 0xf5);
    } else if (p[0] == 0xf6) {
        return Value(nullptr);
    }
    return Value::fromCbor(QByteArray::fromRawData(from, size));
}

namespace {

using cbor::CborCursor;
using cbor::valueOf;
using cbor::walkEntries;

// The fields by walking the map's entries; none when the bytes are not a
// well-formed map.
std::optional<QList<Value>> walkFields(const char *begin, const char *end, const QList<QLatin1StringView> &keys)
{
    QList<Value> out(keys.size(), jsUndefined());
    qsizetype found = 0;
    const bool ok = walkEntries(begin, end, keys, [&](qsizetype k, const char *from, const char *to) {
        // The first of repeated keys holds, as a map lookup finds it.
        if (!out.at(k).isUndefined())
            return false;
        out[k] = valueOf(from, to);
        return ++found == keys.size();
    });
    if (!ok)
        return std::nullopt;
    return out;
}

std::optional<QList<Value>> walkFields(const QByteArray &bytes, const QList<QLatin1StringView> &keys)
{
    return walkFields(bytes.constData(), bytes.constData() + bytes.size(), keys);
}

// The bytes of the value under a top-level key; none when absent or damaged.
std::optional<std::pair<const char *, const char *>> fieldBytes(const QByteArray &bytes, QLatin1StringView key)
{
    std::optional<std::pair<const char *, const char *>> out;
    const bool ok = walkEntries(bytes.constData(), bytes.constData() + bytes.size(), {key},
                                [&out](qsizetype, const char *from, const char *to) {
                                    out = std::pair{from, to};
                                    return true;
                                });
    return ok ? out : std::nullopt;
}

// The items of a list value, each through `visit`; false on damage.
bool walkItems(const char *begin, const char *end, const QList<QLatin1StringView> &itemKeys,
               const std::function<void(const QList<Value> &)> &visit)
{
    CborCursor c(begin, end);
    int major = 0;
    quint64 count = 0;
    bool indefinite = false;
    if (!c.head(major, count, indefinite) || major != 4)
        return true; // not a list: no items
    for (quint64 i = 0; indefinite ? !c.atBreak() : i < count; ++i) {
        const char *itemStart = c.at();
        if (!c.skipItem())
            return false;
        std::optional<QList<Value>> fields = walkFields(itemStart, c.at(), itemKeys);
        visit(fields ? *std::move(fields) : QList<Value>(itemKeys.size(), jsUndefined()));
    }
    return true;
}

} // namespace

void packedItemFields(const QByteArray &bytes, QLatin1StringView listKey, const QList<QLatin1StringView> &itemKeys,
                      const std::function<void(const QList<Value> &)> &visit)
{
    // Damaged bytes give no items, as unpackRecord gives an empty map for them.
    const auto range = fieldBytes(bytes, listKey);
    if (!range)
        return;
    QList<QList<Value>> items;
    if (!walkItems(range->first, range->second, itemKeys, [&items](const QList<Value> &f) { items.append(f); }))
        return;
    for (const QList<Value> &f : std::as_const(items))
        visit(f);
}

QList<Value> packedFields(const QByteArray &bytes, const QList<QLatin1StringView> &keys)
{
    if (std::optional<QList<Value>> fields = walkFields(bytes, keys))
        return *std::move(fields);
    // Not the bytes packRecord gives: read them the long way; damaged bytes
    // hold no fields.
    QCborParserError error;
    const Value decoded = Value::fromCbor(bytes, &error);
    const Record record = error.error == QCborError::NoError ? decoded.toMap() : Record();
    QList<Value> out;
    for (const QLatin1StringView key : keys)
        out.append(record.value(key));
    return out;
}

PackedRecord packedOf(const Record &record)
{
    PackedRecord out{packRecord(record), std::nullopt, record.value("pharmacyId"_L1)};
    if (const Value id = record.value("id"_L1); !id.isUndefined() && !id.isNull())
        out.idText = jsStr(id);
    if (out.pharmacyId.isString())
        out.pharmacyId = Value(out.pharmacyId.toString());
    else if (out.pharmacyId.isContainer())
        out.pharmacyId = Value::fromCbor(out.pharmacyId.toCbor());
    return out;
}

} // namespace vamlor::js
