#pragma once

#include "acc/acc_error.h"
#include "acc/accounting_db.h"
#include "core/js/js_values.h"
#include "core/js/json.h"
#include "support/acc_store_test.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>

namespace vamlor::test::preps {

using js::List;
using js::Record;
using js::Value;
using namespace accstore;

inline double num(const Record &r, const char *key)
{
    return js::pf(r.value(QLatin1StringView(key)));
}

inline QString text(const Record &r, const char *key)
{
    return js::jsStr(r.value(QLatin1StringView(key)));
}

// A stock item of pharmacy 7; returns it with its id.
inline Record item(const QString &name, double qty, double unitsPerPack, double unitCostPrice, double looseQty = 0,
                   double reservedQty = 0)
{
    Record r;
    r.insert(QStringLiteral("pharmacyId"), 7);
    r.insert(QStringLiteral("name"), name);
    r.insert(QStringLiteral("qty"), acc::jn(qty));
    r.insert(QStringLiteral("reservedQty"), acc::jn(reservedQty));
    r.insert(QStringLiteral("looseQty"), acc::jn(looseQty));
    r.insert(QStringLiteral("unitsPerPack"), acc::jn(unitsPerPack));
    r.insert(QStringLiteral("unitCostPrice"), acc::jn(unitCostPrice));
    r.insert(QStringLiteral("unitSalePrice"), acc::jn(unitCostPrice * 2));
    return *db().addStockItem(r);
}

inline Record stockItem(const Value &id)
{
    return db().findById(acc::AccountingDB::kStock(), id).value();
}

inline List movements()
{
    return db().accReadAll(acc::AccountingDB::kMovements());
}

// A clean store, a fixed local clock (15 March 2026, 10:00) and fixed random
// numbers, restored after each test. The pharmacy is 7 (not signed in).
class PrepsTest : public StoreTest<>
{
protected:
    PrepsTest() : StoreTest(localMs(2026, 3, 15, 10, 0), 77) {}
};

} // namespace vamlor::test::preps
