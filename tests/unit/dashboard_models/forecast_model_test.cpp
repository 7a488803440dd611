// The forecast page: next week's sales from the last 30 days, the latest
// price per item and supplier, the reorder tables as shown, and the reorder
// plan's CSV to the byte (numbers, quoting, text that a spreadsheet would run).

#include "models/forecast/forecast_model.h"

#include "core/format/csv_writer.h"
#include "core/format/money.h"
#include "core/js/js_dates.h"
#include "support/acc_store_test.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vamlor;
using namespace vamlor::test::accstore;
using namespace Qt::StringLiterals;
using acc::AccountingDB;
using models::ForecastModel;

namespace {

// Stock, sales and purchases under pharmacyId 7 are what the model reads; those stored under 8
// must leave no trace in its tables.
const js::Value kForecastPid(7);

class ForecastModelTest : public StoreTest<>
{
protected:
    // Thirty days before this clock is 13 February 2026, 10:00, the edge that the sales below are
    // placed around.
    ForecastModelTest() : StoreTest(localMs(2026, 3, 15, 10, 0), 9) {}

    void SetUp() override
    {
        StoreTest::SetUp();
        format::setCurrentCurrencySymbol(u"ل.س"_s);
    }

    // Takes a QString rather than a literal because several tests fill in dates with arg first.
    // The text must be a JSON array holding the whole collection.
    static void put(const QString &key, const QString &text)
    {
        db().accWriteAll(key, json(text.toUtf8().constData()).toArray());
    }

    // Built with the fixture, before SetUp and before a test stores its records. The tests rely on
    // each table being read from the books when it is asked for, not at construction.
    ForecastModel model{kForecastPid};
};

TEST_F(ForecastModelTest, NextWeekIsSevenTimesTheDailyPaceOfTheLast30Days)
{
    put(AccountingDB::kStock(), uR"j([
      {"id":"i1","pharmacyId":7,"name":"أموكسيل"},
      {"id":"i2","pharmacyId":7,"name":"بنادول"}
    ])j"_s);
    // 2,592,000,000 ms is 30 times 86,400,000, exactly 30 days. A sale at that instant still
    // counts, and one a millisecond earlier does not.
    const QString since = js::toIsoJs(QDateTime::fromMSecsSinceEpoch(clock_.nowMs() - 2'592'000'000LL, Qt::UTC));
    const QString before = js::toIsoJs(QDateTime::fromMSecsSinceEpoch(clock_.nowMs() - 2'592'000'001LL, Qt::UTC));
    // The lines that must not count carry 50, 99 or 500 units, which would swamp the real totals
    // of 10 and 7. Item i3 has no stock record, and one line names no item at all.
    put(AccountingDB::kSales(), uR"j([
      {"id":"s1","pharmacyId":7,"date":"%1","items":[
         {"stockId":"i2","qty":3},{"qty":50},{"stockId":"i3","qty":99},{"stockId":"i1","qty":10}]},
      {"id":"s2","pharmacyId":7,"date":"%2","items":[{"stockId":"i2","qty":4}]},
      {"id":"s3","pharmacyId":7,"date":"%3","items":[{"stockId":"i1","qty":500}]},
      {"id":"s4","pharmacyId":7,"date":"junk","items":[{"stockId":"i1","qty":500}]},
      {"id":"s5","pharmacyId":8,"date":"%1","items":[{"stockId":"i1","qty":500}]}
    ])j"_s.arg(localIso(2026, 3, 14), since, before));

    const QList<models::ForecastRow> rows = model.forecastRows(clock_.nowMs());
    ASSERT_EQ(rows.size(), 2) << "a line without a stock item, or with a deleted one, counts nowhere";
    // The larger forecast comes first, although i2 appears earlier in the sales.
    EXPECT_EQ(rows.at(0).name, u"أموكسيل"_s);
    const models::ForecastTable table = model.forecastTable(clock_.nowMs());
    ASSERT_EQ(table.rows.size(), 2);
    // 10 units in 30 days: 0.33 a day, 2.33 a week, shown as 3.
    EXPECT_EQ(table.rows.at(0), (QStringList{u"أموكسيل"_s, u"0.33"_s, u"3"_s}));
    // 3 + 4 (sold at the first instant of the window) = 7: 1.63 a week.
    EXPECT_EQ(table.rows.at(1), (QStringList{u"بنادول"_s, u"0.23"_s, u"2"_s}));
}

TEST_F(ForecastModelTest, ThePageReadsTheWindowOnceAndShowsWhatEachTableReadsAlone)
{
    put(AccountingDB::kStock(), uR"j([
      {"id":"i1","pharmacyId":7,"name":"أموكسيل","qty":2,"unitCostPrice":4},
      {"id":"i2","pharmacyId":7,"name":"بنادول","qty":500}
    ])j"_s);
    // Sold at the edges of both windows: 30 times 24 hours and 30 calendar
    // days differ by the hour of a clock change in one of the zones.
    put(AccountingDB::kSales(), uR"j([
      {"id":"s1","pharmacyId":7,"date":"%1","items":[{"stockId":"i1","qty":10},{"stockId":"i2","qty":3}]},
      {"id":"s2","pharmacyId":7,"date":"%2","items":[{"stockId":"i1","qty":5}]},
      {"id":"s3","pharmacyId":7,"date":"%3","items":[{"stockId":"i1","qty":7}]}
    ])j"_s.arg(localIso(2026, 3, 14), localIso(2026, 2, 13, 10, 30), localIso(2026, 2, 13, 9, 30)));
    // The combined reading is checked against each table read alone. One sale lies 30 minutes
    // inside the 30 days and one 30 minutes outside, so tables that drew the edge differently
    // would show it here.
    const models::ForecastTables tables = model.tables(clock_.nowMs());
    EXPECT_EQ(tables.forecast.rows, model.forecastTable(clock_.nowMs()).rows);
    EXPECT_EQ(tables.suggestions.rows, model.suggestionsTable().rows);
    // Neither item has a reorder level, so the suggestion comes from the pace of sales: i1 has 2
    // left after selling 15 in the window, while i2 has 500 against 3 sold.
    ASSERT_EQ(tables.suggestions.rows.size(), 1);
    EXPECT_EQ(tables.suggestions.rows.at(0).at(0), u"أموكسيل"_s);
    EXPECT_EQ(tables.plan.rows, model.planTable().rows);
    EXPECT_EQ(tables.prices.rows, model.priceTable().rows);
}

TEST_F(ForecastModelTest, EqualForecastsKeepTheOrderTheirItemsWereFirstSold)
{
    put(AccountingDB::kStock(), uR"j([{"id":"a","pharmacyId":7,"name":"A"},{"id":"b","pharmacyId":7,"name":"B"},
                                  {"id":"c","pharmacyId":7,"name":"C"}])j"_s);
    put(AccountingDB::kSales(), uR"j([{"id":"s","pharmacyId":7,"date":"%1","items":[
        {"stockId":"b","qty":6},{"stockId":"a","qty":6},{"stockId":"c","qty":9}]}])j"_s.arg(localIso(2026, 3, 15, 9)));
    QStringList names;
    for (const models::ForecastRow &r : model.forecastRows(clock_.nowMs()))
        names << r.name;
    // C leads with 9. B and A tie at 6, and B comes first because its line was sold first,
    // although A is stored first and sorts first by name.
    EXPECT_EQ(names, (QStringList{u"C"_s, u"B"_s, u"A"_s}));
}

