#include "customers_fixture.h"

#include "acc/lookup_warmup.h"
#include "acc/views/customer_view.h"
#include "models/customers/customer_rows.h"
#include "models/customers/customer_payment_form.h"
#include "models/customers/customers_list_model.h"
#include "models/customers/document_owners.h"
#include "support/settle.h"

using namespace vamlor;
using namespace vamlor::test::customers;
using models::CustomerRow;
using models::CustomerRows;
using models::CustomersListModel;
using vamlor::test::spinUntil;

namespace {

// Sami (server id 42) bought on credit at the counter (id as text) and paid
// cash for another sale (id as number); Lina paid everything; Omar bought
// nothing; Huda owes exactly as much as Sami.
void rowsBooks()
{
    addCustomers({customerRecord(Value(42), QStringLiteral("Sami سامي"), QStringLiteral("0933 111")),
                  customerRecord(Value(QStringLiteral("c2")), QStringLiteral("لينا"), QStringLiteral("0944")),
                  customerRecord(Value(QStringLiteral("c3")), QStringLiteral("عمر")),
                  customerRecord(Value(QStringLiteral("c4")), QStringLiteral("هدى"), QStringLiteral("0955"))});
    addCustomerSale("s1", day(2), 500, 0, Value(QStringLiteral("42")));
    addCustomerSale("s2", day(3), 300, 300, Value(42));
    addCustomerSale("s3", day(1), 200, 200, Value(QStringLiteral("c2")));
    addCustomerSale("s4", day(5), 500, 100, Value(QStringLiteral("c4")));
    addCustomerSale("s5", day(4), 100, 0, Value(QStringLiteral("c4")));
}

// Drives the readings the customers list begins until its figures are kept.
int readCustomerFiguresInSteps()
{
    int steps = 0;
    while (models::CustomerFigures::instance().readStep())
        ++steps;
    return steps;
}

// The list as shown once its figures are read.
CustomersListModel::View readListView(CustomersListModel &model)
{
    if (const CustomersListModel::View v = model.view(); !v.loading)
        return v;
    readCustomerFiguresInSteps();
    return model.view();
}

struct RowCase {
    const char *name;
    int index; // in store order of customers
    int count;
    double total;
    double debt;
    QString lastDate;   // "" = none
    QString oldestUnpaid;
};

class CustomerRowsCases : public CustomersTest, public ::testing::WithParamInterface<RowCase> {};

TEST_P(CustomerRowsCases, CountTheCustomersSalesWhateverTheFormOfTheId)
{
    rowsBooks();
    const RowCase &c = GetParam();
    const CustomerRow row =
        models::CustomerBooks(db(), kPid).rowsOf(db().getCustomers(kPid)).at(c.index);
    EXPECT_EQ(row.salesCount, c.count);
    EXPECT_DOUBLE_EQ(row.salesTotal, c.total);
    EXPECT_DOUBLE_EQ(row.debt, c.debt);
    EXPECT_EQ(row.lastDate.isUndefined() ? QString() : js::jsStr(row.lastDate), c.lastDate);
    EXPECT_EQ(row.oldestUnpaidDate.isUndefined() ? QString() : js::jsStr(row.oldestUnpaidDate), c.oldestUnpaid);
}

INSTANTIATE_TEST_SUITE_P(
    Customers, CustomerRowsCases,
    ::testing::Values(
        // The counter sale (text id) counts; the last transaction follows the
        // store's order (s2 recorded last), not the latest date.
        RowCase{"counter_sale_counts_for_a_numeric_id", 0, 2, 800, 500, day(3), day(2)},
        RowCase{"paid_everything", 1, 1, 200, 0, day(1), ""},
        RowCase{"no_sales", 2, 0, 0, 0, "", ""},
        // The earliest recorded unpaid sale is s4, recorded before s5.
        RowCase{"oldest_unpaid_is_the_earliest_recorded", 3, 2, 600, 500, day(4), day(5)}),
    vamlor::test::CaseName());

TEST_F(CustomersTest, CustomerTilesAndDebtorsOrder)
{
    rowsBooks();
    const QList<CustomerRow> rows = models::CustomerBooks(db(), kPid).rowsOf(db().getCustomers(kPid));
    QStringList values;
    for (const models::StatTile &t : CustomerRows::stats(rows, rows.size()))
        values.append(t.label + u'=' + t.value);
    EXPECT_EQ(values, (QStringList{QStringLiteral("إجمالي العملاء=4"), QStringLiteral("بدون متأخرات=2"),
                                   QStringLiteral("لديهم آجل=2"), QStringLiteral("متأخرون=2"),
                                   QStringLiteral("إجمالي الآجل (ل.س)=1000.00")}));

    // Equal debts keep the store's order of customers.
    QStringList names;
    for (const CustomerRow &r : CustomerRows::debtors(rows, QString()))
        names.append(js::jsStr(r.c.value(QStringLiteral("name"))));
    EXPECT_EQ(names, (QStringList{QStringLiteral("Sami سامي"), QStringLiteral("هدى")}));
    // Latin letters without case; a part of a phone.
    EXPECT_EQ(CustomerRows::debtors(rows, QStringLiteral("SAMI")).size(), 1);
    EXPECT_EQ(CustomerRows::debtors(rows, QStringLiteral("095")).size(), 1);
    EXPECT_TRUE(CustomerRows::debtors(rows, QStringLiteral("لينا")).isEmpty());
}

TEST_F(CustomersTest, CustomerListSearchFilterAndRoute)
{
    rowsBooks();
    struct Case {
        const char *filter;
        const char *search;
        int shown;
        QString customersTile;
        QString remaining;
    };
    const QList<Case> cases{
        {"overdue", "", 2, QStringLiteral("4"), QStringLiteral("1000.00 ل.س")},
        {"debt", "", 2, QStringLiteral("4"), QStringLiteral("1000.00 ل.س")},
        {"nonsense", "", 4, QStringLiteral("4"), QStringLiteral("1000.00 ل.س")},
        // The search narrows the tiles too; the filter does not.
        {"debt", "sami", 1, QStringLiteral("1"), QStringLiteral("500.00 ل.س")},
        // Not trimmed: a trailing blank must be in the name or phone.
        {"all", "0933 ", 1, QStringLiteral("1"), QStringLiteral("500.00 ل.س")},
        {"all", "0944 ", 0, QStringLiteral("0"), QStringLiteral("0.00 ل.س")},
    };
    for (const Case &c : cases) {
        CustomersListModel model(kPid, QString::fromUtf8(c.filter));
        model.search = QString::fromUtf8(c.search);
        const CustomersListModel::View v = readListView(model);
        EXPECT_EQ(v.shown.size(), c.shown) << c.filter << " " << c.search;
        EXPECT_EQ(v.tiles.at(0).value, c.customersTile) << c.filter << " " << c.search;
        EXPECT_EQ(v.remaining, c.remaining) << c.filter << " " << c.search;
    }
    EXPECT_EQ(CustomersListModel(kPid, QStringLiteral("overdue")).filter, QStringLiteral("overdue"));
    EXPECT_EQ(CustomersListModel(kPid, QString()).filter, QStringLiteral("all"));

    CustomersListModel model(kPid, QString());
    const CustomersListModel::View v = readListView(model);
    EXPECT_EQ(CustomersListModel::cells(v.shown.at(2), 3),
              (QStringList{QStringLiteral("3"), QStringLiteral("عمر"), QStringLiteral("—"), QStringLiteral("—"),
                           QStringLiteral("0"), QStringLiteral("0.00 ل.س"), QStringLiteral("0.00 ل.س")}));
    EXPECT_EQ(CustomerRows::profileLocation(Value(QStringLiteral("a b&c"))),
              QStringLiteral("/app/customer-profile?id=a%20b%26c"));
}

TEST_F(CustomersTest, DebtorsListAndCallLink)
{
    rowsBooks();
    const models::CustomerDebtsModel model(kPid);
    const List items = model.debtors(QString());
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(models::CustomerDebtsModel::cells(items.at(1).toMap()),
              (QStringList{QStringLiteral("هدى"), QStringLiteral("0955"), js::shortDate(Value(day(4))),
                           js::shortDate(Value(day(5))), QStringLiteral("500.00 ل.س")}));
    struct Case {
        const char *phone;
        const char *url; // "" = no link
    };
    for (const Case &c : {Case{"0933 111-222", "tel:0933111222"}, Case{"+963 933", "tel:+963933"},
                          Case{"", ""}, Case{"abc", ""}, Case{"09<script>", "tel:09"}}) {
        const std::optional<QUrl> url =
            models::CustomerDebtsModel::callUrl(customerRecord(Value(1), QStringLiteral("x"), QString::fromUtf8(c.phone)));
        EXPECT_EQ(url ? url->toString() : QString(), QString::fromUtf8(c.url)) << c.phone;
    }
}

} // namespace

