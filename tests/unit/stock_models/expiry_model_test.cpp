/*
 * Checks how items near or past their expiry date are counted, listed, exported and written off.
 * AccountingDB and StockDays each turn a date into calendar days and a window, and the two must
 * agree. ExpiryModel filters and sorts the stock into rows: computeRows() returns them directly,
 * while render() stores them for rows(), the total, the selection and the export. WriteOffModel
 * then takes item records and changes the balances in the store. A record read earlier keeps its
 * old quantity, so the tests read the item again after each change. The fixture's clock sets the
 * day that all counts start from.
 */
#include "models/kit/number_reader.h"
#include "stock_models_fixture.h"

#include "core/format/money.h"
#include "models/expiry/expiry_model.h"
#include "models/expiry/write_off_model.h"
#include "models/stock/stock_days.h"

#include <QCoro/QCoroTask>

using namespace vamlor;
using namespace vamlor::test::stockmodels;
using namespace Qt::StringLiterals;
using models::ExpiryModel;
using models::WriteOffModel;

namespace {

// Today is 8 March 2025; New York moves its clocks forward on the 9th, so
// the first day ahead lasts 23 hours there. Day counts are calendar days.
struct WindowCase
{
    const char *name;
    const char *expiry;
    // Expiry day minus today, so it is negative once the day has passed.
    qint64 days;
    const char *window; // "" for none
    const char *cell;
};

// Each window includes its last day: 30 is still d30 and 31 is d90, and likewise at 90 and 180.
// The expiry day itself is not yet expired. An impossible date rolls over: 30 February 2025
// becomes 2 March, six days before the 8th.
const WindowCase kWindowCases[] = {
    {"Yesterday", "2025-03-07", -1, "expired", "منتهي منذ 1 يوم"},
    {"Today", "2025-03-08", 0, "d30", "ينتهي اليوم"},
    {"AcrossTheClockChange", "2025-03-09", 1, "d30", "1 يوم"},
    {"Thirty", "2025-04-07", 30, "d30", "30 يوم"},
    {"ThirtyOne", "2025-04-08", 31, "d90", "31 يوم"},
    {"Ninety", "2025-06-06", 90, "d90", "90 يوم"},
    {"NinetyOne", "2025-06-07", 91, "d180", "91 يوم"},
    {"OneEighty", "2025-09-04", 180, "d180", "180 يوم"},
    {"OneEightyOne", "2025-09-05", 181, "", "181 يوم"},
    {"RollsOver", "2025-02-30", -6, "expired", "منتهي منذ 6 يوم"},
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one from StockModelsTest.
class ExpiryWindows : public StockModelsTest, public ::testing::WithParamInterface<WindowCase>
{
};

TEST_P(ExpiryWindows, CalendarDaysAndWindow)
{
    const WindowCase &c = GetParam();
    const Value date = QString::fromLatin1(c.expiry);
    const auto days = AccountingDB::calendarDaysUntil(date, acc::nowMs());
    ASSERT_TRUE(days);
    EXPECT_EQ(*days, c.days);
    const auto window = AccountingDB::expiryBucketOf(date);
    // No window is turned into an empty text, to match the "" in the table.
    EXPECT_EQ(window ? js::jsStr(window->value(u"key"_s)) : QString(), QString::fromLatin1(c.window));
    EXPECT_EQ(ExpiryModel::daysCell(days).text, QString::fromUtf8(c.cell));
    // The pages' own quick count agrees with the store's.
    const models::StockDays calendar(acc::nowMs());
    // Both sides are optionals, so this compares the presence of a count as well as its value.
    EXPECT_EQ(calendar.until(date), days);
    const auto quick = models::StockDays::windowOf(calendar.until(date));
    EXPECT_EQ(quick ? js::jsStr(quick->value(u"key"_s)) : QString(), QString::fromLatin1(c.window));
}

INSTANTIATE_TEST_SUITE_P(Table, ExpiryWindows, ::testing::ValuesIn(kWindowCases), vamlor::test::CaseName());

// Shares the fixture but runs without a parameter, so GetParam() must not be called here.
TEST_F(ExpiryWindows, SpringForwardEveningStillCountsWholeDays)
{
    // Late in the evening before the change, and a day later.
    clock_.setMs(localMs(2025, 3, 8, 23, 30));
    // From 23:30 on the 8th to midnight at the start of the 10th only 23.5 hours pass in New York.
    // Dividing elapsed time by 24 hours would give 1 at most, whereas the calendar gives 2.
    EXPECT_EQ(AccountingDB::calendarDaysUntil(Value(u"2025-03-10"_s), acc::nowMs()), 2);
    clock_.setMs(localMs(2025, 3, 9, 23, 30));
    EXPECT_EQ(AccountingDB::calendarDaysUntil(Value(u"2025-03-10"_s), acc::nowMs()), 1);
}

class ExpiryPage : public StockModelsTest
{
protected:
    void SetUp() override
    {
        StockModelsTest::SetUp();
        // Each item is there for a rule: x1 has quotes and a leading "=" for the export, x2 and x3
        // share a date to show ties, x4 has loose units only, x5 has no units at all, x6 lies past
        // 180 days and x7 has no date.
        putItems({R"({"id":"x1","pharmacyId":7,"name":"Expired \"old\"","barcode":"=cmd","category":"A","qty":2,"unitCostPrice":10,"expiryDate":"2025-03-01"})",
                  R"({"id":"x2","pharmacyId":7,"name":"Soon","category":"B","qty":1,"unitCostPrice":50,"expiryDate":"2025-03-20"})",
                  R"({"id":"x3","pharmacyId":7,"name":"Soon too","category":"A","qty":5,"unitCostPrice":1,"expiryDate":"2025-03-20"})",
                  R"({"id":"x4","pharmacyId":7,"name":"Loose only","qty":0,"looseQty":4,"unitsPerPack":4,"unitCostPrice":8,"expiryDate":"2025-05-01"})",
                  R"({"id":"x5","pharmacyId":7,"name":"Empty","qty":0,"looseQty":0,"expiryDate":"2025-04-01"})",
                  R"({"id":"x6","pharmacyId":7,"name":"Far","qty":3,"expiryDate":"2026-01-01"})",
                  R"({"id":"x7","pharmacyId":7,"name":"Undated","qty":3})"});
    }
    // Joins the ids in row order, so one comparison checks both which rows are there and how they
    // are sorted.
    static QString rowIds(const QList<ExpiryModel::Row> &rows)
    {
        QStringList ids;
        for (const auto &r : rows)
            ids << js::jsStr(r.item.value(u"id"_s));
        return ids.join(u',');
    }
};

