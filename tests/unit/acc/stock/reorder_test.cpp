/*
 * Checks what recent sales suggest buying, what the stock levels say to order, and the day shift
 * that keeps the local clock time. The first two write records through the fixture's store and
 * read the answer back for pharmacy 7. Suggestions also depend on the fixture's fixed clock,
 * because the 30-day window ends there. The day shift touches no store but follows the process
 * time zone, so its table holds results for two zones and the test skips under others.
 */
#include "stock_fixture.h"

#include <cmath>

using namespace vamlor;
using namespace vamlor::test::stock;
using namespace Qt::StringLiterals;

namespace {

// The id is built from the date alone, so sales on the same date share an id, and the suggestions
// still count the lines of each.
Record sale(const QString &date, const char *items, const Value &pid = 7)
{
    Record r;
    r.insert(u"id"_s, QString(u"sl"_s + date));
    r.insert(u"pharmacyId"_s, pid);
    r.insert(u"date"_s, date);
    r.insert(u"items"_s, json(items));
    return r;
}

// Swaps the full stock record for its id, so that an expected row fits on one line; the order of
// the fields stays part of the comparison.
QString rowText(const Record &row)
{
    Record r = row;
    r.insert(u"item"_s, row.value(u"item"_s).toMap().value(u"id"_s));
    return txt(r);
}

// ---- suggestions (today is 10 March 2025, 10:00) --------------------------------------

using Suggestions = StockTest;

// The pace is the quantity sold divided by 30, and the days left are the available quantity
// divided by the pace. For fast, 60 / 30 = 2.0 a day and 15 / 2 = 7.5, shown as 8; slow sells as
// much but has 25, enough for 12.5 days, and gets no row. A sale line with only a name adds
// nothing, or fast would reach 69.
TEST_F(Suggestions, PaceOfTheLast30Days)
{
    putStock({R"({"id":"fast","pharmacyId":7,"qty":15})",
              R"({"id":"slow","pharmacyId":7,"qty":25})",
              R"({"id":"over","pharmacyId":7,"qty":2,"reservedQty":5})",
              R"({"id":"one","pharmacyId":7,"qty":0})",
              R"({"id":"mixed","pharmacyId":7,"qty":1})",
              R"({"id":"odd","pharmacyId":7,"qty":0})",
              R"({"id":"edge","pharmacyId":7,"qty":0})",
              R"({"id":"none","pharmacyId":7,"qty":0})"});
    const QString recent = localIso(2025, 3, 1, 12);
    // Lines for one item add up: mixed sells 2 + 10 = 12, so 0.4 a day, and its single piece lasts
    // 2.5 days, shown as 3. The item none has only an unreadable date and another pharmacy's sale,
    // so it gets no row.
    List sales{
        sale(recent, R"([{"stockId":"fast","qty":60},{"stockId":"slow","qty":"60"},{"name":"fast","qty":9}])"),
        sale(recent, R"([{"stockId":"over","qty":30},{"stockId":"one","qty":1},{"stockId":"odd","qty":31}])"),
        sale(recent, R"([{"stockId":"mixed","qty":2},{"stockId":"mixed","unit":"loose","qty":10}])"),
        // Thirty calendar days back: from the same clock time on.
        sale(localIso(2025, 2, 8, 9, 59, 59), R"([{"stockId":"edge","qty":100}])"),
        sale(localIso(2025, 2, 8, 10, 0, 0), R"([{"stockId":"edge","qty":3}])"),
        sale(u"not a date"_s, R"([{"stockId":"none","qty":100}])"),
        sale(recent, R"([{"stockId":"none","qty":100}])", 8),
    };
    db().accWriteAll(AccountingDB::kSales(), sales);

    QStringList rows;
    for (const Value &v : db().reorderSuggestions(7))
        rows << rowText(v.toMap());
    // Rows run from the fewest days left upwards, and the four at 0 keep their stored order. For
    // over, 2 - 5 = -3 is available, yet its days stop at 0.
    EXPECT_EQ(rows, (QStringList{
                        uR"({"item":"over","avgDaily":"1.0","daysLeft":0,"suggestedQty":30})"_s,
                        uR"({"item":"one","avgDaily":"0.0","daysLeft":0,"suggestedQty":1})"_s,
                        // 31 sold in 30 days is 31 to order, not 32.
                        uR"({"item":"odd","avgDaily":"1.0","daysLeft":0,"suggestedQty":31})"_s,
                        uR"({"item":"edge","avgDaily":"0.1","daysLeft":0,"suggestedQty":3})"_s,
                        uR"({"item":"mixed","avgDaily":"0.4","daysLeft":3,"suggestedQty":12})"_s,
                        uR"({"item":"fast","avgDaily":"2.0","daysLeft":8,"suggestedQty":60})"_s,
                    }));
}

// ---- plan ------------------------------------------------------------------------------

struct PlanRow
{
    const char *name;
    const char *item;
    const char *expected; // row without item, "" for none
};
STOCK_PRINTS_NAME(PlanRow)

class Plan : public StockTest, public ::testing::WithParamInterface<PlanRow>
{
};

// An item is planned when its minimum is above 0 and the available quantity is at or below it, or
// when needsReorder is set. The order fills up to maxLevel if that is above 0, else to the
// minimum, else to 0. UpToMax gives 50 - 8 = 42 and costs 42 * 3 = 126.
TEST_P(Plan, OrderQuantity)
{
    const PlanRow &r = GetParam();
    putStock({r.item});
    const List plan = db().reorderPlan(7);
    if (!*r.expected) {
        EXPECT_TRUE(plan.isEmpty());
        return;
    }
    // Stops on a wrong count, since first() below needs a row.
    ASSERT_EQ(plan.size(), 1);
    Record row = plan.first().toMap();
    EXPECT_EQ(row.value(u"item"_s).toMap(), rec(r.item));
    row.remove(u"item"_s);
    // NaN prints as null in JSON; the number itself is checked apart.
    EXPECT_EQ(txt(row), QString::fromLatin1(r.expected));
}

// ZeroMinNotFlagged has -5 available and is still left out, as a minimum of 0 triggers nothing by
// itself. FractionalRoundsUp lacks 10 - 4.5 = 5.5 and orders 6. FlaggedButFull comes to 20 - 30 =
// -10, keeps its row and orders 0.
INSTANTIATE_TEST_SUITE_P(
    Stock, Plan,
    ::testing::Values(
        PlanRow{"UpToMax", R"({"id":"a","pharmacyId":7,"reorderLevel":10,"maxLevel":50,"qty":8,"reservedQty":0,"unitCostPrice":3})",
                R"({"available":8,"min":10,"max":50,"orderQty":42,"estCost":126})"},
        PlanRow{"NoMaxUpToMin", R"({"id":"a","pharmacyId":7,"reorderLevel":10,"qty":8,"unitCostPrice":3})",
                R"({"available":8,"min":10,"max":null,"orderQty":2,"estCost":6})"},
        PlanRow{"MaxZeroUpToMin", R"({"id":"a","pharmacyId":7,"reorderLevel":10,"maxLevel":0,"qty":8,"unitCostPrice":3})",
                R"({"available":8,"min":10,"max":0,"orderQty":2,"estCost":6})"},
        PlanRow{"AboveMin", R"({"id":"a","pharmacyId":7,"reorderLevel":10,"maxLevel":50,"qty":11,"unitCostPrice":3})", ""},
        PlanRow{"AboveMinFlagged",
                R"({"id":"a","pharmacyId":7,"reorderLevel":10,"maxLevel":50,"qty":11,"needsReorder":true,"unitCostPrice":3})",
                R"({"available":11,"min":10,"max":50,"orderQty":39,"estCost":117})"},
        PlanRow{"ZeroMinFlagged",
                R"({"id":"a","pharmacyId":7,"reorderLevel":0,"maxLevel":20,"qty":5,"needsReorder":true,"unitCostPrice":"2"})",
                R"({"available":5,"min":0,"max":20,"orderQty":15,"estCost":30})"},
        PlanRow{"ZeroMinNotFlagged", R"({"id":"a","pharmacyId":7,"reorderLevel":0,"maxLevel":20,"qty":-5})", ""},
        PlanRow{"FractionalRoundsUp", R"({"id":"a","pharmacyId":7,"reorderLevel":10,"qty":4.5,"unitCostPrice":1})",
                R"({"available":4.5,"min":10,"max":null,"orderQty":6,"estCost":6})"},
        PlanRow{"ReservedHeldBack", R"({"id":"a","pharmacyId":7,"reorderLevel":10,"qty":12,"reservedQty":4,"unitCostPrice":1})",
                R"({"available":8,"min":10,"max":null,"orderQty":2,"estCost":2})"},
        PlanRow{"FlaggedButFull",
                R"({"id":"a","pharmacyId":7,"reorderLevel":10,"maxLevel":20,"qty":30,"needsReorder":1,"unitCostPrice":1})",
                R"({"available":30,"min":10,"max":20,"orderQty":0,"estCost":0})"},
        PlanRow{"FlaggedWithoutLevelsFillsToNothing",
                R"({"id":"a","pharmacyId":7,"qty":-3,"needsReorder":true,"unitCostPrice":1})",
                R"({"available":-3,"min":null,"max":null,"orderQty":3,"estCost":3})"},
        PlanRow{"FlaggedWithoutMinFillsToMax",
                R"({"id":"a","pharmacyId":7,"maxLevel":12,"qty":2,"needsReorder":true,"unitCostPrice":1})",
                R"({"available":2,"min":null,"max":12,"orderQty":10,"estCost":10})"},
        PlanRow{"NoCost", R"({"id":"a","pharmacyId":7,"reorderLevel":10,"qty":8})",
                R"({"available":8,"min":10,"max":null,"orderQty":2,"estCost":null})"},
        PlanRow{"OtherPharmacy", R"({"id":"a","pharmacyId":8,"reorderLevel":10,"qty":8})", ""}),
    vamlor::test::CaseName());

TEST_F(Plan, NumbersThatAreNotNumbers)
{
    putStock({R"({"id":"a","pharmacyId":7,"reorderLevel":10,"qty":8})"});
    const Record row = db().reorderPlan(7).first().toMap();
    EXPECT_TRUE(std::isnan(row.value(u"max"_s).toDouble()));
    EXPECT_TRUE(std::isnan(row.value(u"estCost"_s).toDouble()));
}

TEST_F(Plan, MostUrgentFirstUnreadableMinimumLast)
{
    // The sort key is the minimum less the available quantity, not the order quantity: short5
    // lacks 5 and leads, although atMin, which lacks 0, would order 9 - 3 = 6. short2 and
    // alsoShort2 both lack 2 and keep their stored order.
    putStock({R"({"id":"flaggedNoMin","pharmacyId":7,"qty":1,"needsReorder":true})",
              R"({"id":"short2","pharmacyId":7,"reorderLevel":10,"qty":8})",
              R"({"id":"short5","pharmacyId":7,"reorderLevel":10,"qty":5})",
              R"({"id":"alsoShort2","pharmacyId":7,"reorderLevel":4,"qty":2})",
              R"({"id":"atMin","pharmacyId":7,"reorderLevel":3,"qty":3,"maxLevel":9})"});
    QStringList ids;
    for (const Value &v : db().reorderPlan(7))
        ids << v.toMap().value(u"item"_s).toMap().value(u"id"_s).toString();
    EXPECT_EQ(ids.join(u','), u"short5,short2,alsoShort2,atMin,flaggedNoMin"_s);
}

// ---- same wall-clock time some days later ------------------------------------------------

struct AddDaysRow
{
    const char *name;
    int y, m, d, h, mi;
    int days;
    const char *damascus; // local result "yyyy-MM-dd HH:mm"
    const char *newYork;
};
STOCK_PRINTS_NAME(AddDaysRow)

class AddDays : public ::testing::TestWithParam<AddDaysRow>
{
};

TEST_P(AddDays, KeepsTheWallClock)
{
    const AddDaysRow &r = GetParam();
    // Local time conversions follow the process zone, so the same variable picks the expected
    // column.
    const QByteArray zone = qgetenv("TZ");
    const char *expected = zone == "Asia/Damascus" ? r.damascus : zone == "America/New_York" ? r.newYork : nullptr;
    if (!expected)
        GTEST_SKIP() << "no expectation for this time zone";
    const qint64 out = AccountingDB::addDaysLocal(localMs(r.y, r.m, r.d, r.h, r.mi, 7, 250), r.days);
    const QDateTime local = QDateTime::fromMSecsSinceEpoch(out, Qt::LocalTime);
    EXPECT_EQ(local.toString(u"yyyy-MM-dd HH:mm"_s), QString::fromLatin1(expected));
    EXPECT_EQ(local.time().second(), 7);
    EXPECT_EQ(local.time().msec(), 250);
}

// BackOverNewYorkSpring crosses the clock change of 9 March 2025, where going back 30 times 24
// hours would give 09:00 in New York. The gap rows aim at a time that the clocks skip that night,
// and the result moves on by the skipped hour: 02:30 becomes 03:30.
INSTANTIATE_TEST_SUITE_P(
    Stock, AddDays,
    ::testing::Values(
        AddDaysRow{"BackOverNewYorkSpring", 2025, 3, 10, 10, 0, -30, "2025-02-08 10:00", "2025-02-08 10:00"},
        AddDaysRow{"IntoNewYorkGap", 2025, 3, 8, 2, 30, 1, "2025-03-09 02:30", "2025-03-09 03:30"},
        AddDaysRow{"IntoDamascusGap", 2021, 3, 25, 0, 30, 1, "2021-03-26 01:30", "2021-03-26 00:30"},
        AddDaysRow{"AcrossYearEnd", 2024, 12, 20, 23, 15, 15, "2025-01-04 23:15", "2025-01-04 23:15"},
        AddDaysRow{"LeapDay", 2024, 2, 28, 8, 0, 1, "2024-02-29 08:00", "2024-02-29 08:00"}),
    vamlor::test::CaseName());

} // namespace
