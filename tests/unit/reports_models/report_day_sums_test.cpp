// The period totals and the dollar report added up from day sums are the
// store's own, range by range, on days at the edges of the program's time
// zone, and stay so as sales are edited and deleted after the sums were read.

#include "reports_fixture.h"

#include "acc/books_change.h"
#include "acc/books_copy.h"
#include "acc/fx_profit.h"
#include "acc/journal_book.h"
#include "acc/sales_book.h"
#include "core/js/js_values.h"
#include "models/reports/report_day_sums.h"

#include <cmath>

namespace vamlor::test::reports {
namespace {

using rep::ReportDaySums;

class ReportDaySumsTest : public ReportsTest<>
{
protected:
    void SetUp() override
    {
        ReportsTest<>::SetUp();
        addStock(QStringLiteral("s1"), QStringLiteral("دواء"), 50, 2);
        const Line own{QStringLiteral("s1"), QStringLiteral("دواء"), 2, 10, 20, 3.5};
        const Line fromStock{QStringLiteral("s1"), QStringLiteral("دواء"), 3, 10, 30};
        // The first and the last instant of 1 November (a clock change in
        // New York) and of the 10th, and the instants beside them.
        addSale(QStringLiteral("first"), localIso(2026, 11, 1), {own}, 20);
        addSale(QStringLiteral("before"), beforeIso(2026, 11, 1), {own}, 21.1);
        addSale(QStringLiteral("last"), beforeIso(2026, 11, 11), {own}, 22.2);
        addSale(QStringLiteral("after"), localIso(2026, 11, 11), {own}, 23.3);
        // A clock change in Berlin.
        addSale(QStringLiteral("berlin"), localIso(2026, 10, 25, 2, 30), {own}, 24.4);
        addSale(QStringLiteral("stockCost"), localIso(2026, 11, 5, 9), {fromStock}, 30);
        addSale(QStringLiteral("undated"), QStringLiteral("junk"), {own}, 5);
        addSale(QStringLiteral("noNumber"), localIso(2026, 11, 6, 9), {own}, 0);
        setTotal(QStringLiteral("noNumber"), QStringLiteral("abc"));
        addReturn(QStringLiteral("r1"), beforeIso(2026, 11, 2), {own}, 7.5);
        addReturn(QStringLiteral("r2"), localIso(2026, 11, 2), {own}, 2.5);
        addSale(QStringLiteral("otherPharmacy"), localIso(2026, 11, 3, 9), {own}, 99);
        setOtherPharmacy(QStringLiteral("otherPharmacy"));
        // Dollar rates: two of their own, the others reckoned at the history,
        // which changes on the morning of the 5th.
        patchSale(QStringLiteral("first"), [](Record &r) { r.insert(QStringLiteral("exchangeRate"), 11000); });
        patchSale(QStringLiteral("berlin"), [](Record &r) { r.insert(QStringLiteral("exchangeRate"), 9000); });
        List rates;
        for (const auto &[id, date, rate] : {std::tuple{"x1", localIso(2026, 10, 1), 10000},
                                             std::tuple{"x2", localIso(2026, 11, 5, 8), 12000}}) {
            Record r;
            r.insert(QStringLiteral("id"), QString::fromLatin1(id));
            r.insert(QStringLiteral("pharmacyId"), kPid);
            r.insert(QStringLiteral("date"), date);
            r.insert(QStringLiteral("rate"), rate);
            rates.append(r);
        }
        db().accWriteAll(acc::AccountingDB::kRates(), rates);
    }

    static QString beforeIso(int y, int mo, int d)
    {
        return QDateTime::fromMSecsSinceEpoch(localMs(y, mo, d) - 1, Qt::UTC).toString(Qt::ISODateWithMs);
    }
    void patchSale(const QString &id, const std::function<void(Record &)> &patch)
    {
        const List all = db().accReadAll(acc::AccountingDB::kSales());
        List out;
        for (const Value &v : all) {
            Record r = v.toMap();
            if (r.value(QStringLiteral("id")) == Value(id))
                patch(r);
            out.append(r);
        }
        db().accWriteAll(acc::AccountingDB::kSales(), out);
    }
    void setTotal(const QString &id, const QString &total)
    {
        patchSale(id, [&](Record &r) { r.insert(QStringLiteral("totalAmount"), total); });
    }
    void setOtherPharmacy(const QString &id)
    {
        patchSale(id, [](Record &r) { r.insert(QStringLiteral("pharmacyId"), 8); });
    }