namespace {

// The kept figures follow every kind of change of the books and end where a
// fresh reading of them ends.
TEST_F(CustomersTest, KeptFiguresFollowTheBooks)
{
    rowsBooks();
    const Value pid = kPid;
    auto rowsNow = [&] {
        return models::CustomerFigures::instance().books(pid)->rowsOf(db().getCustomers(pid));
    };
    auto expectFresh = [&](const char *step) {
        const QList<CustomerRow> kept = rowsNow();
        const QList<CustomerRow> fresh = models::CustomerBooks(db(), pid).rowsOf(db().getCustomers(pid));
        ASSERT_EQ(kept.size(), fresh.size());
        for (qsizetype i = 0; i < kept.size(); ++i) {
            SCOPED_TRACE(std::string(step) + " / " + js::jsStr(kept.at(i).c.value(QStringLiteral("name"))).toStdString());
            EXPECT_DOUBLE_EQ(kept.at(i).debt, fresh.at(i).debt);
            EXPECT_EQ(kept.at(i).salesCount, fresh.at(i).salesCount);
            EXPECT_DOUBLE_EQ(kept.at(i).salesTotal, fresh.at(i).salesTotal);
            EXPECT_EQ(kept.at(i).lastDate, fresh.at(i).lastDate);
            EXPECT_EQ(kept.at(i).oldestUnpaidDate, fresh.at(i).oldestUnpaidDate);
        }
    };
    EXPECT_DOUBLE_EQ(rowsNow().at(0).debt, 500);

    // A payment, a sale on account through the store, a return, a voucher.
    ASSERT_TRUE(models::CustomerPaymentForm::pay(pid, Value(42), QStringLiteral("200"), QStringLiteral("نقدي"), {}, {}));
    EXPECT_DOUBLE_EQ(rowsNow().at(0).debt, 300);
    expectFresh("payment");
    Record sale = rec(R"x({"pharmacyId":7,"customerId":"c3","totalAmount":250,"paidAmount":50,"items":[],
                         "paymentMethod":"دين (آجل)"})x");
    const acc::OpResult<js::Record> added = db().addSale(sale);
    ASSERT_TRUE(added.isOk());
    EXPECT_EQ(rowsNow().at(2).salesCount, 1);
    EXPECT_DOUBLE_EQ(rowsNow().at(2).debt, 200);
    expectFresh("sale");
    const Value saleId = added.value().value(QStringLiteral("id"));
    Record ret = rec(R"({"pharmacyId":7,"customerId":"c3","totalAmount":100,"items":[]})");
    ret.insert(QStringLiteral("saleId"), saleId);
    db().addSalesReturn(ret);
    EXPECT_DOUBLE_EQ(rowsNow().at(2).debt, 100);
    expectFresh("return");
    // The sale moves to another customer, then goes.
    Record moved;
    moved.insert(QStringLiteral("customerId"), QStringLiteral("c2"));
    ASSERT_TRUE(db().updateSale(saleId, moved).isOk());
    expectFresh("sale moved");
    {
        AccountingDB::Operation op(db());
        db().accRemove(AccountingDB::kSalesReturns(), db().getSalesReturns(pid).at(0).toMap().value(QStringLiteral("id")));
        db().accRemove(AccountingDB::kSales(), saleId);
    }
    expectFresh("sale removed");
    // A change the notices never told (a reload of the books) is seen too.
    db().onCommitted = nullptr;
    addCustomerSale("s9", day(9), 90, 0, Value(QStringLiteral("c3")));
    expectFresh("unannounced");
}

