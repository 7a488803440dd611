// Start-up as the books grow, one table for 2,000, 100,000 and 300,000 sales
// (the realistic books of real_books.h), each size started in a process of
// its own on a copy of its database, after the page cache was emptied where
// the machine allows it (the table says whether it was):
//   open      the local database opened;
//   load      AccBootstrap::load done (what the counter needs read: the stock,
//             the customers, the settings and the small collections);
//   counter   the counter usable: that, and its search's lookups built by
//             start-up's work on the thread pool;
//   key       the counter's first search then (one keystroke's work);
//   books     every collection in (the large ones read off the interface
//             thread meanwhile);
//   all       every lookup start-up builds (the customers' too) ready;
//   peak MB   the process's peak resident memory (VmHWM) when the counter is
//             usable, and once everything is built.
// Times are from the start of the process's main. Goals: counter usable in
// <= 1.5 s at 100,000 sales and <= 3 s at 300,000, peak <= 500 MB and <= 1 GB,
// growing no faster than the books.
//
//   startup_acc_bench [--sizes 2000,100000,300000] [--warm] [--each]
// --warm keeps the page cache (a restart of the program, not the computer).
// --each builds start-up's lookups one after the other on the main thread
// instead, and prints for each its build time, the memory it keeps and the
// peak while it is built (what each lookup costs).

#include "acc/acc_bootstrap.h"
#include "acc/accounting_db.h"
#include "acc/lookup_warmup.h"
#include "acc/stock_search.h"
#include "core/db/local_db.h"
#include "core/platform/data_folder.h"
#include "core/services/services.h"
#include "bench_memory.h"
#include "fresh_process.h"
#include "real_books.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <QCoro/QCoroTask>

#include <cstdio>

