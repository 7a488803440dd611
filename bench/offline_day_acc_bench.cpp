// A long day offline, then the connection back: the store signed in to the
// cloud stand-in on loopback sells 3,000 times (and 300, to show how cost
// grows) while the stand-in is unreachable, then sends everything.
//   sale_first_ms / sale_last_ms  mean interface-thread time of the first and
//                    the last 100 sales, each with its upload pass (goal:
//                    the last cost no more than the first)
//   queued           outbox items after the day
//   open_backlog_ms  start-up (database and outbox opened, books loaded,
//                    session bound) with the day's changes unsent, the
//                    median of five
//   open_clean_ms    the same books once everything was sent (goal:
//                    open_backlog_ms at most 1.3 times this), likewise
//   open_*_own_ms    the same without the time the interface thread waited
//                    for a core (a machine busy with other work), which is
//                    not the program's doing; open_own_ratio their ratio
//   drain_s          from the connection back to nothing left to send
//                    (goal: 15 s at 3,000 sales)
//   requests         delta requests the drain sent
// The program starts in a process of its own, with a heap and a thread pool
// nothing has used yet: each opening is timed so, in a child process (this
// program again, running only BM_OpenOnce) over a copy of the data folder as
// it was left, backlog and clean in turn so that a busy machine weighs on
// both alike. Opened in the process that did the day's work, the first
// openings pay for that work's heap and the two states cannot be compared.
// The data folder lives under VAMLOR_BENCH_DIR, else the current folder.
//
// Its books are empty at the start, not the realistic books (real_books.h):
// what it measures is the day's queue, against the same books sent.

#include "bench_main.h"
#include "signed_in_stand_in.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <numeric>

namespace {

using namespace vamlor;
using acc::AccountingDB;

using bench::persistence;
using bench::store;

void settleEvents()
{
    bench::settleUploads();
}

// The time this thread has waited in the run queue for a core, in
// milliseconds (Linux; 0 elsewhere).
double waitedForACoreMs()
{
    long long run = 0;
    long long queued = 0;
    std::ifstream in("/proc/thread-self/schedstat");
    in >> run >> queued;
    return double(queued) / 1e6;
}

struct OpenTime
{
    double ms = 0;
    double ownMs = 0; // less the time spent waiting for a core
};

// Start-up as the program does it.
OpenTime openStore()
{
    bench::freshBooks();
    db::LocalDb::resetForTests();
    sync::OutboxStore::resetForTests();
    const double waitedBefore = waitedForACoreMs();
    QElapsedTimer t;
    t.start();
    sync::Outbox::current().open();
    QCoro::waitFor(acc::AccBootstrap::load());
    QCoro::waitFor(acc::AccBootstrap::syncSession());
    QCoreApplication::processEvents();
    const double ms = double(t.nsecsElapsed()) / 1e6;
    return {ms, ms - (waitedForACoreMs() - waitedBefore)};
}

const char *const kOpenFolderVar = "VAMLOR_BENCH_OPEN_FOLDER";

// The data folder as the program left it: closed, then copied.
void copyFolder(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(file));
        QDir().mkpath(QFileInfo(target).path());
        QFile::copy(file, target);
    }
}

QString snapshot(const QString &dataFolder, const QString &name)
{
    db::LocalDb::resetForTests();
    sync::OutboxStore::resetForTests();
    const QString to = dataFolder + u'-' + name;
    copyFolder(dataFolder, to);
    return to;
}