TEST_F(ForecastModelTest, SupplierPricesCompareEachSuppliersLatestPrice)
{
    // Names are compared without surrounding spaces, so both spellings of أموكسيل meet. No row
    // comes from a blank name, from prices of 0, or from وحيد, whose second supplier belongs to
    // another pharmacy.
    put(AccountingDB::kPurchases(), uR"j([
      {"id":"p1","pharmacyId":7,"supplierName":"A","date":"2026-03-01T10:00:00.000Z","items":[
         {"name":" أموكسيل ","unitCost":100},{"name":"وحيد","unitCost":5},{"name":"  ","unitCost":9},
         {"name":"صفر","unitCost":0},{"name":"إيبو","unitCost":100}]},
      {"id":"p2","pharmacyId":7,"supplierName":"B","date":"2026-03-02T10:00:00.000Z","items":[
         {"name":"أموكسيل","unitCost":80},{"name":"صفر","unitCost":0},{"name":"إيبو","unitCost":80}]},
      {"id":"p3","pharmacyId":7,"supplierName":"A","date":"2026-03-05T10:00:00.000Z","items":[
         {"name":"أموكسيل","unitCost":120}]},
      {"id":"p4","pharmacyId":7,"supplierName":"B","date":"junk","items":[{"name":"أموكسيل","unitCost":10}]},
      {"id":"p5","pharmacyId":7,"supplierName":"B","date":"2026-03-02T10:00:00.000Z","items":[
         {"name":"أموكسيل","unitCost":70}]},
      {"id":"p6","pharmacyId":7,"date":"2026-03-03T10:00:00.000Z","items":[{"name":"دقيق","unitCost":0.004}]},
      {"id":"p7","pharmacyId":7,"supplierName":"C","date":"2026-03-03T10:00:00.000Z","items":[
         {"name":"دقيق","unitCost":0.004}]},
      {"id":"p8","pharmacyId":8,"supplierName":"Z","date":"2026-03-03T10:00:00.000Z","items":[
         {"name":"وحيد","unitCost":1}]}
    ])j"_s);
    const models::ForecastTable table = model.priceTable();
    ASSERT_EQ(table.rows.size(), 3);
    // A's later price (120) replaced its first; B's first of two equal dates
    // stays, and a purchase with an unreadable date replaces nothing.
    EXPECT_EQ(table.rows.at(0),
              (QStringList{u"أموكسيل"_s, u"B"_s, u"80.00 ل.س"_s, u"A"_s, u"120.00 ل.س"_s, u"33.3%"_s}));
    // The saving is measured against the dearest price: (100 - 80) / 100 is 20.0%, and for the row
    // above (120 - 80) / 120 is 33.3%.
    EXPECT_EQ(table.rows.at(1), (QStringList{u"إيبو"_s, u"B"_s, u"80.00 ل.س"_s, u"A"_s, u"100.00 ل.س"_s, u"20.0%"_s}));
    // Equal prices keep the order their suppliers were met; a dearest price
    // of 0.004 saves nothing.
    EXPECT_EQ(table.rows.at(2), (QStringList{u"دقيق"_s, u"غير محدد"_s, u"0.00 ل.س"_s, u"C"_s, u"0.00 ل.س"_s, u"0.0%"_s}));
}

