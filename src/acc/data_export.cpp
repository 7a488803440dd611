/*
 * Writes a pharmacy's export as one JSON object without holding its whole text. take() gathers,
 * per row of the collection table, either a small map or a snapshot of rows; write() then encodes
 * these in the same order and hands the text on through a buffer. A refusal by the sink ends the
 * writing.
 */
#include "acc/data_export.h"

#include "acc/acc_collections.h"
#include "acc/admin_book.h"
#include "acc/record_texts.h"
#include "acc/store_values.h"
#include "acc/sync_keys.h"

namespace vamlor::acc {

using namespace Qt::StringLiterals;

namespace {

using synckeys::kPharmacyId;

// Gathers the file's text and hands it on a piece at a time.
class Pieces
{
public:
    // pass() runs after a record is added, so the text goes over kPiece (1,048,576 bytes) by part
    // of a record. The extra quarter takes that without another allocation.
    explicit Pieces(const js::JsonWriter::Sink &sink) : sink_(sink) { text_.reserve(kPiece + kPiece / 4); }

    Pieces &operator<<(QByteArrayView bytes)
    {
        text_ += bytes;
        return *this;
    }
    // What was gathered goes on once it fills a piece; false when refused.
    bool pass()
    {
        if (text_.size() < kPiece)
            return true;
        return done();
    }
    bool done()
    {
        if (text_.isEmpty())
            return true;
        const bool taken = sink_(text_.constData(), std::size_t(text_.size()));
        // resize(0) keeps the reserved memory for the next piece. The sink's pointer is therefore
        // good only during its call.
        text_.resize(0);
        return taken;
    }

private:
    static constexpr qsizetype kPiece = qsizetype(1) << 20;
    const js::JsonWriter::Sink &sink_;
    QByteArray text_;
};

QByteArray indented(const js::Value &value, int depth)
{
    return js::JsonWriter(js::JsonFormat::Indented).writeAt(value, depth);
}

} // namespace

DataExport DataExport::take(const AdminBook &books, const js::Value &pharmacyId)
{
    DataExport out;
    const js::Record maps = books.exportMaps(pharmacyId);
    for (const CollectionDef &c : collectionTable()) {
        const QString key(c.key);
        Entry entry{QString(c.name), key, {}, std::nullopt};
        if (maps.contains(key))
            entry.map = maps.value(key);
        else
            entry.rows = books.accFieldsSnapshot(key, {kPharmacyId});
        out.entries_.append(std::move(entry));
    }
    out.pharmacyId_ = pharmacyId;
    // The time the snapshot was taken, not the time the file is written.
    out.exportedAt_ = iso();
    return out;
}

bool DataExport::write(const js::JsonWriter::Sink &sink) const
{
    // The layout JsonWriter gives the whole record: entries at depth 1,
    // records at depth 2, an empty list as "[]".
    Pieces out(sink);
    bool first = true;
    // The first name opens the object and later ones bring the comma before them, so no entry
    // needs to know whether another follows.
    const auto key = [&](const QString &name) {
        out << (first ? "{\n  " : ",\n  ") << js::toJson(js::Value(name)) << ": ";
        first = false;
    };
    for (const Entry &entry : entries_) {
        key(entry.name);
        if (entry.map) {
            out << indented(*entry.map, 1);
            continue;
        }
        out << "[";
        // Turns false at the first record written, not at index 0: if record 0 has no text, record
        // 1 must still start without a comma.
        bool none = true;
        RecordTexts texts(entry.key, entry.rows, pharmacyId_, js::JsonFormat::Indented, 2);
        for (qsizetype i = 0; i < entry.rows.size(); ++i) {
            const std::optional<QByteArray> text = texts.at(i);
            if (!text)
                continue;
            out << (none ? "\n    " : ",\n    ") << *text;
            none = false;
            if (!out.pass())
                return false;
        }
        out << (none ? "]" : "\n  ]");
    }
    key(u"exportedAt"_s);
    out << indented(js::Value(exportedAt_), 1);
    if (!pharmacyId_.isUndefined()) {
        key(u"pharmacyId"_s);
        out << indented(pharmacyId_, 1);
    }
    out << "\n}";
    // Hands on the remainder, which is usually smaller than a piece.
    return out.done();
}

} // namespace vamlor::acc
