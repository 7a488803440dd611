#pragma once

// Books of pharmacy 7 for the customer pages' models: a clean store, a fixed
// clock (20 March 2026, 10:00 local) and records put straight into the
// collections.

#include "unit/acc/sales/accounts_fixture.h"

#include "acc/acc_notifiers.h"
#include "acc/accounting_db.h"
#include "models/customers/customer_figures.h"
#include "models/customers/customer_options.h"
#include "models/customers/customer_rows.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"

namespace vamlor::test::customers {

using namespace vamlor::test::accounts;
using acc::AccountingDB;

inline Record customerRecord(const Value &id, const QString &name, const QString &phone = {}, qint64 points = 0)
{
    Record c;
    c.insert(QStringLiteral("id"), id);
    c.insert(QStringLiteral("pharmacyId"), kPid);
    c.insert(QStringLiteral("name"), name);
    c.insert(QStringLiteral("phone"), phone);
    c.insert(QStringLiteral("loyaltyPoints"), points);
    c.insert(QStringLiteral("createdAt"), day(1));
    return c;
}

// Customers are kept in the order given (the first given first).
inline void addCustomers(const QList<Record> &list)
{
    for (qsizetype i = list.size() - 1; i >= 0; --i)
        add(AccountingDB::kCustomers(), list.at(i));
}

// A sale of the customer; sales added later are the more recently recorded.
inline void addCustomerSale(const char *id, const QString &date, double total, double paid, const Value &customer)
{
    add(AccountingDB::kSales(), invoice(id, date, total, paid, "customerId", customer));
}

// The store's committed changes reach the pages' kept figures as they do in
// the program; what one test read is forgotten before the next.
class CustomersTest : public AccountsTest
{
protected:
    void SetUp() override
    {
        AccountsTest::SetUp();
        models::CustomerFigures::instance().forget();
        models::CustomerOptions::instance().forget();
        db().onCommitted = [](const acc::BooksChange &c) { acc::AccNotifiers::instance().tellBooksChanged(c); };
    }
    void TearDown() override
    {
        db().onCommitted = nullptr;
        models::CustomerFigures::instance().forget();
        models::CustomerOptions::instance().forget();
        AccountsTest::TearDown();
    }
};

} // namespace vamlor::test::customers
