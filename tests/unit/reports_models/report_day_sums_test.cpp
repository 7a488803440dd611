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
        // Items whose tallies tie, sold in a stored order that is not the
        // order of their days, some of them about to run out.
        addStock(QStringLiteral("s2"), QStringLiteral("شراب"), 3, 4);
        addStock(QStringLiteral("s3"), QStringLiteral("مرهم"), 3, 5);
        const Line syrup{QStringLiteral("s2"), QStringLiteral("شراب"), 1, 7, 7, 4};
        const Line ointment{QStringLiteral("s3"), QStringLiteral("مرهم"), 1, 8, 0};
        const Line loose{QString(), QString(), 2, 3, 0, 1};
        addSale(QStringLiteral("late"), localIso(2026, 11, 9, 18), {ointment, syrup, own}, 15);
        addSale(QStringLiteral("early"), localIso(2026, 11, 2, 18), {syrup, loose, ointment}, 21);
        addSale(QStringLiteral("middle"), localIso(2026, 11, 4, 18), {loose, syrup}, 13);
        addReturn(QStringLiteral("r3"), localIso(2026, 11, 4, 19), {syrup}, 7);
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
    void moveToFront(const QString &id)
    {
        List all = db().accReadAll(acc::AccountingDB::kSales());
        for (qsizetype i = 0; i < all.size(); ++i)
            if (all.at(i).toMap().value(QStringLiteral("id")) == Value(id))
                all.prepend(all.takeAt(i));
        db().accWriteAll(acc::AccountingDB::kSales(), all);
    }
    void setTotal(const QString &id, const QString &total)
    {
        patchSale(id, [&](Record &r) { r.insert(QStringLiteral("totalAmount"), total); });
    }
    void setOtherPharmacy(const QString &id)
    {
        patchSale(id, [](Record &r) { r.insert(QStringLiteral("pharmacyId"), 8); });
    }

    // The figures of the overview read with the sums are those of a walk
    // over the range's sales.
    void expectTheWalksFigures(const std::shared_ptr<const ReportDaySums> &sums, const QString &from,
                               const QString &to)
    {
        const auto same = [](double a, double b) { return (std::isnan(a) && std::isnan(b)) || std::fabs(a - b) < 1e-9; };
        rep::ReportContext kept = ctx(from, to);
        kept.daySums = sums;
        const rep::ReportFigures walked = rep::computeFigures(db(), ctx(from, to));
        const rep::ReportFigures added = rep::computeFigures(db(), kept);
        EXPECT_EQ(added.totals.invoiceCount, walked.totals.invoiceCount);
        ASSERT_EQ(added.tallies.list().size(), walked.tallies.list().size());
        for (qsizetype i = 0; i < walked.tallies.list().size(); ++i) {
            const rep::ItemTally &a = added.tallies.list().at(i);
            const rep::ItemTally &w = walked.tallies.list().at(i);
            EXPECT_EQ(a.name, w.name);
            EXPECT_PRED2(same, a.qty, w.qty);
            EXPECT_PRED2(same, a.revenue, w.revenue);
            EXPECT_PRED2(same, a.cost, w.cost);
        }
        ASSERT_EQ(added.forecast.size(), walked.forecast.size());
        for (qsizetype i = 0; i < walked.forecast.size(); ++i) {
            EXPECT_EQ(added.forecast.at(i).name, walked.forecast.at(i).name);
            EXPECT_PRED2(same, added.forecast.at(i).rate, walked.forecast.at(i).rate);
        }
        EXPECT_EQ(added.insights, walked.insights);
        ASSERT_EQ(added.previous.has_value(), walked.previous.has_value());
        if (walked.previous) {
            EXPECT_EQ(added.previous->invoiceCount, walked.previous->invoiceCount);
            EXPECT_EQ(added.previous->qtyByName, walked.previous->qtyByName);
        }
    }

    // Every range of the table gives the store's own totals.
    void expectTheStoresTotals(const ReportDaySums &sums)
    {
        const auto shared = std::make_shared<const ReportDaySums>(sums);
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
            expectTheWalksFigures(shared, from, to);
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
    ASSERT_EQ(ReportDaySums(db(), kPid).within(Value()).saleCount, 11);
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
    // A sale made at the counter goes to the front of the stored order.
    addSale(QStringLiteral("new"), localIso(2026, 11, 10, 12), {Line{QStringLiteral("s3"), QStringLiteral("مرهم"), 2, 8, 16}}, 8);
    moveToFront(QStringLiteral("new"));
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

TEST_F(ReportDaySumsTest, FollowsASaleAFileBroughtUnderANumberId)
{
    // A change notice names the sale 77 as text; the store holds it as the
    // number the file gave.
    patchSale(QStringLiteral("early"), [](Record &r) { r.insert(QStringLiteral("id"), 77); });
    ReportDaySums sums(db(), kPid);
    List sales = db().accReadAll(acc::AccountingDB::kSales());
    for (qsizetype i = 0; i < sales.size(); ++i) {
        Record r = sales.at(i).toMap();
        if (r.value(QStringLiteral("id")) == Value(77)) {
            r.insert(QStringLiteral("totalAmount"), 50);
            sales[i] = r;
        }
    }
    db().accWriteAll(acc::AccountingDB::kSales(), sales);
    ASSERT_TRUE(sums.follow(db(), salesChange({QStringLiteral("77")}, {})));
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
    // A sale new to the sums that does not stand at the front of the stored
    // order has no known place among the others.
    addSale(QStringLiteral("appended"), localIso(2026, 11, 10, 12), {}, 8);
    EXPECT_FALSE(ReportDaySums(sums).follow(db(), salesChange({QStringLiteral("appended")})));
}

} // namespace
} // namespace vamlor::test::reports
