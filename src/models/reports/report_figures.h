#pragma once

#include "core/js/value.h"
#include "models/reports/report_blocks.h"
#include "models/reports/report_context.h"
#include "models/reports/sales_insights.h"
#include "models/reports/stock_index.h"

#include <QHash>
#include <QSet>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace vamlor::acc {
class AccountingDB;
class SaleLineView;
}

// The figures one computation of the reports reads from the books first and
// every tab shares: the records in range, the period totals, the item
// tallies, the alerts, the stock-out forecast, the previous period, the dead
// stock and the findings.
namespace vamlor::models::reports {

// The cost of one unit of a sale line: its own unitCost when one is stored
// (even 0), else its stock item's unit cost, else 0.
double costOf(const acc::SaleLineView &line, const StockIndex &stock);

// Sums per name in the order names first occur.
struct ItemTally
{
    QString name;
    double qty = 0;
    double revenue = 0;
    double cost = 0;
    double profit() const { return revenue - cost; }
};

class Tallies
{
public:
    // Adds one line with sign +1 (sold) or -1 (returned).
    void addLine(const QString &name, const acc::SaleLineView &line, int sign, const StockIndex &stock);
    // Adds what lines of that name came to.
    void add(const QString &name, double qty, double revenue, double cost);
    void reserve(qsizetype names);
    const QList<ItemTally> &list() const { return list_; }
    // A copy sorted largest first by the key (stable), the first `limit`.
    QList<ItemTally> sortedBy(double (*key)(const ItemTally &), qsizetype limit) const;

private:
    QList<ItemTally> list_;
    QHash<QString, qsizetype> at_;
};

// The name an item tally files a line under.
QString tallyName(const acc::SaleLineView &line);

struct ForecastRow
{
    QString currentQty;
    double rate = 0;
    double daysLeft = 0;
    QString name;
};

struct ReportFigures
{
    // Of the pharmacy, in range, store order; read only when a tab lists
    // them (salesRead) while the day sums give the rest.
    js::List sales;
    bool salesRead = true;
    js::List returns; // sales returns in range
    // Costs and categories of sale lines, and the stock figures below.
    StockIndex stock;
    PeriodTotals totals;
    QList<ReportAlert> alerts;
    QList<ForecastRow> forecast;
    Tallies tallies;
    std::optional<PreviousPeriod> previous;
    std::optional<DeadStock> deadStock;
    QList<Insight> insights;
    // The counts the alerts and the stock tab share.
    int lowStock = 0;
    int expiring = 0; // within 90 days, the expired included
    int expired = 0;
};

// The forecast over the sales in range: sold quantities per stock id (returns
// not subtracted) against the stock, items lasting at most 14 days, fewest
// days first, at most ten.
QList<ForecastRow> stockOutForecast(const js::List &sales, const StockIndex &stock, const ReportRange &range);
// The same from the quantities sold per stock id, in the order first sold.
QList<ForecastRow> stockOutForecast(const QList<std::pair<QString, double>> &sold, const StockIndex &stock,
                                    const ReportRange &range);
// How long an item may go unsold before it counts as dead stock: 60 days.
constexpr double kDeadStockMs = 5'184'000'000.0;
// The stock ids (as text) the pharmacy's sales dated from `fromMs` on carry.
QSet<QString> stockSoldWithin(const acc::AccountingDB &books, const js::Value &pharmacyId, double fromMs);
// Dead stock: the items in stock whose id is not among `soldSinceCutoff`
// (what the sales dated from 60 days before now on carry); none until the
// first sale is 60 days old.
std::optional<DeadStock> deadStockOf(const QSet<QString> &soldSinceCutoff, std::optional<double> firstSaleMs,
                                     const StockIndex &stock, qint64 nowMs);

struct PartyFigures;

// Reads the books (any thread, a copy of them off the interface thread).
ReportFigures computeFigures(const acc::AccountingDB &books, const ReportContext &ctx);
// The same with every party's figures read when the alerts need them (the
// context gives no counts) by `parties`.
ReportFigures computeFigures(const acc::AccountingDB &books, const ReportContext &ctx,
                             const std::function<const PartyFigures &()> &parties);

} // namespace vamlor::models::reports
