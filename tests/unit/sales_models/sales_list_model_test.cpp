// The sales list: the filter chain (search, local day range, exact method
// text), the row texts, and deletion behind the member's access.

#include "sales_models_fixture.h"

#include "acc/sales_book.h"
#include "acc/views/sale_view.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "models/sales/sale_docs.h"
#include "models/sales/sales_list_model.h"
#include "support/settle.h"

using namespace vamlor;
using namespace vamlor::test::salesmodels;
using models::SalesListModel;

namespace {

// One row of the filter table. A test sets from and to on the model unless they read "today", sets
// the method, passes the search as a parameter, and expects the listed ids in stored order.
struct ListCase
{
    const char *name;
    // "today" is a marker of this table, not a value the model reads; an empty string means no
    // bound on that side.
    const char *from;
    const char *to;
    const char *method;
    const char *search;
    QStringList ids;
};

class SalesListFilters : public SalesModelsTest<::testing::TestWithParam<ListCase>>
{
protected:
    // A null method or number leaves the field out of the record altogether, which is how s2 comes
    // to have no number and s3 no method. Total and paid are equal, so the filters are tried on
    // fully paid sales.
    static Record sale(const char *id, const Value &date, const char *method, const char *no,
                       const char *customer)
    {
        Record r;
        r.insert(QStringLiteral("id"), QString::fromUtf8(id));
        r.insert(QStringLiteral("pharmacyId"), kShop);
        r.insert(QStringLiteral("date"), date);
        // The missing field matters: s3 must still be found under the cash method.
        if (method)
            r.insert(QStringLiteral("paymentMethod"), QString::fromUtf8(method));
        if (no)
            r.insert(QStringLiteral("invoiceNo"), QString::fromUtf8(no));
        r.insert(QStringLiteral("customerName"), QString::fromUtf8(customer));
        r.insert(QStringLiteral("totalAmount"), 100);
        r.insert(QStringLiteral("paidAmount"), 100);
        return r;
    }