// Every customer's row is made once and kept across pages; a payment, a sale,
// an edit of a customer and a new customer each leave the kept rows as rows
// made afresh from the books would be, and a change that moves no row keeps
// them as they are.
TEST_F(CustomersTest, KeptRowsFollowAPaymentAnEditAndANewCustomer)
{
    rowsBooks();
    const Value pid = kPid;
    models::CustomerFigures &figures = models::CustomerFigures::instance();
    auto expectFresh = [&](const char *step) {
        const QList<CustomerRow> kept = *figures.rows(pid);
        const QList<CustomerRow> fresh = models::CustomerBooks(db(), pid).rowsOf(db().getCustomers(pid));
        ASSERT_EQ(kept.size(), fresh.size()) << step;
        for (qsizetype i = 0; i < kept.size(); ++i) {
            SCOPED_TRACE(std::string(step) + " / " + std::to_string(i));
            EXPECT_EQ(kept.at(i).c, fresh.at(i).c);
            EXPECT_DOUBLE_EQ(kept.at(i).debt, fresh.at(i).debt);
            EXPECT_EQ(kept.at(i).salesCount, fresh.at(i).salesCount);
            EXPECT_DOUBLE_EQ(kept.at(i).salesTotal, fresh.at(i).salesTotal);
            EXPECT_EQ(kept.at(i).lastDate, fresh.at(i).lastDate);
        }
    };
    const std::shared_ptr<const QList<CustomerRow>> first = figures.rows(pid);
    EXPECT_DOUBLE_EQ(first->at(0).debt, 500);
    Record settings;
    settings.insert(QStringLiteral("currency"), QStringLiteral("SYP"));
    db().saveSettings(kPid, settings);
    EXPECT_EQ(figures.rows(pid), first) << "made again for a change that moves no row";

    ASSERT_TRUE(models::CustomerPaymentForm::pay(pid, Value(42), QStringLiteral("200"), QStringLiteral("نقدي"), {}, {}));
    EXPECT_DOUBLE_EQ(figures.rows(pid)->at(0).debt, 300);
    expectFresh("payment");
    addCustomerSale("s6", day(6), 120, 20, Value(QStringLiteral("c3")));
    EXPECT_DOUBLE_EQ(figures.rows(pid)->at(2).debt, 100);
    expectFresh("sale");
    Record renamed;
    renamed.insert(QStringLiteral("name"), QStringLiteral("لينا س"));
    db().updateCustomer(Value(QStringLiteral("c2")), renamed);
    EXPECT_EQ(acc::CustomerView(figures.rows(pid)->at(1).c).name(), QStringLiteral("لينا س"));
    expectFresh("edit");
    add(AccountingDB::kCustomers(), customerRecord(Value(QStringLiteral("c5")), QStringLiteral("رامي")));
    addCustomerSale("s7", day(7), 80, 0, Value(QStringLiteral("c5")));
    EXPECT_EQ(figures.rows(pid)->size(), 5);
    expectFresh("new customer");

    CustomersListModel model(kPid, QString());
    const CustomersListModel::View v = readListView(model);
    ASSERT_EQ(v.shown.size(), 5);
    EXPECT_EQ(CustomersListModel::cells(v.shown.at(0), 1).at(1), QStringLiteral("رامي"));
    EXPECT_EQ(CustomersListModel::cells(v.shown.at(0), 1).at(6), QStringLiteral("80.00 ل.س"));
}

