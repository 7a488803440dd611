// The batch producer's preview as it runs on every keystroke in the
// multiplier or the price: a formula of 20 ingredients taken from the stock
// of the realistic books (real_books.h: 20,000 items) at 2,000 and 100,000
// sales, previewed with the cost box built from it. first_ms is the first
// preview on the books just opened.
// Goal: the large books within 1.5x of the small ones.

#include "bench_main.h"

#include "acc/accounting_db.h"
#include "bench_books.h"
#include "models/preparations/batch_producer.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

using namespace vamlor;
using acc::AccountingDB;

namespace {

const js::Value kPharmacy(bench::kPid);

QString makeFormula(AccountingDB &db)
{
    const QStringList stockIds = bench::stockIdsOfStore();
    js::Record f;
    f.insert(QStringLiteral("pharmacyId"), kPharmacy);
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
        ing.insert(QStringLiteral("stockId"), stockIds.at((i * 7919) % stockIds.size()));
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
    AccountingDB &db = bench::openRealBooks(state.range(0) == 0 ? 2'000 : 100'000, true);
    const QString id = makeFormula(db);
    models::BatchProducer producer(kPharmacy);
    int n = 0;
    const auto once = [&] {
        producer.multiplierText = QString::number(1 + (n++ % 3));
        const auto formula = producer.formula();
        const auto preview = producer.preview();
        benchmark::DoNotOptimize(producer.costRows(*formula, *preview));
    };
    bench::timeFirstCall(state, [&] {
        producer.chooseFormula(id);
        once();
    });
    for (auto _ : state)
        once();
}

// Arg 0: the small books; 1: the large ones.
BENCHMARK(BM_PreviewTwentyIngredients)->Arg(0)->Arg(1)->Iterations(500)->Unit(benchmark::kMicrosecond);

} // namespace

VAMLOR_BENCHMARK_MAIN()