    void SetUp() override
    {
        SalesModelsTest::SetUp();
        // Local wall times: the same days in every time zone.
        List sales{
            sale("s1", localIso(2026, 3, 15, 9, 0), "نقدي", "INV-2026-A-0001", "سامر"),
            sale("s2", localIso(2026, 3, 14, 23, 30), "بطاقة", nullptr, "Rami"),
            sale("s3", localIso(2026, 3, 14, 0, 10), nullptr, "INV-2026-A-0002", "هدى"),
            sale("s4", localIso(2026, 3, 15, 0, 0), "دين (آجل)", "P-9", "علي"),
            sale("s5", localIso(2026, 3, 16, 0, 0), "آجل", "P-10", "علي"),
            sale("s6", Value(QStringLiteral("garbage")), "بطاقة", "P-11", "منى"),
        };
        // The written order s1 to s6 is the order the expected id lists follow.
        db().accWriteAll(acc::AccountingDB::kSales(), sales);
        // Another pharmacy's sale never shows.
        Record other = sale("x1", localIso(2026, 3, 15, 9, 0), "نقدي", "INV-X", "سامر");
        // Replaces the pharmacy that sale() put in. The rest of x1 fits today's range, the cash
        // method and the "inv" search, so it would turn up in those cases if the pharmacy were not
        // checked.
        other.insert(QStringLiteral("pharmacyId"), 8);
        db().accPrepend(acc::AccountingDB::kSales(), other);
    }
};

TEST_P(SalesListFilters, KeepTheSalesEveryActiveFilterAccepts)
{
    const ListCase &c = GetParam();
    SalesListModel model(kShop);
    // Skipping the setter keeps the day the model opened with, which is what the opens_on_today
    // case tests.
    if (QString::fromLatin1(c.from) != QStringLiteral("today"))
        model.setFrom(QString::fromUtf8(c.from));
    if (QString::fromLatin1(c.to) != QStringLiteral("today"))
        model.setTo(QString::fromUtf8(c.to));
    model.setMethod(QString::fromUtf8(c.method));
    // The search travels with each fetch, while the days and the method are kept in the model.
    Record params;
    params.insert(QStringLiteral("q"), QString::fromUtf8(c.search));
    params.insert(QStringLiteral("page"), 1);
    params.insert(QStringLiteral("per_page"), 20);
    // Twenty rows a page hold all six sales, so the items of page 1 are the whole filtered list
    // and the total must equal their count.
    const models::ListPage page = model.fetchPage(params);
    EXPECT_EQ(idsOf(page.items), c.ids);
    EXPECT_EQ(page.total, c.ids.size());
}

// A later page is cut from the filtered sales in stored order, and its rows
// are the whole sales, not only the fields the filter read.
TEST_F(SalesListFilters, PagesAreCutFromTheFilteredSalesAndHoldWholeSales)
{
    SalesListModel model(kShop);
    // Without this the model would keep its opening range of today and only s1, s4 and s6 would be
    // left to page.
    model.showAll();
    Record params;
    params.insert(QStringLiteral("page"), 2);
    params.insert(QStringLiteral("per_page"), 2);
    const models::ListPage page = model.fetchPage(params);
    // Pages count from 1: with two rows each they are s1 s2, then s3 s4, then s5 s6.
    EXPECT_EQ(idsOf(page.items), (QStringList{QStringLiteral("s3"), QStringLiteral("s4")}));
    // The total counts the sales that passed the filters, not the two on this page.
    EXPECT_EQ(page.total, 6);
    for (const Value &item : page.items)
        EXPECT_EQ(item.toMap().value(QStringLiteral("totalAmount")), Value(100));
    // The unpaged list goes through the same filter state, here with an empty search.
    EXPECT_EQ(idsOf(model.filtered(QString())), (QStringList{QStringLiteral("s1"), QStringLiteral("s2"),
                                                             QStringLiteral("s3"), QStringLiteral("s4"),
                                                             QStringLiteral("s5"), QStringLiteral("s6")}));
}

// A day range is read through the books' lookup by day (the cases above
// then check it keeps what a walk over every sale keeps), its undated sales
// with it.
TEST_F(SalesListFilters, ADayRangeIsReadThroughTheLookupByDay)
{
    // The range runs from the first to the last millisecond of 15 March. The end is the next day's
    // start less 1, not the start plus 24 hours, since a local day can be longer or shorter when
    // clocks change.
    const double from = double(*js::localDayStartMs(QStringLiteral("2026-03-15")));
    const double until = double(*js::localNextDayStartMs(QStringLiteral("2026-03-15"))) - 1;
    // Only the id is asked for, so the first field of each row is the id.
    const auto around = acc::salesBook().salesFieldsAroundDays(from, until, {acc::SaleView::kId});
    // The lookup can come back empty, so the test must stop here before the rows are read.
    ASSERT_TRUE(around.has_value());
    QStringList ids;
    for (qsizetype i = 0; i < around->size(); ++i)
        ids.append(js::jsStr(around->fieldsAt(i).first()));
    EXPECT_TRUE(ids.contains(QStringLiteral("s1")));
    EXPECT_TRUE(ids.contains(QStringLiteral("s6")));
    // The lookup may bring in a neighbouring day, and the model's own filter does the exact cut.
    // So s3 (14 March, 00:10) or s5 (16 March, 00:00) may appear alone, but both together would
    // mean the range was hardly narrowed.
    EXPECT_FALSE(ids.contains(QStringLiteral("s3")) && ids.contains(QStringLiteral("s5")))
        << "no more than the days around the range";
}

const QString kAll = QStringLiteral("كل الطرق");

// The sales sit on the edges of days. s4 at 00:00 on 15 March belongs to the 15th, s5 at 00:00 on
// the 16th is already outside it, and s2 at 23:30 on the 14th is kept by an upper bound of the
// 14th. "آجل" finds s5 but not s4, whose text only contains it. The case names become test name
// suffixes, so they must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Sales, SalesListFilters,
    ::testing::Values(
        // The page opens on today's sales; an unreadable date stays under every range.
        ListCase{"opens_on_today", "today", "today", "كل الطرق", "", {"s1", "s4", "s6"}},
        ListCase{"no_bounds", "", "", "كل الطرق", "", {"s1", "s2", "s3", "s4", "s5", "s6"}},
        ListCase{"only_from", "2026-03-15", "", "كل الطرق", "", {"s1", "s4", "s5", "s6"}},
        ListCase{"only_to_keeps_the_whole_day", "", "2026-03-14", "كل الطرق", "", {"s2", "s3", "s6"}},
        // "آجل" is the manual invoice's text only; the counter's credit is another.
        ListCase{"credit_is_exact", "", "", "آجل", "", {"s5"}},
        ListCase{"no_method_is_cash", "", "", "نقدي", "", {"s1", "s3"}},
        ListCase{"search_number_without_case", "", "", "كل الطرق", "inv", {"s1", "s3"}},
        ListCase{"search_customer", "", "", "كل الطرق", "rami", {"s2"}},
        ListCase{"chain_of_day_and_method", "2026-03-14", "2026-03-14", "بطاقة", "", {"s2", "s6"}},
        ListCase{"chain_of_all_three", "2026-03-14", "2026-03-15", "نقدي", "inv", {"s1", "s3"}}),
    [](const auto &info) { return std::string(info.param.name); });

