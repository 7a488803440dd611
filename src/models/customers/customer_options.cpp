/*
 * Builds and caches, per pharmacy, the list a customer picker shows together with lookups from an
 * id to its place. of() returns the cached entries or makes them, and the store's change signal
 * runs each cached set through keeps() to decide whether it survives. Labels come from labelOf()
 * both when building and when checking, and the check depends on the two agreeing. Entries are
 * shared and constant, so a page holding a dropped set can go on reading it.
 */
#include "models/customers/customer_options.h"

#include "acc/acc_notifiers.h"
#include "acc/collection_keys.h"
#include "acc/parties_book.h"
#include "acc/views/customer_view.h"
#include "acc/views/owned_document_view.h"
#include "core/js/record_numbers.h"

namespace vamlor::models {

using namespace Qt::StringLiterals;
using acc::CustomerView;

CustomerOptions &CustomerOptions::instance()
{
    // Never deleted, so references to it stay valid until the process ends.
    static CustomerOptions *options = new CustomerOptions;
    return *options;
}

CustomerOptions::CustomerOptions()
{
    connect(&acc::AccNotifiers::instance(), &acc::AccNotifiers::booksChanged, this,
            &CustomerOptions::onBooksChanged);
}

QString CustomerOptions::labelOf(const js::Record &customer)
{
    const CustomerView c(customer);
    QString label = c.name();
    const QString phone = c.givenPhone();
    if (!phone.isEmpty())
        label += u" — "_s + phone;
    return label;
}

std::shared_ptr<const CustomerOptions::Entries> CustomerOptions::of(const js::Value &pharmacyId)
{
    const acc::PartiesBook &books = acc::partiesBook();
    const qsizetype customers = books.accCount(acc::CollectionKeys::kCustomers());
    const QString key = js::pidText(pharmacyId);
    // Both the store's address and the customer count must match. A rename alters neither, so
    // dropping those entries is left to onBooksChanged. The count is taken without a pharmacy, so
    // a customer added elsewhere can also cause a rebuild.
    if (const auto it = kept_.constFind(key);
        it != kept_.cend() && it->books == &books && it->customers == customers)
        return it->entries;
    auto entries = std::make_shared<Entries>();
    entries->options.append({QString(), u"اختر عميلاً..."_s});
    for (const js::Value &v : books.getCustomers(pharmacyId)) {
        const js::Record c = v.toMap();
        const CustomerView view(c);
        const QString id = view.id();
        const QString label = labelOf(c);
        // The first customer of an id is the one the picker finds.
        if (!entries->placeOf.contains(id)) {
            // The size before the append is the place the entry is about to take. The placeholder
            // holds 0, so customers 7, 9, 7 land at 1, 2 and 3, with placeOf giving 1 for id 7 and
            // the third only marking it repeated.
            entries->placeOf.insert(id, entries->options.size());
            entries->storedIds.insert(id, view.idValue());
        } else {
            entries->repeated.insert(id);
        }
        entries->options.append({id, label});
        // Compares character counts, not drawn width; among equals the first stays.
        if (label.size() > entries->longestLabel.size())
            entries->longestLabel = label;
    }
    kept_.insert(key, Kept{pharmacyId, entries, &books, customers});
    return entries;
}

bool CustomerOptions::keeps(const Entries &entries, const js::Value &pharmacyId, const acc::BooksChange &change)
{
    const acc::BooksChange::Ids ids = change.idsOf(acc::CollectionKeys::kCustomers());
    if (ids.replaced || !ids.removed.isEmpty())
        return false;
    const acc::PartiesBook &books = acc::partiesBook();
    for (const QString &id : ids.changed) {
        // A customer not among the entries may be new here: they are made
        // again (another pharmacy's customer costs no more than that).
        const auto place = entries.placeOf.constFind(id);
        // For a repeated id a single record found by id cannot vouch for each entry carrying it,
        // so the set is given up.
        if (place == entries.placeOf.cend() || entries.repeated.contains(id))
            return false;
        // Found by the id as stored (5 is not "5").
        const std::optional<js::Record> c =
            books.findById(acc::CollectionKeys::kCustomers(), entries.storedIds.value(id));
        // A customer who is gone, has moved to another pharmacy or would read differently makes
        // the entries stale; other edits pass.
        if (!c || acc::OwnedDocumentView(*c).pharmacyIdValue() != pharmacyId ||
            entries.options.at(*place).second != labelOf(*c))
            return false;
    }
    return true;
}

void CustomerOptions::onBooksChanged(const acc::BooksChange &change)
{
    if (kept_.isEmpty() || !change.touches(acc::CollectionKeys::kCustomers()))
        return;
    bool dropped = false;
    for (auto it = kept_.begin(); it != kept_.end();) {
        if (keeps(*it->entries, it->pharmacyId, change)) {
            ++it;
        } else {
            it = kept_.erase(it);
            dropped = true;
        }
    }
    // Emitted once and only after the loop, so a slot that calls of() cannot insert into kept_
    // while it is being iterated. The local flag hides the signal's name, hence this->.
    if (dropped)
        emit this->dropped();
}

} // namespace vamlor::models
