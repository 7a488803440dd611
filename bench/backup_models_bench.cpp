// What the backup copies cost as the books grow, on the realistic books
// (real_books.h; small: 2,000 sales; large: 100,000 sales, "/1"; 20,000
// stock items each):
// - BM_AutomaticPass: one automatic folder copy, from the snapshot on the
//   interface thread to the file on disk and the folder pruned. Goals: under
//   3 s at full size, and no step of the interface thread over 50 ms
//   (counter longest_gap_ms).
// - BM_RestoreOfItsFile: the restore of that file (read and checked off the
//   interface thread, then one committed operation), beside a start-up of the
//   same books (counters restore_s, startup_s, ratio; goal: ratio at most 2),
//   and the process's peak memory during the restore (peak_mb, over the
//   books already open: peak_growth_mb).

#include "bench_books.h"
#include "bench_finish.h"
#include "bench_main.h"
#include "bench_memory.h"
#include "ui_gaps.h"

#include "acc/backup_file.h"
#include "core/platform/atomic_file.h"
#include "models/backup/backup_copies.h"

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>

namespace {

using namespace vamlor;
using models::BackupCopies;
using Seconds = std::chrono::duration<double>;

using bench::finish;

void BM_AutomaticPass(benchmark::State &state)
{
    bench::BooksCopy books(state.range(0) == 1);
    QTemporaryDir folder;
    finish(BackupCopies().chooseLocalBackupFolder(folder.path()));
    double longest = 0;
    for (auto _ : state) {
        bench::UiGaps gaps;
        gaps.start();
        const acc::OpResult<bool> done = finish(BackupCopies().runLocalFolderBackup());
        gaps.stop();
        if (!done.isOk() || !*done)
            qFatal("the folder copy failed");
        longest = std::max(longest, gaps.longestMs());
    }
    state.counters["longest_gap_ms"] = longest;
    bench::stopStore();
}

void BM_RestoreOfItsFile(benchmark::State &state)
{
    bench::BooksCopy books(state.range(0) == 1);
    const QString file = books.dir.filePath(QStringLiteral("restore-me.json"));
    if (!platform::AtomicFile::write(file, acc::BackupFile::encode(BackupCopies::snapshotNow(), js::JsonFormat::Compact)))
        qFatal("cannot write the backup file");
    // Start-up of the same books, for the ratio.
    bench::stopStore();
    const auto s0 = std::chrono::steady_clock::now();
    bench::startStore(books.dir.path());
    const double startup = Seconds(std::chrono::steady_clock::now() - s0).count();

    double restore = 0;
    qint64 peakKb = 0;
    qint64 baseKb = 0;
    for (auto _ : state) {
        bench::resetPeak();
        baseKb = bench::statusKb("VmRSS:");
        const auto t0 = std::chrono::steady_clock::now();
        const acc::OpResult<> done = finish(BackupCopies().restoreFromFile(file));
        restore = Seconds(std::chrono::steady_clock::now() - t0).count();
        peakKb = bench::statusKb("VmHWM:");
        if (!done.isOk())
            qFatal("the restore was refused: %s", qPrintable(done.msg()));
    }
    state.counters["restore_s"] = restore;
    state.counters["startup_s"] = startup;
    state.counters["ratio"] = startup > 0 ? restore / startup : 0;
    state.counters["peak_mb"] = double(peakKb) / 1024.0;
    state.counters["peak_growth_mb"] = double(peakKb - baseKb) / 1024.0;
    bench::stopStore();
}

BENCHMARK(BM_AutomaticPass)->Arg(100)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RestoreOfItsFile)->Arg(100)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

VAMLOR_BENCHMARK_MAIN()