TEST_F(ForecastModelTest, ReorderPlanShowsNoShelfAndNoMaximumAsADash)
{
    put(AccountingDB::kStock(), uR"j([
      {"id":"a","pharmacyId":7,"name":"أ","shelfLocation":"B-2","qty":2,"reorderLevel":5,"maxLevel":12,
       "unitCostPrice":2.5},
      {"id":"b","pharmacyId":7,"name":"ب","qty":1,"reorderLevel":2,"unitCostPrice":0.1}
    ])j"_s);
    const models::ForecastTable table = model.planTable();
    ASSERT_EQ(table.rows.size(), 2);
    // The order fills up to the maximum: 12 - 2 = 10 units at 2.5 cost 25.00. The item without a
    // maximum gets 1, its level of 2 less the 1 in hand.
    EXPECT_EQ(table.rows.at(0), (QStringList{u"أ"_s, u"B-2"_s, u"2.00"_s, u"5.00"_s, u"12.00"_s, u"10.00"_s,
                                             u"25.00 ل.س"_s}));
    EXPECT_EQ(table.rows.at(1), (QStringList{u"ب"_s, u"—"_s, u"1.00"_s, u"2.00"_s, u"—"_s, u"1.00"_s, u"0.10 ل.س"_s}));
}

TEST_F(ForecastModelTest, ReorderPlanCsvIsExactToTheByte)
{
    put(AccountingDB::kStock(), uR"j([
      {"id":"a","pharmacyId":7,"name":"=HYPERLINK(\"x\")","shelfLocation":"B-2","qty":2,"reorderLevel":5,
       "maxLevel":12,"unitCostPrice":2.5},
      {"id":"b","pharmacyId":7,"name":"Para \"500\"","qty":1,"reorderLevel":2,"unitCostPrice":0.1},
      {"id":"c","pharmacyId":7,"name":"-منقط","shelfLocation":"@رف","qty":0,"reorderLevel":1}
    ])j"_s);
    // The CSV is made from the plan's own values, not from the texts of planTable. A missing shelf
    // is thus an empty field and a missing maximum 0.0, where the page shows a dash for both.
    const auto text = ForecastModel::planCsv(model.plan());
    ASSERT_TRUE(text.isOk());
    // The three leading bytes are the UTF-8 byte order mark. Texts are quoted with inner quotes
    // doubled, and those starting with =, - or @ get an apostrophe in front so that a spreadsheet
    // takes them as text. Numbers stay bare, and no line break follows the last row.
    const QByteArray expected = QByteArray("\xEF\xBB\xBF") +
                                u"الصنف,الرف,المتاح,الحد الأدنى,الحد الأعلى,الكمية المقترحة,التكلفة التقديرية\n"
                                "\"'=HYPERLINK(\"\"x\"\")\",\"B-2\",2.0,5.0,12.0,10.0,25.0\n"
                                "\"Para \"\"500\"\"\",\"\",1.0,2.0,0.0,1.0,0.1\n"
                                "\"'-منقط\",\"'@رف\",0.0,1.0,0.0,1.0,0.0"_s.toUtf8();
    EXPECT_EQ(format::csv::fileBytes(text.value()), expected);
    EXPECT_EQ(ForecastModel::planFileName(1773568800123), u"reorder-plan-1773568800123.csv"_s);
}

TEST_F(ForecastModelTest, AnEmptyPlanIsRefusedAndNothingIsWritten)
{
    const auto text = ForecastModel::planCsv({});
    // The failure carries a message in place of a text, so a caller has to check isOk before it
    // takes value().
    ASSERT_FALSE(text.isOk());
    EXPECT_EQ(text.msg(), u"لا توجد أصناف بلغت حدّها الأدنى"_s);
}

TEST_F(ForecastModelTest, CsvNumbersAreShortestWithAtLeastOneDecimal)
{
    struct Case
    {
        double value;
        const char *text;
    };
    // A whole number gains .0, but the exponent forms stay as they are. 0.1 + 0.2 keeps all its
    // digits, because 0.3 would read back as a different double.
    for (const Case &c : {Case{12, "12.0"}, Case{2.5, "2.5"}, Case{0, "0.0"}, Case{-3, "-3.0"},
                          Case{0.1 + 0.2, "0.30000000000000004"}, Case{1e21, "1e+21"}, Case{1e-7, "1e-7"},
                          Case{123456.75, "123456.75"}})
        EXPECT_EQ(ForecastModel::csvNumber(c.value), QString::fromUtf8(c.text)) << c.text;
}

} // namespace
