#pragma once

// The JSON text of each record of one pharmacy in a collection, for the
// files that hold whole books (the backup file, the data export). A packed
// record is written straight off its stored bytes: a year of books is never
// decoded into maps to be written.

#include "acc/store_core.h"
#include "core/js/json.h"
#include "core/js/packed_fields.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace vamlor::acc {

class RecordTexts
{
public:
    // The records of `rows` (a snapshot of the collection under `key`, with
    // the pharmacyId field) as `format` lays them out `depth` levels down.
    RecordTexts(const QString &key, const StoreCore::FieldsSnapshot &rows, const js::Value &pharmacyId,
                js::JsonFormat format, int depth);

    // The text of the record at i, the same as JsonWriter writes for it;
    // none when it is another pharmacy's.
    std::optional<QByteArray> at(qsizetype i);

private:
    const StoreCore::FieldsSnapshot &rows_;
    QString pharmacy_;
    js::JsonFormat format_;
    int depth_;
    bool packed_;
    js::PackedFields fields_;
};

} // namespace vamlor::acc