namespace {

using namespace vamlor;
using namespace Qt::StringLiterals;

// Turns the event loop until the condition holds (start-up's work on the
// thread pool hands its lookups over through it).
template<typename Done>
void spinUntil(Done done)
{
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
}

double peakMB()
{
    return double(bench::statusKb("VmHWM:")) / 1024.0;
}

double residentMB()
{
    return double(bench::statusKb("VmRSS:")) / 1024.0;
}

// Each lookup start-up builds, built alone: time, memory kept, peak above
// what was resident before it.
void eachLookup(acc::AccountingDB &store)
{
    std::printf("%-22s %-22s %8s %8s %8s\n", "collection", "lookup", "ms", "kept MB", "peak MB");
    for (const acc::LookupName &name : acc::LookupWarmup::afterLoad()) {
        const std::shared_ptr<acc::StoreCore::IndexBuild> build = store.accIndexBuild(name.key, name.index);
        if (!build)
            continue;
        bench::resetPeak();
        const double before = residentMB();
        QElapsedTimer t;
        t.start();
        build->build();
        store.accAdoptIndex(*build);
        const double ms = double(t.nsecsElapsed()) / 1e6;
        malloc_trim(0);
        std::printf("%-22s %-22s %8.0f %8.1f %8.1f\n", qPrintable(name.key), qPrintable(name.index), ms,
                    residentMB() - before, peakMB() - before);
    }
    std::fflush(stdout);
}

// The child: the program's start-up on the books in the folder.
int startUp(const QString &folder, const QElapsedTimer &sinceMain, bool each)
{
    const auto services = services::Services::forProgram();
    platform::DataFolder::setOverride(folder);
    auto ms = [&] { return double(sinceMain.nsecsElapsed()) / 1e6; };

    (void)db::LocalDb::instance();
    const double open = ms();
    QCoro::waitFor(acc::AccBootstrap::load());
    acc::AccountingDB &store = acc::AccountingDB::instance();
    store.pharmacyId = bench::kPid;
    const double load = ms();
    if (each) {
        // The event loop is not turned: start-up's own builds hand nothing over.
        eachLookup(store);
        std::_Exit(0);
    }

    spinUntil([&] { return acc::StockSearch::isWarm(store); });
    const double counter = ms();
    const double counterPeak = peakMB();
    QElapsedTimer key;
    key.start();
    const qsizetype hits = acc::StockSearch(store).firstMatches(bench::kPid, u"باراسيتامول"_s, 50).size();
    const double keyMs = double(key.nsecsElapsed()) / 1e6;
    if (hits == 0)
        qFatal("the counter's search found nothing");

    spinUntil([&] { return !store.booksLoading(); });
    const double books = ms();
    spinUntil([&] { return acc::LookupWarmup::isWarm(store, acc::LookupWarmup::afterLoad()); });
    const double all = ms();
    if (store.booksTakenAtOnce() > 0)
        qFatal("start-up took the books whole at once instead of reading them aside");
    bench::printResult({QString::number(store.accCount(acc::AccountingDB::kSales())),
                        QString::number(store.accCount(acc::AccountingDB::kJournal())), QString::number(open, 'f', 0),
                        QString::number(load, 'f', 0), QString::number(counter, 'f', 0),
                        QString::number(keyMs, 'f', 1), QString::number(books, 'f', 0),
                        QString::number(all, 'f', 0),
                        QString::number(counterPeak, 'f', 0), QString::number(peakMB(), 'f', 0)});
    // The process ends here: the store's teardown is not start-up.
    std::_Exit(0);
}

int table(const QStringList &args)
{
    QList<int> sizes{2'000, 100'000, 300'000};
    if (const QString s = bench::argAfter(args, u"--sizes"_s); !s.isEmpty()) {
        sizes.clear();
        for (const QString &n : s.split(u','))
            sizes.append(n.toInt());
    }
    const bool warm = args.contains(u"--warm"_s);
    QDir().mkpath(bench::cacheRoot());
    // Each size's books are made once, in a process of their own.
    for (int n : sizes)
        if (!QFile::exists(QDir(bench::cacheRoot()).filePath(u"books-%1/ready"_s.arg(n))))
            if (!bench::runChild({u"--make"_s, QString::number(n)}, 4 * 3600 * 1000))
                return 1;

    QString why;
    bool cold = false;
    std::printf("%8s %8s %8s %7s %7s %8s %7s %7s %7s %9s %9s\n", "sales", "entries", "db MB", "open", "load",
                "counter", "key", "books", "all", "peak MB", "peak all");
    for (int n : sizes) {
        const QString books = QDir(bench::cacheRoot()).filePath(u"books-%1"_s.arg(n));
        QTemporaryDir run(QDir(bench::cacheRoot()).filePath(u"run-XXXXXX"_s));
        bench::copyDatabase(books, run.path());
        cold = !warm && bench::dropPageCache(&why);
        if (args.contains(u"--each"_s)) {
            std::fflush(stdout);
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedChannels);
            child.start(QCoreApplication::applicationFilePath(), {u"--start"_s, run.path(), u"--each"_s});
            child.waitForFinished(-1);
            continue;
        }
        const auto r = bench::runChild({u"--start"_s, run.path()});
        if (!r || r->size() < 10)
            return 1;
        std::printf("%8s %8s %8.0f %5s ms %5s ms %6s ms %4s ms %5s ms %5s ms %9s %9s\n", qPrintable(r->at(0)),
                    qPrintable(r->at(1)), bench::fileMB(QDir(books).filePath(u"vamlor_local.db"_s)),
                    qPrintable(r->at(2)), qPrintable(r->at(3)), qPrintable(r->at(4)), qPrintable(r->at(5)),
                    qPrintable(r->at(6)), qPrintable(r->at(7)), qPrintable(r->at(8)), qPrintable(r->at(9)));
        std::fflush(stdout);
    }
    if (warm)
        std::printf("page cache: warm (asked for)\n");
    else if (cold)
        std::printf("page cache: emptied before each start\n");
    else
        std::printf("page cache: warm (emptying it was refused: %s)\n", qPrintable(why));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QElapsedTimer sinceMain;
    sinceMain.start();
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (const QString n = bench::argAfter(args, u"--make"_s); !n.isEmpty()) {
        const auto services = services::Services::forProgram();
        bench::realBooks(n.toInt());
        bench::printResult({u"made"_s});
        return 0;
    }
    if (const QString folder = bench::argAfter(args, u"--start"_s); !folder.isEmpty())
        return startUp(folder, sinceMain, args.contains(u"--each"_s));
    return table(args);
}
