// What the cashier waits for at the counter, from the key to the first paint
// that shows its effect, offscreen with the event loop running as in the
// program (goal: <= 100 ms each, the first one included):
//   FirstAdd    a counter page opened as after sign-in (its own controller,
//               shown and painted), a scanned code typed into the item box
//               and Enter: "key_ms" from the code's first key to the paint of
//               the item box with its hits, "enter_ms" from Enter to the
//               paint of the cart showing the line. The first iteration is
//               the first add of the process (nothing warmed but what the
//               page warms while it opens): its figures are "first_key_ms"
//               and "first_enter_ms". The page builds its stock lookups on
//               the thread pool once shown; the first key comes when they
//               are ready, "first_warm_ms" after the page was shown (the
//               interface stays free meanwhile). The item box searches on
//               every key, without a pause of its own: key_ms is work (the
//               search, and the list of hits made again and painted).
//   FirstKeyAtOnce  a counter opened on books just loaded (no stock lookup
//               built) and the first key of a name typed as soon as it is
//               shown, not waiting for its lookups: "key_ms" from the key to
//               the paint of the item box, "hits_ms" from the key to the
//               model holding the item's hits, "longest_step_ms" the longest
//               time the interface thread went without returning to its
//               event loop from the page's making to the hits, and
//               "longest_running_ms" the most of one such step spent on a
//               core (on a busy machine a step also waits for one). Each
//               round opens books of its own (the benchmark ends the
//               previous ones first, outside the clock: the program opens
//               its books once a run and keeps them across a sign-out and
//               sign-in). The counter restores the carts the adds above
//               left with lines, as after a restart with carts held, and
//               asks whether each was sold once the books are in.
//   TenthAdd    the same for the tenth line of a cart of nine.
//   QuickSearchToSales  in the frame with its quick search, "كل المبيعات"
//               typed and Enter: from Enter to the first paint of the sales
//               list (the first of the process is "first_ms"); the frame
//               goes back to the counter between rounds.
// The realistic books of real_books.h (20,000 stock items) at 2,000 and at
// 100,000 sales, loaded as the program loads them, each size in a process
// of its own (so that the first add is the process's first); --sales N
// runs one size. The catalogue is not asked (no server).

#include "bench_books.h"
#include "bench_widgets_main.h"
#include "fresh_process.h"
#include "ui_gaps.h"

#include "acc/accounting_db.h"
#include "acc/stock_search.h"
#include "core/js/js_values.h"
#include "core/settings/local_prefs.h"
#include "models/pos/pos_controller.h"
#include "ui/screens/pos/pos_items_pane.h"
#include "ui/screens/pos/pos_screen.h"
#include "ui/screens/pos/pos_search_field.h"
#include "ui/router/router.h"
#include "ui/screens/pos/pos_routes.h"
#include "ui/screens/sales/sales_routes.h"
#include "ui/shell/acc_shell.h"
#include "ui/shell/command_search.h"

// The point of sale the tests use, which asks no server.
#include "../tests/support/offline_pos_backend.h"
#include <QApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace vamlor;
using acc::AccountingDB;
using models::PosController;
using namespace Qt::StringLiterals;
using bench::stockItem;

const js::Value kPharmacy(bench::kPid);

QString barcodeOf(int i)
{
    return stockItem(i).value("barcode"_L1).toString();
}

// The size of the books this process measures.
int g_sales = 100'000;

// The realistic books, started as the program starts its store: nothing
// built but what start-up's work on the thread pool builds from then on.
void fillStock()
{
    bench::openRealBooks(g_sales, true);
}

// Notes when a widget is first painted after a moment.
class PaintWatch final : public QObject
{
public:
    PaintWatch() { qApp->installEventFilter(this); }
    ~PaintWatch() override { qApp->removeEventFilter(this); }

    // Runs the event loop until target paints after the clock started, or
    // 5 s pass; the milliseconds from the start (-1: no paint).
    double waitForPaint(QWidget *target, const QElapsedTimer &clock)
    {
        return waitForPaint([target](QObject *o) { return o == target; }, clock);
    }
    // The same for the first widget that isTarget accepts.
    double waitForPaint(std::function<bool(QObject *)> isTarget, const QElapsedTimer &clock)
    {
        target_ = std::move(isTarget);
        painted_ = -1;
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        limit.start(5000);
        clock_ = &clock;
        loop_ = &loop;
        loop.exec();
        loop_ = nullptr;
        target_ = {};
        return painted_;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && target_ && painted_ < 0 && target_(watched)) {
            painted_ = double(clock_->nsecsElapsed()) / 1e6;
            if (loop_)
                QTimer::singleShot(0, loop_, &QEventLoop::quit);
        }
        return false;
    }

