#pragma once

#include "core/js/value.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vamlor::acc {

// One server record that is not let into the books, and why.
struct RecordRefusal
{
    QString id;     // the record's id as text; empty when it has none
    QString reason; // a complete Arabic sentence for the user
};

// What came through a check: the records to store, in the server's order, and
// the refusals, in the same order.
struct CheckedRecords
{
    QList<js::Record> accepted;
    QList<RecordRefusal> refused;
};

// The gate between the server's answers and the books. A reply is data from
// outside: a record of another pharmacy, a record without an id or with an id
// the same reply gives twice, or a text, an infinity or a list where the books
// add up money or quantities would otherwise be stored and counted. Each such
// record is refused on its own; the rest of the reply goes through.
//
// Numbers: the books read money and quantities leniently (a number, or a text
// that holds one), so a field passes when it is absent, null, a finite
// number within the books' limit (js::kBooksLimit), or a text whose whole
// content is such a number (blank text reads as 0 everywhere). A text with
// something after its number ("12abc"), booleans, lists, maps, the
// infinities ("Infinity", 1e999) and amounts beyond the limit (1e308) are
// refused: the books would read them differently in different places, or
// not as an amount they can add up to the cent. The store applies the same
// check to every record it writes.
//
// Records are checked in the store's form (customers after they are mapped
// from the server's form). Pure and widget-free: no store, no clock.
class ServerRecordCheck
{
public:
    // Checks a list of records of one collection. key: the storage key
    // ("zr_acc_sales") or the server entity ("sales"); an unknown one is
    // checked for pharmacy and id only. pharmacyId: the pharmacy the store is
    // bound to (compared as text, as the store filters by it).
    static CheckedRecords check(const QString &key, const js::Value &pharmacyId,
                                const QList<js::Record> &records);

    // The reason to refuse one record on its own (no check for repeats); none
    // when it may be stored.
    static std::optional<QString> refusalOf(const QString &key, const js::Value &pharmacyId,
                                            const js::Record &record);

    // The reason to refuse the record a server gave back for one that was
    // sent (a merge answer): it must keep the sent record's id and pharmacy,
    // and pass refusalOf. None when it may replace the local record.
    static std::optional<QString> mergedRefusalOf(const QString &key, const js::Value &pharmacyId,
                                                  const js::Record &sent, const js::Record &merged);

    // Why a record whose id a reply gives more than once is refused (every
    // copy of it: which one is right cannot be told).
    static QString repeatedIdReason();
    // Why a record longer than maxBytes is refused unread; `index` is its
    // place in the reply.
    static QString tooLongReason(qsizetype index, qsizetype maxBytes);

    // The first field the books read as a number that does not hold one, as
    // the user can find it ("totalAmount", "items[2].qty"); none when all do.
    static std::optional<QString> nonNumericField(const QString &key, const js::Record &record);
    // The first numeric field that holds a number, or a number's text, the
    // books cannot hold (infinite, NaN, beyond js::kBooksLimit); a text that
    // reads as no number passes. Every write of the store is held to this.
    static std::optional<QString> unholdableNumberField(const QString &key, const js::Record &record);

    // The fields of a collection that the books read as numbers: "name" for a
    // field of the record, "list[].name" for a field of each element of a
    // list. Empty for a collection without such fields or an unknown key.
    static QStringList numericFieldsOf(const QString &key);
};

} // namespace vamlor::acc
