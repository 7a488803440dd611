#include "models/purchases/supplier_choices.h"

#include "acc/accounting_db.h"
#include "core/js/js_values.h"

namespace vamlor::models {

QList<SupplierChoice> supplierChoices(const js::Value &pharmacyId)
{
    QList<SupplierChoice> out;
    for (const js::Value &v : acc::AccountingDB::instance().getSuppliers(pharmacyId)) {
        const js::Record s = v.toMap();
        out.append({js::jsStr(s.value(QStringLiteral("id"))), js::escStr(s.value(QStringLiteral("name")))});
    }
    return out;
}

} // namespace vamlor::models
