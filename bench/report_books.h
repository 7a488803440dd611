#pragma once

// The reports benchmarks' books, shared by the model and the print
// benchmarks: the realistic books (real_books.h) of 2,000 sales (small) or
// 100,000 (large, 200,000 journal entries and more), open as the process's
// store, reported on at the end of their last day of trade.

#include "acc/books_copy.h"
#include "acc/lookup_warmup.h"
#include "acc/party_ledger.h"
#include "acc/sales_book.h"
#include "acc/store_core.h"
#include "bench_books.h"
#include "core/platform/clock.h"
#include "models/reports/party_figures.h"
#include "models/reports/report_context.h"
#include "models/reports/reports_model.h"

#include <QDateTime>

#include <benchmark/benchmark.h>

namespace vamlor::bench {

using namespace Qt::StringLiterals;

// The books' last day of trade, 19:00 UTC.
inline const qint64 kNowMs = QDateTime(realBooksEnd(), QTime(19, 0), Qt::UTC).toMSecsSinceEpoch();

inline int salesOf(const benchmark::State &state)
{
    return state.range(0) == 0 ? 2'000 : 100'000;
}

struct ReportBooks
{
    // restart: the books as just opened (nothing else built or kept).
    explicit ReportBooks(int sales, bool restart = false)
    {
        acc::AccountingDB &store = openRealBooks(sales, restart);
        // The lookup by day is built on its first use and kept.
        (void)store.salesDatedWithin(kPid, double(kNowMs), double(kNowMs));
    }
};

// The period the benchmarks report on: the books' last 16 days.
inline models::reports::ReportContext monthContext()
{
    models::reports::ReportContext ctx;
    ctx.pharmacyId = kPid;
    ctx.range = {realBooksEnd().addDays(-15).toString(Qt::ISODate), realBooksEnd().toString(Qt::ISODate)};
    ctx.nowMs = kNowMs;
    return ctx;
}

// What the reports page is given, as the program gives it: a copy of the
// books, no exchange rate, and a first computation that waits for the
// lookups start-up builds.
inline models::reports::ReportsModel::Sources reportSources(platform::Clock *clock)
{
    models::reports::ReportsModel::Sources s;
    s.takeBooks = [] { return acc::BooksCopy::take(); };
    s.rate = [] { return 0.0; };
    s.currencySymbol = [] { return u"ل.س"_s; };
    s.clock = clock;
    s.lookupsReady = [] {
        return acc::LookupWarmup::warm(acc::storeCore(), acc::PartyLedger::balancesLookups() + acc::SalesBook::dayLookups());
    };
    s.keptOwing = [](bool read) { return models::reports::keptOwingCounts(js::Value(kPid), read); };
    return s;
}

} // namespace vamlor::bench