TEST_F(ExpiryPage, WindowsFiltersAndStableSorts)
{
    ExpiryModel m(7, u"bogus"_s);
    // An unknown window name falls back to "all" instead of giving an empty page.
    EXPECT_EQ(m.bucket, u"all"_s);
    // Even "all" ends at 180 days, which leaves out x6. By default rows need stock, so x5 is
    // missing, but the loose units of x4 count as stock.
    EXPECT_EQ(rowIds(m.computeRows()), u"x1,x2,x3,x4"_s);
    m.inStockOnly = false;
    EXPECT_EQ(rowIds(m.computeRows()), u"x1,x2,x3,x5,x4"_s);
    m.sortKey = u"latest"_s;
    // Latest first is not the soonest order reversed: x2 and x3 expire on the same day and keep
    // their stock order.
    EXPECT_EQ(rowIds(m.computeRows()), u"x4,x5,x2,x3,x1"_s);
    m.sortKey = u"value"_s;
    // Values are 50 for x2, 20 for x1, 8 for x4 (four loose units at 2), 5 for x3 and 0 for x5.
    EXPECT_EQ(rowIds(m.computeRows()), u"x2,x1,x4,x3,x5"_s);
    m.sortKey = u"name"_s;
    EXPECT_EQ(rowIds(m.computeRows()), u"x5,x1,x4,x2,x3"_s);
    m.sortKey = u"soonest"_s;
    m.bucket = u"d30"_s;
    // Expired items are not part of d30, so x1 is out. x5 is in, as inStockOnly is still off.
    EXPECT_EQ(rowIds(m.computeRows()), u"x2,x3,x5"_s);
    m.category = u"A"_s;
    EXPECT_EQ(rowIds(m.computeRows()), u"x3"_s);
    m.resetFilters();
    m.setDates(u"2025-03-15"_s, u"2026-12-31"_s);
    EXPECT_EQ(m.bucket, u"all"_s);
    // A date range is not bound by the 180 days, so x6 appears. x5 is gone although its date fits,
    // because resetFilters() turned the stock filter on again.
    EXPECT_EQ(rowIds(m.computeRows()), u"x2,x3,x4,x6"_s);
    EXPECT_EQ(ExpiryModel(7, u"d90"_s).bucket, u"d90"_s);
}

