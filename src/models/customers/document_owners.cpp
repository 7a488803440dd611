/*
 * Tells which owner a stored document has, from one table per collection. The constructors only
 * queue the collections, each with a function that fetches id, pharmacy and owner by index;
 * completeUntil() drains that queue in order, and ownerOf() and remove() work on the tables alone.
 * Reading writes through the same set() that followed changes use, so a change has to be applied
 * after the queue is empty, or the older owner is put back over it.
 */
#include "models/customers/document_owners.h"

#include "acc/collection_keys.h"
#include "acc/views/owned_document_view.h"
#include "core/js/js_values.h"

#include <algorithm>

namespace vamlor::models {

using namespace Qt::StringLiterals;

DocumentOwners::DocumentOwners(js::Value pharmacyId, QLatin1StringView field,
                               QList<std::pair<QString, js::List>> collections)
    : pharmacyId_(std::move(pharmacyId)), field_(field)
{
    // The function holds the list by value, so the entry stays readable after the constructor's
    // arguments are gone, until completeUntil() removes it.
    for (auto &[key, records] : collections) {
        pending_.append({key, records.size(), [records, field](qsizetype i) {
                             const acc::OwnedDocumentView r(records.at(i).toMap());
                             return QList<js::Value>{r.raw(acc::OwnedDocumentView::kId), r.pharmacyIdValue(),
                                                     r.owner(field)};
                         }});
    }
}

DocumentOwners::DocumentOwners(js::Value pharmacyId, QLatin1StringView field,
                               QList<std::pair<QString, Snapshot>> collections)
    : pharmacyId_(std::move(pharmacyId)), field_(field)
{
    for (auto &[key, records] : collections)
        pending_.append({key, records.size(), [records](qsizetype i) { return records.fieldsAt(i); }});
}

QList<QLatin1StringView> DocumentOwners::ownedFields(QLatin1StringView field)
{
    return {acc::OwnedDocumentView::kId, acc::OwnedDocumentView::kPharmacyId, field};
}

// The journal alone gives true. The journal with another collection gives false for a change made
// here and true for one from the server.
bool DocumentOwners::postingsOfUnnamedDocuments(const acc::BooksChange &change)
{
    const QString journal = acc::CollectionKeys::kJournal();
    if (!change.touches(journal))
        return false;
    if (change.fromServer)
        return true;
    for (auto it = change.collections.cbegin(); it != change.collections.cend(); ++it)
        if (it.key() != journal)
            return false;
    return true;
}

bool DocumentOwners::completeUntil(const QDeadlineTimer &deadline)
{
    // Records are read in slices between looks at the clock.
    constexpr qsizetype kSlice = 512;
    while (!pending_.isEmpty()) {
        const Pending &records = pending_.first();
        const QString key = records.key;
        Table &table = tables_[key];
        if (nextRecord_ == 0)
            table.byHash.reserve(records.size);
        // With 1200 records the slices are 0 to 511, 512 to 1023 and 1024 to 1199, and nextRecord_
        // carries the position over to a later call.
        const qsizetype end = std::min(records.size, nextRecord_ + kSlice);
        for (qsizetype i = nextRecord_; i < end; ++i) {
            // id, pharmacy and owner, as ownedFields names them
            const QList<js::Value> fields = records.ownedAt(i);
            if (fields.at(1) != pharmacyId_)
                continue;
            const js::Value &owner = fields.at(2);
            // A document without an owner gets no entry, so ownerOf() answers nullopt for it.
            if (owner.isNull() || owner.isUndefined())
                continue;
            set(key, js::jsStr(fields.at(0)), js::jsStr(owner));
        }
        nextRecord_ = end;
        if (nextRecord_ == records.size) {
            // Dropped once read: a collection read twice would undo the
            // changes followed since.
            pending_.removeFirst();
            nextRecord_ = 0;
        }
        if (deadline.hasExpired())
            break;
    }
    return isComplete();
}

std::optional<QString> DocumentOwners::ownerOf(const QString &key, const QString &id) const
{
    const auto table = tables_.constFind(key);
    if (table == tables_.cend())
        return std::nullopt;
    // A slot held by another id of the same hash is no answer yet: the id asked for may be in
    // others.
    if (const auto it = table->byHash.constFind(qHash(id)); it != table->byHash.cend() && it->id == id)
        return it->owner;
    if (const auto it = table->others.constFind(id); it != table->others.cend())
        return *it;
    return std::nullopt;
}

void DocumentOwners::set(const QString &key, const QString &id, const QString &owner)
{
    Table &table = tables_[key];
    const size_t hash = qHash(id);
    const auto it = table.byHash.find(hash);
    // If A holds the slot and B of the same hash is in others, removing A frees the slot and the
    // next set() of B lands here. B's entry in others must go then, or a later remove() of B would
    // clear the slot and leave the old owner to be found.
    if (it == table.byHash.end()) {
        table.byHash.emplace(hash, Owned{id, owner});
        if (!table.others.isEmpty())
            table.others.remove(id);
    } else if (it->id == id) {
        it->owner = owner; // a repeated id: the one stored last counts
    } else {
        table.others.insert(id, owner);
    }
}

void DocumentOwners::remove(const QString &key, const QString &id)
{
    const auto table = tables_.find(key);
    if (table == tables_.end())
        return;
    // Only the id that holds the slot may free it. Ids left in others need not move up, as
    // ownerOf() looks there when the slot is empty.
    if (const auto it = table->byHash.find(qHash(id)); it != table->byHash.end() && it->id == id)
        table->byHash.erase(it);
    else
        table->others.remove(id);
}

} // namespace vamlor::models
