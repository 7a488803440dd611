// What a full download of large books costs the program: its memory at the
// peak beside the same books loaded from disk, the longest step the
// interface thread took while it ran (the time no click could be answered),
// and how long a download from a server that answers a byte at a time goes
// on before it is given up.
//
//   BM_DownloadReply/500000      a 120 MB reply of 500,000 small sales from a
//                                plain loopback server, into an empty store
//                                with its local database; then the same
//                                books loaded from disk in a new store.
//                                Goals: peak <= 2x the loaded books, no
//                                interface step over 50 ms. The records are
//                                small on purpose: the reply's size and
//                                count are what it measures, not a shape.
//   BM_DownloadFromStandIn/N     a full download of N sales of the
//                                realistic books' shape (real_books.h:
//                                the counter's three lines of 12 fields)
//                                from the cloud stand-in, signed in as the
//                                program signs in. Goals: whole, no
//                                interface step over 50 ms.
//   BM_DrippingDownload          every collection's answer sent a byte a
//                                second, with the whole-exchange limit cut
//                                to 5 s: the download is given up after
//                                about one limit (goal: given_up_x_limit
//                                near 1, where each request waiting out its
//                                own limit in turn gave 3 and more).
//
// longest_step_running_ms is the most of one step the interface thread
// spent on a core: on a machine busy with other work, longest_step_ms also
// holds the time a step waited for one.
//
// Linux only (memory figures from /proc/self). Run a release build; the
// books and the stand-in need several GB at 300,000 sales.

#include "bench_main.h"
#include "bench_memory.h"
#include "loopback_server.h"
#include "ui_gaps.h"

#include "acc/acc_bootstrap.h"
#include "acc/acc_collections.h"
#include "acc/accounting_db.h"
#include "cloud_sim.h"
#include "core/api/api_client.h"
#include "core/auth/pharmacy_auth.h"
#include "core/auth/token_address_book.h"
#include "core/db/local_db.h"
#include "core/platform/data_folder.h"
#include "core/security/device_identity.h"
#include "core/settings/local_prefs.h"
#include "core/sync/outbox_store.h"
#include "real_books.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

using namespace vamlor;
using acc::AccountingDB;
using bench::kMB;
using bench::resetPeak;
using bench::statusKb;

// ---- the books ---------------------------------------------------------------------

// A small cash sale as the server returns it: about 240 bytes.
std::string smallSale(long long n)
{
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  R"({"id":"sl%lld","pharmacyId":7,"invoiceNo":"INV-2025-%06lld","date":"2025-02-%02lldT10:%02lld:00.000Z",)"
                  R"("customerName":"زبون نقدي","totalAmount":%lld.5,"paidAmount":%lld.5,"paymentMethod":"cash",)"
                  R"("items":[{"stockId":"st%lld","qty":1,"unitPrice":%lld.5}]})",
                  1734000000000LL + n, n, 1 + n % 28, n % 60, 500 + n % 9000, 500 + n % 9000, n % 2000,
                  500 + n % 9000);
    return buf;
}

// Sale n of the realistic books (real_books.h) as the server returns it:
// the counter's three lines of 12 fields, its buyer, an id and a time, 350
// a day up to the books' last day.
js::Record fullSale(long long n)
{
    static const QStringList stockIds = [] {
        QStringList ids;
        for (int i = 0; i < bench::RealShape::kStock; ++i)
            ids.append(QStringLiteral("st%1").arg(i));
        return ids;
    }();
    js::Record s = bench::counterSale(stockIds, n, QStringLiteral("INV-%1").arg(n + 1, 6, 10, QLatin1Char('0')));
    const QDate day = bench::realBooksEnd().addDays(-int(n / bench::RealShape::kSalesPerDay));
    const QDateTime at(day, QTime(8, 0).addSecs(int(n % bench::RealShape::kSalesPerDay) * 150), Qt::UTC);
    s.insert(QStringLiteral("id"), QStringLiteral("sl%1").arg(1734000000000LL + n));
    s.insert(QStringLiteral("date"), at.toString(Qt::ISODateWithMs));
    s.insert(QStringLiteral("createdAt"), at.toString(Qt::ISODateWithMs));
    return s;
}

