// What one local write costs: queueing an outbox item (a small request and a
// 400-record delta, each flushed to the disk before add returns), and storing
// one changed record of a 100,000-record collection row by row against
// rewriting the whole collection. The 1,000-record runs show how cost grows.
//
// The files go to a temporary folder under VAMLOR_BENCH_DIR, else under the
// current folder (not /tmp, which may live in memory and hide the flushes).
//
// Its input is its own, not the realistic books (real_books.h): it measures
// the outbox's files and rows, by their count and size.

#include "bench_main.h"

#include "core/db/local_db.h"
#include "core/js/json.h"
#include "core/platform/data_folder.h"
#include "core/sync/outbox.h"
#include "core/sync/outbox_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>

namespace {

using namespace vamlor;

// Sale records shaped like the synchronised ones: Arabic names, money with two
// decimals, three lines each; about 700 bytes of JSON.
js::List makeSales(int count, int seed = 1)
{
    static const char *const customers[] = {"محمد أحمد العلي", "فاطمة حسن الخطيب", "عبد الرحمن يوسف",
                                            "زبون نقدي"};
    static const char *const drugs[] = {"باراسيتامول 500 ملغ", "أموكسيسيلين 250 ملغ شراب",
                                        "إيبوبروفين 400 ملغ", "أوميبرازول 20 ملغ كبسولات"};
    std::mt19937 rng(seed);
    std::string out = "[";
    char buf[512];
    for (int i = 0; i < count; ++i) {
        if (i)
            out += ',';
        std::snprintf(
            buf, sizeof buf,
            R"({"id":"sl%08d","pharmacyId":"ph_7f3a9c","number":"S-%06d","date":"2024-12-%02dT10:%02d:00.000Z",)"
            R"("customerName":"%s","method":"cash","total":%d.%02d,"paid":%d,"items":[)",
            i, i + 1, int(1 + rng() % 28), int(rng() % 60), customers[rng() % 4], int(rng() % 90000),
            int(rng() % 100), int(rng() % 90000));
        out += buf;
        for (int line = 0; line < 3; ++line) {
            std::snprintf(buf, sizeof buf, R"(%s{"stockId":"st%05d","name":"%s","qty":%d,"price":%d.%02d})",
                          line ? "," : "", int(rng() % 20000), drugs[rng() % 4], int(1 + rng() % 5),
                          int(rng() % 9000), int(rng() % 100));
            out += buf;
        }
        out += R"(],"note":"","createdBy":"u_owner"})";
    }
    out += ']';
    return js::parseJson(QByteArrayView(out.data(), qsizetype(out.size()))).value.toArray();
}

// A fresh data folder, database and outbox for one benchmark.
class Folder
{
public:
    Folder()
        : dir_(QDir(qEnvironmentVariable("VAMLOR_BENCH_DIR", QDir::currentPath()))
                   .filePath(QStringLiteral("vamlor-bench-XXXXXX")))
    {
        platform::DataFolder::setOverride(dir_.path());
        db::LocalDb::resetForTests();
        sync::OutboxStore::resetForTests();
    }
    ~Folder()
    {
        db::LocalDb::resetForTests();
        sync::OutboxStore::resetForTests();
        platform::DataFolder::setOverride(QString());
    }

private:
    QTemporaryDir dir_;
};

void BM_OutboxAddSmall(benchmark::State &state)
{
    Folder folder;
    sync::Outbox::current().open();
    js::Record body;
    body.insert(QLatin1StringView("name"), QStringLiteral("صيدلية النور"));
    body.insert(QLatin1StringView("phone"), QStringLiteral("0933000000"));
    for (auto _ : state)
        sync::Outbox::current().enqueue(QStringLiteral("POST"), QStringLiteral("/customers"), body,
                                        QStringLiteral("session-token-0123456789"), std::nullopt,
                                        QStringLiteral("7"), QStringLiteral("https://api.example/api"));
}
BENCHMARK(BM_OutboxAddSmall)->Unit(benchmark::kMicrosecond);

void BM_OutboxAddDelta400(benchmark::State &state)
{
    Folder folder;
    sync::Outbox::current().open();
    js::Record body;
    body.insert(QLatin1StringView("upserts"), makeSales(400));
    body.insert(QLatin1StringView("deletes"), js::List());
    const qint64 bytes = js::toJson(body).size();
    for (auto _ : state)
        sync::Outbox::current().enqueue(QStringLiteral("PATCH"), QStringLiteral("/pharmacy-data/sales"), body,
                                        QStringLiteral("session-token-0123456789"),
                                        QStringLiteral("مزامنة sales"), QStringLiteral("7"),
                                        QStringLiteral("https://api.example/api"));
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_OutboxAddDelta400)->Unit(benchmark::kMicrosecond);

void BM_UpsertOneRecord(benchmark::State &state)
{
    Folder folder;
    const js::List sales = makeSales(int(state.range(0)));
    db::LocalDb::instance().replaceEntity(QStringLiteral("sales"), sales);
    js::Record changed = sales.at(sales.size() / 2).toMap();
    qint64 paid = 0;
    for (auto _ : state) {
        changed.insert(QLatin1StringView("paid"), ++paid);
        db::LocalDb::instance().upsertRecords(QStringLiteral("sales"), js::List{changed});
    }
}
BENCHMARK(BM_UpsertOneRecord)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

void BM_ReplaceWholeCollection(benchmark::State &state)
{
    Folder folder;
    const js::List sales = makeSales(int(state.range(0)));
    db::LocalDb::instance().replaceEntity(QStringLiteral("sales"), sales);
    for (auto _ : state)
        db::LocalDb::instance().replaceEntity(QStringLiteral("sales"), sales);
}
BENCHMARK(BM_ReplaceWholeCollection)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

} // namespace

VAMLOR_BENCHMARK_MAIN()