// A range is of calendar days, and an expiry is one: an item that expires
// on the first or the last day of the range is in it in every time zone (read
// as midnight UTC it fell on the evening before west of Greenwich).
TEST_F(ExpiryPage, DateRangeHoldsTheExpiryDayItself)
{
    const struct {
        const char *from;
        const char *to;
        const char *ids;
    } cases[] = {
        {"2025-03-20", "2025-03-20", "x2,x3"},
        {"2025-03-20", "", "x2,x3,x4,x6"},
        {"", "2025-03-20", "x1,x2,x3"},
        {"2025-03-21", "2025-05-01", "x4"},
        {"2025-05-01", "2025-05-01", "x4"},
        {"2025-03-02", "2025-03-19", ""},
    };
    for (const auto &c : cases) {
        ExpiryModel m(7, std::nullopt);
        // An empty end leaves that side open: from 20 March on reaches x6 in 2026, and up to 20
        // March takes in the expired x1. The model is new for each case, so no range carries over.
        m.setDates(QString::fromLatin1(c.from), QString::fromLatin1(c.to));
        EXPECT_EQ(rowIds(m.computeRows()), QString::fromLatin1(c.ids)) << c.from << " to " << c.to;
    }
}

TEST_F(ExpiryPage, TilesCountEveryDatedItem)
{
    const QList<ExpiryModel::Tile> tiles = ExpiryModel(7, std::nullopt).tiles();
    ASSERT_EQ(tiles.size(), 5);
    EXPECT_EQ(tiles[0].value, u"1"_s);
    // The tiles do not ask for stock: x5, with no units left, is counted here with x2 and x3.
    EXPECT_EQ(tiles[1].value, u"3"_s);
    EXPECT_EQ(tiles[2].value, u"1"_s);
    EXPECT_EQ(tiles[3].value, u"0"_s);
    // 2×10 + 50 + 5 + 4 loose × 2 (cost 8 per pack of 4).
    EXPECT_EQ(tiles[4].value, u"83.00"_s);
}

