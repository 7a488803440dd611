#pragma once

// The customer pages' benchmarks on the realistic books (real_books.h):
// 5,000 customers, a quarter of the sales with a customer, half of those on
// account and each followed by a payment; customer 1 has the long statement
// (two rows for every 40th sale).

#include "acc/acc_notifiers.h"
#include "acc/accounting_db.h"
#include "bench_books.h"
#include "models/customers/customer_figures.h"

namespace vamlor::bench {

using acc::AccountingDB;
using namespace Qt::StringLiterals;

constexpr qint64 kCustomersPid = kPid;

// A credit sale to one of the customers, as the counter writes it (k picks
// the buyer and the lines).
inline js::Record creditSaleOf(const QStringList &stockIds, qint64 k)
{
    return counterSale(stockIds, 8 * k + 1, AccountingDB::instance().nextInvoiceNumber(kPid));
}

struct CustomerBooksFixture
{
    // warm: the store's lookups built before timing (a page opened again);
    // without it the store is started again from the books (as just loaded;
    // start-up's work on the thread pool then builds them meanwhile).
    explicit CustomerBooksFixture(int sales, bool warm = true)
    {
        AccountingDB &store = openRealBooks(sales, !warm);
        models::CustomerFigures::instance().forget();
        if (warm)
            (void)store.customerStatement(kCustomersPid, 1);
    }
    ~CustomerBooksFixture() { models::CustomerFigures::instance().forget(); }
};

} // namespace vamlor::bench
