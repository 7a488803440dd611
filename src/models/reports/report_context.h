#pragma once

#include "core/js/value.h"

#include <QString>

#include <memory>
#include <optional>

// The settings one computation of the reports runs with, taken on the
// interface thread so the computation can run anywhere.
namespace vamlor::models::reports {

class ReportDaySums;
class StockIndex;

// The applied range: plain local days (yyyy-MM-dd), a missing bound ignored.
struct ReportRange
{
    std::optional<QString> from;
    std::optional<QString> to;

    bool operator==(const ReportRange &) const = default;
    bool bounded() const { return from.has_value() && to.has_value(); }
    // {"from", "to"} as the store's totals take it; undefined without bounds.
    js::Value storeRange() const;
    bool contains(const js::Value &date) const;
    // Calendar days from `from` to `to`, both counted, at least 1; 0 when
    // either bound is missing.
    int days() const;
};

// The period's totals, read once per computation and shared by the tabs.
struct PeriodTotals
{
    double sales = 0;         // S: total sales
    double salesReturns = 0;  // R
    double cogs = 0;          // C: cost of goods sold, net of returns
    double grossProfit = 0;   // G
    double expenses = 0;      // E
    double netProfit = 0;     // N
    int invoiceCount = 0;     // sales in range

    double netSales() const { return sales - salesReturns; }
    // N / net sales x 100 when net sales is above 0.005, else 0.
    double netMargin() const { return netSales() > 0.005 ? netProfit / netSales() * 100 : 0; }
};

// How many of the pharmacy's customers owe and how many of its suppliers
// are owed, as the overview's alerts count them.
struct OwingCounts
{
    int customers = 0;
    int suppliers = 0;
};

struct ReportContext
{
    js::Value pharmacyId;
    ReportRange range;
    // "SYP" or "USD".
    QString currency = QStringLiteral("SYP");
    // The current dollar rate; amounts stay in the pharmacy currency while it is not above 0.
    double rate = 0;
    // The pharmacy's own currency symbol.
    QString currencySymbol = QStringLiteral("ل.س");
    // Epoch milliseconds of "now" (from the injected clock).
    qint64 nowMs = 0;
    // The day sums of the books the computation reads, when kept: the
    // period totals add up days instead of reading every sale.
    std::shared_ptr<const ReportDaySums> daySums;
    // The stock index of the same books, when kept: the computation then
    // reads no stock item.
    std::shared_ptr<const StockIndex> stock;
    // The alerts' counts, when the party figures kept of the same books give
    // them: the overview then reads no party's account.
    std::optional<OwingCounts> owing;

    // In the display currency: "$" and the converted amount, or sypMoney.
    QString money(const js::Value &value) const;
    // fmt(value), a blank and the pharmacy's symbol.
    QString sypMoney(const js::Value &value) const;
    // fmt(value) and " ل.س" whatever the currency setting.
    static QString sypFixed(const js::Value &value);
    // One decimal and "%" when whole is above 0.005, else "0%".
    static QString pct(double part, double whole);
    // The local day of a date value, "NaN-NaN-NaN" when unreadable.
    static QString dayKey(const js::Value &value);
};

} // namespace vamlor::models::reports