// The rows and the tiles come from one walk over the stock: another
// pharmacy's items, an empty or null expiry and an item past the tiles'
// 180 days (its value read only for its row) each keep their rule.
TEST_F(ExpiryPage, OneWalkKeepsTheRulesOfRowsAndTiles)
{
    // These items replace the fixture's own, as the expected ids and sums below contain none of
    // the x items.
    putItems({R"({"id":"a1","pharmacyId":7,"name":"Old","qty":2,"unitCostPrice":10,"expiryDate":"2025-03-01"})",
              R"({"id":"a2","pharmacyId":8,"name":"Elsewhere","qty":1,"unitCostPrice":100,"expiryDate":"2025-03-10"})",
              R"({"id":"a3","pharmacyId":7,"name":"Today","qty":1,"unitCostPrice":7,"expiryDate":"2025-03-08"})",
              R"({"id":"a4","pharmacyId":7,"name":"Blank","qty":1,"unitCostPrice":3,"expiryDate":""})",
              R"({"id":"a5","pharmacyId":7,"name":"Null","qty":1,"unitCostPrice":3,"expiryDate":null})",
              R"({"id":"a6","pharmacyId":7,"name":"Next year","qty":2,"unitCostPrice":4,"expiryDate":"2026-06-01"})",
              R"({"id":"a7","pharmacyId":7,"name":"Sold out","qty":0,"unitCostPrice":9,"expiryDate":"2025-03-09"})"});
    // The total covers the listed rows only: a1 gives 2×10 and a3 gives 7, so 27.00, and adding
    // the sold-out a7 does not change it. a6 is worth 2×4 = 8.00 and shows up only when a date
    // range reaches it.
    const struct {
        const char *bucket;
        const char *from;
        const char *to;
        bool inStockOnly;
        const char *ids;
        const char *total;
    } cases[] = {
        {"all", "", "", true, "a1,a3", "27.00"},
        {"all", "", "", false, "a1,a3,a7", "27.00"},
        {"d30", "", "", false, "a3,a7", "7.00"},
        {"expired", "", "", true, "a1", "20.00"},
        {"d180", "", "", true, "", "0.00"},
        {"all", "2026-01-01", "2026-12-31", true, "a6", "8.00"},
    };
    for (const auto &c : cases) {
        ExpiryModel m(7, QString::fromLatin1(c.bucket));
        m.inStockOnly = c.inStockOnly;
        // Tests the first character, which is zero for an empty text. Without a range setDates()
        // is not called, and the window given to the constructor does the filtering.
        if (*c.from)
            m.setDates(QString::fromLatin1(c.from), QString::fromLatin1(c.to));
        // rows() and totalsValue() below read what this call has stored, so it must come after the
        // filters are set.
        m.render();
        EXPECT_EQ(rowIds(m.rows()), QString::fromLatin1(c.ids)) << c.bucket << c.from;
        EXPECT_EQ(m.totalsValue(), format::money(Value(QString::fromLatin1(c.total).toDouble()))) << c.bucket;
    }
    // a1 is the one expired item; a3 and the sold-out a7 are the two within 30 days. Items with a
    // blank or null date fall in no window.
    QStringList tiles;
    for (const ExpiryModel::Tile &t : ExpiryModel(7, std::nullopt).tiles())
        tiles << t.value;
    // Within 180 days: 2×10 + 7 + 0 (sold out); next year's stock is not at risk yet.
    EXPECT_EQ(tiles.join(u','), u"1,2,0,0,27.00"_s);
}

// A large stock is read on the thread pool over a copy of the books: the same
// rows and figures as read at once, under the same filters; the tiles wait
// with their labels.
TEST_F(ExpiryPage, ReadAwayGivesWhatIsReadAtOnce)
{
    ExpiryModel m(7, std::nullopt);
    m.inStockOnly = false;
    m.sortKey = u"value"_s;
    // The window changes between the two readings, so a reading that kept the filters of the first
    // would fail on the second.
    for (const char *bucket : {"all", "d30"}) {
        m.bucket = QString::fromLatin1(bucket);
        // waitFor() blocks until the coroutine has finished. The reading comes back as a value and
        // is compared here without being stored in the model.
        const ExpiryModel::Reading read = QCoro::waitFor(m.readAway());
        EXPECT_EQ(rowIds(read.rows), rowIds(m.computeRows())) << bucket;
        QStringList away, atOnce;
        for (const auto &t : read.tiles)
            away << t.value;
        for (const auto &t : m.tiles())
            atOnce << t.value;
        EXPECT_EQ(away, atOnce) << bucket;
    }
    const QList<ExpiryModel::Tile> loading = ExpiryModel::loadingTiles();
    const QList<ExpiryModel::Tile> shown = m.tiles();
    // The loop indexes both lists by the same number, so unequal sizes must end the test here.
    ASSERT_EQ(loading.size(), shown.size());
    for (qsizetype i = 0; i < loading.size(); ++i) {
        EXPECT_EQ(loading[i].label, shown[i].label);
        EXPECT_EQ(loading[i].value, u"…"_s);
    }
    // Rows computed elsewhere become the model's own through keep(), with no render().
    m.keep(m.computeRows());
    EXPECT_EQ(rowIds(m.rows()), rowIds(m.computeRows()));
}

