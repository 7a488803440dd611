// Start-up as the books grow over the years: the local database opened and
// AccBootstrap::load, each in a fresh process on its own copy of the books,
// at 2,000, 100,000 and 300,000 sales (about a week, a year and three years
// at the counter). Prints one table: load time (median of the runs) and the
// process's peak resident memory (the largest of the runs), with the
// processor time of all its threads (which a busy machine does not inflate
// as it does the load time).
//
// The page cache is warm: dropping it needs root, which a benchmark run does
// not have; the first run after the books are copied reads them from the
// cache the copy filled.
//
//   startup_sizes_acc_bench [runs] [sales...]      the table (default 3 runs)
//   startup_sizes_acc_bench --open <folder>        one start-up, in this process
//   startup_sizes_acc_bench --make <sales>         make the books of that size

#include "bench_books.h"
#include "bench_memory.h"

#include "core/services/services.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <sys/resource.h>
#include <cstdio>

namespace {

using namespace vamlor;
using namespace Qt::StringLiterals;

int stockFor(int sales)
{
    return sales >= 100'000 ? 20'000 : std::max(200, sales / 10);
}

int openOnce(const QString &folder)
{
    const auto services = services::Services::forProgram();
    platform::DataFolder::setOverride(folder);
    db::LocalDb::resetForTests();
    bench::freshBooks();
    const auto t0 = std::chrono::steady_clock::now();
    QCoro::waitFor(acc::AccBootstrap::load());
    QCoreApplication::processEvents();
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const qsizetype sales = acc::AccountingDB::instance().accCount(acc::AccountingDB::kSales());
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    const double cpu = double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
                       double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
    std::printf("RESULT %.3f %lld %lld %.3f\n", s, qlonglong(bench::statusKb("VmHWM:")), qlonglong(sales), cpu);
    std::fflush(stdout);
    // The books are not taken apart: the process ends, as the measurement does.
    std::_Exit(0);
}

struct Run
{
    double seconds = 0;
    double cpuSeconds = 0;
    qint64 peakKb = 0;
    qint64 sales = 0;
};

std::optional<Run> runChild(const QString &folder)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), {u"--open"_s, folder});
    if (!p.waitForFinished(600'000))
        return std::nullopt;
    for (const QByteArray &line : p.readAllStandardOutput().split('\n')) {
        if (!line.startsWith("RESULT "))
            continue;
        const QList<QByteArray> f = line.split(' ');
        if (f.size() < 5)
            break;
        return Run{f.at(1).toDouble(), f.at(4).toDouble(), f.at(2).toLongLong(), f.at(3).toLongLong()};
    }
    return std::nullopt;
}

bool makeBooks(int sales)
{
    // In a process of its own: making them takes memory the table's runs
    // should not start beside.
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QCoreApplication::applicationFilePath(), {u"--make"_s, QString::number(sales)});
    return p.waitForFinished(-1) && p.exitCode() == 0;
}

int table(int runs, const QList<int> &sizes)
{
    std::printf("| sales | load (median of %d) | processor time (median) | peak memory (largest) |\n|---|---|---|---|\n",
                runs);
    for (const int sales : sizes) {
        if (!makeBooks(sales)) {
            std::printf("| %d | books not made | |\n", sales);
            continue;
        }
        const QString books = bench::booksFolder(sales, stockFor(sales));
        std::vector<double> times;
        std::vector<double> cpu;
        qint64 peak = 0;
        qint64 loaded = 0;
        for (int r = 0; r < runs; ++r) {
            QTemporaryDir dir(QDir(bench::cacheRoot()).filePath(u"run-XXXXXX"_s));
            bench::copyBooks(books, dir);
            const std::optional<Run> run = runChild(dir.path());
            if (!run)
                continue;
            times.push_back(run->seconds);
            cpu.push_back(run->cpuSeconds);
            peak = std::max(peak, run->peakKb);
            loaded = run->sales;
        }
        std::printf("| %d (%lld loaded) | %.2f s | %.2f s | %.0f MB |\n", sales, qlonglong(loaded), bench::median(times),
                    bench::median(cpu), double(peak) / 1024.0);
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 2 && args.at(0) == u"--open")
        return openOnce(args.at(1));
    if (args.size() == 2 && args.at(0) == u"--make") {
        const auto services = services::Services::forProgram();
        QDir().mkpath(bench::cacheRoot());
        const int sales = args.at(1).toInt();
        bench::booksFolder(sales, stockFor(sales));
        return 0;
    }
    const int runs = args.isEmpty() ? 3 : std::max(1, args.at(0).toInt());
    QList<int> sizes;
    for (const QString &a : args.mid(1))
        sizes.append(a.toInt());
    if (sizes.isEmpty())
        sizes = {2'000, 100'000, 300'000};
    return table(runs, sizes);
}
