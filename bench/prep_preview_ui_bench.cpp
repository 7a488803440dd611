// The batch producer's preview as it runs on every keystroke in the
// multiplier or the price: a formula of 20 ingredients previewed against 200
// and 20,000 stock items, with the cost box built from it.

#include "bench_main.h"

#include "acc/accounting_db.h"
#include "models/preparations/batch_producer.h"
#include "fresh_books.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

using namespace vamlor;
using acc::AccountingDB;

namespace {

QString makeFormula(int stockCount)
{
    auto &db = AccountingDB::instance();
    js::List stock;
    for (int i = 0; i < stockCount; ++i) {
        js::Record r;
        r.insert(QStringLiteral("id"), QStringLiteral("st%1").arg(i));
        r.insert(QStringLiteral("pharmacyId"), QStringLiteral("p1"));
        r.insert(QStringLiteral("name"), QStringLiteral("مادة أولية %1").arg(i));
        r.insert(QStringLiteral("qty"), 5);
        r.insert(QStringLiteral("unitsPerPack"), 500);
        r.insert(QStringLiteral("looseQty"), 0);
        r.insert(QStringLiteral("unitCostPrice"), 100 + i % 50);
        stock.append(r);
    }
    db.accWriteAllLocal(AccountingDB::kStock(), stock);
    js::Record f;
    f.insert(QStringLiteral("pharmacyId"), QStringLiteral("p1"));
    f.insert(QStringLiteral("name"), QStringLiteral("تركيبة من عشرين مادة"));
    f.insert(QStringLiteral("yieldQty"), 1000);
    f.insert(QStringLiteral("yieldUnit"), QStringLiteral("غرام"));
    f.insert(QStringLiteral("shelfLifeDays"), 90);
    f.insert(QStringLiteral("laborCost"), 10);
    f.insert(QStringLiteral("overheadPct"), 5);
    f.insert(QStringLiteral("suggestedMarkupPct"), 40);
    js::List ings;
    for (int i = 0; i < 20; ++i) {
        js::Record ing;
        ing.insert(QStringLiteral("stockId"), QStringLiteral("st%1").arg((i * 7919) % stockCount));
        ing.insert(QStringLiteral("name"), QStringLiteral("مادة %1").arg(i));
        ing.insert(QStringLiteral("qtyPerBatch"), 10 + i);
        ing.insert(QStringLiteral("unit"), QStringLiteral("غرام"));
        ings.append(ing);
    }
    f.insert(QStringLiteral("ingredients"), ings);
    return db.addFormula(f).value(QStringLiteral("id")).toString();
}

void BM_PreviewTwentyIngredients(benchmark::State &state)
{
    bench::freshBooks();
    const QString id = makeFormula(int(state.range(0)));
    models::BatchProducer producer(QStringLiteral("p1"));
    producer.chooseFormula(id);
    int n = 0;
    for (auto _ : state) {
        producer.multiplierText = QString::number(1 + (n++ % 3));
        const auto formula = producer.formula();
        const auto preview = producer.preview();
        benchmark::DoNotOptimize(producer.costRows(*formula, *preview));
    }
}

BENCHMARK(BM_PreviewTwentyIngredients)->Arg(200)->Arg(20'000)->Unit(benchmark::kMicrosecond);

} // namespace

VAMLOR_BENCHMARK_MAIN()