TEST_F(ExpiryPage, SelectionAndBulkSets)
{
    ExpiryModel m(7, std::nullopt);
    m.render();
    // With nothing selected, the actions take all the rows shown, and returnItemName() takes the
    // first of them.
    EXPECT_EQ(idsOf(m.writeOffRecords().value()), u"x1,x2,x3,x4"_s);
    EXPECT_EQ(m.returnItemName().value(), u"Expired \"old\""_s);
    m.setAllSelected(true);
    m.setRowSelected(u"x1"_s, false);
    // allSelected() keeps the last setAllSelected() value and does not follow single rows: it is
    // still true with x1 taken out. The real set comes from selectedOrAll().
    EXPECT_TRUE(m.allSelected());
    EXPECT_EQ(idsOf(m.selectedOrAll()), u"x2,x3,x4"_s);
    m.setAllSelected(false);
    m.setRowSelected(u"x4"_s, true);
    // Loose units only: written off as well.
    EXPECT_EQ(idsOf(m.writeOffRecords().value()), u"x4"_s);
    m.render();
    // render() drops the selection, so a choice does not outlive a new reading of the rows.
    EXPECT_FALSE(m.isSelected(u"x4"_s));
    m.search = u"nothing"_s;
    m.render();
    EXPECT_EQ(m.writeOffRecords().msg(), u"لا توجد أصناف بكمية قابلة للإتلاف"_s);
    EXPECT_EQ(m.csvText().msg(), u"لا توجد نتائج لتصديرها"_s);
    EXPECT_EQ(m.discountRecords().msg(), u"لا توجد أصناف لتطبيق الخصم عليها"_s);
    EXPECT_EQ(m.returnItemName().msg(), u"حدّد صنفًا لإرجاعه"_s);
}