    // Every range of the table gives the store's own totals.
    void expectTheStoresTotals(const ReportDaySums &sums)
    {
        const QList<std::pair<QString, QString>> ranges{
            {QStringLiteral("2026-11-01"), QStringLiteral("2026-11-10")},
            {QStringLiteral("2026-11-02"), QStringLiteral("2026-11-10")},
            {QStringLiteral("2026-11-01"), QStringLiteral("2026-11-01")},
            {QStringLiteral("2026-10-31"), QStringLiteral("2026-10-31")},
            {QStringLiteral("2026-10-25"), QStringLiteral("2026-10-25")},
            {QStringLiteral("2026-11-11"), QString()},
            {QString(), QStringLiteral("2026-10-31")},
            {QString(), QString()},
            {QStringLiteral("2026-11-10"), QStringLiteral("2026-11-01")},
            {QStringLiteral("junk"), QStringLiteral("2026-11-05")},
            {QStringLiteral("2026-11-06"), QStringLiteral("2026-11-06")},
        };
        const auto same = [](double a, double b) { return (std::isnan(a) && std::isnan(b)) || std::fabs(a - b) < 1e-9; };
        for (const auto &[from, to] : ranges) {
            SCOPED_TRACE(QString(from + u"…" + to).toStdString());
            const Value range = ctx(from, to).range.storeRange();
            const acc::JournalBook::PeriodSums store = acc::journalOf(db()).periodSums(kPid, range);
            const ReportDaySums::Sums days = sums.within(range);
            EXPECT_PRED2(same, days.sales, store.sales);
            EXPECT_PRED2(same, days.salesReturns, store.salesReturns);
            EXPECT_PRED2(same, days.cogs, store.cogs);
            EXPECT_EQ(days.saleCount, store.saleCount);
            const Record walked = acc::fxProfitReport(db(), kPid, range);
            const acc::FxDocSums kept = sums.fxWithin(range, acc::RateHistory::of(db(), kPid));
            const Record added = acc::fxProfitReport(db(), kPid, range, &kept);
            for (auto it = walked.begin(); it != walked.end(); ++it) {
                SCOPED_TRACE(it.key().toString().toStdString());
                EXPECT_PRED2(same, js::pf(added.value(it.key())), js::pf(it.value()));
            }
        }
    }
    static acc::BooksChange salesChange(const QStringList &changed, const QStringList &removed = {})
    {
        acc::BooksChange change;
        auto &ids = change.collections[acc::AccountingDB::kSales()];
        ids.changed = QSet<QString>(changed.begin(), changed.end());
        ids.removed = QSet<QString>(removed.begin(), removed.end());
        return change;
    }
};

TEST_F(ReportDaySumsTest, RangesAddUpToTheStoresTotals)
{
    ASSERT_EQ(ReportDaySums(db(), kPid).within(Value()).saleCount, 8);
    expectTheStoresTotals(ReportDaySums(db(), kPid));
}

TEST_F(ReportDaySumsTest, FollowsSalesEditedAndDeletedAfterTheyWereRead)
{
    ReportDaySums sums(db(), kPid);
    // Moved across a range's edge, its amount changed; its number mended.
    patchSale(QStringLiteral("first"), [](Record &r) {
        r.insert(QStringLiteral("date"), localIso(2026, 10, 31, 23, 59));
        r.insert(QStringLiteral("totalAmount"), 40);
    });
    setTotal(QStringLiteral("noNumber"), QStringLiteral("12.5"));
    addSale(QStringLiteral("new"), localIso(2026, 11, 10, 12), {}, 8);
    // Given to the other pharmacy, and one deleted.
    setOtherPharmacy(QStringLiteral("last"));
    List kept;
    for (const Value &v : db().accReadAll(acc::AccountingDB::kSales()))
        if (v.toMap().value(QStringLiteral("id")) != Value(QStringLiteral("after")))
            kept.append(v);
    db().accWriteAll(acc::AccountingDB::kSales(), kept);
    // The rate of the 5th on is corrected: the documents without a rate of
    // their own are reckoned at it.
    List rates = db().accReadAll(acc::AccountingDB::kRates());
    Record changed = rates.at(1).toMap();
    changed.insert(QStringLiteral("rate"), 13000);
    rates[1] = changed;
    db().accWriteAll(acc::AccountingDB::kRates(), rates);
    ASSERT_TRUE(sums.follow(db(), salesChange({QStringLiteral("first"), QStringLiteral("noNumber"), QStringLiteral("new"),
                                               QStringLiteral("last")},
                                              {QStringLiteral("after")})));
    expectTheStoresTotals(sums);
}

TEST_F(ReportDaySumsTest, ChangesThatCannotBeFollowedAskForANewReading)
{
    ReportDaySums sums(db(), kPid);
    acc::BooksChange stock;
    stock.collections[acc::AccountingDB::kStock()].changed = {QStringLiteral("s1")};
    // A sale's cost is read off that item's cost.
    EXPECT_FALSE(ReportDaySums(sums).follow(db(), stock));
    acc::BooksChange replaced = salesChange({});
    replaced.collections[acc::AccountingDB::kSales()].replaced = true;
    EXPECT_FALSE(ReportDaySums(sums).follow(db(), replaced));
    EXPECT_TRUE(ReportDaySums(sums).follow(db(), salesChange({QStringLiteral("first")})));
}

} // namespace
} // namespace vamlor::test::reports
