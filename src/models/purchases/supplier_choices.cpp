/*
 * Builds the id and name pairs of a supplier select in the order the book returns them, and tells
 * from a change to the suppliers collection when to rebuild them.
 */
#include "models/purchases/supplier_choices.h"

#include "acc/parties_book.h"
#include "acc/views/supplier_view.h"
#include "core/js/js_values.h"

namespace vamlor::models {

QList<SupplierChoice> supplierChoices(const js::Value &pharmacyId)
{
    QList<SupplierChoice> out;
    for (const js::Value &v : acc::partiesBook().getSuppliers(pharmacyId)) {
        const acc::SupplierView s(v.toMap());
        out.append({s.id(), s.name()});
    }
    return out;
}

bool supplierChoicesChangedBy(const acc::BooksChange &change)
{
    return change.touches(acc::CollectionKeys::kSuppliers());
}

} // namespace vamlor::models
