#include "core/js/packed_record.h"

#include "core/js/js_values.h"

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
