/*
 * Keeps the stock figures of one pharmacy in stored order, with a hash from item id to position
 * for quick lookup. read fills the index from the books, and follow then carries single edits
 * over, returning false when the index no longer fits and has to be read again. Both paths turn
 * the same ordered field list into StockFigures. The counts of low and expiring items walk the
 * kept figures without going back to the books.
 */
#include "models/reports/stock_index.h"

#include "acc/books_change.h"
#include "acc/books_copy.h"
#include "acc/record_helpers.h"
#include "acc/stock_book.h"
#include "acc/views/stock_item_view.h"
#include "core/js/js_values.h"
#include "models/kit/record_named.h"

#include <optional>

namespace vamlor::models::reports {

using acc::StockItemView;

namespace {

// The fields read, in this order.
const QList<QLatin1StringView> &fieldsRead()
{
    // figuresOf picks these by position, from 0 for the pharmacy to 8 for the reorder flag, so a
    // change of order here must be made there too.
    static const QList<QLatin1StringView> fields{
        StockItemView::kPharmacyId,   StockItemView::kId,       StockItemView::kName,
        StockItemView::kQty,          StockItemView::kCategory, StockItemView::kUnitCostPrice,
        StockItemView::kReorderLevel, StockItemView::kExpiryDate, QLatin1StringView("needsReorder")};
    return fields;
}

// Gives a single record the same shape that the bulk read delivers, so both go through figuresOf.
QList<js::Value> fieldsOf(const js::Record &item)
{
    QList<js::Value> f;
    for (const QLatin1StringView key : fieldsRead())
        f.append(item.value(key));
    return f;
}

// The pharmacy at position 0 is not looked at here; read and follow check it themselves, while add
// takes the item as given.
StockFigures figuresOf(const QList<js::Value> &f)
{
    using V = acc::RecordView;
    StockFigures s;
    s.id = V::textOf(f.at(1));
    s.name = V::textOf(f.at(2));
    s.qty = V::numberOf(f.at(3));
    s.givenQty = V::givenOf(f.at(3));
    s.category = V::givenOf(f.at(4));
    s.cost = V::numberOf(f.at(5));
    // As the store's low stock reads it: an unreadable quantity or level
    // makes the comparison false, and the item is low only when flagged.
    const js::Value &level = f.at(6);
    // A missing level counts as 0, so a quantity of 0 is low and 5 is not.
    s.low = js::parseFloatJs(f.at(3)) <= js::parseFloatJs(acc::records::given(level) ? level : js::Value(0))
            || acc::records::given(f.at(8));
    s.expiry = f.at(7);
    return s;
}

} // namespace

StockIndex StockIndex::read(const acc::AccountingDB &books, const js::Value &pharmacyId)
{
    StockIndex out;
    out.pid_ = pharmacyId;
    const acc::StockBook &stock = acc::stockOf(books);
    // Counts the items of all pharmacies, so it is an upper bound for this one.
    out.items_.reserve(stock.accCount(acc::CollectionKeys::kStock()));
    stock.accForEachFields(acc::CollectionKeys::kStock(), fieldsRead(), [&](const QList<js::Value> &f) {
        if (f.at(0) == pharmacyId)
            out.append(figuresOf(f));
    });
    return out;
}

void StockIndex::add(const js::Record &item)
{
    append(figuresOf(fieldsOf(item)));
}

// True means the index matches the books again. On false some items may already have been
// replaced, so it cannot be used further as it stands.
bool StockIndex::follow(const acc::StockBook &stock, const acc::BooksChange &change)
{
    const QString key = acc::CollectionKeys::kStock();
    if (!change.touches(key))
        return true;
    // The sizes differ when two items share an id, because the hash then knows only the later one
    // and an edit could not be placed surely.
    if (change.replaces(key) || at_.size() != items_.size())
        return false;
    const acc::BooksChange::Ids ids = change.idsOf(key);
    for (const QString &id : ids.removed) {
        if (at_.contains(id))
            return false;
    }
    for (const QString &id : ids.changed) {
        const std::optional<js::Record> item = recordNamed(stock, key, id);
        const bool ours = item && item->value(StockItemView::kPharmacyId) == pid_;
        const auto at = at_.constFind(id);
        if (at == at_.cend()) {
            // A new item's place in the stored order is not known here.
            if (ours)
                return false;
            continue; // another pharmacy's
        }
        // The item is gone or now belongs to another pharmacy, and taking it out would shift the
        // positions after it.
        if (!ours)
            return false;
        // An edit keeps the item's place in the stored order.
        items_[*at] = figuresOf(fieldsOf(*item));
    }
    return true;
}

void StockIndex::append(StockFigures item)
{
    // The position is taken before the append, and the id is read before the item is moved away.
    at_.insert(item.id, items_.size());
    items_.append(std::move(item));
}

// The pointer leads into the list, so it holds only until the index is next changed.
const StockFigures *StockIndex::find(const QString &id) const
{
    const auto it = at_.constFind(id);
    return it == at_.cend() ? nullptr : &items_.at(*it);
}

int StockIndex::lowCount() const
{
    int n = 0;
    for (const StockFigures &s : items_)
        n += s.low ? 1 : 0;
    return n;
}

StockIndex::ExpiryCounts StockIndex::expiryCounts() const
{
    // Many items share an expiry date: each date's days are reckoned once.
    QHash<QString, std::optional<qint64>> daysOn;
    ExpiryCounts out;
    for (const StockFigures &s : items_) {
        std::optional<qint64> days;
        // Only text can serve as a key of the hash; other values are reckoned one by one.
        if (s.expiry.isString()) {
            auto it = daysOn.constFind(s.expiry.toString());
            if (it == daysOn.cend())
                it = daysOn.insert(s.expiry.toString(), acc::StockBook::daysToExpiry(s.expiry));
            days = *it;
        } else {
            days = acc::StockBook::daysToExpiry(s.expiry);
        }
        // Expired items count among the expiring too: -3 days raises both counts, 90 only the
        // first, 91 neither. An item without a readable number of days is skipped.
        if (days && *days <= 90) {
            ++out.expiring;
            out.expired += *days < 0 ? 1 : 0;
        }
    }
    return out;
}

} // namespace vamlor::models::reports
