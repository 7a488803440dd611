#pragma once

#include "acc/op_result.h"
#include "core/js/value.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace vamlor::models {

// One item's expected sales next week from its pace over the last 30 days.
struct ForecastRow
{
    QString name;
    double avgDaily = 0;
    double expectedQty = 0;
};

// The cheapest and dearest latest price of one item among its suppliers.
struct PriceSpreadRow
{
    QString name;
    QString minSup;
    double minPrice = 0;
    QString maxSup;
    double maxPrice = 0;
    double savingsPct = 0;
};

// A table of the page as texts, with its columns and the text shown when it
// has no rows.
struct ForecastTable
{
    QStringList columns;
    QList<QStringList> rows;
    QString emptyText;
};

// The page's four tables.
struct ForecastTables
{
    ForecastTable forecast;
    ForecastTable prices;
    ForecastTable suggestions;
    ForecastTable plan;
};

// The forecast and reorder planning page: next week's sales by item, the
// supplier price comparison, the store's reorder suggestions and its min/max
// reorder plan with its CSV. Everything is read from the books when asked;
// nothing is written to them.
class ForecastModel
{
public:
    explicit ForecastModel(js::Value pharmacyId) : pharmacyId_(std::move(pharmacyId)) {}

    // All forecast rows, highest expected quantity first (equal ones in the
    // order their items were first sold); the page shows the first 40.
    QList<ForecastRow> forecastRows(qint64 nowMs) const;
    // Items bought from two suppliers or more, highest saving first; the page
    // shows the first 30.
    QList<PriceSpreadRow> priceSpreadRows() const;
    js::List suggestions() const;
    js::List plan() const;

    // The four tables, the last 30 days' sales read once for the forecast
    // and the suggestions both.
    ForecastTables tables(qint64 nowMs) const;
    ForecastTable forecastTable(qint64 nowMs) const;
    ForecastTable priceTable() const;
    ForecastTable suggestionsTable() const;
    // The plan's shelf column is the second; "—" stands for no shelf.
    ForecastTable planTable() const;

    static constexpr int kForecastShown = 40;
    static constexpr int kPricesShown = 30;
    static QString forecastTitle();
    static QString forecastNote();
    static QString priceTitle();
    static QString suggestionsTitle();
    static QString planTitle();
    static QString exportLabel();
    static QString noShelf() { return QStringLiteral("—"); }

    // The CSV of plan entries: a header line and a line per entry, joined by
    // line feeds. Refused (with the empty-plan text) when there is none.
    static acc::OpResult<QString> planCsv(const js::List &plan);
    // A number of the CSV: its shortest digits with at least one decimal
    // ("12.0", "2.5").
    static QString csvNumber(double value);
    static QString planFileName(qint64 nowMs);
    static QString exportedText();

private:
    // The pharmacy's sales of both 30-day windows (the forecast's 30 times
    // 24 hours, the suggestions' 30 calendar days).
    js::List windowSales(qint64 nowMs) const;
    QList<ForecastRow> forecastRowsAmong(const js::List &sales, qint64 nowMs) const;
    static ForecastTable forecastTableOf(const QList<ForecastRow> &rows);
    static ForecastTable suggestionsTableOf(const js::List &suggestions);

    js::Value pharmacyId_;
};

} // namespace vamlor::models