// A collection replaced wholesale (an import) is read again whole; a change
// naming the same sale without it is followed in the kept figures.
TEST_F(CustomersTest, KeptFiguresReadAReplacedCollectionAgain)
{
    rowsBooks();
    const Value pid = kPid;
    (void)models::CustomerFigures::instance().books(pid);
    models::CustomerFigures::instance().completeOwners();
    const QString saleId = QStringLiteral("s1");
    for (const bool replaced : {false, true}) {
        SCOPED_TRACE(replaced);
        const auto before = models::CustomerFigures::instance().books(pid);
        acc::BooksChange change;
        change.collections.insert(AccountingDB::kSales(), {{saleId}, {}, replaced});
        acc::AccNotifiers::instance().tellBooksChanged(change);
        const auto after = models::CustomerFigures::instance().books(pid);
        // Followed: a copy with the customer read again; read again: new figures
        // whose reading saw no notice.
        EXPECT_NE(after.get(), before.get());
        EXPECT_EQ(after->ownersComplete(), !replaced);
    }
}

} // namespace

namespace {

// Which customer each document belongs to is read after the figures (an
// idle step, or the first change followed): a sale moved from one customer
// to another moves his figures either way.
TEST_F(CustomersTest, KeptFiguresFollowAMovedSaleWithOrWithoutTheIdleStep)
{
    for (const bool idleStep : {true, false}) {
        SCOPED_TRACE(idleStep ? "idle step" : "no idle step");
        AccountsTest::clean();
        db().onCommitted = [](const acc::BooksChange &c) { acc::AccNotifiers::instance().tellBooksChanged(c); };
        models::CustomerFigures::instance().forget();
        rowsBooks();
        const Value pid = kPid;
        const auto first = models::CustomerFigures::instance().books(pid);
        EXPECT_FALSE(first->ownersComplete());
        if (idleStep) {
            models::CustomerFigures::instance().completeOwners();
            EXPECT_TRUE(first->ownersComplete());
        }
        Record moved;
        moved.insert(QStringLiteral("customerId"), QStringLiteral("c3"));
        ASSERT_TRUE(db().updateSale(Value(QStringLiteral("s1")), moved).isOk());
        const QList<CustomerRow> kept = models::CustomerFigures::instance().books(pid)->rowsOf(db().getCustomers(pid));
        // Sami keeps only his cash sale; Omar owes the moved one.
        EXPECT_EQ(kept.at(0).salesCount, 1);
        EXPECT_DOUBLE_EQ(kept.at(0).debt, 0);
        EXPECT_EQ(kept.at(2).salesCount, 1);
        EXPECT_DOUBLE_EQ(kept.at(2).debt, 500);
        EXPECT_EQ(kept.at(2).lastDate, Value(day(2)));
    }
}

} // namespace

