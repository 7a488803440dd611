// What the market's pages cost to draw, each beside its small case:
//   BrowseGrid   a browse reply in hand to the grid of its cards painted, the
//                pane 1920 px wide: 6 cards and a full page of 60 (goal at
//                most 100 ms). Every product has two offers (the cheaper
//                decides the card), the pictures are the placeholder.
//   OrderDialog  an order reply in hand to its dialog painted over a 1920 px
//                window: 5 items and 3 events, and 100 items and 50 events
//                (goal at most 50 ms). The dialog's close is not counted.
//
// Its input is its own, not the realistic books (real_books.h): the market's
// replies come from the server, not from the books.

#include "bench_widgets_main.h"
#include "loopback_server.h"

#include "core/api/api_client.h"
#include "core/async/detach.h"
#include "core/js/json.h"
#include "core/platform/data_folder.h"
#include "ui/kit/kv_dialog_overlay.h"
#include "ui/screens/market/market_browse_pane.h"
#include "ui/screens/market/market_orders_pane.h"

#include <QApplication>
#include <QDateTime>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace vamlor;
using js::List;
using js::Record;

// A browse page of products (two sellers each).
Record browseReply(int products)
{
    List results;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < products * 2; ++i) {
        const int product = i / 2;
        Record seller;
        seller.insert(QStringLiteral("id"), 10 + i % 3);
        seller.insert(QStringLiteral("name"), QStringLiteral("صيدلية رقم %1").arg(i % 3));
        seller.insert(QStringLiteral("city"), QStringLiteral("حلب"));
        seller.insert(QStringLiteral("is_verified"), i % 3 != 2);
        seller.insert(QStringLiteral("rating_avg"), 4.2);
        seller.insert(QStringLiteral("rating_count"), 7);
        seller.insert(QStringLiteral("score"), 7.5);
        Record l;
        l.insert(QStringLiteral("id"), i + 1);
        l.insert(QStringLiteral("pharmacy_id"), 10 + i % 3);
        l.insert(QStringLiteral("pharmacy"), seller);
        l.insert(QStringLiteral("name"), QStringLiteral("صنف تجريبي رقم %1").arg(product));
        l.insert(QStringLiteral("barcode"), QString::number(6281086000000LL + product));
        l.insert(QStringLiteral("manufacturer"), QStringLiteral("ابن حيان"));
        l.insert(QStringLiteral("strength"), QStringLiteral("500mg"));
        l.insert(QStringLiteral("form"), QStringLiteral("أقراص"));
        l.insert(QStringLiteral("unit"), QStringLiteral("pack"));
        l.insert(QStringLiteral("unit_price"), 1000 + (i * 37) % 900);
        l.insert(QStringLiteral("qty_available"), 40);
        l.insert(QStringLiteral("min_order_qty"), 2);
        l.insert(QStringLiteral("expiry_date"), now.date().addDays(30 + i * 5).toString(Qt::ISODate));
        l.insert(QStringLiteral("image_url"), nullptr);
        l.insert(QStringLiteral("status"), QStringLiteral("active"));
        l.insert(QStringLiteral("created_at"), now.addSecs(-600LL * i).toString(Qt::ISODateWithMs));
        results.append(l);
    }
    Record reply;
    reply.insert(QStringLiteral("results"), results);
    reply.insert(QStringLiteral("total"), results.size());
    return reply;
}

