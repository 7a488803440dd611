// Typing at the counter while the books finish loading: the frame (with its
// quick search and shadows) on the counter page, opened on books just loaded,
// while start-up builds its lookups away from the interface. An item's name
// is typed key by key, a key every 40 ms, until every lookup start-up builds
// is built (at least 40 keys): "key_ms" is the slowest key, from the key to
// the window painted again, "key_p50_ms" the middle one,
// "key_running_ms" the most time a key spent on a core (on a busy machine a
// key also waits for one);
// "longest_step_ms" the longest time the interface thread went without
// returning to its event loop meanwhile, "longest_running_ms" the most of
// such a step spent on a core; "warm_ms" how long the lookups took;
// "open_ms" the counter's opening in the frame (before the first key).
// Goal: no key over 100 ms, on two cores (taskset -c 0,1) as on all.
// The realistic books (real_books.h) of 2,000 and 100,000 sales; each round
// opens its books again, as the program starts, with the text warm-up the
// program starts before its books (ui::TextWarmup).

#include "bench_books.h"
#include "bench_widgets_main.h"
#include "ui_gaps.h"

#include "acc/accounting_db.h"
#include "acc/lookup_warmup.h"
#include "acc/store_core.h"
#include "core/settings/local_prefs.h"
#include "ui/kit/text_warmup.h"
#include "ui/router/router.h"
#include "ui/screens/pos/pos_routes.h"
#include "ui/screens/pos/pos_screen.h"
#include "ui/screens/pos/pos_search_field.h"
#include "ui/shell/acc_shell.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <vector>

namespace {

using namespace vamlor;
using namespace Qt::StringLiterals;

void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The interface thread's time on a core.
double runningMs()
{
    timespec cpu{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    return double(cpu.tv_sec) * 1e3 + double(cpu.tv_nsec) / 1e6;
}

// The interface thread's time waiting for a core (Linux; zero elsewhere).
double queuedMs()
{
    long long run = 0, queued = 0;
    std::ifstream in("/proc/thread-self/schedstat");
    in >> run >> queued;
    return double(queued) / 1e6;
}

void key(QWidget *to, const QString &text)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QCoreApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, text);
    QCoreApplication::sendEvent(to, &release);
}

void BM_KeysDuringLoad(benchmark::State &state)
{
    const int sales = state.range(0) == 0 ? 2'000 : 100'000;
    QTemporaryDir prefsDir;
    settings::LocalPrefs prefs(prefsDir.filePath(u"prefs.json"_s));
    settings::LocalPrefs::setInstance(&prefs);
    std::vector<double> keys;
    double keyRunning = 0;
    double longest = 0, longestRunning = 0, warmMs = 0, openMs = 0;
    int item = 7;
    // VAMLOR_KEYS set: each key is printed with its time on a core and
    // waiting for one (the rest it was blocked), split into its handling, the
    // window's repaint and the events it left, with the steady-clock time it
    // ended (to be matched with a profile).
    const bool trace = qEnvironmentVariableIsSet("VAMLOR_KEYS");
    ui::TextWarmup::start(); // as the program starts, before its books are opened
    for (auto _ : state) {
        ui::Router router;
        ui::Router::setInstance(&router);
        ui::registerPosRoutes(router);
        ui::AccShell::install(router);
        QStackedWidget outlet;
        outlet.resize(1280, 800);
        router.setOutlet(&outlet);
        QElapsedTimer sinceLoad;
        bench::openRealBooks(sales, true); // start-up's lookups start building here
        sinceLoad.start();
        outlet.show();
        router.go(u"/app/pos"_s);
        openMs = std::max(openMs, double(sinceLoad.nsecsElapsed()) / 1e6);
        bench::UiGaps gaps;
        gaps.start();
        auto *page = outlet.findChild<ui::PosScreen *>();
        if (!page) {
            state.SkipWithError("no counter page");
            break;
        }
        ui::PosSearchField *box = page->searchField();
        box->setFocus();
        // The page is on screen before anyone types into it: the window's
        // first paint (made with the window here, at start-up in the program)
        // counts in the longest step, not in a key.
        pause(40);
        const acc::StoreCore &store = acc::storeCore();
        int typed = 0;
        double warmAt = -1;
        while (typed < 40 || warmAt < 0) {
            const QString name = bench::stockItem(item).value("name"_L1).toString();
            item += 101;
            box->clear();
            for (qsizetype i = 0; i < name.size() && (typed < 40 || warmAt < 0); ++i, ++typed) {
                QElapsedTimer clock;
                const double ranBefore = runningMs();
                const double queuedBefore = trace ? queuedMs() : 0;
                clock.start();
                key(box, name.mid(i, 1));
                const qint64 handled = clock.nsecsElapsed();
                outlet.repaint();
                const qint64 painted = clock.nsecsElapsed();
                QCoreApplication::processEvents();
                const qint64 done = clock.nsecsElapsed();
                const double ran = runningMs() - ranBefore;
                keys.push_back(double(done) / 1e6);
                keyRunning = std::max(keyRunning, ran);
                if (trace)
                    fprintf(stderr,
                            "KEY %d ms %.1f running %.1f waiting for a core %.1f handled %.1f painted %.1f events %.1f"
                            " end=%.6f%s\n",
                            typed, double(done) / 1e6, ran, queuedMs() - queuedBefore, double(handled) / 1e6,
                            double(painted - handled) / 1e6,
                            double(done - painted) / 1e6,
                            std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(),
                            store.booksLoading() ? " loading" : "");
                pause(40);
                // Asked once the books are whole: a lookup asked of a collection
                // still being read would read it at once, here.
                if (warmAt < 0 && !store.booksLoading() && acc::LookupWarmup::isWarm(store, acc::LookupWarmup::afterLoad()))
                    warmAt = double(sinceLoad.nsecsElapsed()) / 1e6;
                if (sinceLoad.elapsed() > 120'000)
                    warmAt = std::max(warmAt, 0.0);
            }
        }
        gaps.stop();
        warmMs = std::max(warmMs, warmAt);
        longest = std::max(longest, gaps.longestMs());
        longestRunning = std::max(longestRunning, gaps.longestRunningMs());
        outlet.hide();
        ui::Router::setInstance(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    std::sort(keys.begin(), keys.end());
    if (!keys.empty()) {
        state.counters["key_ms"] = keys.back();
        state.counters["key_p50_ms"] = keys[keys.size() / 2];
    }
    state.counters["key_running_ms"] = keyRunning;
    state.counters["longest_step_ms"] = longest;
    state.counters["longest_running_ms"] = longestRunning;
    state.counters["warm_ms"] = warmMs;
    state.counters["open_ms"] = openMs;
    prefs.waitForWrites();
    settings::LocalPrefs::setInstance(nullptr);
}
BENCHMARK(BM_KeysDuringLoad)->Arg(0)->Arg(1)->ArgName("large")->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

VAMLOR_WIDGETS_BENCHMARK_MAIN();