// Starts without the six sales of the filter tests; each test seeds what it needs.
class SalesListRows : public SalesModelsTest<>
{
};

TEST_F(SalesListRows, ShowNumberDiscountAndBadge)
{
    // One sale as JSON and the four texts its row must show.
    struct Case
    {
        const char *sale;
        // The invoice number wins, even when stored as a JSON number (1024). Without one the last
        // four characters of the id are used, sl1700000004567 giving #4567, and a shorter id such
        // as x is shown whole.
        const char *number;
        // Measured against quantity times unit price: 2 x 50 = 100 sold for 90 gives 10.0%. A line
        // sold above its list price shows 0.0% rather than a negative figure, and a quantity of 0,
        // which leaves nothing to divide by, shows 0.0% as well.
        const char *discount;
        // Paid means the paid amount reaches the total: 100 covers 90, and 89.99 does not. A
        // missing paid amount counts as 0, which covers a total of 0 but not one of 5.
        const char *badge;
        const char *method;
    };
    const Case cases[] = {
        {R"({"id":"sl1700000004567","totalAmount":0,"items":[]})", "#4567", "0.0%", "مدفوعة", "نقدي"},
        {R"({"id":"ab","invoiceNo":1024,"totalAmount":90,"paidAmount":100,"paymentMethod":"بطاقة",
            "items":[{"qty":2,"unitPrice":50,"lineTotal":90}]})",
         "#1024", "10.0%", "مدفوعة", "بطاقة"},
        {R"({"id":"x","totalAmount":90,"paidAmount":89.99,"items":[{"qty":1,"unitPrice":50,"lineTotal":60}]})",
         "#x", "0.0%", "آجلة", "نقدي"},
        {R"({"id":"y","totalAmount":5,"items":[{"qty":0,"unitPrice":50,"lineTotal":5}]})", "#y", "0.0%",
         "آجلة", "نقدي"},
    };
    for (const Case &c : cases) {
        const SalesListModel::Row row = SalesListModel::rowOf(rec(c.sale));
        EXPECT_EQ(row.number, QString::fromUtf8(c.number)) << c.sale;
        EXPECT_EQ(row.discount, QString::fromUtf8(c.discount)) << c.sale;
        EXPECT_EQ(row.badge, QString::fromUtf8(c.badge)) << c.sale;
        EXPECT_EQ(row.method, QString::fromUtf8(c.method)) << c.sale;
    }
}

TEST_F(SalesListRows, ShowAllClearsTheDaysAndTheMethodOnly)
{
    SalesListModel model(kShop);
    // The model opens on the fixture clock's day, 15 March 2026.
    EXPECT_EQ(model.from(), js::dateISO());
    model.setMethod(QStringLiteral("بطاقة"));
    model.showAll();
    // Empty days are how the model says "no bound", the same as the no_bounds case of the filter
    // table.
    EXPECT_TRUE(model.from().isEmpty());
    EXPECT_TRUE(model.to().isEmpty());
    EXPECT_EQ(model.method(), SalesListModel::allMethods());
}

