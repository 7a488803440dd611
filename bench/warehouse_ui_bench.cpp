// What the warehouse page and the staff portal cost on the interface thread,
// against a plain loopback server answering as the cloud does, each beside a
// small case:
//
//   BrowseFirstCards/N   the browse tab opened on N items (a quarter of them
//                        offers): from the moment the server answers the
//                        item list to the first paint with the cards in view,
//                        the offers strip among them (goal at 5,000: <= 300 ms;
//                        the time includes the transfer and the reading of
//                        the reply).
//   BrowseScroll/N       the browse tab scrolled a page at a time from the top
//                        to the end, one step a frame, then a jump to the top:
//                        the longest step the thread took (goal at 5,000: no
//                        step over 50 ms).
//   GridResize/N         the window between 1280 and 1000 wide (three and two
//                        columns) with the tab scrolled half way: the resize
//                        and its layout (goal at 5,000: <= 16 ms); the paint of
//                        the whole window that follows is then_paint_ms.
//   CartPane/N           one more line in a cart of N lines, with the cart tab
//                        shown: its pane made again and painted (goal at 300:
//                        <= 50 ms).
//   PortalRefresh/O/R    the staff portal of a picker and courier refreshed
//                        with O orders in the queue and R routes: the longest
//                        step until all is shown (goal at 200 and 20: no step
//                        over 50 ms).
//
// Run a release build.
//
// Its input is its own, not the realistic books (real_books.h): the
// warehouse's items and orders come from the server, not from the books.

#include "bench_widgets_main.h"
#include "loopback_server.h"
#include "ui_gaps.h"

#include "core/api/api_client.h"
#include "core/auth/warehouse_staff_auth.h"
#include "core/db/local_db.h"
#include "core/platform/data_folder.h"
#include "core/security/device_identity.h"
#include "core/settings/local_prefs.h"
#include "core/sync/outbox_store.h"
#include "models/warehouse/delivery_cutoff.h"
#include "models/warehouse/wh_cart.h"
#include "ui/kit/kv_workspace.h"
#include "ui/screens/warehouse/warehouse_screen.h"
#include "ui/screens/warehouse/wh_item_card.h"
#include "ui/screens/warehouse_staff/staff_portal_screen.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>

