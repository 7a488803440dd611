#include "acc/record_texts.h"

#include "acc/acc_collections.h"
#include "acc/store_values.h"
#include "acc/sync_keys.h"
#include "core/js/json_writer.h"

namespace vamlor::acc {

namespace {

using synckeys::kPharmacyId;

} // namespace

RecordTexts::RecordTexts(const QString &key, const StoreCore::FieldsSnapshot &rows, const js::Value &pharmacyId,
                         js::JsonFormat format, int depth)
    : rows_(rows),
      pharmacy_(pidText(pharmacyId)),
      format_(format),
      depth_(depth),
      packed_(collectionOfKey(key) && collectionOfKey(key)->packed),
      fields_({kPharmacyId})
{
}

std::optional<QByteArray> RecordTexts::at(qsizetype i)
{
    // A record held as a map is written as it is: packing it first could
    // change a text (a lone surrogate has no UTF-8).
    if (!packed_) {
        if (pidText(rows_.fieldsAt(i).at(0)) != pharmacy_)
            return std::nullopt;
        return js::JsonWriter(format_).writeAt(rows_.recordAt(i), depth_);
    }
    rows_.readAt(i, fields_);
    if (pidText(fields_.at(0).value()) != pharmacy_)
        return std::nullopt;
    if (std::optional<QByteArray> text = js::JsonWriter(format_).writePacked(fields_.record(), depth_))
        return text;
    return js::JsonWriter(format_).writeAt(rows_.recordAt(i), depth_);
}

} // namespace vamlor::acc
