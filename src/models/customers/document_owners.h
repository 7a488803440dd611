#pragma once

#include "acc/books_change.h"
#include "acc/store_core.h"
#include "core/js/value.h"

#include <QDeadlineTimer>

#include <functional>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace vamlor::models {

// Which customer (id text) each document of some collections belongs to, so
// that a change naming a removed or rewritten document tells whose figures
// it moved.
//
// It is filled from the collections as they were when the figures were read
// (copies kept until then), not while the figures are read: the customers
// page shows first, and the table is filled in idle steps after it, or at
// the latest before the first change is followed.
//
// Documents are kept by a hash of their id's text: at 100,000 documents a
// table keyed by the texts themselves costs several times more to fill, as
// every probe reads a text from memory. The texts are kept beside and
// compared, so two ids of one hash never mix.
class DocumentOwners
{
public:
    // The pharmacy's records of each collection (storage key, records in
    // stored order) whose `field` names a customer are read by complete().
    DocumentOwners(js::Value pharmacyId, QLatin1StringView field, QList<std::pair<QString, js::List>> collections);
    // The same read as far as each record's id, pharmacy and owner go: a
    // snapshot of those fields (ownedFields) per collection, so that no
    // record held packed is decoded whole.
    using Snapshot = acc::StoreCore::FieldsSnapshot;
    DocumentOwners(js::Value pharmacyId, QLatin1StringView field, QList<std::pair<QString, Snapshot>> collections);
    static QList<QLatin1StringView> ownedFields(QLatin1StringView field);
    // Whether a change wrote postings that cannot be put down to the
    // documents it names: postings alone, or the server's (a pull's
    // documents may have come in another of its steps). A change made here
    // writes a document's postings with the document, so postings beside
    // documents of other kinds only (a sale's for the suppliers, a
    // purchase's or an expense's for the customers) move no party's account.
    static bool postingsOfUnnamedDocuments(const acc::BooksChange &change);

    bool isComplete() const { return pending_.isEmpty(); }
    void complete() { completeUntil(QDeadlineTimer(QDeadlineTimer::Forever)); }
    // Reads on until the deadline has passed (at least a slice of records
    // each call, so that an idle step always moves on): at 100,000
    // documents the whole table takes too long for one gap of the event
    // loop. Whether it is complete.
    bool completeUntil(const QDeadlineTimer &deadline);

    std::optional<QString> ownerOf(const QString &key, const QString &id) const;
    void set(const QString &key, const QString &id, const QString &owner);
    void remove(const QString &key, const QString &id);

private:
    struct Owned
    {
        QString id;
        QString owner;
    };
    struct Table
    {
        QHash<size_t, Owned> byHash;
        QHash<QString, QString> others; // ids whose hash another id holds in byHash
    };

    js::Value pharmacyId_;
    QLatin1StringView field_;
    // A collection still to read: its size, and the id, pharmacy and owner
    // of its record at an index.
    struct Pending
    {
        QString key;
        qsizetype size = 0;
        std::function<QList<js::Value>(qsizetype)> ownedAt;
    };
    QList<Pending> pending_;
    qsizetype nextRecord_ = 0; // in the first pending collection
    QHash<QString, Table> tables_; // storage key -> its documents
};

} // namespace vamlor::models
