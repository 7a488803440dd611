// The sales of a range found through the lookup by day are those a walk over
// every sale finds, in stored order: across days of other zones, unreadable
// dates (in every range), other pharmacies, open and unreadable bounds; the
// period's totals in one pass are the walk's sums.

#include "ledger_fixture.h"

#include "acc/collection_keys.h"
#include "acc/store_values.h"
#include "core/js/js_values.h"

#include <limits>

using namespace vamlor;
using namespace vamlor::test::ledger;

namespace {

// Compares the day lookup with a plain walk over the same stored sales, so the expected results
// are computed rather than written out by hand.
class PeriodSales : public LedgerTest
{
protected:
    // 80 sales over three weeks at uneven hours, every eleventh with an
    // unreadable date and every seventh of pharmacy 8; the first `withoutId`
    // have no id (the lookup cannot file them).
    void putSales(int withoutId = 0)
    {
        List sales;
        for (int i = 0; i < 80; ++i) {
            Record s;
            if (i >= withoutId)
                s.insert(QStringLiteral("id"), QStringLiteral("p%1").arg(i));
            s.insert(QStringLiteral("pharmacyId"), i % 7 == 0 ? 8 : 7);
            // Steps of 19 hours wrap at 21 days (504 hours), so stored order is not date order:
            // sale 26 falls 494 hours in, sale 27 only 9. A lookup that returned its sales by day
            // would fail the comparison of lists.
            const qint64 ms = localMs(2026, 3, 1) + qint64(i) * 19 * 3'600'000 % (21LL * 86'400'000);
            s.insert(QStringLiteral("date"), i % 11 == 0 ? QStringLiteral("bad")
                                                         : js::toIsoJs(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC)));
            // Different for each sale, so the amount serves as its identity in walked() and
            // found(), even for sales without an id.
            s.insert(QStringLiteral("totalAmount"), 100 + i);
            Record line;
            line.insert(QStringLiteral("qty"), 1 + i % 3);
            // Multiples of a quarter are exact in binary, so the cost sums can be compared with
            // EXPECT_EQ without a tolerance.
            line.insert(QStringLiteral("unitCost"), 10.25 * (i % 4));
            s.insert(QStringLiteral("items"), List{line});
            sales.append(s);
        }
        db().accWriteAllLocal(acc::CollectionKeys::kSales(), sales);
    }

    // A null bound leaves its key out, which means open on that side. The February range ends
    // before the first readable date, the junk bound cannot be parsed, the 9 to 2 March range is
    // reversed, and the last value is no range at all.
    static QList<Value> ranges()
    {
        const auto range = [](const char *from, const char *to) {
            Record r;
            if (from)
                r.insert(QStringLiteral("from"), QString::fromLatin1(from));
            if (to)
                r.insert(QStringLiteral("to"), QString::fromLatin1(to));
            return Value(r);
        };
        return {range("2026-03-03", "2026-03-03"), range("2026-03-05", "2026-03-12"), range("2026-03-10", nullptr),
                range(nullptr, "2026-03-04"),      range("2026-02-01", "2026-02-20"), range("junk", "2026-03-08"),
                range("2026-03-09", "2026-03-02"), Value()};
    }

    // The reference result: pharmacy 7's sales in stored order, each tested on its own with
    // acc::inRange.
    QStringList walked(const Value &range) const
    {
        QStringList ids;
        for (const Value &v : db().getSales(7))
            if (acc::inRange(v.toMap().value(QStringLiteral("date")), range))
                ids << js::jsStr(v.toMap().value(QStringLiteral("totalAmount")));
        return ids;
    }

    // The result under test, from salesInRange. Both helpers return lists, so order and repeats
    // count as well as membership.
    QStringList found(const Value &range) const
    {
        QStringList ids;
        for (const Value &v : db().salesInRange(7, range))
            ids << js::jsStr(v.toMap().value(QStringLiteral("totalAmount")));
        return ids;
    }
};

TEST_F(PeriodSales, ARangeHoldsWhatAWalkOverEverySaleFinds)
{
    // The second round leaves sales 0 to 2 without an id. Sales 1 and 2 belong to pharmacy 7 and
    // have readable dates, so they must still be found though the lookup cannot file them.
    for (const int withoutId : {0, 3}) {
        putSales(withoutId);
        for (const Value &range : ranges())
            EXPECT_EQ(found(range), walked(range)) << js::jsStr(range).toStdString() << " " << withoutId;
    }
}

TEST_F(PeriodSales, TheFirstSaleIsTheEarliestReadableDateOfThePharmacy)
{
    for (const int withoutId : {0, 3}) {
        putSales(withoutId);
        double earliest = std::numeric_limits<double>::infinity();
        for (const Value &v : db().getSales(7)) {
            const double t = js::jsTime(v.toMap().value(QStringLiteral("date")));
            // An unreadable date gives NaN and cannot be the earliest. Here the minimum is sale
            // 27, nine hours into 1 March, although sale 1 is stored long before it.
            if (!std::isnan(t))
                earliest = std::min(earliest, t);
        }
        ASSERT_TRUE(db().firstSaleMs(7).has_value());
        EXPECT_EQ(*db().firstSaleMs(7), earliest);
    }
    // Pharmacy 9 has no sales, so there is no first date rather than a zero.
    EXPECT_FALSE(db().firstSaleMs(9).has_value());
}

TEST_F(PeriodSales, ThePeriodsSumsAreTheWalksSums)
{
    putSales();
    for (const Value &range : ranges()) {
        double sales = 0;
        double cogs = 0;
        qsizetype count = 0;
        for (const Value &v : db().getSales(7)) {
            const Record s = v.toMap();
            if (!acc::inRange(s.value(QStringLiteral("date")), range))
                continue;
            sales += js::pf(s.value(QStringLiteral("totalAmount")));
            // The cost is taken sale by sale with postedCOGS, so periodSums must add up per-sale
            // costs and not recompute a cost over the whole range.
            cogs += db().postedCOGS(7, s);
            ++count;
        }
        const acc::JournalBook::PeriodSums sums = db().periodSums(7, range);
        EXPECT_EQ(sums.sales, sales) << js::jsStr(range).toStdString();
        EXPECT_EQ(sums.cogs, cogs) << js::jsStr(range).toStdString();
        EXPECT_EQ(sums.saleCount, count) << js::jsStr(range).toStdString();
        EXPECT_EQ(db().totalSales(7, range), sales);
    }
}

} // namespace
