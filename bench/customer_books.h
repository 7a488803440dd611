#pragma once

// Books of a pharmacy with many customers, in memory, for the pages'
// benchmarks: 5,000 customers with a payment each, sales of which a third
// are walk-in and a quarter of the rest on account, two journal entries per
// sale, and as many stock items as asked (their sales lines sell the first
// 200). Customer 1 has the long statement.

#include "acc/acc_notifiers.h"
#include "acc/accounting_db.h"
#include "core/js/js_values.h"
#include "models/customers/customer_figures.h"
#include "fresh_books.h"

#include <QDate>

namespace vamlor::bench {

using acc::AccountingDB;
using namespace Qt::StringLiterals;

constexpr qint64 kCustomersPid = 7;

inline js::Record customerSaleOf(const js::Value &pharmacy, int n, const js::Value &customer, double total,
                                 double paid)
{
    js::Record line;
    line.insert("stockId"_L1, u"st%1"_s.arg(n % 200));
    line.insert("name"_L1, u"صنف رقم %1"_s.arg(n % 200));
    line.insert("qty"_L1, 2);
    line.insert("unitPrice"_L1, total / 2);
    line.insert("lineTotal"_L1, total);
    js::Record s;
    s.insert("id"_L1, u"sl%1"_s.arg(n));
    s.insert("pharmacyId"_L1, pharmacy);
    s.insert("invoiceNo"_L1, u"INV-2026-%1"_s.arg(n, 6, 10, QLatin1Char('0')));
    s.insert("customerId"_L1, customer);
    s.insert("date"_L1, u"2026-03-%1T10:%2:00.000Z"_s.arg(1 + n % 28, 2, 10, QLatin1Char('0')).arg(n % 60, 2, 10, QLatin1Char('0')));
    s.insert("totalAmount"_L1, total);
    s.insert("paidAmount"_L1, paid);
    s.insert("paymentMethod"_L1, paid < total ? u"دين (آجل)"_s : u"نقدي"_s);
    s.insert("items"_L1, js::List{line});
    return s;
}

inline js::Record entryOf(const js::Value &pharmacy, const QString &ref, const char *type, const QString &date,
                          double amount)
{
    js::Record debit;
    debit.insert("account"_L1, u"1010"_s);
    debit.insert("debit"_L1, amount);
    debit.insert("credit"_L1, 0);
    js::Record credit;
    credit.insert("account"_L1, u"4010"_s);
    credit.insert("debit"_L1, 0);
    credit.insert("credit"_L1, amount);
    js::Record e;
    e.insert("id"_L1, QString(u"je-"_s + QString::fromLatin1(type) + ref));
    e.insert("pharmacyId"_L1, pharmacy);
    e.insert("date"_L1, date);
    e.insert("ref"_L1, ref);
    e.insert("type"_L1, QString::fromLatin1(type));
    e.insert("lines"_L1, js::List{debit, credit});
    return e;
}

// Stock items of several names, a third of them on no shelf, their expiry
// dates spread from two months past to sixteen months ahead.
inline js::List stockOf(const js::Value &pharmacy, int items)
{
    static const char *const bases[] = {"باراسيتامول", "أموكسيسيلين", "إيبوبروفين", "كريم مرطب", "شراب السعال",
                                        "Panadol",     "Brufen",      "فيتامين سي"};
    const QDate today = QDate::currentDate();
    js::List stock;
    for (int i = 0; i < items; ++i) {
        js::Record r;
        r.insert("id"_L1, u"st%1"_s.arg(i));
        r.insert("pharmacyId"_L1, pharmacy);
        r.insert("name"_L1, QString(QString::fromUtf8(bases[i % 8]) + u" %1"_s.arg(i * 7919 % 2000)));
        r.insert("barcode"_L1, QString::number(6290000000000LL + qint64(i) * 104729));
        r.insert("category"_L1, i % 3 ? u"أدوية"_s : u"تجميل"_s);
        if (i % 3)
            r.insert("shelfLocation"_L1, u"A%1"_s.arg(i % 40));
        r.insert("qty"_L1, i * 31 % 60 - 5);
        r.insert("reorderLevel"_L1, i % 10);
        r.insert("unitCostPrice"_L1, 100 + i * 37 % 5000);
        r.insert("unitSalePrice"_L1, 150 + i * 53 % 7000);
        r.insert("expiryDate"_L1, today.addDays(i * 13 % 500 - 60).toString(Qt::ISODate));
        stock.append(r);
    }
    return stock;
}

// Customer 1 is the one with the long statement; the others share the
// remaining sales. Half of the sales with a customer carry his id as text,
// as the counter writes it.
struct CustomerBooksFixture
{
    // statementSales: customer 1's sales on account with a part paid (two
    // statement rows each). warm: the store's lookups built before timing
    // (a page opened again); without it the books are as just loaded.
    // pharmacy: whose books they are; stockItems: how many items are stocked.
    CustomerBooksFixture(int sales, int customers, int statementSales = 1'000, bool warm = true,
                         const js::Value &pharmacy = js::Value(kCustomersPid), int stockItems = 0)
    {
        AccountingDB &store = freshBooks();
        js::List customerList, salesList, payments;
        // Packed as each entry is made, as the program loads them: the maps
        // of the whole journal never exist at once.
        QList<js::PackedRecord> journal;
        for (int c = 1; c <= customers; ++c) {
            js::Record r;
            r.insert("id"_L1, c);
            r.insert("pharmacyId"_L1, pharmacy);
            r.insert("name"_L1, u"عميل رقم %1"_s.arg(c));
            r.insert("phone"_L1, u"09%1"_s.arg(c, 8, 10, QLatin1Char('0')));
            r.insert("loyaltyPoints"_L1, c % 50);
            customerList.append(r);
            js::Record p;
            p.insert("id"_L1, u"pay%1"_s.arg(c));
            p.insert("pharmacyId"_L1, pharmacy);
            p.insert("customerId"_L1, c);
            p.insert("amount"_L1, 100);
            p.insert("date"_L1, u"2026-03-28T12:00:00.000Z"_s);
            payments.append(p);
            journal.append(js::packedOf(entryOf(pharmacy, u"pay%1"_s.arg(c), "customer_payment", u"2026-03-28T12:00:00.000Z"_s, 100)));
        }
        const int every = sales / statementSales;
        for (int n = 0; n < sales; ++n) {
            int customer = n % every == 0 ? 1 : 2 + n % (customers - 1);
            if (customer != 1 && n % 3 == 2)
                customer = 0; // a walk-in buyer
            const js::Value id = customer == 0 ? js::Value(nullptr)
                                 : n % 2 ? js::Value(QString::number(customer))
                                         : js::Value(customer);
            // Customer 1 buys on account with a part paid: two rows a sale.
            const bool credit = customer == 1 || (customer != 0 && n % 4 == 0);
            js::Record s = customerSaleOf(pharmacy, n, id, 1500, credit ? 500 : 1500);
            salesList.append(s);
            journal.append(js::packedOf(entryOf(pharmacy, u"sl%1"_s.arg(n), "sale", s.value("date"_L1).toString(), 1500)));
            journal.append(js::packedOf(entryOf(pharmacy, u"sl%1"_s.arg(n), "cogs", s.value("date"_L1).toString(), 900)));
        }
        store.loadAll({}, {{AccountingDB::kCustomers(), customerList}, {AccountingDB::kSales(), salesList},
                           {AccountingDB::kCustomerPayments(), payments}, {AccountingDB::kStock(), stockOf(pharmacy, stockItems)}},
                      {}, {{AccountingDB::kJournal(), std::move(journal)}});
        // Committed changes reach the pages' kept figures as in the program.
        store.onCommitted = [](const acc::BooksChange &c) { acc::AccNotifiers::instance().tellBooksChanged(c); };
        models::CustomerFigures::instance().forget();
        // The store's lookups are built on their first use and kept.
        if (warm)
            (void)store.customerStatement(pharmacy, 1);
    }
    ~CustomerBooksFixture()
    {
        models::CustomerFigures::instance().forget();
        endBooks();
    }
};

} // namespace vamlor::bench
