#pragma once

#include "core/js/value.h"

#include <QList>
#include <QString>

namespace vamlor::acc {
struct BooksChange;
}

namespace vamlor::models {

// A supplier as the purchase pages offer it in their selects.
struct SupplierChoice
{
    QString id;   // as text
    QString name; // as shown
};

// The pharmacy's suppliers in stored order.
QList<SupplierChoice> supplierChoices(const js::Value &pharmacyId);
// Whether a committed change may have changed them (a supplier written or
// removed): the selects read them again.
bool supplierChoicesChangedBy(const acc::BooksChange &change);

} // namespace vamlor::models