// ---- a plain server for the reply benchmark ------------------------------------------

// The sales download gets the large body, every other request of a download
// an empty answer.
QByteArray answerFor(const QByteArray &requestLine, const QByteArray &sales)
{
    if (requestLine.contains(" /api/pharmacy-data/sales "))
        return sales;
    if (requestLine.contains("/pharmacy-data-changes"))
        return R"({"cursor":1})";
    if (requestLine.contains("/customers"))
        return R"({"results":[],"meta":{"last_page":1}})";
    return R"({"results":[]})";
}

// ---- the program's side ---------------------------------------------------------------

void resetStorage()
{
    db::LocalDb::resetForTests();
    sync::OutboxStore::resetForTests();
    settings::LocalPrefs::resetForTests();
    security::DeviceIdentity::resetForTests();
}

// A data folder under VAMLOR_BENCH_DIR (else the current folder: /tmp may
// live in memory and count as the process's).
std::unique_ptr<QTemporaryDir> newFolder()
{
    auto dir = std::make_unique<QTemporaryDir>(
        QDir(qEnvironmentVariable("VAMLOR_BENCH_DIR", QDir::currentPath())).filePath(QStringLiteral("dl-XXXXXX")));
    platform::DataFolder::setOverride(dir->path());
    resetStorage();
    return dir;
}

void stopStore()
{
    bench::freshBooks();
    QCoreApplication::processEvents();
    resetStorage();
}

struct Run
{
    bool whole = false;
    qsizetype sales = 0;
    double seconds = 0;
    double longestStepMs = 0;
    double longestStepRunningMs = 0;
    int stepsOver50 = 0;
    double peakGrowthMB = 0;
    double heldMB = 0;
};

