// What the purchasing pages cost on the realistic books (real_books.h) of
// 2,000 and 100,000 sales (20,000 stock items; a purchase of five lines
// every 100 sales: 20 and 1,000 purchases), with invoices of 20 and 200
// lines taken from that stock:
// - the purchase invoice recalculated after one edit of a line (the form's
//   totals, and the page's table and totals as the page redraws them);
// - the returns page's item search over the earlier purchase lines. The
//   first of the process runs on the books just opened, as the page meets
//   them: the page opens once start-up has read the books whole (the
//   router's gate) and has what its search reads (the stock's lookups, the
//   purchase lines with their items) made on the thread pool while it
//   opens; ready_ms is that wait (the interface free meanwhile), first_ms
//   the first search on the interface thread.
// The draft of the invoice written after a change costs the same whatever
// the books hold (the invoice's lines alone), so it keeps an invoice of its
// own: the part on the interface thread (the JSON of the lines, handing it
// to the preferences) and, for scale, the whole write to disk that the
// preferences' writer thread does.
// Goal: the large books within 1.5x of the small ones.

#include "acc/accounting_db.h"
#include "bench_books.h"
#include "core/async/work_pool.h"
#include "core/js/js_values.h"
#include "core/services/services.h"
#include "core/settings/local_prefs.h"
#include "models/purchases/purchase_invoice_form.h"
#include "models/purchases/purchase_return_form.h"
#include "ui/screens/purchases/purchase_invoice_screen.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QTemporaryDir>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

using namespace vamlor;
using acc::AccountingDB;
using models::InvoiceLine;
using models::PurchaseInvoiceForm;
using models::PurchaseReturnForm;

const js::Value kBenchPid(bench::kPid);

int salesOf(int arg) { return arg == 0 ? 2'000 : 100'000; }