namespace {

using namespace vamlor;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

bool spinUntil(const std::function<bool()> &done, int limitMs = 60000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limitMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// ---- the replies -------------------------------------------------------------------

const char *const kNames[] = {"باراسيتامول 500 ملغ أقراص", "أموكسيسيلين 250 ملغ شراب للأطفال",
                              "إيبوبروفين 400 ملغ أقراص ملبسة", "أوميبرازول 20 ملغ كبسولات",
                              "إنسولين سريع المفعول قلم", "فيتامين د 50000 وحدة كبسولات"};
const char *const kMakers[] = {"ابن حيان", "آسيا", "الرازي", "ألفا", "يونيفارما"};

// An item as the warehouse lists it; every fourth one is an offer (a
// discount or volume tiers), some are cold, near expiry or short.
QByteArray itemJson(int i)
{
    const double price = 1500 + (i * 37) % 9000;
    const bool discount = i % 8 == 1;
    const bool tiers = i % 8 == 5;
    const double net = discount ? price * 0.9 : price;
    QByteArray tiersJson = "[]";
    if (tiers)
        tiersJson = "[{\"min_qty\":12,\"unit_price\":" + QByteArray::number(price * 10 / 12, 'f', 4)
                    + "},{\"min_qty\":24,\"unit_price\":" + QByteArray::number(price * 0.8, 'f', 2) + "}]";
    return "{\"id\":" + QByteArray::number(1000 + i) + ",\"name\":\"" + QByteArray(kNames[i % 6]) + ' '
           + QByteArray::number(i) + "\",\"unit\":\"علبة\",\"material_id\":" + QByteArray::number(i % 40)
           + ",\"manufacturer\":\"" + kMakers[i % 5] + "\",\"strength\":\"500 ملغ\",\"form\":\"أقراص\",\"barcode\":\""
           + QByteArray::number(6290000000000LL + i) + "\",\"unit_price\":" + QByteArray::number(price)
           + ",\"net_unit_price\":" + QByteArray::number(net) + ",\"effective_unit_price\":" + QByteArray::number(net)
           + ",\"active_discount_percent\":" + (discount ? "10" : "null") + ",\"qty_available\":"
           + QByteArray::number(i % 13 == 0 ? 4 : 20 + i % 300) + ",\"low_stock_threshold\":10,\"storage_condition\":"
           + (i % 11 == 0 ? "\"refrigerated\"" : "null") + ",\"nearest_expiry_date\":"
           + (i % 17 == 0 ? "\"2027-03-01\"" : "null") + ",\"volume_breaks\":" + tiersJson + '}';
}

QByteArray itemsJson(int from, int count)
{
    QByteArray out = "{\"results\":[";
    for (int i = 0; i < count; ++i)
        out += (i ? "," : "") + itemJson(from + i);
    return out + "]}";
}

QByteArray staffJson()
{
    return R"({"id":7,"name":"سامر الحلبي","employee_code":"W-07","role":"both","phone":"0933000000"})";
}

QByteArray staffOrderJson(int i)
{
    QByteArray items = "[";
    for (int k = 0; k < 4; ++k)
        items += QByteArray(k ? "," : "") + "{\"name\":\"" + kNames[(i + k) % 6] + "\",\"qty\":" + QByteArray::number(2 + k)
                 + ",\"unit\":\"علبة\",\"strength\":\"500 ملغ\",\"form\":\"أقراص\",\"manufacturer\":\"" + kMakers[k % 5]
                 + "\",\"shelf_code\":\"A-" + QByteArray::number(k + 1) + "\",\"barcode\":\"629000000"
                 + QByteArray::number(i * 10 + k) + "\"}";
    items += ']';
    return "{\"id\":" + QByteArray::number(5000 + i) + ",\"order_no\":\"WO-" + QByteArray::number(1001 + i)
           + "\",\"status\":\"" + (i % 3 ? "confirmed" : "preparing") + "\",\"priority\":" + (i % 7 ? "\"normal\"" : "\"urgent\"")
           + ",\"pharmacy_note\":\"الرجاء التسليم صباحًا\",\"pharmacy\":{\"name\":\"صيدلية الشفاء "
           + QByteArray::number(i) + "\",\"address\":\"دمشق - المزة\",\"phone\":\"0944000000\"},\"items\":" + items + '}';
}

QByteArray routeJson(int r, int stops)
{
    QByteArray out = "{\"id\":" + QByteArray::number(900 + r) + ",\"route_no\":\"R-" + QByteArray::number(r + 1)
                     + "\",\"route_date\":\"2026-12-15\",\"status\":\"planned\",\"vehicle\":{\"name\":\"سوزوكي\",\"plate_number\":\"123456\"},\"stops\":[";
    for (int s = 0; s < stops; ++s)
        out += QByteArray(s ? "," : "") + "{\"id\":" + QByteArray::number(r * 100 + s) + ",\"sequence\":"
               + QByteArray::number(s + 1) + ",\"status\":\"pending\",\"order_id\":" + QByteArray::number(5000 + s)
               + ",\"order\":" + staffOrderJson(s) + '}';
    return out + "]}";
}

// The loopback cloud: the item list (and the moment it was answered), the
// browse side's other lists, the portal's lists; other requests get an empty
// list.
struct Cloud
{
    int items = 0;
    int orders = 0;
    int routes = 0;
    QByteArray itemsBody;
    Clock::time_point itemsAnsweredAt;
    bool itemsAnswered = false;
    bench::LoopbackServer server{[this](const QByteArray &line) { return answer(line); }};

    QByteArray answer(const QByteArray &line)
    {
        const QByteArray path = line.split(' ').value(1);
        if (path == "/api/warehouse/items" || path.startsWith("/api/warehouse/items?")) {
            itemsAnsweredAt = Clock::now();
            itemsAnswered = true;
            return itemsBody;
        }
        if (path.startsWith("/api/warehouse/items/best-selling"))
            return itemsJson(0, 8);
        if (path.startsWith("/api/warehouse/items/recent"))
            return itemsJson(8, 8);
        if (path.startsWith("/api/warehouse/manufacturers"))
            return R"({"results":["ابن حيان","آسيا","الرازي","ألفا","يونيفارما"]})";
        if (path.startsWith("/api/warehouse-staff/login"))
            return "{\"token\":\"staff-token\",\"staff\":" + staffJson() + '}';
        if (path.startsWith("/api/warehouse-staff/me"))
            return "{\"staff\":" + staffJson() + '}';
        if (path.startsWith("/api/warehouse-staff/orders")) {
            QByteArray out = "{\"completed_today\":3,\"results\":[";
            for (int i = 0; i < orders; ++i)
                out += (i ? "," : "") + staffOrderJson(i);
            return out + "]}";
        }
        if (path.startsWith("/api/warehouse-staff/routes")) {
            QByteArray out = "{\"results\":[";
            for (int r = 0; r < routes; ++r)
                out += (r ? "," : "") + routeJson(r, 8);
            return out + "]}";
        }
        return R"({"results":[]})";
    }
};

// ---- the program's side -------------------------------------------------------------

void resetStorage()
{
    db::LocalDb::resetForTests();
    sync::OutboxStore::resetForTests();
    settings::LocalPrefs::resetForTests();
    security::DeviceIdentity::resetForTests();
}

// A fresh data folder and API client on the loopback cloud, for one case.
struct Program
{
    explicit Program(Cloud &cloud)
    {
        platform::DataFolder::setOverride(dir.path());
        resetStorage();
        qputenv("VAMLOR_API_BASE_URL", cloud.server.baseUrl());
        client = std::make_unique<api::ApiClient>(api::ApiClient::instance().wiring());
        api::ApiClient::setInstance(client.get());
        models::WhCutoffDismissal::resetForTests();
        models::WhCutoffDismissal::dismiss(); // the floating box stays out of the measures
    }
    ~Program()
    {
        api::ApiClient::setInstance(nullptr);
        client.reset();
        auth::WarehouseStaffAuth::resetForTests();
        QApplication::processEvents();
        resetStorage();
    }
    QTemporaryDir dir;
    std::unique_ptr<api::ApiClient> client;
};

struct Page
{
    explicit Page(Cloud &cloud)
    {
        cloud.itemsAnswered = false;
        screen = std::make_unique<ui::WarehouseScreen>(QStringLiteral("p1"), QStringLiteral("pharmacy-token"));
        screen->resize(1280, 900);
        screen->show();
    }
    bool loaded() const
    {
        const models::WhBrowseData &d = screen->model()->data();
        return d.all.has_value() && (d.all->isEmpty() || !d.offers.isEmpty());
    }
    int cards() const { return int(screen->findChildren<ui::WhItemCard *>().size()); }
    QScrollBar *bar() const { return screen->findChild<ui::KvWorkspace *>()->verticalScrollBar(); }
    std::unique_ptr<ui::WarehouseScreen> screen;
};

void BrowseFirstCards(benchmark::State &state)
{
    Cloud cloud;
    cloud.itemsBody = itemsJson(0, int(state.range(0)));
    Program program(cloud);
    int built = 0;
    for (auto _ : state) {
        Page page(cloud);
        if (!spinUntil([&] { return page.loaded(); })) {
            state.SkipWithError("the items did not load");
            return;
        }
        QApplication::processEvents();
        page.screen->grab(); // the first paint with the cards
        state.SetIterationTime(msSince(cloud.itemsAnsweredAt) / 1000);
        built = page.cards();
    }
    state.counters["cards_made"] = built;
}

void BrowseScroll(benchmark::State &state)
{
    Cloud cloud;
    cloud.itemsBody = itemsJson(0, int(state.range(0)));
    Program program(cloud);
    for (auto _ : state) {
        Page page(cloud);
        if (!spinUntil([&] { return page.loaded(); })) {
            state.SkipWithError("the items did not load");
            return;
        }
        spinUntil([] { return false; }, 300);
        bench::UiGaps gaps;
        QScrollBar *bar = page.bar();
        int steps = 0;
        bool done = false;
        QTimer frame;
        frame.setInterval(16);
        QObject::connect(&frame, &QTimer::timeout, [&] {
            if (bar->value() >= bar->maximum()) {
                bar->setValue(0); // Home, from the end
                frame.stop();
                QTimer::singleShot(100, [&] { done = true; });
                return;
            }
            bar->setValue(bar->value() + bar->pageStep());
            ++steps;
        });
        const auto start = Clock::now();
        gaps.start();
        frame.start();
        spinUntil([&] { return done; }, 600000);
        gaps.stop();
        state.SetIterationTime(msSince(start) / 1000);
        state.counters["pages"] = steps;
        state.counters["longest_step_ms"] = gaps.longestMs();
        state.counters["steps_over_50ms"] = gaps.over50();
        state.counters["cards_made"] = page.cards();
    }
}

void GridResize(benchmark::State &state)
{
    Cloud cloud;
    cloud.itemsBody = itemsJson(0, int(state.range(0)));
    Program program(cloud);
    Page page(cloud);
    if (!spinUntil([&] { return page.loaded(); })) {
        state.SkipWithError("the items did not load");
        return;
    }
    QApplication::processEvents();
    page.bar()->setValue(page.bar()->maximum() / 2);
    QApplication::processEvents();
    bool wide = true;
    double paintMs = 0;
    for (auto _ : state) {
        wide = !wide;
        const auto start = Clock::now();
        page.screen->resize(wide ? 1280 : 1000, 900);
        QApplication::processEvents();
        const double laidOut = msSince(start);
        page.screen->grab();
        paintMs += msSince(start) - laidOut;
        state.SetIterationTime(laidOut / 1000);
    }
    state.counters["cards_made"] = page.cards();
    state.counters["then_paint_ms"] = paintMs / double(state.iterations());
}

void CartPane(benchmark::State &state)
{
    const int lines = int(state.range(0));
    Cloud cloud;
    cloud.itemsBody = itemsJson(0, 20);
    Program program(cloud);
    Page page(cloud);
    if (!spinUntil([&] { return page.screen->model()->ready(); })) {
        state.SkipWithError("the page did not open");
        return;
    }
    models::WhCartModel *cart = page.screen->model()->cart();
    auto itemOf = [](int i) {
        js::Record item;
        item.insert(QStringLiteral("id"), 1000 + i);
        item.insert(QStringLiteral("name"), QString(QString::fromUtf8(kNames[i % 6]) + QStringLiteral(" %1").arg(i)));
        item.insert(QStringLiteral("unit"), QStringLiteral("علبة"));
        item.insert(QStringLiteral("material_id"), i % 40);
        item.insert(QStringLiteral("unit_price"), 1500 + i);
        item.insert(QStringLiteral("effective_unit_price"), 1500 + i);
        item.insert(QStringLiteral("qty_available"), 500);
        return item;
    };
    for (int i = 0; i < lines - 1; ++i)
        cart->add(itemOf(i), QStringLiteral("2"), std::nullopt);
    page.screen->model()->select(QStringLiteral("cart"));
    spinUntil([] { return false; }, 200);
    int qty = 1;
    for (auto _ : state) {
        // The last line is put in again with another quantity: the cart
        // keeps N lines and its pane is made again.
        const auto start = Clock::now();
        cart->add(itemOf(lines - 1), QString::number(++qty % 9 + 1), std::nullopt);
        QApplication::processEvents();
        page.screen->grab();
        state.SetIterationTime(msSince(start) / 1000);
    }
    state.counters["lines"] = double(cart->cart().size());
}

void PortalRefresh(benchmark::State &state)
{
    Cloud cloud;
    cloud.orders = int(state.range(0));
    cloud.routes = int(state.range(1));
    Program program(cloud);
    bool signedIn = false;
    [](bool &done) -> QCoro::Task<> {
        co_await auth::WarehouseStaffAuth::instance().login(QStringLiteral("both"), QStringLiteral("secret"));
        done = true;
    }(signedIn);
    if (!spinUntil([&] { return signedIn; })) {
        state.SkipWithError("no sign-in");
        return;
    }
    ui::StaffPortalScreen portal([](const QString &) {});
    portal.resize(900, 1000);
    portal.show();
    if (!spinUntil([&] { return portal.model()->orders().has_value() && portal.model()->routes().has_value(); })) {
        state.SkipWithError("the portal did not load");
        return;
    }
    double longest = 0;
    int over50 = 0;
    for (auto _ : state) {
        bench::UiGaps gaps;
        int changes = 0;
        const QMetaObject::Connection c = QObject::connect(portal.model(), &models::StaffPortalModel::changed,
                                                           [&] { ++changes; });
        const auto start = Clock::now();
        gaps.start();
        bool done = false;
        [](models::StaffPortalModel *model, bool &flag) -> QCoro::Task<> {
            co_await model->refreshAll();
            flag = true;
        }(portal.model(), done);
        // Attendance, then the queue, the routes and the direct orders.
        spinUntil([&] { return done && changes >= 4; }, 60000);
        QApplication::processEvents();
        portal.grab();
        gaps.stop();
        QObject::disconnect(c);
        state.SetIterationTime(msSince(start) / 1000);
        longest = std::max(longest, gaps.longestMs());
        over50 += gaps.over50();
    }
    state.counters["longest_step_ms"] = longest;
    state.counters["steps_over_50ms"] = over50;
}

} // namespace

BENCHMARK(BrowseFirstCards)->Arg(50)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BrowseScroll)->Arg(50)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(GridResize)->Arg(50)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(CartPane)->Arg(10)->Arg(300)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(PortalRefresh)->Args({10, 2})->Args({200, 20})->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

VAMLOR_WIDGETS_BENCHMARK_MAIN()