namespace {

// The owners' table filled in idle steps (each step a slice, the clock
// already past) holds exactly what one filling holds: records of another
// pharmacy and without a customer left out, a repeated id owned by the one
// stored last, and no collection read twice after a change was followed.
TEST(DocumentOwnersSteps, StepsFillTheSameTableAsOneFilling)
{
    const Value pid(7);
    auto document = [](const QString &id, const Value &pharmacy, const Value &owner) {
        Record r;
        r.insert(QStringLiteral("id"), id);
        r.insert(QStringLiteral("pharmacyId"), pharmacy);
        if (!owner.isUndefined())
            r.insert(QStringLiteral("customerId"), owner);
        return Value(r);
    };
    List sales;
    List payments;
    for (int i = 0; i < 1300; ++i) {
        const Value owner = i % 7 == 0 ? Value() : i % 11 == 0 ? js::jsUndefined() : Value(i % 50);
        sales.append(document(QStringLiteral("s%1").arg(i), i % 13 == 0 ? Value(8) : pid, owner));
    }
    sales.append(document(QStringLiteral("s5"), pid, Value(QStringLiteral("last"))));
    for (int i = 0; i < 600; ++i)
        payments.append(document(QStringLiteral("p%1").arg(i), pid, Value(QStringLiteral("c%1").arg(i % 9))));
    const QList<std::pair<QString, List>> lists{{QStringLiteral("sales"), sales}, {QStringLiteral("payments"), payments}};

    models::DocumentOwners whole(pid, QLatin1StringView("customerId"), lists);
    whole.complete();
    models::DocumentOwners stepped(pid, QLatin1StringView("customerId"), lists);
    int steps = 0;
    while (!stepped.completeUntil(QDeadlineTimer(0)))
        ++steps;
    EXPECT_GE(steps, 3); // 1,901 documents in slices
    EXPECT_TRUE(stepped.isComplete());
    for (const auto &[key, records] : lists) {
        for (const Value &v : records) {
            const QString id = js::jsStr(v.toMap().value(QStringLiteral("id")));
            EXPECT_EQ(stepped.ownerOf(key, id), whole.ownerOf(key, id)) << qPrintable(key + u' ' + id);
        }
    }
    EXPECT_EQ(stepped.ownerOf(QStringLiteral("sales"), QStringLiteral("s5")), QStringLiteral("last"));
    EXPECT_EQ(stepped.ownerOf(QStringLiteral("sales"), QStringLiteral("s7")), std::nullopt);
    EXPECT_EQ(stepped.ownerOf(QStringLiteral("sales"), QStringLiteral("s13")), std::nullopt);
    EXPECT_EQ(stepped.ownerOf(QStringLiteral("payments"), QStringLiteral("p10")), QStringLiteral("c1"));
    // A change followed after the filling stays: nothing is read again.
    stepped.remove(QStringLiteral("payments"), QStringLiteral("p10"));
    EXPECT_TRUE(stepped.completeUntil(QDeadlineTimer(0)));
    EXPECT_EQ(stepped.ownerOf(QStringLiteral("payments"), QStringLiteral("p10")), std::nullopt);
}

} // namespace

