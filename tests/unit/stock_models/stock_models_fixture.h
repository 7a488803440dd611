#pragma once

#include "acc/accounting_db.h"
#include "core/js/js_values.h"
#include "core/js/json.h"
#include "support/acc_store_test.h"

#include <gtest/gtest.h>

namespace vamlor::test::stockmodels {

using acc::AccountingDB;
using js::List;
using js::Record;
using js::Value;
using namespace accstore;

// A clean store and a fixed local clock: 8 March 2025, 10:00 local, the day
// before New York moves its clocks forward.
class StockModelsTest : public StoreTest<>
{
protected:
    StockModelsTest() : StoreTest(localMs(2025, 3, 8, 10, 0), 7) {}

    static void putItems(std::initializer_list<const char *> items)
    {
        List l;
        for (const char *i : items)
            l.append(json(i));
        db().accWriteAll(AccountingDB::kStock(), l);
    }
    static Record stockItem(const char *id)
    {
        return db().findById(AccountingDB::kStock(), QString::fromLatin1(id)).value_or(Record());
    }
    static QString idsOf(const List &records)
    {
        QStringList ids;
        for (const Value &v : records)
            ids << js::jsStr(v.toMap().value(QStringLiteral("id")));
        return ids.join(u',');
    }
};

} // namespace vamlor::test::stockmodels
