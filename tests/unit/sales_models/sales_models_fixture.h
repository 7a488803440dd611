/*
 * Gives the sales and returns tests a common ground. JSON text goes through the seeding helpers
 * into the store, the models under test work on that store, and the reading helpers turn the
 * outcome back into ids and quantities that are easy to compare. SetUp installs an access check
 * that reads a flag of the fixture, so a test can take away or give back the right to edit midway.
 * A derived class that overrides SetUp must call this one before it seeds.
 */
#pragma once

#include "acc/accounting_db.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "models/sales/sales_access.h"
#include "support/acc_store_test.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace vamlor::test::salesmodels {

using js::List;
using js::Record;
using js::Value;
using namespace accstore;

inline const Value kShop{7};

// A clean store of pharmacy 7, a fixed local clock (15 March 2026, 10:00),
// scripted random numbers, and the owner at the controls (sales may be
// edited) unless a test says otherwise.
template <class Base = ::testing::Test> class SalesModelsTest : public StoreTest<Base>
{
protected:
    SalesModelsTest() : StoreTest<Base>(localMs(2026, 3, 15, 10, 0), 77) {}

    void SetUp() override
    {
        StoreTest<Base>::SetUp();
        // The check holds a pointer to this fixture, so TearDown must take it out again before the
        // object is gone.
        models::SalesAccess::setCheckForTests([this](const Value &) { return mayEdit; });
    }
    void TearDown() override
    {
        models::SalesAccess::setCheckForTests({});
        StoreTest<Base>::TearDown();
    }

    // Records of one collection given as a JSON list, stamped as pharmacy 7's.
    static void seed(const QString &key, const char *records)
    {
        List list;
        for (const Value &v : json(records).toArray()) {
            Record r = v.toMap();
            // A record that names its own pharmacy keeps it, which lets a test plant another
            // pharmacy's record.
            if (!r.contains(QStringLiteral("pharmacyId")))
                r.insert(QStringLiteral("pharmacyId"), kShop);
            list.append(r);
        }
        db().accWriteAll(key, list);
    }
    static void seedStock(const char *items) { seed(acc::AccountingDB::kStock(), items); }
    static void seedSales(const char *sales) { seed(acc::AccountingDB::kSales(), sales); }
    static void seedReturns(const char *returns) { seed(acc::AccountingDB::kSalesReturns(), returns); }
    static void seedCustomers(const char *customers) { seed(acc::AccountingDB::kCustomers(), customers); }

    // Takes plain records as well as list rows that wrap theirs under "record".
    static QStringList idsOf(const List &records)
    {
        QStringList out;
        for (const Value &v : records) {
            const Record r = v.toMap();
            out.append(js::jsStr(r.contains(QStringLiteral("record"))
                                     ? r.value(QStringLiteral("record")).toMap().value(QStringLiteral("id"))
                                     : r.value(QStringLiteral("id"))));
        }
        return out;
    }

    // -1 means there is no such item, which a stock of 0 could not tell apart.
    static double packsOf(const char *stockId)
    {
        const auto item = db().findById(acc::AccountingDB::kStock(), Value(QString::fromLatin1(stockId)));
        return item ? js::nb(item->value(QStringLiteral("qty"))) : -1;
    }
    static double looseOf(const char *stockId)
    {
        const auto item = db().findById(acc::AccountingDB::kStock(), Value(QString::fromLatin1(stockId)));
        return item ? js::nb(item->value(QStringLiteral("looseQty"))) : -1;
    }

    // Read at each access check, not copied when the test starts.
    bool mayEdit = true;
};

} // namespace vamlor::test::salesmodels
