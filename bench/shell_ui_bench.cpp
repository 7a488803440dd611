// The frame's cost around the pages.
//
// PageSwitch: going between two open tabs, each page a form of 60 labelled
// fields, with the frame around it ("Framed") and the same page built and
// shown alone ("PageAlone"). The difference is what the frame adds (goal:
// at most 5 ms).
//
// PullWhileShown: 1,000 of the sales of the realistic books (real_books.h,
// 2,000 and 100,000 sales, just opened) changed on the server and applied
// while the frame is shown. The event loop is probed every millisecond;
// "gap_ms" is the longest time it did not run (goal: no stall over 50 ms),
// "first_gap_ms" that of the first pull on the books just opened. The frame
// holds its page back until the books are read whole, then makes and draws
// it: that is waited for before the first pull, as it is the page's cost,
// not the pull's (it was once inside the first round's probe). The lookups
// start-up makes on the thread pool once the books are read are still being
// made when the first pulls land, as they are after a start-up;
// "apply_ms" is the store's apply from its start to its last step (read on
// the thread pool, written in steps with the event loop running between;
// on the large books it waits first for the lookups over the sales).
// PageSwitch keeps pages of its own: what the frame adds does not depend on
// the books.

#include "bench_widgets_main.h"

#include "acc/acc_collections.h"
#include "acc/acc_persistence.h"
#include "acc/accounting_db.h"
#include "ui/router/router.h"
#include "ui/shell/acc_shell.h"
#include "ui/theme/app_fonts.h"
#include "bench_books.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

using namespace vamlor;
using acc::AccountingDB;

QWidget *formPage(const QString &title)
{
    auto *page = new QWidget;
    auto *grid = new QGridLayout(page);
    grid->addWidget(new QLabel(title), 0, 0, 1, 2);
    for (int i = 1; i <= 60; ++i) {
        grid->addWidget(new QLabel(QStringLiteral("الحقل رقم %1").arg(i)), i, 0);
        grid->addWidget(new QLineEdit(QStringLiteral("قيمة %1").arg(i)), i, 1);
    }
    return page;
}

void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

struct Framed
{
    Framed()
    {
        ui::Router::setInstance(&router);
        router.registerRoute(QStringLiteral("/app/sales"), [](const auto &) { return formPage(QStringLiteral("المبيعات")); });
        router.registerRoute(QStringLiteral("/app/stock"), [](const auto &) { return formPage(QStringLiteral("المخزون")); });
        ui::AccShell::install(router);
        outlet.resize(1280, 800);
        router.setOutlet(&outlet);
        outlet.show();
        router.go(QStringLiteral("/app/sales"));
        settle();
        router.go(QStringLiteral("/app/stock"));
        settle();
    }
    ~Framed()
    {
        outlet.hide();
        ui::Router::setInstance(nullptr);
    }
    ui::Router router;
    QStackedWidget outlet;
};

void BM_PageSwitch_Framed(benchmark::State &state)
{
    Framed f;
    bool sales = true;
    for (auto _ : state) {
        f.router.go(sales ? QStringLiteral("/app/sales") : QStringLiteral("/app/stock"));
        settle();
        sales = !sales;
    }
}
BENCHMARK(BM_PageSwitch_Framed)->Unit(benchmark::kMillisecond);

void BM_PageSwitch_PageAlone(benchmark::State &state)
{
    QStackedWidget outlet;
    outlet.resize(1280, 800);
    outlet.show();
    bool sales = true;
    for (auto _ : state) {
        QWidget *old = outlet.currentWidget();
        QWidget *page = formPage(sales ? QStringLiteral("المبيعات") : QStringLiteral("المخزون"));
        outlet.addWidget(page);
        outlet.setCurrentWidget(page);
        if (old) {
            outlet.removeWidget(old);
            old->deleteLater();
        }
        settle();
        sales = !sales;
    }
}
BENCHMARK(BM_PageSwitch_PageAlone)->Unit(benchmark::kMillisecond);

