#pragma once

// What a page costs to open, model and widget together, offscreen with the
// event loop running as in the program: from the page's making to its first
// paint showing its rows, and the longest time the interface thread went
// without returning to its event loop meanwhile (a page loading in steps
// answers input between them).

#include "ui_gaps.h"

#include "acc/lookup_warmup.h"
#include "core/async/detach.h"
#include "ui/kit/kv_grid.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace vamlor::bench {

struct Opening
{
    double firstMs = -1;
    double longestStepMs = 0;
    // The most of one step spent on a core: on a machine busy with other
    // work a step also waits for one.
    double longestRunningMs = 0;
};

using PageMaker = std::function<QWidget *()>;
using RowsShown = std::function<int(QWidget *)>;

// The rows of the page's (first) grid.
inline int gridRows(QWidget *page)
{
    const auto *grid = page->findChild<ui::KvGrid *>();
    return grid ? grid->rowCount() : 0;
}

// Opens a page, runs the event loop until it shows rows and has painted
// them, then closes it as the frame does.
inline Opening openPage(const PageMaker &make, const RowsShown &rows = gridRows)
{
    UiGaps gaps;
    Opening o;
    gaps.start();
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<QWidget> page(make());
    page->resize(1400, 900);
    page->show();
    while (clock.elapsed() < 20'000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (rows(page.get()) > 0) {
            // The paint that shows them.
            page->repaint();
            o.firstMs = double(clock.nsecsElapsed()) / 1e6;
            break;
        }
    }
    gaps.stop();
    o.longestStepMs = gaps.longestMs();
    o.longestRunningMs = gaps.longestRunningMs();
    page->hide();
    page.reset();
    QCoreApplication::processEvents();
    return o;
}

// Books made for one iteration and given back after it.
using BooksMaker = std::function<std::shared_ptr<void>()>;

// Times the page's first and second opening on books made afresh at each
// iteration; the worst of the iterations is kept. Args: range(1) is 1 when
// the page opens once start-up's lookups are built (on the thread pool after
// the load), 0 when it opens as soon as the books are loaded.
inline void measureOpenings(benchmark::State &state, const BooksMaker &makeBooks, const PageMaker &make,
                            const RowsShown &rows = gridRows)
{
    Opening first, again;
    for (auto _ : state) {
        const std::shared_ptr<void> books = makeBooks();
        QCoro::Task<> warming =
            acc::LookupWarmup::warm(acc::AccountingDB::instance(), acc::LookupWarmup::afterLoad());
        if (state.range(1) == 1)
            QCoro::waitFor(std::move(warming));
        else
            async::detach(std::move(warming));
        QCoreApplication::processEvents();
        const Opening o = openPage(make, rows);
        const Opening a = openPage(make, rows);
        if (o.firstMs < 0 || a.firstMs < 0)
            state.SkipWithError("the page showed no rows");
        first.firstMs = std::max(first.firstMs, o.firstMs);
        first.longestStepMs = std::max(first.longestStepMs, o.longestStepMs);
        first.longestRunningMs = std::max(first.longestRunningMs, o.longestRunningMs);
        again.firstMs = std::max(again.firstMs, a.firstMs);
        again.longestStepMs = std::max(again.longestStepMs, a.longestStepMs);
        again.longestRunningMs = std::max(again.longestRunningMs, a.longestRunningMs);
        state.SetIterationTime(o.firstMs / 1e3);
    }
    state.counters["first_ms"] = first.firstMs;
    state.counters["longest_step_ms"] = first.longestStepMs;
    state.counters["step_running_ms"] = first.longestRunningMs;
    state.counters["again_ms"] = again.firstMs;
    state.counters["again_step_ms"] = again.longestStepMs;
    state.counters["again_running_ms"] = again.longestRunningMs;
}

} // namespace vamlor::bench
