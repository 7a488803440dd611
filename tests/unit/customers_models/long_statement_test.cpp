#include "customers_fixture.h"

#include "acc/views/statement_line_view.h"
#include "models/customers/customer_profile_model.h"
#include "models/kit/list_page.h"

#include <algorithm>
#include <vector>

using namespace vamlor;
using namespace vamlor::test::customers;
using models::CustomerProfileModel;
using models::ListPage;

namespace {

// A regular's year in small: hundreds of sales on account or part paid,
// payments, returns and vouchers, recorded out of date order, in cents.
struct Made
{
    QString date;
    qint64 up = 0; // cents
    qint64 down = 0;
};

// Distinct wall times of March in trading hours (a DST change never makes
// two of them one instant).
QString momentOf(int i)
{
    const int t = (i * 37) % (28 * 12 * 60);
    return day(1 + t / 720, 9 + (t / 60) % 12, t % 60);
}

qint64 timeOf(const QString &date)
{
    return qint64(js::jsTime(Value(date)));
}

class LongStatement : public CustomersTest
{
protected:
    static constexpr int kSales = 320;

    // Seeds the books and gives the rows a plain walk expects, in the
    // order they were made (sales, returns, payments, vouchers, each in
    // stored order: the latest added first).
    std::vector<Made> seed()
    {
        addCustomers({customerRecord(Value(42), QStringLiteral("سامي"))});
        std::vector<Made> sales, returns, payments, vouchers;
        int n = 0;
        for (int i = 0; i < kSales; ++i) {
            const QString date = momentOf(n++);
            const qint64 total = 10'000 + (i * 7919) % 90'000 + i % 100; // cents
            const qint64 paid = i % 3 == 0 ? total : i % 3 == 1 ? 0 : total / 4;
            // The counter keeps the id as text, the server's records as a number.
            const Value customer = i % 5 ? Value(QStringLiteral("42")) : Value(42);
            const QByteArray id = "s" + QByteArray::number(i);
            addCustomerSale(id.constData(), date, double(total) / 100, double(paid) / 100, customer);
            sales.insert(sales.begin(), {date, total, 0});
            salesTotal_ += total;
            lastSale_ = date;
            if (paid > 0)
                sales.insert(sales.begin() + 1, {date, 0, paid});
            if (i % 4 == 1) {
                const QString paidOn = momentOf(n++);
                const qint64 amount = total / 2 + 3;
                const QByteArray pid = "p" + QByteArray::number(i);
                add(AccountingDB::kCustomerPayments(),
                    payment(pid.constData(), paidOn, double(amount) / 100, "customerId", Value(42)));
                payments.insert(payments.begin(), {paidOn, 0, amount});
            }
            if (i % 40 == 7) {
                // A return taken off the account in full: no cash back.
                const QString on = momentOf(n++);
                const qint64 back = total / 5;
                const QByteArray rid = "r" + QByteArray::number(i);
                Record r;
                r.insert(QStringLiteral("id"), QString::fromLatin1(rid));
                r.insert(QStringLiteral("pharmacyId"), kPid);
                r.insert(QStringLiteral("customerId"), QStringLiteral("42"));
                r.insert(QStringLiteral("saleId"), QString::fromLatin1(id));
                r.insert(QStringLiteral("date"), on);
                r.insert(QStringLiteral("totalAmount"), acc::jn(double(back) / 100));
                add(AccountingDB::kSalesReturns(), r);
                postReturnEntry("sales_return", rid.constData(), on, "1020", "4020", double(back) / 100, false);
                returns.insert(returns.begin(), {on, 0, back});
            }
            if (i % 50 == 9) {
                const QString on = momentOf(n++);
                const QByteArray vid = "v" + QByteArray::number(i);
                add(AccountingDB::kReceiptVouchers(), voucher(vid.constData(), on, 25.5, "1020", "customerId", Value(42)));
                vouchers.insert(vouchers.begin(), {on, 0, 2'550});
            }
        }
        // Another customer's and another pharmacy's sales stay out.
        addCustomerSale("other", momentOf(n++), 999, 0, Value(43));
        Record elsewhere = invoice("away", momentOf(n++), 777, 0, "customerId", Value(42));
        elsewhere.insert(QStringLiteral("pharmacyId"), 8);
        add(AccountingDB::kSales(), elsewhere);

        std::vector<Made> made;
        for (const auto *part : {&sales, &returns, &payments, &vouchers})
            made.insert(made.end(), part->begin(), part->end());
        // A sale and the part paid at once share their moment: the sale first.
        std::stable_sort(made.begin(), made.end(),
                         [](const Made &a, const Made &b) { return timeOf(a.date) < timeOf(b.date); });
        return made;
    }

    qint64 salesTotal_ = 0; // cents
    QString lastSale_;
};

TEST_F(LongStatement, FiguresAndPagesFollowAPlainWalk)
{
    const std::vector<Made> expected = seed();
    CustomerProfileModel model(kPid, QStringLiteral("42"));
    ASSERT_TRUE(model.hasCustomer());

    // Every row's date, amounts and running balance, in whole cents.
    const List rows = model.statement(QString());
    ASSERT_EQ(rows.size(), qsizetype(expected.size()));
    qint64 balance = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const acc::StatementLineView row(rows.at(qsizetype(i)).toMap());
        balance += expected[i].up - expected[i].down;
        EXPECT_EQ(js::jsStr(row.date()), expected[i].date);
        EXPECT_DOUBLE_EQ(row.debit(), double(expected[i].up) / 100);
        EXPECT_DOUBLE_EQ(row.credit(), double(expected[i].down) / 100);
        EXPECT_DOUBLE_EQ(row.balance(), double(balance) / 100);
    }
    ASSERT_GT(balance, 0);
    EXPECT_DOUBLE_EQ(model.debt(), double(balance) / 100);
    // As the books give it.
    EXPECT_EQ(rows, db().customerStatement(kPid, Value(42)));

    // The tiles: his sales counted and summed, the last one recorded.
    QStringList tiles;
    for (const models::StatTile &t : model.tiles())
        tiles.append(t.value);
    ASSERT_EQ(tiles.size(), 4);
    EXPECT_EQ(tiles.at(0), QString::number(kSales));
    EXPECT_EQ(tiles.at(1), js::toFixed(2, double(salesTotal_) / 100));
    EXPECT_EQ(tiles.at(3), js::shortDate(Value(lastSale_)));

    // Pages made row by row are the same rows, whatever the page and its size.
    for (const int perPage : {20, 50, 1000}) {
        const qint64 pages = (rows.size() + perPage - 1) / perPage;
        for (qint64 page = 1; page <= pages; ++page) {
            Record params;
            params.insert(ListPage::kPage, page);
            params.insert(ListPage::kPerPage, perPage);
            const ListPage got = model.statementPage(params);
            EXPECT_EQ(got.total, rows.size());
            List slice;
            for (qint64 i = (page - 1) * perPage; i < std::min<qint64>(page * perPage, rows.size()); ++i)
                slice.append(rows.at(i));
            EXPECT_EQ(got.items, slice) << "page " << page << " of " << perPage;
        }
    }
    // A search pages through the rows it keeps.
    Record params;
    params.insert(ListPage::kQuery, QStringLiteral("سند قبض"));
    params.insert(ListPage::kPerPage, 1000);
    EXPECT_EQ(model.statementPage(params).items, model.statement(QStringLiteral("سند قبض")));
    EXPECT_EQ(model.statementPage(params).total, kSales / 50 + (kSales % 50 > 9 ? 1 : 0));
}

} // namespace