private:
    std::function<bool(QObject *)> target_;
    const QElapsedTimer *clock_ = nullptr;
    QEventLoop *loop_ = nullptr;
    double painted_ = -1;
};

void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

void key(QWidget *to, int code, const QString &text = {})
{
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
    QCoreApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
    QCoreApplication::sendEvent(to, &release);
}

// The page inside a window, as the frame holds it (the item box's list of
// hits hangs from the window); closed as the frame closes a page: hidden,
// then deleted from the event loop.
struct Counter
{
    explicit Counter(bool waitForLookups = true)
    {
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        page = new ui::PosScreen(kPharmacy, std::make_unique<PosController>(kPharmacy, test::offlinePosBackend()));
        layout->addWidget(page);
        window.resize(1280, 800);
        window.show();
        settle();
        if (!waitForLookups)
            return;
        // The page builds the stock lookups away from the interface while
        // the cashier looks at it; the first key comes once they are ready.
        QElapsedTimer clock;
        clock.start();
        while (!acc::StockSearch::isWarm(AccountingDB::instance()) && clock.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        warmMs = double(clock.nsecsElapsed()) / 1e6;
    }
    ~Counter()
    {
        page->hide();
        settle();
        page->deleteLater();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        settle();
    }
    QWidget window;
    ui::PosScreen *page = nullptr;
    double warmMs = 0; // from the shown page to its lookups built
};

struct Timing
{
    double keyMs = 0;
    double enterMs = 0;
    double warmMs = 0;
};

// Types the code key by key (the time to the first key's paint) and Enter
// (the time to the cart's paint).
Timing scan(Counter &counter, PaintWatch &watch, int item)
{
    ui::PosSearchField *box = counter.page->searchField();
    box->setFocus();
    const QString code = barcodeOf(item);
    Timing t;
    QElapsedTimer clock;
    clock.start();
    key(box, Qt::Key_0 + code.at(0).digitValue(), code.left(1));
    t.keyMs = watch.waitForPaint(box, clock);
    for (qsizetype i = 1; i < code.size(); ++i)
        key(box, Qt::Key_0 + code.at(i).digitValue(), code.mid(i, 1));
    settle();
    clock.restart();
    key(box, Qt::Key_Return);
    t.enterMs = watch.waitForPaint(counter.page->itemsPane(), clock);
    settle();
    return t;
}

struct Books
{
    Books()
    {
        fillStock();
        settings::LocalPrefs::setInstance(&prefs);
    }
    ~Books()
    {
        prefs.waitForWrites();
        settings::LocalPrefs::setInstance(nullptr);
    }
    QTemporaryDir dir;
    settings::LocalPrefs prefs{dir.filePath(u"prefs.json"_s)};
};

Books &books()
{
    static Books b;
    return b;
}

void report(benchmark::State &state, const std::vector<Timing> &timings, const char *first)
{
    std::vector<double> keys, enters;
    for (const Timing &t : timings) {
        keys.push_back(t.keyMs);
        enters.push_back(t.enterMs);
    }
    if (!timings.empty() && first) {
        state.counters[std::string(first) + "_key_ms"] = timings.front().keyMs;
        state.counters[std::string(first) + "_enter_ms"] = timings.front().enterMs;
        state.counters[std::string(first) + "_warm_ms"] = timings.front().warmMs;
    }
    std::sort(keys.begin(), keys.end());
    std::sort(enters.begin(), enters.end());
    if (!keys.empty()) {
        state.counters["key_ms"] = keys[keys.size() / 2];
        state.counters["enter_ms"] = enters[enters.size() / 2];
    }
}

// Each iteration opens a fresh counter, adds `before` lines untimed and
// times the next one; `first` names the counters of the first iteration.
void measureAdd(benchmark::State &state, int before, int firstItem, const char *first)
{
    books();
    PaintWatch watch;
    std::vector<Timing> timings;
    int item = firstItem;
    for (auto _ : state) {
        Counter counter;
        for (int i = 0; i < before; ++i)
            scan(counter, watch, item++);
        Timing t = scan(counter, watch, item);
        t.warmMs = counter.warmMs;
        item += 97;
        state.SetIterationTime((t.keyMs + t.enterMs) / 1e3);
        timings.push_back(t);
    }
    report(state, timings, first);
}

void BM_FirstAdd(benchmark::State &state)
{
    measureAdd(state, 0, 11, "first");
}

void BM_TenthAdd(benchmark::State &state)
{
    measureAdd(state, 9, 5000, nullptr);
}

void BM_FirstKeyAtOnce(benchmark::State &state)
{
    books();
    PaintWatch watch;
    double keyMs = 0, hitsMs = 0, longest = 0, longestRunning = 0;
    int item = 3;
    for (auto _ : state) {
        fillStock(); // books of their own: nothing built yet
        bench::UiGaps gaps;
        gaps.start();
        Counter counter(false);
        ui::PosSearchField *box = counter.page->searchField();
        box->setFocus();
        const QString name = stockItem(item).value("name"_L1).toString();
        item += 101;
        QElapsedTimer clock;
        clock.start();
        key(box, Qt::Key_unknown, name.left(1));
        const double k = watch.waitForPaint(box, clock);
        while (box->model().localHits().isEmpty() && clock.elapsed() < 10'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const double h = double(clock.nsecsElapsed()) / 1e6;
        gaps.stop();
        if (box->model().localHits().isEmpty())
            state.SkipWithError("no hits came");
        keyMs = std::max(keyMs, k);
        hitsMs = std::max(hitsMs, h);
        longest = std::max(longest, gaps.longestMs());
        longestRunning = std::max(longestRunning, gaps.longestRunningMs());
        state.SetIterationTime(k / 1e3);
    }
    state.counters["key_ms"] = keyMs;
    state.counters["hits_ms"] = hitsMs;
    state.counters["longest_step_ms"] = longest;
    state.counters["longest_running_ms"] = longestRunning;
}

void BM_QuickSearchToSales(benchmark::State &state)
{
    books();
    PaintWatch watch;
    ui::Router router;
    ui::Router::setInstance(&router);
    ui::registerPosRoutes(router);
    ui::registerSalesRoutes(router);
    ui::AccShell::install(router);
    QStackedWidget outlet;
    outlet.resize(1280, 800);
    router.setOutlet(&outlet);
    outlet.show();
    router.go(u"/app/pos"_s);
    settle();
    auto *search = outlet.findChild<ui::CommandSearch *>();
    if (!search) {
        state.SkipWithError("the frame has no quick search");
        return;
    }
    std::vector<double> times;
    for (auto _ : state) {
        search->setFocus();
        search->clear();
        search->insert(u"كل المبيعات"_s);
        settle();
        QElapsedTimer clock;
        clock.start();
        key(search, Qt::Key_Return);
        const double ms = watch.waitForPaint(
            [&router](QObject *o) {
                QWidget *page = router.location() == u"/app/sales"_s ? router.currentPage() : nullptr;
                auto *w = qobject_cast<QWidget *>(o);
                return page && w && (w == page || page->isAncestorOf(w));
            },
            clock);
        if (ms < 0)
            qWarning().noquote() << "the sales list did not show; at" << router.location();
        state.SetIterationTime(ms / 1e3);
        times.push_back(ms);
        router.go(u"/app/pos"_s);
        settle();
    }
    if (!times.empty())
        state.counters["first_ms"] = times.front();
    std::sort(times.begin(), times.end());
    if (!times.empty())
        state.counters["ms"] = times[times.size() / 2];
    outlet.hide();
    ui::Router::setInstance(nullptr);
}

} // namespace

BENCHMARK(BM_FirstAdd)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstKeyAtOnce)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TenthAdd)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
// Last: the adds above are the first of the process.
BENCHMARK(BM_QuickSearchToSales)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    vamlor::ui::registerAppFonts();
    const QStringList args = QCoreApplication::arguments();
    const QString sales = vamlor::bench::argAfter(args, QStringLiteral("--sales"));
    if (sales.isEmpty()) {
        for (int n : {2'000, 100'000}) {
            std::printf("books of %d sales\n", n);
            std::fflush(stdout);
            if (!vamlor::bench::runForwarded(args.mid(1) + QStringList{QStringLiteral("--sales"), QString::number(n)}))
                return 1;
        }
        return 0;
    }
    g_sales = sales.toInt();
    return vamlor::bench::runBenchmarks(argc, argv);
}