// One full download into the bound store, watched.
Run download()
{
    AccountingDB &store = AccountingDB::instance();
    bench::UiGaps gaps;
    resetPeak();
    const qint64 before = statusKb("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    gaps.start();
    Run run;
    run.whole = QCoro::waitFor(store.hydrateFromServer());
    // Done when the rows reached the tables too (they go in slices).
    while (db::LocalDb::instance().settleWithin(QDeadlineTimer(0)) == false)
        QCoreApplication::processEvents();
    gaps.stop();
    run.seconds = double(timer.nsecsElapsed()) / 1e9;
    run.longestStepMs = gaps.longestMs();
    run.longestStepRunningMs = gaps.longestRunningMs();
    run.stepsOver50 = gaps.over50();
    run.peakGrowthMB = double(statusKb("VmHWM:") - before) / 1024.0;
    run.heldMB = double(statusKb("VmRSS:") - before) / 1024.0;
    run.sales = store.accCount(AccountingDB::kSales());
    return run;
}

// The same books loaded from the disk by a new store: what they hold.
double loadedBooksMB()
{
    stopStore();
    resetPeak();
    const qint64 before = statusKb("VmRSS:");
    QCoro::waitFor(acc::AccBootstrap::load());
    QCoreApplication::processEvents();
    const double held = double(statusKb("VmRSS:") - before) / 1024.0;
    stopStore();
    return held;
}

void report(benchmark::State &state, const Run &run)
{
    state.counters["whole"] = run.whole ? 1 : 0;
    state.counters["sales"] = double(run.sales);
    state.counters["seconds"] = run.seconds;
    state.counters["longest_step_ms"] = run.longestStepMs;
    state.counters["longest_step_running_ms"] = run.longestStepRunningMs;
    state.counters["steps_over_50ms"] = run.stepsOver50;
    state.counters["peak_growth_MB"] = run.peakGrowthMB;
    state.counters["held_MB"] = run.heldMB;
}

void BM_DownloadReply(benchmark::State &state)
{
    const long long count = state.range(0);
    QByteArray body;
    {
        std::string text = R"({"results":[)";
        text.reserve(size_t(count) * 250);
        for (long long n = 0; n < count; ++n) {
            if (n)
                text += ',';
            text += smallSale(n);
        }
        text += "]}";
        body = QByteArray(text.data(), qsizetype(text.size()));
    }
    const double replyMB = double(body.size()) / kMB;
    bench::LoopbackServer server([&body](const QByteArray &line) { return answerFor(line, body); });
    for (auto _ : state) {
        const auto folder = newFolder();
        qputenv("VAMLOR_API_BASE_URL", server.baseUrl());
        api::ApiClient::instance().resetClient();
        QCoro::waitFor(acc::AccBootstrap::load());
        AccountingDB &store = AccountingDB::instance();
        store.pharmacyId = 7;
        store.remoteEnabled = true;
        store.tokenTag = QString();
        const Run run = download();
        const double booksMB = loadedBooksMB();
        report(state, run);
        state.counters["reply_MB"] = replyMB;
        state.counters["books_from_disk_MB"] = booksMB;
        state.counters["peak_x_books"] = booksMB > 0 ? run.peakGrowthMB / booksMB : 0;
        if (!run.whole || run.sales != count)
            state.SkipWithError("the download did not arrive whole");
    }
}
BENCHMARK(BM_DownloadReply)->Arg(500'000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- the stand-in ---------------------------------------------------------------------

// The cloud stand-in with a pharmacy whose books hold `sales` sales, and the
// program signed in to it.
class StandIn
{
public:
    explicit StandIn(long long sales)
    {
        sim_.start(0);
        pharmacy_ = sim_.addPharmacy(QStringLiteral("bench"), QStringLiteral("secret123"));
        for (long long n = 0; n < sales; ++n) {
            js::Record s = fullSale(n);
            s.insert(QStringLiteral("pharmacyId"), pharmacy_.toLongLong());
            sim_.putRecord(pharmacy_, QStringLiteral("sales"), s);
        }
    }
    ~StandIn() { sim_.stop(); }

    cloudsim::CloudSim &sim() { return sim_; }

    // A fresh data folder, the store loaded and bound to the signed-in
    // pharmacy, as after a sign-in on a new computer.
    std::unique_ptr<QTemporaryDir> signIn(const api::ApiClient::Timeouts &limits = {})
    {
        auto folder = newFolder();
        qputenv("VAMLOR_API_BASE_URL", sim_.baseUrl().toUtf8());
        api::ApiClient::instance().resetClient();
        api::ApiClient::instance().setTimeouts(limits);
        auth::TokenAddressBook::clearForTests();
        auth_ = std::make_unique<auth::PharmacyAuth>();
        auth::PharmacyAuth::setInstance(auth_.get());
        QCoro::waitFor(acc::AccBootstrap::load());
        QCoro::waitFor(auth_->login(QStringLiteral("bench"), QStringLiteral("secret123")));
        QCoro::waitFor(acc::AccBootstrap::syncSession());
        return folder;
    }
    void signOut()
    {
        stopStore();
        auth::PharmacyAuth::setInstance(nullptr);
        auth_.reset();
    }

private:
    cloudsim::CloudSim sim_;
    QString pharmacy_;
    std::unique_ptr<auth::PharmacyAuth> auth_;
};

void BM_DownloadFromStandIn(benchmark::State &state)
{
    const long long count = state.range(0);
    StandIn standIn(count);
    for (auto _ : state) {
        const auto folder = standIn.signIn();
        const Run run = download();
        report(state, run);
        if (!run.whole || run.sales != count)
            state.SkipWithError("the download did not arrive whole");
        standIn.signOut();
    }
}
BENCHMARK(BM_DownloadFromStandIn)
    ->Arg(100'000)
    ->Arg(300'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_DrippingDownload(benchmark::State &state)
{
    StandIn standIn(10);
    api::ApiClient::Timeouts limits;
    limits.totalMs = 5000;
    for (auto _ : state) {
        const auto folder = standIn.signIn(limits);
        standIn.sim().addFault(cloudsim::FaultRule::drip(1, 1000).on("GET", QStringLiteral("/pharmacy-data/")).always());
        const Run run = download();
        standIn.sim().clearFaults();
        standIn.sim().releaseHangs();
        report(state, run);
        state.counters["given_up_x_limit"] = run.seconds * 1000.0 / limits.totalMs;
        if (run.whole)
            state.SkipWithError("a dripping download passed as whole");
        standIn.signOut();
    }
}
BENCHMARK(BM_DrippingDownload)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

VAMLOR_BENCHMARK_MAIN()
