/*
 * Picks sales in a single pass over the store: one callback judges a sale by a few of its fields,
 * the other collects the sales accepted.
 */
#include "models/sales/sales_where.h"

#include "acc/collection_keys.h"
#include "acc/sales_book.h"
#include "acc/views/sale_view.h"

namespace vamlor::models {

js::List salesWhere(const js::Value &pharmacyId, const QList<QLatin1StringView> &fields,
                    const std::function<bool(const js::Record &)> &wanted, qsizetype limit)
{
    // The pharmacy id is put in front, so values.at(0) is the owner and the caller's fields start
    // at 1.
    QList<QLatin1StringView> read{acc::SaleView::kPharmacyId};
    read += fields;
    js::List out;
    acc::salesBook().accForEachWhere(
        acc::CollectionKeys::kSales(), read,
        [&](const QList<js::Value> &values) {
            if ((limit >= 0 && out.size() >= limit) || values.at(0) != pharmacyId)
                return false;
            js::Record chosen;
            // A field the sale lacks is left out of the record, not stored as undefined.
            for (qsizetype k = 1; k < read.size(); ++k)
                if (!values.at(k).isUndefined())
                    chosen.insert(read.at(k), values.at(k));
            return wanted(chosen);
        },
        [&out](const js::Record &sale) { out.append(js::Value(sale)); });
    return out;
}

} // namespace vamlor::models