Record orderReply(int items, int events)
{
    Record party;
    party.insert(QStringLiteral("id"), 11);
    party.insert(QStringLiteral("name"), QStringLiteral("صيدلية الأمل"));
    party.insert(QStringLiteral("is_verified"), true);
    party.insert(QStringLiteral("rating_avg"), 4.5);
    party.insert(QStringLiteral("rating_count"), 12);
    party.insert(QStringLiteral("score"), 8.1);
    party.insert(QStringLiteral("phone"), QStringLiteral("0933111222"));
    party.insert(QStringLiteral("address"), QStringLiteral("الفرقان - جانب المشفى الجامعي"));
    List lines;
    double total = 0;
    for (int i = 0; i < items; ++i) {
        Record line;
        line.insert(QStringLiteral("name"), QStringLiteral("صنف رقم %1 500 ملغ").arg(i));
        line.insert(QStringLiteral("qty"), 1 + i % 9);
        line.insert(QStringLiteral("unit_price"), 1250 + i);
        line.insert(QStringLiteral("line_total"), (1 + i % 9) * (1250 + i));
        total += (1 + i % 9) * (1250 + i);
        lines.append(line);
    }
    static const char *const kinds[] = {"created", "confirmed", "preparing", "shipped", "note"};
    List history;
    for (int i = 0; i < events; ++i) {
        Record e;
        e.insert(QStringLiteral("event"), QString::fromLatin1(kinds[i % 5]));
        e.insert(QStringLiteral("note"), i % 2 ? js::Value(QStringLiteral("ملاحظة المتابعة رقم %1").arg(i)) : js::Value(nullptr));
        e.insert(QStringLiteral("created_at"), QStringLiteral("2026-12-0%1T1%2:30:00Z").arg(1 + i % 9).arg(i % 10));
        history.append(e);
    }
    Record o;
    o.insert(QStringLiteral("id"), 500);
    o.insert(QStringLiteral("order_no"), QStringLiteral("MK-1500"));
    o.insert(QStringLiteral("status"), QStringLiteral("shipped"));
    o.insert(QStringLiteral("payment_status"), QStringLiteral("partial"));
    o.insert(QStringLiteral("seller"), party);
    o.insert(QStringLiteral("buyer"), party);
    o.insert(QStringLiteral("items"), lines);
    o.insert(QStringLiteral("events"), history);
    o.insert(QStringLiteral("total_amount"), total);
    o.insert(QStringLiteral("paid_amount"), total / 2);
    o.insert(QStringLiteral("buyer_note"), QStringLiteral("التسليم قبل الظهر"));
    o.insert(QStringLiteral("expected_delivery_date"), QStringLiteral("2026-12-20"));
    o.insert(QStringLiteral("created_at"), QStringLiteral("2026-12-01T09:00:00Z"));
    Record reply;
    reply.insert(QStringLiteral("order"), o);
    return reply;
}

void settle()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Lays out what waits and paints the window now.
void paintNow(QWidget *window)
{
    // The new widgets are shown by posted calls; then their layout.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    window->repaint();
}

// The pane's own loads at its start answer from loopback with the same page,
// so no load of theirs lands in the middle of a measure.
void serveReplies(const QByteArray &body)
{
    static QTemporaryDir dir;
    static std::unique_ptr<bench::LoopbackServer> server;
    static QByteArray served;
    served = body;
    if (!server) {
        platform::DataFolder::setOverride(dir.path());
        server = std::make_unique<bench::LoopbackServer>([](const QByteArray &) { return served; });
        qputenv("VAMLOR_API_BASE_URL", server->baseUrl());
        api::ApiClient::instance().resetClient();
    }
}

void BrowseGrid(benchmark::State &state)
{
    const Record reply = browseReply(int(state.range(0)));
    serveReplies(js::toJson(js::Value(reply)));
    QWidget window;
    window.setLayoutDirection(Qt::RightToLeft);
    window.resize(1920, 1080);
    auto *pane = new ui::MarketBrowsePane({}, &window);
    pane->setGeometry(0, 0, 1920, 1080);
    window.show();
    // Waits for the pane's first load.
    for (int i = 0; i < 2000 && pane->groups().isEmpty(); ++i) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        settle();
    }
    if (pane->groups().size() != state.range(0)) {
        state.SkipWithError("the pane's first load did not come");
        return;
    }
    for (auto _ : state) {
        pane->showReply(reply);
        paintNow(&window);
        state.PauseTiming();
        settle(); // the old cards' deletion
        state.ResumeTiming();
    }
    state.counters["cards"] = double(pane->groups().size());
    state.counters["columns"] = pane->gridColumns();
}
BENCHMARK(BrowseGrid)->Arg(6)->Arg(60)->Unit(benchmark::kMillisecond);

void OrderDialog(benchmark::State &state)
{
    const Record reply = orderReply(int(state.range(0)), int(state.range(1)));
    QWidget window;
    window.setLayoutDirection(Qt::RightToLeft);
    window.resize(1920, 1080);
    window.show();
    settle();
    for (auto _ : state) {
        async::detach(ui::showMarketOrderReply(&window, reply, {}, models::market::OrderRole::Buyer,
                                               QStringLiteral("token")));
        paintNow(&window);
        state.PauseTiming();
        ui::KvDialogOverlay *dialog = window.findChild<ui::KvDialogOverlay *>();
        if (!dialog || !dialog->isVisible()) {
            state.SkipWithError("the dialog did not open");
            return;
        }
        dialog->closeWith({}); // deletes itself later
        settle();
        state.ResumeTiming();
    }
}
BENCHMARK(OrderDialog)->Args({5, 3})->Args({100, 50})->Unit(benchmark::kMillisecond);

} // namespace

VAMLOR_WIDGETS_BENCHMARK_MAIN()
