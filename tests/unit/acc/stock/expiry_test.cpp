/*
 * Checks how an expiry value becomes a number of days, a status and a bucket, and how stock lists
 * and values are drawn from a pharmacy's items. The day count comes first: status and buckets are
 * bands over it, so the tables sit on the edges of those bands. Days are calendar days in local
 * time, which is why instants and nights with a clock change have their own tests. The later tests
 * fill the stock first and then query one pharmacy, with items of another beside them to show that
 * nothing leaks across.
 */
#include "stock_fixture.h"

using namespace vamlor;
using namespace vamlor::test::stock;
using namespace Qt::StringLiterals;

namespace {

// ---- day count, status and window (today is 10 March 2025) ------------------------

struct ExpiryRow
{
    const char *name;
    const char *value; // JSON
    // False for values that give no date; days is then not compared, and the value must count as
    // not expired.
    bool hasDays;
    qint64 days;
    const char *label;
    const char *cls;
    const char *bucket; // "" for none
};
STOCK_PRINTS_NAME(ExpiryRow)

class Expiry : public StockTest, public ::testing::WithParamInterface<ExpiryRow>
{
};

TEST_P(Expiry, DaysStatusAndBucket)
{
    const ExpiryRow &r = GetParam();
    const Value value = json(r.value);
    const std::optional<qint64> days = AccountingDB::daysToExpiry(value);
    // Stops the test on a mismatch, because the next step dereferences the optional.
    ASSERT_EQ(days.has_value(), r.hasDays);
    if (r.hasDays) {
        EXPECT_EQ(*days, r.days);
    }
    // An item is still good on its expiry day: 0 days is not expired, -1 is. A value without a
    // date is not expired either.
    EXPECT_EQ(AccountingDB::isExpired(value), r.hasDays && r.days < 0);

    // Builds the whole expected record, since it is compared as one text. For a value without a
    // date the days key must be missing, not null or 0.
    Record status;
    status.insert(u"label"_s, s(r.label));
    status.insert(u"cls"_s, QString::fromLatin1(r.cls));
    if (r.hasDays)
        status.insert(u"days"_s, r.days);
    EXPECT_EQ(txt(AccountingDB::expiryStatus(value)), txt(status));

    const std::optional<Record> bucket = AccountingDB::expiryBucketOf(value);
    // No bucket is turned into "" to match the table; this covers both values without a date and
    // dates too far ahead.
    EXPECT_EQ(bucket ? bucket->value(u"key"_s).toString() : QString(), QString::fromLatin1(r.bucket));
}

// The # operator pastes the argument as written into the text, so it has to be a literal number:
// LAST_WARNING(30) holds "30", while a variable would put its name there.
#define LAST_WARNING(n) "⚠ ينتهي خلال " #n " يوم (تحذير أخير)"
#define EXPIRING(n) "ينتهي خلال " #n " يوم"

// Rows come in pairs around each edge: -1/0, 30/31, 90/91 and 180/181. Status and bucket do not
// share their last edge: day 91 is already "ok" but stays in d180 up to day 180. Impossible dates
// roll over instead of failing: 30 February becomes 2 March, 8 days ago, and month 13 becomes 1
// January 2026, 297 days ahead. The number 0 means no date, not the epoch.
INSTANTIATE_TEST_SUITE_P(
    Stock, Expiry,
    ::testing::Values(
        ExpiryRow{"Yesterday", R"("2025-03-09")", true, -1, "منتهي الصلاحية", "expired", "expired"},
        ExpiryRow{"Today", R"("2025-03-10")", true, 0, LAST_WARNING(0), "expiring", "d30"},
        ExpiryRow{"Day30", R"("2025-04-09")", true, 30, LAST_WARNING(30), "expiring", "d30"},
        ExpiryRow{"Day31", R"("2025-04-10")", true, 31, EXPIRING(31), "expiring", "d90"},
        ExpiryRow{"Day90", R"("2025-06-08")", true, 90, EXPIRING(90), "expiring", "d90"},
        ExpiryRow{"Day91", R"("2025-06-09")", true, 91, "سليم", "ok", "d180"},
        ExpiryRow{"Day180", R"("2025-09-06")", true, 180, "سليم", "ok", "d180"},
        ExpiryRow{"Day181", R"("2025-09-07")", true, 181, "سليم", "ok", ""},
        ExpiryRow{"February30RollsOver", R"("2025-02-30")", true, -8, "منتهي الصلاحية", "expired", "expired"},
        ExpiryRow{"Month13RollsOver", R"("2025-13-01")", true, 297, "سليم", "ok", ""},
        ExpiryRow{"LocalTimeText", R"("2025-03-12T23:59:00")", true, 2, LAST_WARNING(2), "expiring", "d30"},
        ExpiryRow{"Empty", R"("")", false, 0, "غير محدد", "", ""},
        ExpiryRow{"Null", "null", false, 0, "غير محدد", "", ""},
        ExpiryRow{"Zero", "0", false, 0, "غير محدد", "", ""},
        ExpiryRow{"Unreadable", R"("soon")", false, 0, "غير محدد", "", ""}),
    vamlor::test::CaseName());

using ExpiryDays = StockTest;

// Undefined is a separate value from the null in the table and must be treated the same way.
TEST_F(ExpiryDays, AbsentValueHasNoDate)
{
    EXPECT_FALSE(AccountingDB::daysToExpiry(js::jsUndefined()));
    EXPECT_FALSE(AccountingDB::isExpired(js::jsUndefined()));
    EXPECT_FALSE(AccountingDB::expiryBucketOf(js::jsUndefined()));
}

// The expected count is computed because it depends on the zone: 23:30 UTC on 10 March is still
// that day in New York, giving 0, but already 11 March in Damascus, giving 1.
TEST_F(ExpiryDays, InstantCountsByItsLocalDate)
{
    const QString text = u"2025-03-10T23:30:00Z"_s;
    const QDate local = QDateTime::fromString(text, Qt::ISODate).toLocalTime().date();
    EXPECT_EQ(AccountingDB::daysToExpiry(text), QDate(2025, 3, 10).daysTo(local));
    // One second past midnight on 12 March counts as 2 days, as any other hour of that date would;
    // the time of day plays no part. Numeric timestamps are accepted as well as text.
    EXPECT_EQ(AccountingDB::daysToExpiry(localMs(2025, 3, 12, 0, 0, 1)), 2);
}

TEST_F(ExpiryDays, BucketsInOrder)
{
    // The first bucket is pinned in full; its null "from" means that it has no lower bound.
    EXPECT_EQ(txt(AccountingDB::expiryBuckets().at(0)),
              s(R"({"key":"expired","label":"منتهي الصلاحية","short":"منتهي","from":null,"to":-1,"cls":"red",)"
                R"("ico":"red","emoji":"❌"})"));
    QStringList keys;
    for (const Value &b : AccountingDB::expiryBuckets())
        keys << b.toMap().value(u"key"_s).toString() + u':' + txt(b.toMap().value(u"from"_s)) + u'-' +
                    txt(b.toMap().value(u"to"_s));
    // The second dash in "null--1" is the minus sign of -1. Each range starts one day after the
    // previous one ends, so no day from the past up to 180 falls between two buckets.
    EXPECT_EQ(keys.join(u' '), u"expired:null--1 d30:0-30 d90:31-90 d180:91-180"_s);
}

// Nights when the clocks change in one of the two zones the tests run under:
// the next day is still one day away, whatever the length of the night.
struct NightRow
{
    const char *name;
    int y, m, d; // the day after the change began
};
STOCK_PRINTS_NAME(NightRow)

class ClockChange : public StockTest, public ::testing::WithParamInterface<NightRow>
{
};

TEST_P(ClockChange, CountsCalendarDays)
{
    const NightRow &r = GetParam();
    const QDate day(r.y, r.m, r.d);
    const QDate before = day.addDays(-1);
    // Early, middle and late hours of the eve catch a count that divides elapsed time by 24 hours.
    // In New York in spring, 23:30 on 8 March is 23.5 hours before the start of 10 March, yet that
    // is two calendar days.
    for (int hour : {0, 12, 23}) {
        const qint64 now = localMs(before.year(), before.month(), before.day(), hour, 30);
        EXPECT_EQ(AccountingDB::calendarDaysUntil(day.toString(Qt::ISODate), now), 1) << hour;
        EXPECT_EQ(AccountingDB::calendarDaysUntil(day.addDays(1).toString(Qt::ISODate), now), 2) << hour;
        EXPECT_EQ(AccountingDB::calendarDaysUntil(before.toString(Qt::ISODate), now), 0) << hour;
        EXPECT_EQ(AccountingDB::calendarDaysUntil(before.addDays(-1).toString(Qt::ISODate), now), -1) << hour;
    }
}

// Damascus skipped from 00:00 to 01:00 on 26 March 2021, so that date has no local midnight to
// count from. Under the other zone a row is an ordinary night and must give the same counts.
INSTANTIATE_TEST_SUITE_P(Stock, ClockChange,
                         ::testing::Values(NightRow{"NewYorkSpring", 2025, 3, 9},
                                           NightRow{"NewYorkFall", 2025, 11, 2},
                                           NightRow{"DamascusSpringWithoutMidnight", 2021, 3, 26},
                                           NightRow{"DamascusFall", 2021, 10, 29}),
                         vamlor::test::CaseName());

// ---- lists and values -----------------------------------------------------------------

using Health = StockTest;

// From 10 March, e is 10 days away, a 52 and d 113. The long expired b is in each result, since
// the window has no lower limit, and c has no date to test.
TEST_F(Health, ExpiringItemsWithinTheWindow)
{
    putStock({R"({"id":"a","pharmacyId":7,"expiryDate":"2025-05-01"})",
              R"({"id":"b","pharmacyId":7,"expiryDate":"2024-03-01"})",
              R"({"id":"c","pharmacyId":7})",
              R"({"id":"d","pharmacyId":7,"expiryDate":"2025-07-01"})",
              R"({"id":"e","pharmacyId":7,"expiryDate":"2025-03-20"})",
              R"({"id":"f","pharmacyId":8,"expiryDate":"2025-03-20"})"});
    auto ids = [](const List &l) {
        QStringList out;
        for (const Value &v : l)
            out << v.toMap().value(u"id"_s).toString();
        return out.join(u',');
    };
    EXPECT_EQ(ids(db().expiringItems(7)), u"a,b,e"_s);
    // A window of 0 gives the same list as the default instead of today's items alone.
    EXPECT_EQ(ids(db().expiringItems(7, 0)), u"a,b,e"_s);
    EXPECT_EQ(ids(db().expiringItems(7, 30)), u"b,e"_s);
    // The order is that of the stock, not of the dates: d comes before e although it expires
    // later.
    EXPECT_EQ(ids(db().expiringItems(7, 365)), u"a,b,d,e"_s);
}

// An item is low when its quantity is at or below its level, and a missing level acts as 0. A
// missing quantity is not read as 0, so noQty stays out. An unreadable level matches nothing, but
// a set needsReorder flag lists the item whatever the numbers say.
TEST_F(Health, LowStockItems)
{
    putStock({R"({"id":"eq","pharmacyId":7,"qty":5,"reorderLevel":5})",
              R"({"id":"above","pharmacyId":7,"qty":6,"reorderLevel":5})",
              R"({"id":"flagged","pharmacyId":7,"qty":6,"reorderLevel":5,"needsReorder":true})",
              R"({"id":"noLevelZero","pharmacyId":7,"qty":0})",
              R"({"id":"noLevelNegative","pharmacyId":7,"qty":-1,"reorderLevel":0})",
              R"({"id":"noLevelOne","pharmacyId":7,"qty":1})",
              R"({"id":"noQty","pharmacyId":7,"reorderLevel":5})",
              R"({"id":"textLevel","pharmacyId":7,"qty":1,"reorderLevel":"many"})",
              R"({"id":"textLevelFlagged","pharmacyId":7,"qty":1,"reorderLevel":"x","needsReorder":1})",
              R"({"id":"other","pharmacyId":8,"qty":0})"});
    QStringList ids;
    for (const Value &v : db().lowStockItems(7))
        ids << v.toMap().value(u"id"_s).toString();
    EXPECT_EQ(ids.join(u','), u"eq,flagged,noLevelZero,noLevelNegative,textLevelFlagged"_s);
}

TEST_F(Health, RiskAndStockValue)
{
    putStock({R"({"id":"a","pharmacyId":7,"qty":2,"looseQty":5,"unitCostPrice":100,"unitsPerPack":10})",
              R"({"id":"b","pharmacyId":7,"qty":-1,"unitCostPrice":"30"})",
              R"({"id":"c","pharmacyId":8,"qty":9,"unitCostPrice":9})"});
    // Loose units count as part of a pack: 2 x 100 + 5/10 x 100 = 250.
    EXPECT_DOUBLE_EQ(AccountingDB::expiryRiskValue(db().getStock(7).first().toMap()), 250);
    // Negative stock lowers the total: 250 - 1 x 30 = 220, with the cost of b read from text.
    EXPECT_DOUBLE_EQ(db().stockValue(7), 220);
}

TEST_F(Health, ActivityIds)
{
    putStock({R"({"id":"idle","pharmacyId":7,"name":"Idle","qty":0,"looseQty":0})",
              R"({"id":"named","pharmacyId":7,"name":"Vitamin C","qty":0})",
              R"({"id":"coded","pharmacyId":7,"name":"Zinc","barcode":"","barcodes":["","99"]})",
              R"({"id":"negative","pharmacyId":7,"qty":-1})",
              R"({"id":"loose","pharmacyId":7,"qty":0,"looseQty":3})",
              R"({"id":"moved","pharmacyId":7,"qty":0})"});
    // Names match without regard to case or outer spaces, but a line with a stockId is not matched
    // by name. So "Idle" on the line for "gone" gives idle no activity, and p2 belongs to another
    // pharmacy.
    put(AccountingDB::kPurchases(),
        {R"({"id":"p1","pharmacyId":7,"items":[{"name":"  VITAMIN c "},{"stockId":"gone","name":"Idle"}]})",
         R"({"id":"p2","pharmacyId":8,"items":[{"name":"Idle"}]})"});
    put(AccountingDB::kSales(), {R"({"id":"s1","pharmacyId":7,"items":[{"barcode":"99"},{"stockId":"sold"}]})"});
    // A document without an items list must be passed over without error.
    put(AccountingDB::kPurchaseReturns(), {R"({"id":"r1","pharmacyId":7})"});
    db().logMovement(7, rec(R"({"stockId":"moved","type":"in","qty":0})"));
    // Ids written in documents and movements come first, even those missing from the stock, then
    // items matched by name or barcode, then items that merely hold a quantity. A movement of 0 is
    // still activity.
    EXPECT_EQ(db().stockActivityIds(7).join(u','), u"sold,gone,moved,named,coded,negative,loose"_s);
    EXPECT_TRUE(db().stockActivityIds(9).isEmpty());
    // The looked-up set holds the same existing items, and follows writes.
    EXPECT_EQ(db().activeStockIds(7), (QSet<QString>{u"moved"_s, u"named"_s, u"coded"_s, u"negative"_s, u"loose"_s}));
    // The pharmacy id is matched with its type: the text "7" does not find the books of the number
    // 7.
    EXPECT_TRUE(db().activeStockIds(u"7"_s).isEmpty());
    // Replaces the stored sales, so coded loses the barcode line that made it active while idle
    // gains one. The set was already read above, so a stale copy would fail both checks.
    put(AccountingDB::kSales(), {R"({"id":"s2","pharmacyId":7,"items":[{"stockId":"idle"}]})"});
    EXPECT_TRUE(db().activeStockIds(7).contains(u"idle"_s));
    EXPECT_FALSE(db().activeStockIds(7).contains(u"coded"_s));
}

} // namespace
