/*
 * Checks StockListModel against a small store of stock, sales and purchases under a fixed clock:
 * item status, filters, sorting, selection, totals and CSV text. StockListLoad fills the store
 * with five items and one sale; the filter and sort fixtures build on it, and the sort fixture
 * replaces the items with its own. The tests read through fetchPage, frontPage, or readAway
 * followed by keep, and compare the ids in page order with a comma-joined string. Sort state and
 * selection live in the model, so a test that needs an unsorted or unselected start makes a new
 * one.
 */
#include "stock_models_fixture.h"

#include "models/stock/stock_list_model.h"
#include "support/pool_hold.h"
#include "support/settle.h"

using namespace vamlor;
using namespace vamlor::test::stockmodels;
using namespace Qt::StringLiterals;
using models::ListPage;
using models::StockListModel;

namespace {

struct StatusCase
{
    const char *name;
    const char *item;
    const char *key;
};

// The clock stands at 8 March 2025, so the expiry rows sit on both sides of each limit: 7 March is
// past, 8 March is day 0, 7 May is day 60 (23 days left in March, 30 in April, 7 in May) and 8 May
// is day 61. The clocks move forward on 9 March, so the two long spans are an hour short of whole
// days, which a count from elapsed milliseconds has to allow for. Quantity 0 wins over a past
// date.
const StatusCase kStatusCases[] = {
    {"NoStockIsOutWhateverTheExpiry", R"({"qty":0,"expiryDate":"2025-01-01"})", "out"},
    {"ExpiredYesterday", R"({"qty":5,"expiryDate":"2025-03-07"})", "expired"},
    {"ExpiringToday", R"({"qty":5,"expiryDate":"2025-03-08"})", "expiring"},
    {"Sixty days still expiring", R"({"qty":5,"expiryDate":"2025-05-07"})", "expiring"},
    {"SixtyOneDaysIsOk", R"({"qty":50,"reorderLevel":10,"expiryDate":"2025-05-08"})", "ok"},
    {"QtyEqualToReorderIsLow", R"({"qty":10,"reorderLevel":10})", "low"},
    {"OneAboveReorderIsOk", R"({"qty":11,"reorderLevel":10})", "ok"},
    {"UnreadableExpiryIgnored", R"({"qty":3,"reorderLevel":1,"expiryDate":"soon"})", "ok"},
};

class StockStatusTable : public StockModelsTest, public ::testing::WithParamInterface<StatusCase>
{
};

TEST_P(StockStatusTable, FirstMatchWins)
{
    EXPECT_EQ(StockListModel::statusOf(rec(GetParam().item), acc::nowMs()).key,
              QString::fromLatin1(GetParam().key));
}

INSTANTIATE_TEST_SUITE_P(Table, StockStatusTable, ::testing::ValuesIn(kStatusCases), vamlor::test::CaseName());

class StockListLoad : public StockModelsTest
{
protected:
    void SetUp() override
    {
        StockModelsTest::SetUp();
        // a: stock, low; b: stock, ok; c: no stock, never moved (idle);
        // d: no stock but sold once (active, out).
        putItems({R"({"id":"a","pharmacyId":7,"name":"Shampoo 2","barcode":"111","category":"تجميل","qty":3,"reorderLevel":5,"unitCostPrice":2})",
                  R"({"id":"b","pharmacyId":7,"name":"Shampoo 10","barcode":"222","category":"تجميل","qty":20,"reorderLevel":5,"unitCostPrice":1.5,"looseQty":4})",
                  R"({"id":"c","pharmacyId":7,"name":"Soap","barcode":"333","qty":0})",
                  R"({"id":"d","pharmacyId":7,"name":"Gauze","barcodes":["444"],"qty":0,"reorderLevel":2})",
                  R"({"id":"z","pharmacyId":8,"name":"Other pharmacy","qty":9})"});
        // The sale names d, which makes d active although its quantity is 0. Nothing names c, so c
        // stays idle.
        Record sale;
        sale.insert(u"id"_s, u"s1"_s);
        sale.insert(u"pharmacyId"_s, 7);
        sale.insert(u"items"_s, json(R"([{"stockId":"d","qty":1}])"));
        db().accWriteAll(AccountingDB::kSales(), {sale});
    }
    // Builds the query for page 1 with 20 rows, enough for the whole fixture, so a missing id
    // means a filter left it out and not that it fell on a later page. An empty q, cat or status
    // means no search, no category limit and active items.
    static Record params(const char *q, const char *cat, const char *status)
    {
        Record p;
        p.insert(u"q"_s, QString::fromUtf8(q));
        p.insert(u"page"_s, 1);
        p.insert(u"per_page"_s, 20);
        p.insert(u"cat"_s, QString::fromUtf8(cat));
        p.insert(u"status"_s, QString::fromLatin1(status));
        return p;
    }
};

struct FilterCase
{
    const char *name;
    const char *q;
    const char *cat;
    const char *status;
    const char *ids;
};

// Results are in store order. An empty status is not "everything": c has no stock and no movement,
// so it appears under "idle" alone, and even a search for its name finds nothing while the status
// is empty. The z record belongs to pharmacy 8 and is expected in no row.
const FilterCase kFilterCases[] = {
    {"DefaultListsActiveOnly", "", "", "", "a,b,d"},
    {"IdleOnlyUnderIdle", "", "", "idle", "c"},
    {"SearchByName", "shampoo", "", "", "a,b"},
    {"SearchByExtraBarcode", "444", "", "", "d"},
    {"CategoryExact", "", "تجميل", "", "a,b"},
    {"StatusLow", "", "", "low", "a"},
    {"StatusOut", "", "", "out", "d"},
    {"IdleItemsAreNotSearchedByDefault", "soap", "", "", ""},
};

class StockListFilters : public StockListLoad, public ::testing::WithParamInterface<FilterCase>
{
};

TEST_P(StockListFilters, KeepTheMatchingItems)
{
    StockListModel model(7);
    const FilterCase &c = GetParam();
    EXPECT_EQ(idsOf(model.fetchPage(params(c.q, c.cat, c.status)).items), QString::fromLatin1(c.ids));
}

INSTANTIATE_TEST_SUITE_P(Table, StockListFilters, ::testing::ValuesIn(kFilterCases), vamlor::test::CaseName());

// The first page of a large stock is taken off the front of the stock, item
// by item: it is the first page a whole reading gives under every filter,
// without a pager or a count until such a reading is kept. A search or a
// sort needs the whole stock, and a page the walk cannot fill is read whole.
TEST_P(StockListFilters, TheFrontPageIsTheFirstPageOfTheWholeReading)
{
    const FilterCase &c = GetParam();
    StockListModel model(7);
    const Record asked = params(c.q, c.cat, c.status);
    const std::optional<ListPage> front = model.frontPage(asked);
    // Tests the first character, so it is true for a non-empty search text. Such a case ends here,
    // since there is no front page to compare.
    if (*c.q) {
        EXPECT_FALSE(front) << "a search reads the whole stock";
        return;
    }
    ASSERT_TRUE(front);
    EXPECT_EQ(idsOf(front->items), QString::fromLatin1(c.ids));
    // A negative total marks a page whose number of matches has not been counted; zero would mean
    // an empty result.
    EXPECT_LT(front->total, 0);
    EXPECT_FALSE(model.resultKnown());
    Record second = asked;
    // With one row per page the walk can stop after the first match: under the default filter it
    // gives a, though a, b and d all match.
    second.insert(u"per_page"_s, 1);
    // Taken before fetchPage is called for the same query, because fetchPage keeps a whole reading
    // and the walk has to be seen working without one.
    const std::optional<ListPage> one = model.frontPage(second);
    ASSERT_TRUE(one);
    EXPECT_EQ(idsOf(one->items), idsOf(model.fetchPage(second).items));
    EXPECT_TRUE(model.resultKnown());
    // One tap sorts ascending by name. From then on the first rows of the store need not be the
    // first rows of the list.
    model.tapSort(u"اسم الصنف"_s);
    EXPECT_FALSE(model.frontPage(asked)) << "a sort reads the whole stock";
}

TEST_F(StockListLoad, AFrontPageTheWalkCannotFillIsReadWhole)
{
    List stock = db().accReadAll(AccountingDB::kStock());
    // Puts kFrontLimit records of pharmacy 8 ahead of the fixture's items, so the walk uses up its
    // limit before it meets a record of pharmacy 7.
    for (int i = 0; i < StockListModel::kFrontLimit; ++i)
        stock.prepend(json(R"({"pharmacyId":8,"name":"Other","qty":1})").toMap());
    // The new records fill indexes 0 to kFrontLimit - 1, so this gives each of them an id of its
    // own (o0, o1 and so on) and leaves the fixture's ids alone.
    for (qsizetype i = 0; i < StockListModel::kFrontLimit; ++i) {
        Record item = stock.at(i).toMap();
        item.insert(u"id"_s, QString(u"o"_s + QString::number(i)));
        stock[i] = item;
    }
    db().accWriteAll(AccountingDB::kStock(), stock);
    StockListModel model(7);
    EXPECT_FALSE(model.frontPage(params("", "", "")));
    EXPECT_EQ(idsOf(model.fetchPage(params("", "", "")).items), u"a,b,d"_s);
}

TEST_F(StockListLoad, ResultValueCountsPacksOfTheKeptItemsOnly)
{
    StockListModel model(7);
    // Called for its effect: the reading it keeps in the model is what resultCount and resultValue
    // answer from.
    model.fetchPage(params("", "", ""));
    EXPECT_EQ(model.resultCount(), 3);
    // 3 * 2 + 20 * 1.5 = 36. The 4 loose units of b are left out here, while the value in
    // figures() includes them, and d adds nothing with quantity 0.
    EXPECT_DOUBLE_EQ(model.resultValue(), 3 * 2 + 20 * 1.5);
}

// A large stock's list is read on the work pool over a copy of the books:
// held there, nothing is read on the interface thread. What it reads is the
// page the books give; it is kept while they stay and read again after a
// sale, a purchase and an edit of an item.
TEST_F(StockListLoad, ReadAwayIsTheBooksPageAndFollowsTheirChanges)
{
    // Two models over the same books: one reads directly and serves as the yardstick, the other
    // reads through the pool.
    StockListModel here(7);
    StockListModel away(7);
    const Record asked = params("", "", "");
    // One full round of reading on the pool. The hold must come before the reading starts, or the
    // work could finish before the check that it is still waiting. The lambda returns nothing
    // because ASSERT_TRUE leaves through a plain return, which ends the lambda and not the test
    // around it.
    const auto readAway = [&] {
        test::PoolHold hold;
        const auto reading = test::startSettling(away.readAway(asked));
        // Gives the interface thread a chance to finish the reading by itself; still unfinished
        // after this, the reading depends on the held pool.
        QCoreApplication::processEvents();
        EXPECT_FALSE(reading->finished) << "the stock is read on the pool";
        hold.release();
        ASSERT_TRUE(test::spinUntil([&] { return reading->finished; }));
        // Two layers are checked: the task delivered a value, and that value holds a reading. Both
        // are dereferenced below.
        ASSERT_TRUE(reading->value && *reading->value);
        // The finished reading enters the model only here. After keep, holds() is true for the
        // same query, and the count and value come from this reading.
        const ListPage page = away.keep(**reading->value, asked);
        EXPECT_TRUE(away.holds(asked));
        EXPECT_EQ(idsOf(page.items), idsOf(here.fetchPage(asked).items));
        EXPECT_EQ(away.resultCount(), here.resultCount());
        EXPECT_DOUBLE_EQ(away.resultValue(), here.resultValue());
    };
    readAway();
    EXPECT_EQ(idsOf(away.fetchPage(asked).items), u"a,b,d"_s);

    // A sale names the idle soap: it joins the list.
    Record sale;
    sale.insert(u"id"_s, u"s2"_s);
    sale.insert(u"pharmacyId"_s, 7);
    sale.insert(u"items"_s, json(R"([{"stockId":"c","qty":1}])"));
    // accWriteAll replaces the whole collection, so the first sale is written again along with the
    // new one; without it d would lose the movement that keeps it active.
    db().accWriteAll(AccountingDB::kSales(), {db().accReadAll(AccountingDB::kSales()).at(0), sale});
    EXPECT_FALSE(away.holds(asked));
    readAway();
    EXPECT_EQ(idsOf(away.fetchPage(asked).items), u"a,b,c,d"_s);

    // A purchase fills the gauze and an edit prices the shampoo anew: the
    // value follows both.
    Record purchase;
    purchase.insert(u"id"_s, u"p1"_s);
    purchase.insert(u"pharmacyId"_s, 7);
    purchase.insert(u"items"_s, json(R"([{"stockId":"d","qty":10}])"));
    db().accWriteAll(AccountingDB::kPurchases(), {purchase});
    // The purchase alone does not alter the stock record in this test, so the new quantity and
    // costs are written into the stock by hand.
    List stock = db().accReadAll(AccountingDB::kStock());
    for (qsizetype i = 0; i < stock.size(); ++i) {
        Record item = stock.at(i).toMap();
        if (item.value(u"id"_s) == js::Value(u"d"_s)) {
            item.insert(u"qty"_s, 10);
            item.insert(u"unitCostPrice"_s, 3);
        }
        if (item.value(u"id"_s) == js::Value(u"a"_s))
            item.insert(u"unitCostPrice"_s, 4);
        stock[i] = item;
    }
    db().accWriteAll(AccountingDB::kStock(), stock);
    EXPECT_FALSE(away.holds(asked));
    readAway();
    // 12 for a at its new cost, 30 for b and 30 for d make 72. The soap is listed by now but has
    // quantity 0 and adds nothing.
    EXPECT_DOUBLE_EQ(away.resultValue(), 3 * 4 + 20 * 1.5 + 10 * 3);
}

TEST_F(StockListLoad, FiguresCountActiveItemsAndTheWholeValue)
{
    // The figures overlap: low is 2 because d, with 0 against a reorder level of 2, counts as low
    // as well as out, while the "low" filter of the list gives a alone. Only b is available. The
    // value is 6 + 30 + 6 = 42, against 36 for the list.
    const StockListModel::Figures f = StockListModel(7).figures();
    EXPECT_EQ(f.total, 3);
    EXPECT_EQ(f.available, 1);
    EXPECT_EQ(f.low, 2);
    EXPECT_EQ(f.out, 1);
    // Loose units count in the tile at their loose cost (1.5 per unit here).
    EXPECT_DOUBLE_EQ(f.value, 6 + 30 + 4 * 1.5);
}

TEST_F(StockListLoad, WorkingSetIsThePageUnlessSomethingIsSelected)
{
    StockListModel model(7);
    Record p = params("", "", "");
    // Two rows per page leave d off the page, so the test can tell the rows on the page from the
    // whole result of three.
    p.insert(u"per_page"_s, 2);
    model.onLoaded(model.fetchPage(p));
    EXPECT_EQ(idsOf(model.selectedOrAll()), u"a,b"_s);
    model.setAllSelected(true);
    EXPECT_EQ(model.selected().size(), 2);
    model.setRowSelected(u"a"_s, false);
    // Taking one row out does not clear the flag set by setAllSelected: it stays true with b as
    // the only selected row.
    EXPECT_TRUE(model.allSelected());
    EXPECT_EQ(idsOf(model.selectedOrAll()), u"b"_s);
    EXPECT_EQ(model.countScope().value(), uR"(["b"])"_s);
    // onLoaded without its second argument treats the page as a new one and drops the selection,
    // even when the same rows come back.
    model.onLoaded(model.fetchPage(p));
    EXPECT_TRUE(model.selected().isEmpty());
    EXPECT_FALSE(model.allSelected());
}

TEST_F(StockListLoad, RefreshAfterAChangeOfTheBooksKeepsTheSelectionStillShown)
{
    StockListModel model(7);
    Record p = params("", "", "");
    p.insert(u"per_page"_s, 2);
    model.onLoaded(model.fetchPage(p));
    model.setRowSelected(u"a"_s, true);
    model.setRowSelected(u"b"_s, true);
    // The second argument marks a refresh of the same view, which keeps the selected ids that are
    // still on the page.
    model.onLoaded(model.fetchPage(p), true);
    EXPECT_EQ(model.selected(), (QSet<QString>{u"a"_s, u"b"_s}));
    // a leaves the books: d moves up, unselected.
    db().accRemove(AccountingDB::kStock(), u"a"_s);
    model.onLoaded(model.fetchPage(p), true);
    EXPECT_EQ(idsOf(model.rows()), u"b,d"_s);
    // The id of a is gone from the selection along with its row, so a count started now cannot
    // name an item that is no longer shown.
    EXPECT_EQ(model.selected(), QSet<QString>{u"b"_s});
    EXPECT_EQ(model.countScope().value(), uR"(["b"])"_s);
}

TEST_F(StockListLoad, EmptyPageHasNothingToCount)
{
    StockListModel model(7);
    model.onLoaded(model.fetchPage(params("nothing", "", "")));
    EXPECT_EQ(model.countScope().msg(), u"لا توجد أصناف للجرد"_s);
}

// Every sortable column, ascending then descending: texts in natural order
// with empty ones last both ways; numbers by value.
struct SortCase
{
    const char *name;
    const char *key;
    const char *asc;
    const char *desc;
};

// The keys are the column titles, which tapSort takes as they are. Natural order puts A2 before
// A10, where a plain character comparison would put A10 first. The empty texts of e stay last in
// both directions, whereas its numbers are real values and move from first to last. The status
// column follows a rank, out before expired before low before ok, and not the alphabet.
const SortCase kSortCases[] = {
    {"Barcode", "الباركود", "p2,p10,p1,e", "p1,p10,p2,e"},
    {"Name", "اسم الصنف", "p2,p10,p1,e", "p1,p10,p2,e"},
    {"Manufacturer", "الشركة المصنّعة", "p2,p10,p1,e", "p1,p10,p2,e"},
    {"Strength", "التركيز", "p2,p10,p1,e", "p1,p10,p2,e"},
    {"Form", "الشكل الصيدلاني", "p2,p10,p1,e", "p1,p10,p2,e"},
    {"Category", "التصنيف", "p2,p10,p1,e", "p1,p10,p2,e"},
    {"ShelfTrimmed", "الرف", "p2,p10,p1,e", "p1,p10,p2,e"},
    {"Quantity", "المتوفر", "e,p2,p10,p1", "p1,p10,p2,e"},
    {"ReorderLevel", "الحد الأدنى", "e,p2,p10,p1", "p1,p10,p2,e"},
    {"CostPrice", "سعر الشراء", "e,p2,p10,p1", "p1,p10,p2,e"},
    {"SalePrice", "سعر البيع", "e,p2,p10,p1", "p1,p10,p2,e"},
    {"ExpiryAsText", "تاريخ الانتهاء", "p2,p10,p1,e", "p1,p10,p2,e"},
    {"StatusRank", "الحالة", "e,p2,p10,p1", "p1,p10,p2,e"},
};

class StockListSort : public StockListLoad, public ::testing::WithParamInterface<SortCase>
{
protected:
    void SetUp() override
    {
        // The base data is written first and its stock then replaced by putItems, so the sort
        // tests see these four items alone. The quantity of -1 still lists e under the default
        // filter, with status out. The spaces around two of the shelf texts matter: untrimmed, "
        // Z" would sort ahead of "A2".
        StockListLoad::SetUp();
        // p2 < p10 < p1 in every column; e has every text empty and the
        // smallest numbers. Status: e out, p2 expired, p10 low, p1 ok.
        putItems({R"({"id":"e","pharmacyId":7,"name":"","qty":-1,"reorderLevel":0,"unitCostPrice":0,"unitSalePrice":0})",
                  R"({"id":"p1","pharmacyId":7,"name":"Z","barcode":"Z","manufacturer":"Z","strength":"Z","form":"Z","category":"Z","shelfLocation":"  Z","qty":31,"reorderLevel":30,"unitCostPrice":30,"unitSalePrice":30,"expiryDate":"2027-01-01"})",
                  R"({"id":"p2","pharmacyId":7,"name":"A2","barcode":"A2","manufacturer":"A2","strength":"A2","form":"A2","category":"A2","shelfLocation":"A2","qty":10,"reorderLevel":10,"unitCostPrice":10,"unitSalePrice":10,"expiryDate":"2025-01-01"})",
                  R"({"id":"p10","pharmacyId":7,"name":"A10","barcode":"A10","manufacturer":"A10","strength":"A10","form":"A10","category":"A10","shelfLocation":"A10 ","qty":20,"reorderLevel":20,"unitCostPrice":20,"unitSalePrice":20,"expiryDate":"2026-01-01"})"});
    }
};

TEST_P(StockListSort, AscendingDescendingThenStoreOrder)
{
    const SortCase &c = GetParam();
    StockListModel model(7);
    const QString key = QString::fromUtf8(c.key);
    model.tapSort(key);
    EXPECT_EQ(idsOf(model.fetchPage(params("", "", "")).items), QString::fromLatin1(c.asc));
    model.tapSort(key);
    EXPECT_EQ(idsOf(model.fetchPage(params("", "", "")).items), QString::fromLatin1(c.desc));
    // The third tap on the same column removes the sort. The store order e, p1, p2, p10 differs
    // from both sorted orders, so a leftover sort would show.
    model.tapSort(key);
    EXPECT_FALSE(model.sortKey());
    EXPECT_EQ(idsOf(model.fetchPage(params("", "", "")).items), u"e,p1,p2,p10"_s);
}

INSTANTIATE_TEST_SUITE_P(Table, StockListSort, ::testing::ValuesIn(kSortCases), vamlor::test::CaseName());

// A repeated id is active for all its records when one of them is, in the
// list and in the figures alike; another pharmacy's record is never listed.
TEST_F(StockListLoad, RepeatedIdIsActiveForEveryRecordUnderIt)
{
    putItems({R"({"id":"x","pharmacyId":7,"name":"One","qty":5})",
              R"({"id":"x","pharmacyId":7,"name":"Two","qty":0})",
              R"({"id":"y","pharmacyId":7,"name":"Idle","qty":0})",
              R"({"id":"x","pharmacyId":8,"name":"Elsewhere","qty":0})"});
    StockListModel model(7);
    // The second x has quantity 0 and is listed because the first x has stock. The record of
    // pharmacy 8 shares the id but does not appear.
    EXPECT_EQ(idsOf(model.fetchPage(params("", "", "")).items), u"x,x"_s);
    EXPECT_EQ(idsOf(model.fetchPage(params("", "", "idle")).items), u"y"_s);
    // Counts records, not distinct ids: one id, two records.
    EXPECT_EQ(model.figures().total, 2);
}

// Equal values, texts equal after trimming included, keep store order in
// both directions; empty texts stay last in store order.
TEST_F(StockListLoad, EqualValuesKeepStoreOrderBothWays)
{
    putItems({R"({"id":"r1","pharmacyId":7,"shelfLocation":"B2","qty":5})",
              R"({"id":"r2","pharmacyId":7,"shelfLocation":"A","qty":9})",
              R"({"id":"r3","pharmacyId":7,"shelfLocation":" B2","qty":5})",
              R"({"id":"r4","pharmacyId":7,"shelfLocation":"B2 ","qty":5})",
              R"({"id":"r5","pharmacyId":7,"qty":9})",
              R"({"id":"r6","pharmacyId":7,"shelfLocation":"","qty":1})"});
    // Turning the ascending list round would not give the descending one. For quantity that would
    // be r5,r2,r4,r3,r1,r6, but equal values must stay in store order, giving r2,r5,r1,r3,r4,r6. A
    // missing shelf (r5) and an empty one (r6) count as equal.
    const struct
    {
        const char *key;
        const char *asc;
        const char *desc;
    } cases[] = {
        {"الرف", "r2,r1,r3,r4,r5,r6", "r1,r3,r4,r2,r5,r6"},
        {"المتوفر", "r6,r1,r3,r4,r2,r5", "r2,r5,r1,r3,r4,r6"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        // A new model for each column, so that the first tap means ascending.
        StockListModel model(7);
        model.tapSort(QString::fromUtf8(c.key));
        EXPECT_EQ(idsOf(model.fetchPage(params("", "", "")).items), QString::fromLatin1(c.asc));
        model.tapSort(QString::fromUtf8(c.key));
        EXPECT_EQ(idsOf(model.fetchPage(params("", "", "")).items), QString::fromLatin1(c.desc));
    }
}

TEST(StockListHeader, ArrowFollowsTheDirection)
{
    StockListModel model(7);
    model.tapSort(u"الرف"_s);
    EXPECT_EQ(model.headerText(u"📍 الرف"_s, u"الرف"_s), u"📍 الرف ▲"_s);
    model.tapSort(u"الرف"_s);
    EXPECT_EQ(model.headerText(u"📍 الرف"_s, u"الرف"_s), u"📍 الرف ▼"_s);
    // A column that is not the sorted one gets its title back without an arrow.
    EXPECT_EQ(model.headerText(u"المتوفر"_s, u"المتوفر"_s), u"المتوفر"_s);
}

TEST(StockListRoute, FilterQueryPresetsTheStatus)
{
    EXPECT_EQ(StockListModel::initialStatus(u"low"_s), u"low"_s);
    // An unknown status in the route falls back to no status, the same as when the route names
    // none, so the list opens on the active items.
    EXPECT_EQ(StockListModel::initialStatus(u"bogus"_s), QString());
    EXPECT_EQ(StockListModel::initialStatus(std::nullopt), QString());
}

// The stock CSV: quoted text fields defused against formulas, bare numbers,
// quotes doubled, no line feed after the last line.
TEST(StockCsv, QuotingInjectionAndNumbers)
{
    List items;
    // A leading =, @ or - gets an apostrophe in front. The price "1,5" is text, so it is quoted,
    // which also keeps its comma from splitting the field; the real numbers stay bare.
    items.append(json(R"({"barcode":"=1+2","name":"Cream \"A\", 50g","category":"@cat","shelfLocation":"-B\n2","qty":1500,"reorderLevel":0,"unitCostPrice":12.5,"unitSalePrice":"1,5","expiryDate":"2026-01-01"})"));
    // A quantity stored as text is defused like any other text, and the plus sign is left alone
    // because it is not the first character. Missing numbers come out as 0 and missing texts as
    // "".
    items.append(json(R"j({"name":"مرهم +","qty":"=HYPERLINK()"})j"));
    const QString text = StockListModel::csvText(items);
    const QStringList lines = text.split(u'\n');
    EXPECT_EQ(lines.first(), u"الباركود,الاسم,التصنيف,الرف,الكمية,حد الطلب,سعر الشراء,سعر البيع,الانتهاء"_s);
    EXPECT_EQ(text.section(u'\n', 1, 2),
              uR"("'=1+2","Cream ""A"", 50g","'@cat","'-B)"_s + u'\n' + uR"(2",1500,0,12.5,"1,5","2026-01-01")"_s);
    EXPECT_EQ(lines.last(), uR"j("","مرهم +","","","'=HYPERLINK()",0,0,0,"")j"_s);
    EXPECT_FALSE(text.endsWith(u'\n'));
    // With no items the heading keeps its line feed, unlike a text that ends in a record.
    EXPECT_EQ(StockListModel::csvText({}), u"الباركود,الاسم,التصنيف,الرف,الكمية,حد الطلب,سعر الشراء,سعر البيع,الانتهاء\n"_s);
}

} // namespace
