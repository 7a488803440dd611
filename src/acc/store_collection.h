#pragma once

// How the store keeps one collection in memory: its records in stored order,
// the lookup by id and the secondary lookups. Only the store's own files use
// these types.

#include "acc/store_grams.h"
#include "acc/store_postings.h"
#include "core/js/value.h"

#include <QByteArray>
#include <QHash>
#include <QLatin1StringView>
#include <QList>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>

namespace vamlor::acc::store {

using Record = js::Record;
using List = js::List;
// The texts a record is found under in a secondary lookup.
using IndexKeys = std::function<QStringList(const Record &)>;

struct Slot
{
    Record record;     // the stored version (none in a packed collection)
    qint64 seq = 0;    // rises with the position in the list (gaps allowed)
    QByteArray packed; // a packed collection's stored version; shares its data with the row
};
// A secondary index: text -> ids of the records found under it.
struct SecondaryIndex
{
    // The texts filed one record at a time: those of the records written
    // since the bulk form was made (all of them when there is none).
    QHash<QString, QSet<QString>> ids;
    // The bulk form as made (letters and pairs of letters, or whole texts),
    // and the numbers there of the records written since (their texts there
    // no longer count).
    std::shared_ptr<const GramPostings> grams;
    std::shared_ptr<const TextPostings> texts;
    QSet<quint32> dropped;
    qsizetype filedSince = 0; // records filed one at a time so far

    // The ids filed under the text, each once, in no order, and how many.
    void forEachId(const QString &text, const std::function<void(const QString &)> &visit) const;
    qsizetype countOf(const QString &text) const;
    // The ids filed under every one of the texts, each once, in no order,
    // and how many.
    void forEachIdUnderAll(const QStringList &under, const std::function<void(const QString &)> &visit) const;
    qsizetype countUnderAll(const QStringList &under) const;
    // A record about to be filed again or taken out: what the bulk form
    // holds of it no longer counts.
    void drop(const QString &id);
    // Whether some record may be filed under the text (a text of the bulk
    // form whose records were all written since still says so), and each
    // such text (a text may come twice); about how many there are.
    bool mayHold(const QString &text) const;
    void forEachText(const std::function<void(QStringView)> &visit) const;
    qsizetype textCount() const;
    // Records filed one at a time since the bulk form was made, or taken
    // out of it: past a bound the bulk form is made again (a quiet moment).
    qsizetype writtenSince() const;
    bool wantsRebuild() const;
    const IdNumbers *numbers() const;
};
struct Collection
{
    // A packed collection keeps `rows` (each record encoded) where
    // another keeps `list` and `firsts`; its slots find their row by
    // the row's data, which they share.
    bool packed = false;
    QList<QByteArray> rows;
    List list;
    QHash<QString, Slot> byId; // first record of each id text
    // The first entry of list[i], which the list keeps alive: a record
    // handed back unchanged still shares its data (js::sharesData), a
    // changed one has data of its own.
    QList<Record::ConstIterator> firsts;
    bool hasUnindexed = false; // a record without id or a repeated id
    qint64 frontSeq = 0;       // seq of the first record
    qint64 backSeq = -1;       // seq of the last record
    // Built on the first lookup, then kept up to date by every write.
    mutable QHash<QString, SecondaryIndex> indexes;
    // The syncJson of stored records, by id, once asked (few are).
    mutable QHash<QString, QByteArray> texts;
};
// How a secondary index is made: the keys of a record, and the fields they read.
struct IndexDef
{
    IndexKeys keysOf;
    QList<QLatin1StringView> reads; // empty: the whole record
    // A lookup of grams: the same keys as numbers, for the bulk form.
    GramCodes gramsOf;
};

} // namespace vamlor::acc::store