TEST_F(SalesListRows, DeletionAsksForTheMembersAccessAndReportsTheStoresRefusal)
{
    // Stock starts at 5 after the sale of 2 in s1, so the deletion at the end has something to put
    // back.
    seedStock(R"([{"id":"st1","name":"A","qty":5}])");
    seedSales(
        R"([{"id":"s1","totalAmount":100,"paidAmount":100,"items":[{"stockId":"st1","name":"A","qty":2}]},
                  {"id":"s2","totalAmount":100,"paidAmount":100,"items":[]}])");
    // This return hangs on s2, and it is what makes the store refuse to delete that sale.
    seedReturns(R"([{"id":"r1","saleId":"s2","items":[]}])");
    SalesListModel model(kShop);

    // The access check reads this flag when it is asked, so changing it takes effect on the model
    // already built.
    mayEdit = false;
    auto denied = test::settle(model.deleteSale(Value(QStringLiteral("s1"))));
    // The operation itself ran to its end; the refusal is in the result it delivered, so the
    // message is looked for there.
    ASSERT_TRUE(denied.ok());
    EXPECT_EQ(denied.value->msg(), models::SalesAccess::deniedMessage());
    // A denied deletion must leave the sale in the store.
    EXPECT_TRUE(db().findById(acc::AccountingDB::kSales(), Value(QStringLiteral("s1"))).has_value());

    mayEdit = true;
    auto refused = test::settle(model.deleteSale(Value(QStringLiteral("s2"))));
    EXPECT_TRUE(refused.value->msg().startsWith(QStringLiteral("لا يمكن حذف هذه الفاتورة")));
    auto done = test::settle(model.deleteSale(Value(QStringLiteral("s1"))));
    EXPECT_TRUE(done.value->isOk());
    EXPECT_FALSE(db().findById(acc::AccountingDB::kSales(), Value(QStringLiteral("s1"))).has_value());
    // Deleting s1 returns its 2 packs: 5 + 2 = 7.
    EXPECT_EQ(packsOf("st1"), 7);
}

// A document opened from a list is found by its id among the pharmacy's own:
// another pharmacy's with the same id is not shown, and a payment is its
// customer's whether his id was stored as text or as a number.
TEST_F(SalesListRows, ADocumentIsFoundByIdOnlyAmongThePharmacysOwn)
{
    using models::SaleDocs;
    // s1 gets pharmacy 7 from seed(); s2 names pharmacy 8 and keeps it.
    seedSales(R"([{"id":"s1","total":10},{"id":"s2","total":20,"pharmacyId":8}])");
    seedReturns(R"([{"id":"r1","saleId":"s1"}])");
    seed(acc::AccountingDB::kCustomerPayments(), R"([{"id":"p1","customerId":42,"amount":5}])");
    struct Case
    {
        const char *name;
        // Filled in while the table is built, so the records must be seeded before the table and
        // all lookups are done before the loop starts.
        std::optional<js::Record> found;
        const char *expectedId; // nullptr: none
    };
    const Case cases[] = {
        {"own sale", SaleDocs::findSale(kShop, Value(QStringLiteral("s1"))), "s1"},
        {"another pharmacy's sale", SaleDocs::findSale(kShop, Value(QStringLiteral("s2"))), nullptr},
        {"unknown sale", SaleDocs::findSale(kShop, Value(QStringLiteral("s9"))), nullptr},
        {"own return", SaleDocs::findReturn(kShop, Value(QStringLiteral("r1"))), "r1"},
        {"a sale is no return", SaleDocs::findReturn(kShop, Value(QStringLiteral("s1"))), nullptr},
        {"payment, customer as text", SaleDocs::findPayment(kShop, Value(QStringLiteral("p1")), Value(QStringLiteral("42"))), "p1"},
        {"payment, customer as number", SaleDocs::findPayment(kShop, Value(QStringLiteral("p1")), Value(42)), "p1"},
        {"another customer's payment", SaleDocs::findPayment(kShop, Value(QStringLiteral("p1")), Value(43)), nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // No expected id means the lookup must come back empty; the loop moves on before anything
        // is read from it.
        if (!c.expectedId) {
            EXPECT_FALSE(c.found.has_value());
            continue;
        }
        ASSERT_TRUE(c.found.has_value());
        EXPECT_EQ(c.found->value(QStringLiteral("id")), Value(QString::fromLatin1(c.expectedId)));
    }
}

} // namespace