// Lines of stock items spread over the stock, as typed or scanned; without
// books (the draft's benchmarks) the lines name no stock item.
void fillInvoice(PurchaseInvoiceForm &form, int lines, const QStringList &stockIds = {})
{
    for (int i = 0; i < lines; ++i) {
        const int s = (i * 97) % bench::RealShape::kStock;
        InvoiceLine *e = form.entry();
        e->setText(InvoiceLine::Field::Name, bench::drugName(s));
        e->setText(InvoiceLine::Field::Qty, QStringLiteral("%1").arg(1 + i % 30));
        e->setText(InvoiceLine::Field::Price, QStringLiteral("%1.25").arg(10 + i));
        e->setText(InvoiceLine::Field::Gift, QStringLiteral("%1").arg(i % 3));
        e->setText(InvoiceLine::Field::Batch, QStringLiteral("L%1").arg(i));
        js::Record data;
        if (!stockIds.isEmpty())
            data.insert(QStringLiteral("stockId"), stockIds.at(s));
        data.insert(QStringLiteral("barcode"), bench::drugBarcode(s));
        data.insert(QStringLiteral("materialType"), QStringLiteral("drug"));
        data.insert(QStringLiteral("refSalePrice"), bench::salePrice(s));
        e->setData(data);
        form.addEntry();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The form alone: one quantity typed, the totals read again.
void BM_InvoiceRecalcAfterOneEdit(benchmark::State &state)
{
    bench::openRealBooks(salesOf(int(state.range(1))));
    PurchaseInvoiceForm form(kBenchPid);
    fillInvoice(form, int(state.range(0)), bench::stockIdsOfStore());
    InvoiceLine *edited = form.lines().at(form.lines().size() / 2);
    int n = 0;
    double total = 0;
    for (auto _ : state) {
        edited->setText(InvoiceLine::Field::Qty, QString::number(1 + (++n % 9)));
        total = form.totals().total;
        benchmark::DoNotOptimize(total);
    }
    state.counters["lines"] = double(form.lines().size());
}

// The page: the same edit, with the table and totals the page redraws.
void BM_InvoicePageRecalcAfterOneEdit(benchmark::State &state)
{
    bench::openRealBooks(salesOf(int(state.range(1))));
    auto page = std::make_unique<ui::PurchaseInvoiceScreen>(kBenchPid);
    page->resize(1280, 800);
    page->show();
    fillInvoice(*page->form(), int(state.range(0)), bench::stockIdsOfStore());
    QCoreApplication::processEvents();
    InvoiceLine *edited = page->form()->lines().at(page->form()->lines().size() / 2);
    int n = 0;
    for (auto _ : state) {
        edited->setText(InvoiceLine::Field::Qty, QString::number(1 + (++n % 9)));
        benchmark::DoNotOptimize(page->totalsText());
    }
}

// Lets the draft's worker finish and its text reach the preferences' file.
void settleDraftWrite(settings::LocalPrefs &prefs)
{
    async::workPool().waitForDone();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    prefs.waitForWrites();
}

// A filled invoice of state.range(0) lines whose drafts go to a preferences
// file of its own; run gets the form and the preferences, and every write is
// on disk before the preferences go.
template <typename Run>
void withDraftingInvoice(benchmark::State &state, Run run)
{
    QTemporaryDir dir;
    settings::LocalPrefs prefs(dir.filePath(QStringLiteral("prefs.json")));
    settings::LocalPrefs::setInstance(&prefs);
    {
        PurchaseInvoiceForm form(kBenchPid);
        form.restoreDraftText(std::nullopt);
        fillInvoice(form, int(state.range(0)));
        run(form, prefs);
    }
    settleDraftWrite(prefs);
    settings::LocalPrefs::setInstance(nullptr);
}

// The draft on the interface thread: the lines' texts taken and handed to
// the worker that makes the JSON (the rest runs elsewhere).
void BM_DraftSaveOnInterfaceThread(benchmark::State &state)
{
    withDraftingInvoice(state, [&state](PurchaseInvoiceForm &form, settings::LocalPrefs &prefs) {
        int n = 0;
        for (auto _ : state) {
            state.PauseTiming();
            form.lines().first()->setText(InvoiceLine::Field::Qty, QString::number(1 + (++n % 9)));
            state.ResumeTiming();
            form.writeDraftNow();
            state.PauseTiming();
            settleDraftWrite(prefs);
            state.ResumeTiming();
        }
    });
}

// The worker's part: the draft's JSON text.
void BM_DraftJsonOnWorker(benchmark::State &state)
{
    PurchaseInvoiceForm form(kBenchPid);
    fillInvoice(form, int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(form.draftJson());
    state.counters["bytes"] = double(form.draftJson().toUtf8().size());
}

// For scale: the whole write, until the file is on disk.
void BM_DraftSaveToDisk(benchmark::State &state)
{
    withDraftingInvoice(state, [&state](PurchaseInvoiceForm &form, settings::LocalPrefs &prefs) {
        int n = 0;
        for (auto _ : state) {
            form.lines().first()->setText(InvoiceLine::Field::Qty, QString::number(1 + (++n % 9)));
            form.writeDraftNow();
            settleDraftWrite(prefs);
        }
    });
}

const QStringList &returnQueries()
{
    static const QStringList q{QString::fromUtf8("أموكسي"), QString::fromUtf8("رقم 19"), QStringLiteral("6200000"),
                               QString::fromUtf8("ظظظ")};
    return q;
}

QCoro::Task<> prepared(async::SharedTask<> run)
{
    co_await run;
}

// One keystroke in the returns page's item field: the groups with what is
// left of each, over every purchase line of the pharmacy. The first query
// of each size runs on the books just opened.
void BM_ReturnItemSearch(benchmark::State &state)
{
    AccountingDB &store = bench::openRealBooks(salesOf(int(state.range(0))), state.range(1) == 0);
    const QString q = returnQueries().at(int(state.range(1)));
    const auto t0 = std::chrono::steady_clock::now();
    QCoro::waitFor(store.booksReady());
    PurchaseReturnForm form(kBenchPid);
    QCoro::waitFor(prepared(form.prepare()));
    state.counters["ready_ms"] =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    bench::timeFirstCall(state, [&] { form.search(q); });
    if (form.preparing())
        state.SkipWithError("the search was still preparing");
    qsizetype groups = 0;
    for (auto _ : state) {
        form.search(q);
        groups = form.groups().size();
    }
    state.counters["groups"] = double(groups);
    state.SetLabel(q.toStdString());
}

// Arg 1 (and arg 0 of the search): 0 the small books, 1 the large ones.
void linesAndBooks(benchmark::internal::Benchmark *b)
{
    for (int books : {0, 1})
        for (int lines : {20, 200})
            b->Args({lines, books});
}

void booksAndQueries(benchmark::internal::Benchmark *b)
{
    for (int books : {0, 1})
        for (int q = 0; q < 4; ++q)
            b->Args({books, q});
}

BENCHMARK(BM_InvoiceRecalcAfterOneEdit)->Apply(linesAndBooks)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InvoicePageRecalcAfterOneEdit)->Apply(linesAndBooks)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DraftSaveOnInterfaceThread)->Arg(20)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DraftJsonOnWorker)->Arg(20)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DraftSaveToDisk)->Arg(20)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReturnItemSearch)->Apply(booksAndQueries)->Iterations(50)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const auto services = vamlor::services::Services::forProgram();
    QApplication::setLayoutDirection(Qt::RightToLeft);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
