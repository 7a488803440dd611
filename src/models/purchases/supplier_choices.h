#pragma once

#include "core/js/value.h"

#include <QList>
#include <QString>

namespace vamlor::models {

// A supplier as the purchase pages offer it in their selects.
struct SupplierChoice
{
    QString id;   // as text
    QString name; // as shown
};

// The pharmacy's suppliers in stored order.
QList<SupplierChoice> supplierChoices(const js::Value &pharmacyId);

} // namespace vamlor::models
