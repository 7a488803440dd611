#pragma once

// The period's profit in dollars, each document at its own exchange rate: the
// rates a document without one is reckoned at, the sales' and returns' share
// of the report (which a kept reading may give instead of a walk), and the
// report made from it.

#include "core/js/value.h"

#include <vector>

namespace vamlor::acc {

class AccountingDB;

// A pharmacy's recorded rates, oldest first, read once for many dates.
class RateHistory
{
public:
    RateHistory(const js::List &ascending, double current);
    static RateHistory of(const AccountingDB &books, const js::Value &pharmacyId);

    double current() const { return current_; }
    // The rate of the last record dated at or before the instant; before
    // the first record, the first record's rate; an undated document (`dated`
    // false) or no history: the current rate.
    double at(bool dated, double timeMs) const;
    double at(const js::Value &date) const;
    // The rate a document without its own is reckoned at: its date's, or the
    // current one when that is 0.
    double forDocument(bool dated, double timeMs) const;

private:
    std::vector<double> times_;
    std::vector<double> rates_;
    double current_ = 0;
};

// The sales' and the sales returns' share of the dollar profit over a range.
struct FxDocSums
{
    double salesSYP = 0;
    double salesUSD = 0;
    double cogsSYP = 0; // of the sales, less that of the returns
    double cogsUSD = 0;
    double returnsSYP = 0;
    double returnsUSD = 0;
    bool usedFallbackRate = false;

    // One sale (sign 1) or return (-1) reckoned at `rate` (none when not above 0).
    void add(int sign, double total, double cost, double rate);
};

// A document's own rate when above 0, else NaN (reckoned by the history).
double ownRateOf(const js::Record &document);

// The report over the range ({from, to} or undefined); with `docs` given, the
// sales' and returns' share is taken from them instead of walking the sales.
js::Record fxProfitReport(const AccountingDB &books, const js::Value &pharmacyId, const js::Value &range,
                          const FxDocSums *docs = nullptr);

} // namespace vamlor::acc
