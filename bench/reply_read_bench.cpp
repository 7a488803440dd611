// Memory for reading a large reply: a full download of about 80 MB of sales
// (records as the program writes them: Arabic names, three lines per sale)
// through the real path, the network stack on loopback, the API client and
// the collection download, up to the list of records the store receives.
//
// Reported as counters: the reply's size, the peak growth of the process's
// resident memory while the reply is read (VmHWM after the high-water mark
// was reset, minus VmRSS before), what stays held with the records, and the
// peak over the reply's size. Beside it, in the same run, the JSON reader
// alone on the same bytes already in memory: what any reading must cost.
//
// Linux only (the figures come from /proc/self).
//
// Its input is its own, not the realistic books (real_books.h): it measures
// the reading of a reply, by its bytes.

#include "bench_memory.h"
#include "core/api/api_client.h"
#include "core/api/pharmacy_data_api.h"
#include "core/js/json.h"
#include "core/platform/data_folder.h"
#include "core/services/services.h"
#include "loopback_server.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>

namespace {

using namespace vamlor;

constexpr qint64 kTargetBytes = 80'000'000;
using bench::kMB;
using bench::resetPeak;
using bench::statusKb;

// Sale records shaped as the sales operations store them.
QByteArray makeReply(qint64 target)
{
    static const char *const customers[] = {"محمد أحمد العلي", "فاطمة حسن الخطيب", "عبد الرحمن يوسف",
                                            "ليلى سعيد الحلبي", "عميل نقدي"};
    static const char *const drugs[] = {"باراسيتامول 500 ملغ", "أموكسيسيلين 250 ملغ شراب", "إيبوبروفين 400 ملغ",
                                        "فيتامين د 1000 وحدة", "أوميبرازول 20 ملغ كبسولات", "سيتريزين 10 ملغ"};
    static const char *const methods[] = {"نقدي", "بطاقة", "دين (آجل)"};
    std::mt19937_64 rng(20240601);
    auto pick = [&](const auto &names) { return names[rng() % std::size(names)]; };
    std::string out;
    out.reserve(std::size_t(target) + 4096);
    out += R"({"results":[)";
    char buf[512];
    for (int i = 0; qint64(out.size()) < target; ++i) {
        if (i)
            out += ',';
        const long long stamp = 1734000000000LL + i * 7919LL;
        const int total = int(rng() % 90000) + 500;
        std::snprintf(buf, sizeof buf,
                      R"({"id":"sl%lld","pharmacyId":7,"invoiceNo":"INV-2025-D3-%05d","date":"2025-02-%02dT%02d:%02d:%02d.%03dZ",)"
                      R"("customerId":null,"customerName":")",
                      stamp, i + 1, int(1 + rng() % 28), int(rng() % 24), int(rng() % 60), int(rng() % 60),
                      int(rng() % 1000));
        out += buf;
        out += pick(customers);
        out += R"(","userName":"المالك","paymentMethod":")";
        out += pick(methods);
        std::snprintf(buf, sizeof buf,
                      R"(","totalAmount":%d,"paidAmount":%d,"exchangeRate":14750,"pegToUSD":true,)"
                      R"("allowOutOfStock":false,"note":"","saleType":"بيع مباشر","items":[)",
                      total, total);
        out += buf;
        for (int k = 0; k < 3; ++k) {
            if (k)
                out += ',';
            std::snprintf(buf, sizeof buf, R"({"stockId":"st%lld%03d","name":")", stamp - 1000000 * k,
                          int(rng() % 1000));
            out += buf;
            out += pick(drugs);
            std::snprintf(buf, sizeof buf,
                          R"(","barcode":"62%011d","qty":%d,"unit":"pack","unitPrice":%d,"unitCost":%d.%02d,)"
                          R"("discount":0,"lineTotal":%d})",
                          int(rng() % 100000000000LL), int(1 + rng() % 4), int(500 + rng() % 30000),
                          int(300 + rng() % 20000), int(rng() % 100), int(500 + rng() % 90000));
            out += buf;
        }
        out += "]}";
    }
    out += "]}";
    return QByteArray(out.data(), qsizetype(out.size()));
}

QCoro::Task<> download(QList<js::Record> *out, bool *failed, bool *done, QEventLoop *loop)
{
    try {
        *out = co_await api::PharmacyDataApi::instance().list(QStringLiteral("sales"), QString());
    } catch (...) {
        *failed = true;
    }
    *done = true;
    loop->quit();
}

const QByteArray &reply()
{
    static const QByteArray bytes = makeReply(kTargetBytes);
    return bytes;
}

void report(benchmark::State &state, qint64 before, qint64 peak, qint64 held)
{
    state.counters["reply_MB"] = double(reply().size()) / kMB;
    state.counters["peak_growth_MB"] = double(peak - before) * 1024.0 / kMB;
    state.counters["held_MB"] = double(held - before) * 1024.0 / kMB;
    state.counters["peak_over_reply"] = double(peak - before) * 1024.0 / double(reply().size());
}

void BM_ParseReplyInMemory(benchmark::State &state)
{
    const QByteArray &bytes = reply();
    for (auto _ : state) {
        resetPeak();
        const qint64 before = statusKb("VmRSS:");
        qint64 held = 0;
        {
            const js::JsonParseResult parsed = js::parseJson(bytes);
            held = statusKb("VmRSS:");
            if (!parsed.ok()) {
                state.SkipWithError("the reply is not valid JSON");
                return;
            }
        }
        report(state, before, statusKb("VmHWM:"), held);
    }
}
BENCHMARK(BM_ParseReplyInMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ReadReplyThroughTheClient(benchmark::State &state)
{
    static bench::LoopbackServer server([](const QByteArray &) { return reply(); });
    static QTemporaryDir dir;
    platform::DataFolder::setOverride(dir.path());
    qputenv("VAMLOR_API_BASE_URL", server.baseUrl());
    api::ApiClient::instance().resetClient();
    if (!resetPeak()) {
        state.SkipWithError("/proc/self/clear_refs cannot be written: no peak figure");
        return;
    }
    for (auto _ : state) {
        qint64 before = 0;
        qint64 peak = 0;
        qint64 held = 0;
        {
            QList<js::Record> records;
            bool failed = false;
            bool done = false;
            resetPeak();
            before = statusKb("VmRSS:");
            QEventLoop loop;
            download(&records, &failed, &done, &loop);
            if (!done)
                loop.exec();
            held = statusKb("VmRSS:");
            peak = statusKb("VmHWM:");
            if (failed || records.isEmpty()) {
                state.SkipWithError("the download failed");
                return;
            }
            state.counters["records"] = double(records.size());
        }
        report(state, before, peak, held);
    }
}
BENCHMARK(BM_ReadReplyThroughTheClient)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const auto services = vamlor::services::Services::forProgram();
    benchmark::Initialize(&argc, argv);
    reply(); // built before any figure is taken
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
