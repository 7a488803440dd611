// What the purchasing pages cost as the books grow (20 and 200 invoice lines;
// 200 and 20,000 purchases and stock items, two pharmacies in one store):
// - the purchase invoice recalculated after one edit of a line (the form's
//   totals, and the page's table and totals as the page redraws them);
// - the draft of the invoice written after a change: the part on the
//   interface thread (the JSON of the lines, handing it to the preferences)
//   and, for scale, the whole write to disk that the preferences' writer
//   thread does;
// - the returns page's item search over the earlier purchase lines.

#include "acc/accounting_db.h"
#include "core/js/js_values.h"
#include "core/services/services.h"
#include "core/settings/local_prefs.h"
#include "models/purchases/purchase_invoice_form.h"
#include "models/purchases/purchase_return_form.h"
#include "ui/screens/purchases/purchase_invoice_screen.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QThreadPool>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>

namespace {

using namespace vamlor;
using acc::AccountingDB;
using models::InvoiceLine;
using models::PurchaseInvoiceForm;
using models::PurchaseReturnForm;

const js::Value kBenchPid(QStringLiteral("p1"));

QString benchName(int i)
{
    static const char *const bases[] = {"باراسيتامول", "أموكسيسيلين", "إيبوبروفين", "أوميبرازول", "ميتفورمين",
                                        "Panadol",     "Brufen",      "Augmentin",  "كريم مرطب",  "شراب السعال"};
    return QString::fromUtf8(bases[i % 10]) + QStringLiteral(" %1").arg(i);
}

QString benchBarcode(int i)
{
    return QString::number(6290000000000LL + i * 7919LL);
}

// n stock items and n purchases of 1 to 3 lines each, newest first, and a
// return for every tenth purchase; a tenth of everything belongs to p2.
void fillBooks(int n)
{
    std::mt19937 rng(5);
    js::List stock;
    for (int i = 0; i < n; ++i) {
        js::Record r;
        r.insert(QStringLiteral("id"), QStringLiteral("st%1").arg(i));
        r.insert(QStringLiteral("pharmacyId"), i % 10 == 9 ? QStringLiteral("p2") : QStringLiteral("p1"));
        r.insert(QStringLiteral("name"), benchName(i));
        r.insert(QStringLiteral("barcode"), benchBarcode(i));
        r.insert(QStringLiteral("qty"), 100);
        stock.append(r);
    }
    js::List purchases;
    js::List returns;
    for (int p = 0; p < n; ++p) {
        js::Record pu;
        const QString id = QStringLiteral("pu%1").arg(p);
        pu.insert(QStringLiteral("id"), id);
        pu.insert(QStringLiteral("pharmacyId"), p % 10 == 9 ? QStringLiteral("p2") : QStringLiteral("p1"));
        pu.insert(QStringLiteral("date"), QStringLiteral("2026-%1-%2T09:00:00.000Z")
                                              .arg(1 + p % 12, 2, 10, QLatin1Char('0'))
                                              .arg(1 + p % 28, 2, 10, QLatin1Char('0')));
        pu.insert(QStringLiteral("supplierId"), QStringLiteral("sup%1").arg(p % 40));
        pu.insert(QStringLiteral("supplierName"), QStringLiteral("مورّد %1").arg(p % 40));
        pu.insert(QStringLiteral("invoiceNo"), QStringLiteral("INV-%1").arg(p));
        js::List items;
        const int lines = 1 + int(rng() % 3);
        for (int l = 0; l < lines; ++l) {
            const int s = int(rng() % n);
            js::Record item;
            // Older lines were stored without a stock id and are found by name.
            if (p % 5 != 0)
                item.insert(QStringLiteral("stockId"), QStringLiteral("st%1").arg(s));
            item.insert(QStringLiteral("name"), benchName(s));
            item.insert(QStringLiteral("barcode"), benchBarcode(s));
            item.insert(QStringLiteral("qty"), 10 + int(rng() % 20));
            item.insert(QStringLiteral("unitCost"), 5 + int(rng() % 200));
            items.append(item);
        }
        pu.insert(QStringLiteral("items"), items);
        purchases.append(pu);
        if (p % 10 == 0) {
            js::Record ret;
            ret.insert(QStringLiteral("id"), QStringLiteral("rp%1").arg(p));
            ret.insert(QStringLiteral("pharmacyId"), pu.value(QStringLiteral("pharmacyId")));
            ret.insert(QStringLiteral("purchaseId"), id);
            js::Record ri = items.first().toMap();
            ri.insert(QStringLiteral("qty"), 2);
            ret.insert(QStringLiteral("items"), js::List{ri});
            returns.append(ret);
        }
    }
    AccountingDB &db = AccountingDB::instance();
    db.accWriteAllLocal(AccountingDB::kStock(), stock);
    db.accWriteAllLocal(AccountingDB::kPurchases(), purchases);
    db.accWriteAllLocal(AccountingDB::kPurchaseReturns(), returns);
}

void fillInvoice(PurchaseInvoiceForm &form, int lines)
{
    for (int i = 0; i < lines; ++i) {
        InvoiceLine *e = form.entry();
        e->setText(InvoiceLine::Field::Name, benchName(i));
        e->setText(InvoiceLine::Field::Qty, QStringLiteral("%1").arg(1 + i % 30));
        e->setText(InvoiceLine::Field::Price, QStringLiteral("%1.25").arg(10 + i));
        e->setText(InvoiceLine::Field::Gift, QStringLiteral("%1").arg(i % 3));
        e->setText(InvoiceLine::Field::Batch, QStringLiteral("L%1").arg(i));
        js::Record data;
        data.insert(QStringLiteral("stockId"), QStringLiteral("st%1").arg(i));
        data.insert(QStringLiteral("barcode"), benchBarcode(i));
        data.insert(QStringLiteral("materialType"), QStringLiteral("drug"));
        data.insert(QStringLiteral("refSalePrice"), 12.5 + i);
        e->setData(data);
        form.addEntry();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The form alone: one quantity typed, the totals read again.
void BM_InvoiceRecalcAfterOneEdit(benchmark::State &state)
{
    fillBooks(int(state.range(1)));
    PurchaseInvoiceForm form(kBenchPid);
    fillInvoice(form, int(state.range(0)));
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
    fillBooks(int(state.range(1)));
    auto page = std::make_unique<ui::PurchaseInvoiceScreen>(kBenchPid);
    page->resize(1280, 800);
    page->show();
    fillInvoice(*page->form(), int(state.range(0)));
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
    QThreadPool::globalInstance()->waitForDone();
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
    static const QStringList q{QString::fromUtf8("أموكسي"), QStringLiteral("Panadol 1"), QStringLiteral("62900000"),
                               QString::fromUtf8("ظظظ")};
    return q;
}

// One keystroke in the returns page's item field: the groups with what is
// left of each, over every purchase line of the pharmacy.
void BM_ReturnItemSearch(benchmark::State &state)
{
    fillBooks(int(state.range(0)));
    const QString q = returnQueries().at(int(state.range(1)));
    PurchaseReturnForm form(kBenchPid);
    form.search(q);
    qsizetype groups = 0;
    for (auto _ : state) {
        form.search(q);
        groups = form.groups().size();
    }
    state.counters["groups"] = double(groups);
    state.SetLabel(q.toStdString());
}

void linesAndBooks(benchmark::internal::Benchmark *b)
{
    for (int books : {200, 20'000})
        for (int lines : {20, 200})
            b->Args({lines, books});
}

void booksAndQueries(benchmark::internal::Benchmark *b)
{
    for (int books : {200, 20'000})
        for (int q = 0; q < 4; ++q)
            b->Args({books, q});
}

BENCHMARK(BM_InvoiceRecalcAfterOneEdit)->Apply(linesAndBooks)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InvoicePageRecalcAfterOneEdit)->Apply(linesAndBooks)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DraftSaveOnInterfaceThread)->Arg(20)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DraftJsonOnWorker)->Arg(20)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DraftSaveToDisk)->Arg(20)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReturnItemSearch)->Apply(booksAndQueries)->Unit(benchmark::kMillisecond);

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