namespace {

// The first opening shows its loading state while the figures are read in
// steps of the event loop; changes committed meanwhile are followed once
// they are read (the sales were read as they were when the reading began),
// and a change that cannot be followed has them read again.
TEST_F(CustomersTest, CustomerListLoadsInStepsAndFollowsChangesMeanwhile)
{
    struct Case
    {
        const char *name;
        std::function<void()> change;
    };
    const QList<Case> cases{
        {"nothing", [] {}},
        {"sale moved, sale on account",
         [] {
             Record moved;
             moved.insert(QStringLiteral("customerId"), QStringLiteral("c3"));
             ASSERT_TRUE(db().updateSale(Value(QStringLiteral("s1")), moved).isOk());
             const Record sale = rec(R"x({"pharmacyId":7,"customerId":"c2","totalAmount":250,"paidAmount":50,
                                          "items":[],"paymentMethod":"دين (آجل)"})x");
             ASSERT_TRUE(db().addSale(sale).isOk());
         }},
        {"sale removed",
         [] {
             AccountingDB::Operation op(db());
             db().accRemove(AccountingDB::kSales(), Value(QStringLiteral("s4")));
         }},
        {"postings only",
         [] {
             acc::BooksChange change;
             change.collections.insert(AccountingDB::kJournal(), {});
             acc::AccNotifiers::instance().tellBooksChanged(change);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AccountsTest::clean();
        db().onCommitted = [](const acc::BooksChange &ch) { acc::AccNotifiers::instance().tellBooksChanged(ch); };
        models::CustomerFigures::instance().forget();
        rowsBooks();
        int told = 0;
        const QMetaObject::Connection heard = QObject::connect(
            &models::CustomerFigures::instance(), &models::CustomerFigures::figuresRead, [&told] { ++told; });
        CustomersListModel model(kPid, QString());
        const CustomersListModel::View loading = model.view();
        EXPECT_TRUE(loading.loading);
        // The customers at once, their figures left to the reading.
        ASSERT_EQ(loading.shown.size(), db().getCustomers(kPid).size());
        for (const CustomerRow &r : loading.shown)
            EXPECT_TRUE(r.salesCount == 0 && r.debt == 0 && r.lastDate.isUndefined());
        EXPECT_TRUE(CustomersListModel(kPid, QStringLiteral("debt")).view().shown.isEmpty());
        EXPECT_TRUE(loading.tiles.isEmpty());
        c.change();
        EXPECT_TRUE(model.view().loading);
        readCustomerFiguresInSteps();
        QObject::disconnect(heard);
        EXPECT_EQ(told, 1);
        const CustomersListModel::View v = model.view();
        EXPECT_FALSE(v.loading);
        const QList<CustomerRow> fresh = models::CustomerBooks(db(), kPid).rowsOf(db().getCustomers(kPid));
        ASSERT_EQ(v.shown.size(), fresh.size());
        for (qsizetype i = 0; i < fresh.size(); ++i) {
            SCOPED_TRACE(js::jsStr(fresh.at(i).c.value(QStringLiteral("name"))).toStdString());
            EXPECT_DOUBLE_EQ(v.shown.at(i).debt, fresh.at(i).debt);
            EXPECT_EQ(v.shown.at(i).salesCount, fresh.at(i).salesCount);
            EXPECT_DOUBLE_EQ(v.shown.at(i).salesTotal, fresh.at(i).salesTotal);
            EXPECT_EQ(v.shown.at(i).lastDate, fresh.at(i).lastDate);
            EXPECT_EQ(v.shown.at(i).oldestUnpaidDate, fresh.at(i).oldestUnpaidDate);
        }
    }
    EXPECT_EQ(CustomersListModel::loadingText(), QStringLiteral("جارٍ التحميل..."));
}

// Large books are read on the thread pool over a copy of the books, not in
// steps here (at a year of sales the steps add up to seconds): a sale
// committed meanwhile is followed, and the figures are those a reading at
// once gives, the exchange difference filed under a payment included.
TEST_F(CustomersTest, CustomerListOnLargeBooksIsReadAwayAndFollowsChangesMeanwhile)
{
    rowsBooks();
    add(AccountingDB::kCustomerPayments(), payment("p1", day(6), 100, "customerId", Value(QStringLiteral("c4"))));
    List filler;
    for (int i = 0; i <= int(acc::LookupWarmup::kIndexedInAStep); ++i) {
        Record e;
        e.insert(QStringLiteral("id"), QStringLiteral("je-f%1").arg(i));
        e.insert(QStringLiteral("pharmacyId"), kPid);
        e.insert(QStringLiteral("date"), day(1));
        e.insert(QStringLiteral("ref"), QStringLiteral("f%1").arg(i));
        e.insert(QStringLiteral("type"), QStringLiteral("sale"));
        e.insert(QStringLiteral("lines"), List{line("1010", 1, 0), line("4010", 0, 1)});
        filler.append(e);
    }
    db().accWriteAllLocal(AccountingDB::kJournal(), filler);
    postTwoLineEntry("fx_settlement", "p1", day(6), "1020", "5040", 30);

    CustomersListModel model(kPid, QString());
    EXPECT_TRUE(model.view().loading);
    EXPECT_FALSE(models::CustomerFigures::instance().readStep()) << "nothing is read in steps here";
    const Record sale = rec(R"x({"pharmacyId":7,"customerId":"c2","totalAmount":250,"paidAmount":50,
                                 "items":[],"paymentMethod":"دين (آجل)"})x");
    ASSERT_TRUE(db().addSale(sale).isOk());
    EXPECT_TRUE(model.view().loading);

    ASSERT_TRUE(spinUntil([&] { return !model.view().loading; }));
    const CustomersListModel::View v = model.view();
    const QList<CustomerRow> fresh = models::CustomerBooks(db(), kPid).rowsOf(db().getCustomers(kPid));
    ASSERT_EQ(v.shown.size(), fresh.size());
    for (qsizetype i = 0; i < fresh.size(); ++i) {
        EXPECT_DOUBLE_EQ(v.shown.at(i).debt, fresh.at(i).debt) << i;
        EXPECT_EQ(v.shown.at(i).salesCount, fresh.at(i).salesCount) << i;
    }
    // Lina's sale on account, made while the figures were read.
    EXPECT_DOUBLE_EQ(v.shown.at(1).debt, 200);
    // Huda: 400 and 100 left on her sales, less her payment of 100, plus the
    // difference of 30 filed under it.
    EXPECT_DOUBLE_EQ(v.shown.at(3).debt, 430);
}

// Every balance read in steps (each step a slice, the clock already past)
// is what one walk gives, and the sales are seen in the same order.
TEST_F(CustomersTest, CustomerBalancesInStepsAreTheWalkAtOnce)
{
    for (int i = 0; i < 1300; ++i) {
        const QByteArray id = "w" + QByteArray::number(i);
        const Value customer = i % 3 == 0 ? Value(i % 40) : Value(QString::number(i % 40));
        addCustomerSale(id.constData(), day(1 + i % 27), 100 + i % 7 * 0.25, i % 5 == 0 ? 0 : 60, customer);
    }
    addCustomerSale("other", day(2), 80, 0, Value());
    QStringList seenAtOnce;
    const QHash<QString, double> atOnce = acc::PartyLedger::customerBalances(
        db(), kPid, [&](const QString &party, const Record &sale) {
            seenAtOnce.append(party + u' ' + js::jsStr(sale.value(QStringLiteral("id"))));
        });
    QStringList seen;
    acc::PartyLedger::CustomerBalancesWalk walk(db(), kPid, [&](const QString &party, const Record &sale) {
        seen.append(party + u' ' + js::jsStr(sale.value(QStringLiteral("id"))));
    });
    int steps = 0;
    while (!walk.stepUntil(QDeadlineTimer(0)))
        ++steps;
    EXPECT_GE(steps, 3); // 1,301 sales in slices
    EXPECT_TRUE(walk.isDone());
    EXPECT_EQ(seen, seenAtOnce);
    EXPECT_EQ(seen.size(), 1300);
    EXPECT_EQ(walk.takeBalances(), atOnce);
    EXPECT_EQ(atOnce.size(), 40);
}

} // namespace
