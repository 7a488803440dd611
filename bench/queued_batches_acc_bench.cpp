// What an upload pass pays to learn what the outbox still carries while the
// computer is offline with a long queue. Every pass of a record with an
// unacknowledged change asks for the queued delta batches of its pharmacy;
// each item's body is JSON text of up to 400 records.
//   FirstRead   the batches read from items never read before (every body
//               parsed), as after a start-up;
//   LaterRead   the same read again, as every later pass does: item bodies
//               never change, so each is parsed once.
// Queues of 10 and 100 items of 400 sales each (4,000 and 40,000 records).
// Goal: LaterRead far below FirstRead, and growing with the number of items,
// not with the records they carry.
//
// Its input is its own, not the realistic books (real_books.h): it measures
// the outbox's items, by their count and size.

#include "bench_main.h"

#include "acc/local_acc_persistence.h"
#include "core/js/js_values.h"
#include "core/sync/outbox_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace vamlor;

const QString kPharmacy = QStringLiteral("7");

js::Record benchSale(int n)
{
    js::Record r;
    r.insert(QStringLiteral("id"), QStringLiteral("s%1").arg(n));
    r.insert(QStringLiteral("pharmacyId"), 7);
    r.insert(QStringLiteral("invoiceNumber"), QStringLiteral("INV-%1").arg(n));
    r.insert(QStringLiteral("customerName"), QStringLiteral("صيدلية النور"));
    r.insert(QStringLiteral("total"), 1250.5 + n);
    js::List items;
    for (int line = 0; line < 3; ++line) {
        js::Record item;
        item.insert(QStringLiteral("name"), QStringLiteral("باراسيتامول ٥٠٠ ملغ"));
        item.insert(QStringLiteral("qty"), line + 1);
        item.insert(QStringLiteral("price"), 250);
        items.append(item);
    }
    r.insert(QStringLiteral("items"), items);
    return r;
}

// An outbox in a temporary folder holding `items` delta batches of 400 sales.
class QueuedOutbox
{
public:
    explicit QueuedOutbox(int items)
    {
        sync::OutboxStore::setInstance(&store_);
        store_.open(dir_.path());
        for (int i = 0; i < items; ++i) {
            js::List upserts;
            for (int j = 0; j < 400; ++j) {
                js::Record u;
                u.insert(QStringLiteral("record"), benchSale(i * 400 + j));
                u.insert(QStringLiteral("base"), js::Value(nullptr));
                upserts.append(u);
            }
            js::Record body;
            body.insert(QStringLiteral("upserts"), upserts);
            body.insert(QStringLiteral("deletes"), js::List());
            store_.add(QStringLiteral("PATCH"), QStringLiteral("/pharmacy-data/sales"), body, std::nullopt,
                       std::nullopt, kPharmacy);
        }
    }
    ~QueuedOutbox() { sync::OutboxStore::setInstance(nullptr); }

private:
    QTemporaryDir dir_{QDir::currentPath() + QStringLiteral("/queued-batches-XXXXXX")};
    sync::OutboxStore store_;
};

qsizetype countedUpserts(const acc::LocalAccPersistence &p)
{
    qsizetype n = 0;
    const auto batches = p.queuedBatches(kPharmacy);
    for (const auto &[entity, batch] : *batches)
        n += batch.upserts.size();
    return n;
}

void FirstRead(benchmark::State &state)
{
    const QueuedOutbox outbox(int(state.range(0)));
    for (auto _ : state) {
        const acc::LocalAccPersistence persistence; // nothing read yet
        benchmark::DoNotOptimize(countedUpserts(persistence));
    }
    state.counters["records"] = double(state.range(0) * 400);
}

void LaterRead(benchmark::State &state)
{
    const QueuedOutbox outbox(int(state.range(0)));
    const acc::LocalAccPersistence persistence;
    countedUpserts(persistence);
    for (auto _ : state)
        benchmark::DoNotOptimize(countedUpserts(persistence));
    state.counters["records"] = double(state.range(0) * 400);
}

BENCHMARK(FirstRead)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(LaterRead)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

} // namespace

VAMLOR_BENCHMARK_MAIN()