// One start-up in a child process over a fresh copy of the snapshot; none
// when the child gave no time.
std::optional<OpenTime> openInChild(const QString &snapshotFolder, int run)
{
    const QString copy = snapshotFolder + QStringLiteral("-run%1").arg(run);
    QDir(copy).removeRecursively();
    copyFolder(snapshotFolder, copy);
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kOpenFolderVar), copy);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--benchmark_filter=^BM_OpenOnce/")});
    child.waitForFinished(120000);
    QDir(copy).removeRecursively();
    const QByteArray out = child.readAllStandardOutput();
    for (const QByteArray &line : out.split('\n'))
        if (line.startsWith("open_ms ")) {
            const QList<QByteArray> figures = line.mid(8).split(' ');
            return OpenTime{figures.value(0).toDouble(), figures.value(1).toDouble()};
        }
    std::fprintf(stderr, "a start-up in a child process gave no time:\n%s\n%s\n", out.right(2000).constData(),
                 child.readAllStandardError().right(2000).constData());
    return std::nullopt;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0.0;
    std::nth_element(v.begin(), v.begin() + qsizetype(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// Five start-ups of each state, in turn: the medians of backlog and clean.
std::pair<OpenTime, OpenTime> openings(const QString &backlog, const QString &clean)
{
    std::vector<double> b, bOwn, c, cOwn;
    for (int i = 0; i < 5; ++i) {
        if (const auto t = openInChild(backlog, i)) {
            b.push_back(t->ms);
            bOwn.push_back(t->ownMs);
        }
        if (const auto t = openInChild(clean, i)) {
            c.push_back(t->ms);
            cOwn.push_back(t->ownMs);
        }
    }
    return {OpenTime{median(b), median(bOwn)}, OpenTime{median(c), median(cOwn)}};
}

// The child's part: the program's start-up over the folder it was given.
void BM_OpenOnce(benchmark::State &state)
{
    for (auto _ : state) {
        bench::ProgramServices services(qEnvironmentVariable(kOpenFolderVar));
        // Signed in as the day left it; without the session the upload
        // marks would be read and nothing bound to them.
        if (QCoro::waitFor(services.auth().restoreSession())) {
            const OpenTime t = openStore();
            state.counters["open_ms"] = t.ms;
            std::printf("open_ms %f %f\n", t.ms, t.ownMs);
            std::fflush(stdout);
        } else {
            state.SkipWithError("the session was not restored");
        }
    }
}

// Registered only in the child, so a run of the benchmarks does not list it.
[[maybe_unused]] const bool openOnceRegistered = qEnvironmentVariableIsSet(kOpenFolderVar) &&
                                benchmark::RegisterBenchmark("BM_OpenOnce", &BM_OpenOnce)->Iterations(1) != nullptr;

void BM_OfflineDay(benchmark::State &state)
{
    const int sales = int(state.range(0));
    for (auto _ : state) {
        bench::SignedInStandIn standIn(QStringLiteral("offline-day-XXXXXX"));
        cloudsim::CloudSim &sim = standIn.sim;
        const QTemporaryDir &dir = standIn.dir;
        sim.setOffline(true);
        std::vector<double> ms;
        for (int n = 0; n < sales; ++n) {
            const js::Record sale = standIn.saleOf(n);
            QElapsedTimer t;
            t.start();
            if (!store().addSale(sale).isOk())
                state.SkipWithError("a sale was refused");
            settleEvents();
            ms.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        const auto mean = [](auto from, auto to) { return std::accumulate(from, to, 0.0) / double(to - from); };
        state.counters["sale_first_ms"] = mean(ms.begin(), ms.begin() + std::min<int>(100, sales));
        state.counters["sale_last_ms"] = mean(ms.end() - std::min<int>(100, sales), ms.end());
        state.counters["queued"] = double(sync::OutboxStore::instance().count());

        const QString backlog = snapshot(dir.path(), QStringLiteral("backlog"));
        openStore();

        sim.clearRequestLog();
        sim.setOffline(false);
        QElapsedTimer drain;
        drain.start();
        for (int round = 0; round < 100; ++round) {
            QCoro::waitFor(persistence().flush());
            settleEvents();
            if (sync::OutboxStore::instance().count() == 0 && !persistence().uploadPending())
                break;
        }
        state.counters["drain_s"] = double(drain.nsecsElapsed()) / 1e9;
        int requests = 0;
        for (const cloudsim::LoggedRequest &r : sim.requests())
            requests += r.method == "PATCH" ? 1 : 0;
        state.counters["requests"] = requests;
        if (sync::OutboxStore::instance().count() != 0 || store().hasUnsyncedChanges(AccountingDB::kSales()))
            state.SkipWithError("the day's changes were not all sent");

        const QString clean = snapshot(dir.path(), QStringLiteral("clean"));
        // The children sign in again at the stand-in, as a start does.
        const auto [backlogOpen, cleanOpen] = openings(backlog, clean);
        state.counters["open_backlog_ms"] = backlogOpen.ms;
        state.counters["open_clean_ms"] = cleanOpen.ms;
        state.counters["open_backlog_own_ms"] = backlogOpen.ownMs;
        state.counters["open_clean_own_ms"] = cleanOpen.ownMs;
        state.counters["open_own_ratio"] = backlogOpen.ownMs / cleanOpen.ownMs;
        if (backlogOpen.ms == 0 || cleanOpen.ms == 0)
            state.SkipWithError("a start-up in a child process gave no time");
        QDir(backlog).removeRecursively();
        QDir(clean).removeRecursively();
        openStore();
        state.counters["open_ratio"] = state.counters["open_backlog_ms"] / state.counters["open_clean_ms"];
    }
}
BENCHMARK(BM_OfflineDay)->Arg(300)->Arg(3000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

VAMLOR_BENCHMARK_MAIN()
