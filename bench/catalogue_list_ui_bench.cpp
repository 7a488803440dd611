// One page of the catalogue list built and painted, from the reply to the
// first paint of its rows, with every material's picture still on its way (a
// network that never answers): 10 and 100 rows.
//
// Its input is its own, not the realistic books (real_books.h): the catalogue
// comes from the server, not from the books.

#include "bench_widgets_main.h"

#include "models/catalogue/catalogue_browser.h"
#include "models/kit/kv_list_toolbar_controller.h"
#include "ui/kit/drug_image.h"
#include "ui/kit/kv_grid.h"
#include "ui/kit/kv_list_toolbar.h"
#include "ui/screens/catalogue/materials_screen.h"
#include "ui/theme/app_fonts.h"

#include <QApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <benchmark/benchmark.h>

using namespace vamlor;

namespace {

// A picture request that stays pending.
class PendingReply : public QNetworkReply
{
public:
    // Fills in what a network manager's own reply would carry, but never emits finished(), so
    // whoever waits for the picture keeps waiting.
    PendingReply(QNetworkAccessManager::Operation op, const QNetworkRequest &request, QObject *parent)
        : QNetworkReply(parent)
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(op);
        open(QIODevice::ReadOnly);
    }
    // Pure virtual in QNetworkReply. Doing nothing means that even an aborted request gives no
    // signal.
    void abort() override {}

protected:
    qint64 readData(char *, qint64) override { return -1; }
};

// Answers every request, whatever its operation or body, with a PendingReply. The manager is the
// reply's parent, so replies nobody deleted go when it does.
class PendingNetwork : public QNetworkAccessManager
{
protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *) override
    {
        return new PendingReply(op, request, this);
    }
};

// Awaits nothing, so the reply is ready as soon as the call returns and no waiting for a server
// enters the timing. `count` must not be 0, because last_page divides by it.
QCoro::Task<js::Record> pageOf(int count)
{
    js::List results;
    for (int i = 0; i < count; ++i) {
        js::Record m;
        m.insert(QStringLiteral("id"), 20000 + i);
        // The number cycles through 20 values: row 0 gives 25, row 19 gives 500, row 20 gives 25
        // again. The id and barcode still tell the rows apart.
        m.insert(QStringLiteral("name"), QStringLiteral("زيرولين %1 ملغ").arg(25 * (1 + i % 20)));
        m.insert(QStringLiteral("name_en"), QStringLiteral("Zerolin %1 mg").arg(25 * (1 + i % 20)));
        m.insert(QStringLiteral("generic_name"), QStringLiteral("paracetamol"));
        m.insert(QStringLiteral("type"), i % 5 == 0 ? QStringLiteral("cosmetic") : QStringLiteral("drug"));
        m.insert(QStringLiteral("barcode"), QString::number(6210000000000LL + i));
        m.insert(QStringLiteral("manufacturer"), QStringLiteral("ابن حيان"));
        m.insert(QStringLiteral("strength"), QStringLiteral("500mg"));
        m.insert(QStringLiteral("form"), QStringLiteral("أقراص"));
        m.insert(QStringLiteral("image_url"), QStringLiteral("https://img.example.com/m%1.png").arg(i));
        m.insert(QStringLiteral("default_cost_price"), 9000 + i);
        m.insert(QStringLiteral("default_sale_price"), 12000 + i);
        js::Record ing;
        ing.insert(QStringLiteral("ingredient_name_ar"), QStringLiteral("باراسيتامول"));
        ing.insert(QStringLiteral("atc_code"), QStringLiteral("N02BE01"));
        js::List ings;
        ings.append(ing);
        m.insert(QStringLiteral("active_ingredients"), ings);
        results.append(m);
    }
    js::Record meta;
    meta.insert(QStringLiteral("total"), 3000);
    meta.insert(QStringLiteral("current_page"), 1);
    meta.insert(QStringLiteral("per_page"), count);
    // 10 rows a page give 300 pages, 100 rows give 30.
    meta.insert(QStringLiteral("last_page"), 3000 / count);
    js::Record reply;
    reply.insert(QStringLiteral("results"), results);
    reply.insert(QStringLiteral("meta"), meta);
    co_return reply;
}

QCoro::Task<js::Record> emptyReply()
{
    co_return js::Record();
}

// Times one reload of the list per iteration; building and first showing the screen happen before
// the loop and are not counted.
void BM_MaterialListPage(benchmark::State &state)
{
    const int count = int(state.range(0));
    PendingNetwork network;
    ui::DrugImage::setNetworkAccessManager(&network);
    ui::DrugImage::clearCache();
    models::CatalogueBackend backend;
    // The query, page and filters are ignored: each search gets the same `count` rows.
    backend.searchMaterials = [count](QString, int, api::MaterialsApi::MaterialSearch) { return pageOf(count); };
    backend.loadTree = [] { return emptyReply(); };
    backend.token = [] { return QString(); };
    {
        // The inner block destroys the screen while `network` is still alive and set; only then is
        // the pointer cleared, before `network` itself goes.
        ui::MaterialsScreen screen(backend);
        screen.resize(1500, 1000);
        screen.listController()->setDefaultPerPage(count);
        screen.show();
        QApplication::processEvents();
        for (auto _ : state) {
            screen.listController()->reset(true);
            // Turns the event loop until no message is shown and the full page is in. A reply with
            // a different number of rows would keep this spinning forever.
            while (screen.listController()->message() || screen.listController()->items().size() != count)
                QApplication::processEvents();
            // One more turn lets events posted by the last one run before the picture is taken.
            QApplication::processEvents();
            // grab() paints at once into a pixmap, so the paint falls inside the timing. It covers
            // the viewport's rectangle only, not rows scrolled out of it.
            benchmark::DoNotOptimize(screen.materialList()->grid()->viewport()->grab());
        }
        state.counters["rows"] = double(screen.materialList()->grid()->rowCount());
    }
    ui::DrugImage::setNetworkAccessManager(nullptr);
}

BENCHMARK(BM_MaterialListPage)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

} // namespace

VAMLOR_WIDGETS_BENCHMARK_MAIN()
