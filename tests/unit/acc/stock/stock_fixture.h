#pragma once

#include "acc/accounting_db.h"
#include "core/js/js_values.h"
#include "core/js/json.h"
#include "support/acc_store_test.h"

#include <gtest/gtest.h>

#include <ostream>

namespace vamlor::test::stock {

using acc::AccountingDB;
using js::List;
using js::Record;
using js::Value;
using namespace accstore;

// Compact text of a value for comparisons in one line.
inline QString txt(const Value &v)
{
    return QString::fromUtf8(js::toJson(v));
}

// A clean store and a fixed local clock: 10 March 2025, 10:00.
class StockTest : public StoreTest<>
{
protected:
    StockTest() : StoreTest(localMs(2025, 3, 10, 10, 0), 99) {}

    // Stores the items as the whole collection, first one first.
    static void putStock(std::initializer_list<const char *> items)
    {
        List l;
        for (const char *i : items)
            l.append(json(i));
        db().accWriteAll(AccountingDB::kStock(), l);
    }
    static void put(const QString &key, std::initializer_list<const char *> records)
    {
        List l;
        for (const char *r : records)
            l.append(json(r));
        db().accWriteAll(key, l);
    }
    static Record item(const char *id)
    {
        return db().findById(AccountingDB::kStock(), QString::fromLatin1(id)).value_or(Record());
    }
    static List movements() { return db().accReadAll(AccountingDB::kMovements()); }
};

// Rows of table-driven tests print as their name.
#define STOCK_PRINTS_NAME(Type)                                                                                        \
    inline void PrintTo(const Type &row, std::ostream *os)                                                             \
    {                                                                                                                  \
        *os << row.name;                                                                                               \
    }

} // namespace vamlor::test::stock
