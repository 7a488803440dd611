// What the market's in-memory work costs, each beside its small case:
//   GroupAndSort    one browse page grouped by product and sorted (both
//                   sorts): 60 offers (a page, goal at most 1 ms) and 10,000
//                   (for the report);
//   CartKeystroke   one quantity keystroke in a cart of 20 and of 200 lines:
//                   the clamp and the JSON of the whole cart that is then
//                   written off the interface thread (goal at most 2 ms).
//
// Its input is its own, not the realistic books (real_books.h): the market's
// offers and carts come from the server, not from the books.

#include "bench_main.h"

#include "models/market/market_browse.h"
#include "models/market/market_cart.h"

#include <benchmark/benchmark.h>

namespace {

using namespace vamlor;
using namespace vamlor::models::market;

QList<js::Record> offers(int n)
{
    QList<js::Record> out;
    for (int i = 0; i < n; ++i) {
        js::Record r;
        r.insert(QStringLiteral("id"), i);
        // About three sellers per product; every fifth without a barcode.
        r.insert(QStringLiteral("barcode"), i % 5 ? QString::number(620000 + i / 3) : QString());
        r.insert(QStringLiteral("name"), QString(QStringLiteral("صنف ") + QString::number(i / 3)));
        r.insert(QStringLiteral("unit_price"), 1000 + (i * 37) % 900);
        r.insert(QStringLiteral("created_at"),
                 i % 11 ? QStringLiteral("2026-0%1-1%2T10:00:00Z").arg(1 + i % 9).arg(i % 10) : QStringLiteral("x"));
        out.append(r);
    }
    return out;
}

void GroupAndSort(benchmark::State &state)
{
    const QList<js::Record> page = offers(int(state.range(0)));
    for (auto _ : state) {
        QList<MarketGroup> groups = groupListings(page);
        sortGroups(groups, BrowseSort::Newest);
        sortGroups(groups, BrowseSort::PriceAsc);
        benchmark::DoNotOptimize(groups);
    }
}
BENCHMARK(GroupAndSort)->Arg(60)->Arg(10'000)->Unit(benchmark::kMicrosecond);

void CartKeystroke(benchmark::State &state)
{
    MarketCart cart;
    for (int i = 0; i < state.range(0); ++i) {
        js::Record listing;
        listing.insert(QStringLiteral("id"), i);
        listing.insert(QStringLiteral("name"), QString(QStringLiteral("صنف ") + QString::number(i)));
        listing.insert(QStringLiteral("unit_price"), 1500);
        listing.insert(QStringLiteral("qty_available"), 50);
        cart.add(listing, 2);
    }
    int n = 0;
    for (auto _ : state) {
        cart.typeQuantity(int(state.range(0)) / 2, QString::number(1 + (++n % 40)));
        benchmark::DoNotOptimize(MarketCart::encode(cart.lines()));
    }
}
BENCHMARK(CartKeystroke)->Arg(20)->Arg(200)->Unit(benchmark::kMicrosecond);

} // namespace

VAMLOR_BENCHMARK_MAIN()