class NullPersistence final : public acc::AccPersistence
{
public:
    void listWritten(const acc::CollectionChange &) override {}
    void mapWritten(const QString &, const js::Record &) override {}
    SendResult sendDelta(const QString &, const QList<SyncUpsert> &upserts, const QStringList &deletes, DeltaDone,
                         DeltaRejected) override
    {
        return queuedAsOne(QStringLiteral("item"), upserts, deletes);
    }
    bool hasInFlight() const override { return false; }
    bool hasQueuedWrites() const override { return false; }
    QSet<QString> queuedEntities(const QString &) const override { return {}; }
};

// Every seventh sale of the books as the server sends it back changed in
// this round.
js::Record changedSales(const AccountingDB &db, int count, int round)
{
    QString entity;
    for (const auto &[key, name] : acc::accEntities()) {
        if (key == AccountingDB::kSales())
            entity = name;
    }
    const auto sales = db.accFieldsSnapshot(AccountingDB::kSales(), {});
    js::List records;
    for (int i = 0; i < count; ++i) {
        js::Record sale = sales.recordAt((qsizetype(i) * 7) % sales.size());
        sale.insert(QStringLiteral("note"), QStringLiteral("تعديل %1").arg(round));
        js::Record rec;
        rec.insert(QStringLiteral("id"), sale.value(QStringLiteral("id")));
        rec.insert(QStringLiteral("entity"), entity);
        rec.insert(QStringLiteral("data"), sale);
        records.append(rec);
    }
    js::Record changes;
    changes.insert(QStringLiteral("records"), records);
    return changes;
}

// The pull's apply, timed from its start to its end.
QCoro::Task<> applyTimed(AccountingDB &db, js::Record changes, double &applyMs, bool &done)
{
    QElapsedTimer apply;
    apply.start();
    QCoro::Task<std::optional<int>> applying =
        db.applyRemoteChangesInSteps(js::Value(bench::kPid), std::move(changes));
    co_await applying;
    applyMs = std::max(applyMs, double(apply.nsecsElapsed()) / 1e6);
    done = true;
}

void BM_PullWhileShown(benchmark::State &state)
{
    AccountingDB &db = bench::openRealBooks(state.range(0) == 0 ? 2'000 : 100'000, true);
    // The process's: the store outlives the run.
    static NullPersistence persistence;
    db.persistence = &persistence;
    Framed f;
    QCoro::waitFor(db.booksReady());
    const auto pageShown = [&f] {
        const QList<QLabel *> labels = f.outlet.findChildren<QLabel *>();
        return std::any_of(labels.cbegin(), labels.cend(), [](const QLabel *l) {
            return l->isVisible() && l->text() == QStringLiteral("الحقل رقم 1");
        });
    };
    QElapsedTimer drawn;
    drawn.start();
    while (!pageShown() || drawn.elapsed() < 200)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

    double worstGapMs = 0;
    double firstGapMs = -1;
    double applyMs = 0; // the store's own apply, the longest of the rounds
    int round = 0;
    for (auto _ : state) {
        ++round;
        state.PauseTiming();
        const js::Record changes = changedSales(db, 1000, round);
        state.ResumeTiming();

        // The probe: a 1 ms timer that notes how long the loop was away.
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        qint64 gap = 0;
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        probe.setInterval(1);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            gap = std::max(gap, now - last);
            last = now;
        });
        probe.start();
        bool done = false;
        std::optional<QCoro::Task<>> applying;
        QTimer::singleShot(5, [&] {
            // The frame binds the store to the signed-in pharmacy (none
            // here, and again as the session's notices come): the books'
            // pharmacy is bound before each pull, as a signed-in session
            // holds it.
            db.pharmacyId = js::Value(bench::kPid);
            applying.emplace(applyTimed(db, changes, applyMs, done));
        });
        // The frame and the page take the change notices in this time.
        while (clock.elapsed() < 300 || !done)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        probe.stop();
        worstGapMs = std::max(worstGapMs, double(gap) / 1e6);
        if (firstGapMs < 0)
            firstGapMs = double(gap) / 1e6;
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
    state.counters["gap_ms"] = worstGapMs;
    state.counters["first_gap_ms"] = firstGapMs;
    state.counters["apply_ms"] = applyMs;
}
// Arg 0: the small books; 1: the large ones.
BENCHMARK(BM_PullWhileShown)->Arg(0)->Arg(1)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

VAMLOR_WIDGETS_BENCHMARK_MAIN()
