// The reports page itself, model and widgets, offscreen with the event loop
// running, on the reports benchmarks' books (report_books.h):
//   ReportsPageOpen  the page made and shown until its first tab is drawn
//                    and every tab computed (first_ms);
//   ReportsPageTabs  "تطبيق" on a range (report_ranges.h: 0 the last 16
//                    days, 2 "هذه السنة"), then each of the seven tabs shown
//                    in turn (each computed again), every deferred step of
//                    the interface thread let run after each; tabN_ms is the
//                    longest step from tab N's click to its figures shown.
// gap_ms is the longest step the interface thread took (over50: how many
// were over 50 ms); gap_cpu_ms how much of the longest running step was
// spent on a core (a busy machine makes steps wait for one too).
// Goal on the large books: no step of the interface thread over 50 ms.

#include "bench_widgets_main.h"

#include "acc/books_copy.h"
#include "acc/lookup_warmup.h"
#include "acc/party_ledger.h"
#include "acc/sales_book.h"
#include "acc/store_core.h"
#include "core/platform/clock.h"
#include "models/reports/report_tabs.h"
#include "models/reports/reports_model.h"
#include "report_books.h"
#include "report_ranges.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_mini_tab.h"
#include "ui/kit/kv_mini_tabs.h"
#include "ui/screens/reports/reports_screen.h"
#include "ui_gaps.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <memory>

#include <benchmark/benchmark.h>

namespace {

using namespace vamlor;
namespace rep = vamlor::models::reports;
using namespace Qt::StringLiterals;

// Runs the event loop for a while: the deferred work of the last step
// (grids filled in slices, old bodies deleted) runs meanwhile.
void settle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void untilComputed(ui::ReportsScreen &page)
{
    QElapsedTimer waited;
    waited.start();
    while (page.model().computing() && waited.elapsed() < 120'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

struct Gaps
{
    double longest = 0;
    double longestRunning = 0;
    int over50 = 0;

    void add(const bench::UiGaps &g)
    {
        longest = std::max(longest, g.longestMs());
        longestRunning = std::max(longestRunning, g.longestRunningMs());
        over50 += g.over50();
    }
    void report(benchmark::State &state) const
    {
        state.counters["gap_ms"] = longest;
        state.counters["gap_cpu_ms"] = longestRunning;
        state.counters["over50"] = over50;
    }
};

void BM_ReportsPageOpen(benchmark::State &state)
{
    bench::ReportBooks books(bench::salesOf(state), true);
    platform::FixedClock clock(bench::kNowMs);
    Gaps all;
    for (auto _ : state) {
        bench::UiGaps gaps;
        gaps.start();
        const auto t0 = std::chrono::steady_clock::now();
        auto page = std::make_unique<ui::ReportsScreen>(js::Value(bench::kPid), bench::reportSources(&clock));
        page->resize(1400, 900);
        page->show();
        untilComputed(*page);
        page->repaint();
        state.counters["first_ms"] =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        settle(300);
        page.reset();
        settle(100);
        gaps.stop();
        all.add(gaps);
    }
    all.report(state);
}
BENCHMARK(BM_ReportsPageOpen)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReportsPageTabs(benchmark::State &state)
{
    bench::ReportBooks books(bench::salesOf(state));
    platform::FixedClock clock(bench::kNowMs);
    ui::ReportsScreen page(js::Value(bench::kPid), bench::reportSources(&clock));
    page.resize(1400, 900);
    page.show();
    untilComputed(page);
    settle(300);
    const rep::ReportRange range = bench::appliedRange(int(state.range(1)));
    page.model().setFromInput(range.from.value_or(QString()));
    page.model().setToInput(range.to.value_or(QString()));
    Gaps all;
    QList<double> tabMs(rep::kTabCount, 0.0);
    for (auto _ : state) {
        bench::UiGaps gaps;
        gaps.start();
        page.applyButton()->click();
        untilComputed(page);
        for (int tab = 0; tab < rep::kTabCount; ++tab) {
            bench::UiGaps oneTab;
            oneTab.start();
            // The tab shows the figures it has at once and is computed
            // again (the shown tab first).
            page.tabs()->tab(tab)->click();
            page.repaint();
            untilComputed(page);
            settle(150);
            oneTab.stop();
            tabMs[tab] = std::max(tabMs[tab], oneTab.longestMs());
        }
        gaps.stop();
        all.add(gaps);
    }
    all.report(state);
    for (int tab = 0; tab < rep::kTabCount; ++tab)
        state.counters["tab" + std::to_string(tab) + "_ms"] = tabMs[tab];
}
BENCHMARK(BM_ReportsPageTabs)
    ->ArgsProduct({{0, 1}, {0, 2}})
    ->ArgNames({"large", "range"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

VAMLOR_WIDGETS_BENCHMARK_MAIN();
