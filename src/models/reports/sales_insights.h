#pragma once

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

// The findings of one reporting period, as short Arabic sentences: a pure
// function of the period's figures (and the previous period of the same
// length), so every rule can be tested on both sides of its threshold.
namespace vamlor::models::reports {

struct InsightItem
{
    double cost = 0;
    QString name;
    double qty = 0;
    double revenue = 0;
};

struct PreviousPeriod
{
    int invoiceCount = 0;
    double net = 0;       // net profit
    double netSales = 0;
    // Net quantity per item name, in first-seen order.
    QList<QPair<QString, double>> qtyByName;
};

struct DeadStock
{
    int count = 0;
    QStringList names; // at most three, highest stock value first
    double value = 0;
};

// When the sales were made: how many, and how many in each local hour and on
// each weekday (0 is Sunday).
struct SaleClock
{
    qsizetype count = 0;
    std::array<int, 24> hours{};
    std::array<int, 7> weekdays{};

    void add(const QDateTime &time);
    void addAt(int hour, int weekday);
    // The local hour and weekday of the instant.
    static std::pair<int, int> hourAndWeekday(const QDateTime &time);
    static SaleClock of(const QList<QDateTime> &times);
};

struct InsightInputs
{
    int days = 0;
    int invoiceCount = 0;
    QList<InsightItem> items;
    std::function<QString(double)> formatMoney;
    std::optional<PreviousPeriod> previous;
    SaleClock saleTimes; // of each sale whose date can be read
    double sales = 0;
    double netProfit = 0;
    double netSales = 0;
    double returns = 0;
    std::optional<DeadStock> deadStock;
};

struct Insight
{
    QString kind; // "error", "ok", "info" or "warn"
    QString text;
    bool operator==(const Insight &) const = default;
};

// The magnitude as a percentage: whole from 10 up (halves away from zero),
// one decimal below, then "%".
QString pctTxt(double value);

QList<Insight> salesInsights(const InsightInputs &in);

} // namespace vamlor::models::reports
