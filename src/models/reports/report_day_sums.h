#pragma once

#include "acc/books_change.h"
#include "acc/fx_profit.h"
#include "core/js/value.h"
#include "models/reports/report_figures.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <vector>
#include <memory>
#include <optional>

namespace vamlor::acc {
class AccountingDB;
class JournalBook;
class SalesBook;
}

namespace vamlor::models::reports {

// The figures of the period totals that grow with the sales, as the store's
// periodSums sums them (sales, returns, the cost of goods the journal posts,
// the number of sales), and the sales' and returns' share of the profit in
// dollars, per local day of one pharmacy's books: the totals of a year add
// up a year of days instead of reading every sale again.
class ReportDaySums
{
public:
    struct Sums
    {
        double sales = 0;
        double salesReturns = 0;
        double cogs = 0;
        qsizetype saleCount = 0;
    };

    // Reads every sale and sales return of the pharmacy (any thread).
    ReportDaySums(const acc::AccountingDB &books, js::Value pharmacyId);

    // Over a range ({"from", "to"} plain local days, a missing or unreadable
    // bound ignored, undefined for all time) as periodSums reads it: a record
    // whose date cannot be read counts in every range. A sum with a value
    // that is no finite number is not one either.
    Sums within(const js::Value &range) const;
    // The sales' and returns' share of the dollar profit over the range, as
    // the report walks them: a document without a rate of its own is
    // reckoned at the rates as they are now.
    acc::FxDocSums fxWithin(const js::Value &range, const acc::RateHistory &rates) const;

    // What the sales in a range sold, as a walk over them in stored order
    // gives it: the item tallies (names in the order they first occur, costs
    // read off `stock` for lines without their own), the quantities per
    // stock id in the same order, the sales' hours and their number.
    struct Sold
    {
        QList<ItemTally> tallies;
        QList<std::pair<QString, double>> byStock;
        SaleClock clock;
        qsizetype count = 0;
    };
    Sold soldWithin(const js::Value &range, const StockIndex &stock) const;
    // The stock ids (as text) that the lines of the sales dated from
    // `fromMs` on name, as stockSoldWithin reads them off the books: the
    // dead stock of a year's books without reading two months of sales.
    QSet<QString> stockSoldSince(double fromMs) const;
    // The earliest instant a sale is dated at, as the books' firstSaleMs
    // reads it (dates that cannot be read left out).
    std::optional<double> firstSaleMs() const;

    // Reads again what the change names of the sales and returns; false when
    // it cannot be followed (a collection replaced, or the stock changed
    // while a cost was taken from it): the sums must be read again.
    bool follow(const acc::AccountingDB &books, const acc::BooksChange &change);
    bool follow(const acc::SalesBook &sales, const acc::JournalBook &journal, const acc::BooksChange &change);

    const js::Value &pharmacyId() const { return pid_; }

private:
    // The lines of one sale as the tallies read them, and where the sale
    // stands in the stored order.
    struct SaleLines
    {
        struct Line
        {
            int name = 0;   // of names_
            int stock = -1; // of stockIds_, -1 without a stock id
            double qty = 0;
            double revenue = 0;
            bool ownCost = false; // else read off the stock item
            double cost = 0;
        };
        qint64 order = 0;
        double timeMs = 0; // NaN when the date cannot be read
        // The local hour and weekday, -1 when the date cannot be read.
        int hour = -1;
        int weekday = -1;
        std::vector<Line> lines;
    };
    // What one record adds; its day's start, or NaN when it has none.
    struct Entry
    {
        double dayStart = 0;
        double timeMs = 0;
        double amount = 0;
        double cogs = 0;
        bool costFromStock = false;
        // The dollar report's reading: the total (a return's as it reads
        // it), the own rate (NaN without one) and the date the history is
        // read at.
        double fxTotal = 0;
        double ownRate = 0;
        bool rateDated = false;
        double rateTimeMs = 0;
        std::shared_ptr<const SaleLines> sold; // a sale's
        bool fallsBack() const { return std::isnan(ownRate); }
        // The same figures (NaN as NaN): one of two equal records may stand for the other.
        bool sameAs(const Entry &other) const;
    };
    // The dollar report's sums of the documents with a rate of their own.
    enum FxPart { salesSYP, salesUSD, cogsSYP, cogsUSD, returnsSYP, returnsUSD, fxParts };
    struct Day
    {
        double sales = 0;
        double salesReturns = 0;
        double cogs = 0;
        qsizetype saleCount = 0;
        // Values that are no finite number, which no later subtraction undoes.
        int badSales = 0;
        int badReturns = 0;
        int badCogs = 0;
        std::array<double, fxParts> fx{};
        std::array<int, fxParts> badFx{};
        // Documents reckoned at the rates as they are at each reading.
        std::vector<std::pair<bool, Entry>> fallingBack;
        std::vector<std::shared_ptr<const SaleLines>> sold;
        bool empty() const;
    };