TEST_F(ExpiryPage, CsvAndLinks)
{
    ExpiryModel m(7, std::nullopt);
    m.bucket = u"expired"_s;
    m.render();
    // The barcode gets a leading apostrophe because spreadsheets run a cell that begins with "="
    // as a formula. Quotes inside a text are doubled and numbers stay unquoted. From 8 March back
    // to 1 March is -7 days, and 2×10 gives 20.00.
    EXPECT_EQ(m.csvText().value(),
              u"الباركود,الاسم,التصنيف,الكمية,تاريخ الانتهاء,الأيام المتبقية,قيمة معرّضة للخطر,الحالة\n"
              uR"("'=cmd","Expired ""old""","A",2,"2025-03-01",-7,20.00,"منتهي")"_s);
    EXPECT_EQ(m.csvFileName(), u"expiry-2025-03-08.csv"_s);
    EXPECT_EQ(ExpiryModel::ledgerLocation(m.rows().first().item),
              u"/app/item-ledger?item=Expired%20%22old%22"_s);
    // The printed line is not parsed by anything, so it has neither the apostrophe nor the doubled
    // quotes.
    EXPECT_EQ(m.printLines().first().join(u'|'), u"=cmd|Expired \"old\"|—|A|2|2025-03-01|منتهي منذ 7 يوم|20.00|منتهي"_s);
}

TEST_F(ExpiryPage, WriteOffs)
{
    // This copy keeps qty 5 throughout the test, even after the store has gone down to 0.
    const Record x3 = stockItem("x3");
    // The estimate stops at the balance: 10 asked, 5 held at a cost of 1, so 5. Arabic-Indic
    // digits are read the same way.
    EXPECT_DOUBLE_EQ(WriteOffModel::lossEstimate(u"10"_s, {}, x3), 5);
    EXPECT_DOUBLE_EQ(WriteOffModel::lossEstimate(u"١٠"_s, {}, x3), 5);
    EXPECT_DOUBLE_EQ(WriteOffModel::lossEstimate(u"-2"_s, {}, x3), 0);
    EXPECT_DOUBLE_EQ(WriteOffModel::lossEstimate(u"e"_s, {}, x3), 0);
    EXPECT_FALSE(WriteOffModel::hasLooseUnits(x3));
    // The estimate shows 0 for a negative amount, but the write-off itself refuses it.
    EXPECT_EQ(WriteOffModel::writeOff(7, x3, u"-2"_s, {}, u"أخرى"_s).msg(),
              u"الكمية المطلوب إتلافها غير متاحة في المخزون"_s);
    EXPECT_EQ(WriteOffModel::writeOff(7, x3, u"1e400"_s, {}, u"أخرى"_s).msg(),
              models::NumberReader::notANumberMessage());
    // Asking for more than the balance is not refused: the 5 in stock are written off and the
    // message names 5, not 10.
    EXPECT_EQ(WriteOffModel::writeOff(7, x3, u"10"_s, {}, u"منتهي الصلاحية"_s).value(),
              u"تم إتلاف 5 من \"Soon too\" — خسارة 5.00 ل.س"_s);
    EXPECT_EQ(stockItem("x3").value(u"qty"_s), Value(0));
    EXPECT_EQ(WriteOffModel::openSingle(7, Value(u"x3"_s))->msg(), u"لا توجد كمية في المخزون لإتلافها"_s);
    // An unknown id gives no result at all, unlike an item without stock, which gives a result
    // with a message.
    EXPECT_FALSE(WriteOffModel::openSingle(7, Value(u"gone"_s)));

    List both;
    both.append(stockItem("x1"));
    both.append(x3); // its balance is gone by now
    // Goes by the balance in the store, not the one in the records passed in: x3 is skipped and
    // only x1 counts, 2×10 = 20. On the second call nothing is left, and that is a refusal.
    EXPECT_EQ(WriteOffModel::bulkWriteOff(7, both, u"منتهي الصلاحية"_s).value(), u"تم إتلاف 1 صنف — خسارة 20.00 ل.س"_s);
    EXPECT_EQ(WriteOffModel::bulkWriteOff(7, both, u"منتهي الصلاحية"_s).msg(), u"لم يُتلَف أي صنف"_s);
    EXPECT_EQ(WriteOffModel::bulkCountText(1), u" 1 صنف"_s);
    EXPECT_EQ(WriteOffModel::bulkCountText(3), u" 3 صنفاً"_s);
    EXPECT_EQ(WriteOffModel::saveExpiry(7, Value(u"x6"_s), u""_s).msg(), u"اختر تاريخًا"_s);
    EXPECT_EQ(WriteOffModel::openSingle(7, Value(u"x5"_s))->msg(), u"لا توجد كمية في المخزون لإتلافها"_s);
    ASSERT_TRUE(WriteOffModel::saveExpiry(7, Value(u"x6"_s), u"2027-01-01"_s));
    EXPECT_EQ(stockItem("x6").value(u"expiryDate"_s), Value(u"2027-01-01"_s));
}

// An item that holds loose units only (4 to a pack at 8: 2 a unit) is
// written off from the page, singly and in bulk.
TEST_F(ExpiryPage, LooseUnitsAreWrittenOff)
{
    const Record x4 = stockItem("x4");
    // The dereference gives the result for the item found, and that result must itself be a
    // success: four loose units are enough although qty is 0.
    ASSERT_TRUE(*WriteOffModel::openSingle(7, Value(u"x4"_s)));
    EXPECT_TRUE(WriteOffModel::hasLooseUnits(x4));
    EXPECT_EQ(WriteOffModel::itemParagraph(x4), u"Loose only\nتاريخ الانتهاء: 2025-05-01 · الرصيد الحالي: 0 + 4 وحدة فرط"_s);
    // Loose units are limited to the balance too: 9 asked, 4 held, each at 8 / 4 = 2, so 8.
    EXPECT_DOUBLE_EQ(WriteOffModel::lossEstimate(u"0"_s, u"9"_s, x4), 8);
    EXPECT_EQ(WriteOffModel::writeOff(7, x4, u"0"_s, u"3"_s, u"أخرى"_s).value(),
              u"تم إتلاف 3 وحدة فرط من \"Loose only\" — خسارة 6.00 ل.س"_s);
    EXPECT_EQ(stockItem("x4").value(u"looseQty"_s), Value(1));

    List loose;
    // Read again, because x4 above still says four loose units. One is left, so the bulk loss is
    // 2.
    loose.append(stockItem("x4"));
    EXPECT_DOUBLE_EQ(WriteOffModel::bulkTotal(loose), 2);
    EXPECT_EQ(WriteOffModel::bulkWriteOff(7, loose, u"منتهي الصلاحية"_s).value(), u"تم إتلاف 1 صنف — خسارة 2.00 ل.س"_s);
    EXPECT_EQ(stockItem("x4").value(u"looseQty"_s), Value(0));
}

} // namespace
