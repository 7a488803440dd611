#pragma once

// The pharmacy data export of the settings page as its file is written:
// the bytes of AdminBook::exportBackup's record laid out with two-space
// indents, each record encoded as it is written. A year of books decoded
// whole at once is several times the books themselves.

#include "acc/store_core.h"
#include "core/js/json_writer.h"

#include <QList>
#include <QString>

#include <optional>

namespace vamlor::acc {

class AdminBook;

class DataExport
{
public:
    // The pharmacy's export as the books are now, taken on the interface
    // thread without copying them (the collections are shared; later writes
    // of the books do not show in it).
    static DataExport take(const AdminBook &books, const js::Value &pharmacyId);

    // The file's text handed to `sink` in pieces of about a megabyte. Any
    // thread. False when the sink refused a piece; the rest is then not written.
    bool write(const js::JsonWriter::Sink &sink) const;

private:
    // One entry of the file in the table's order: a collection's records of
    // the pharmacy, or one of the small maps (the settings, the counters).
    struct Entry
    {
        QString name;
        QString key;
        StoreCore::FieldsSnapshot rows; // with the pharmacyId field
        std::optional<js::Value> map;
    };
    QList<Entry> entries_;
    js::Value pharmacyId_;
    QString exportedAt_;
};

} // namespace vamlor::acc