    Entry entryOf(const acc::JournalBook &journal, const js::Record &record, bool sale, qint64 order = 0);
    std::shared_ptr<const SaleLines> linesOf(const js::Record &sale, qint64 order);
    static int intern(QHash<QString, int> &ids, QStringList &texts, const QString &text);
    // Where the sales new to the sums stand in the stored order: at its
    // front; none when they stand elsewhere.
    std::optional<QHash<QString, qint64>> ordersOfNew(const acc::SalesBook &sales, const acc::BooksChange &change) const;
    void put(const Entry &e, bool sale, int sign);
    void followIds(const acc::SalesBook &sales, const acc::JournalBook &journal, const acc::BooksChange::Ids &ids,
                   bool sale, const QHash<QString, qint64> &newOrders = {});
    static void addTo(Day &day, const Entry &e, bool sale, int sign);
    static std::array<double, fxParts> fxOf(const Entry &e, bool sale, double rate);
    // Visits the days and the odd records in the range.
    void forRange(const js::Value &range, const std::function<void(const Day &)> &day,
                  const std::function<void(bool, const Entry &)> &odd) const;

    js::Value pid_;
    QHash<QString, Entry> sales_;
    QHash<QString, Entry> returns_;
    std::map<double, Day> days_; // by the local day's first instant
    Day undated_;
    // Records whose time falls outside the day the local calendar gives it
    // (none but around a clock change the calendar reads otherwise): kept by
    // time and tested one by one.
    std::multimap<double, std::pair<bool, Entry>> odd_;
    qsizetype fromStock_ = 0; // records whose cost was read off the stock
    qint64 frontOrder_ = 0;   // of the first sale in the stored order
    QHash<QString, int> names_;
    QStringList nameAt_;
    QHash<QString, int> stockIds_;
    QStringList stockIdAt_;
    // The local day last read, to spare the calendar for the next record.
    double lastStart_ = 1;
    double lastEnd_ = 0;
};

// The day sums and the stock index of the live books, kept between
// computations and following every committed change; a computation takes
// them with its copy of the books, on the interface thread.
class KeptDaySums : public QObject
{
public:
    // Where the books stand when a copy is taken.
    struct Mark
    {
        quint64 changes = 0;
        quint64 generation = 0;
    };

    static KeptDaySums &instance();
    // The sums of the pharmacy over the live books; none until kept, or when
    // the books were written since without a change notice to follow.
    std::shared_ptr<const ReportDaySums> sums(const js::Value &pharmacyId) const;
    Mark mark() const;
    // Keeps sums read over a copy taken at `mark`, unless the books were
    // written since (the next computation reads them again).
    void keep(std::shared_ptr<ReportDaySums> sums, Mark mark);
    // The same for the stock index: a copy the computation may hold while a
    // change is followed in the kept one (what the change touches is copied).
    std::optional<StockIndex> stock(const js::Value &pharmacyId) const;
    void keep(const StockIndex &stock, Mark mark);

private:
    struct Kept
    {
        std::shared_ptr<ReportDaySums> sums;
        quint64 generation = 0; // of the books they agree with
    };
    struct KeptStock
    {
        StockIndex index;
        quint64 generation = 0;
    };

    KeptDaySums();
    void onBooksChanged(const acc::BooksChange &change);
    // Whether the kept sums are of the live store (forgotten when not).
    bool ofLiveBooks();
    // Whether what was kept at a generation is of the live books as they are.
    bool live(quint64 generation) const;

    QPointer<QObject> books_; // the store the sums are of
    QHash<QString, Kept> kept_;
    QHash<QString, KeptStock> stock_;
    quint64 changes_ = 0;
};

} // namespace vamlor::models::reports
