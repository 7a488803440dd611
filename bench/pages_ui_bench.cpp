// What each page costs to open on the realistic books (real_books.h), model
// and widget together, offscreen with the event loop running as in the
// program. Every page is opened in a process of its own, started as the
// program starts (the database opened, AccBootstrap::load, the session's
// pharmacy set), at the end of the books' last day of trade:
//   customers  the customers list with its tiles;
//   debtors    the debtors page;
//   statement  the profile of customer 1 (his statement: 5,000 rows at
//              100,000 sales);
//   stock      the stock list;
//   expiry     the expiry page;
//   suppliers  the suppliers page (its rows show the names at once, the
//              figures once read);
//   sales      the sales list (the day's sales);
//   ledger     the item ledger of one item;
//   journal    the journal register (every entry, newest first);
//   trial      the trial balance;
//   dashboard  the dashboard (its rows: the week's best sellers, read on
//              the pool while the rest shows);
//   purchases  the purchases list;
//   counter    the counter (point of sale).
// "first": from the page's making to its first paint showing its rows (for
// a page that opens without any, the counter, its first paint); "done": to
// the end of the last step longer than a frame (16 ms) before the page went
// quiet (no such step for 500 ms, and for the journal its figures read:
// opened right after start-up, it shows its first page before them and its
// totals after);
// "step": the longest time the interface thread went without returning to
// its event loop meanwhile (a page loading in steps answers input between
// them); "step cpu": how much of that step was spent on a core (on a busy
// machine a step also waits for one); "again": the same page opened a second
// time in the same process.
// The page is opened once start-up's lookups are built and its text drawing
// warmed (ui::TextWarmup; a few seconds after the start), or at once with
// --at-once (the counter while the books load; any other page, which the
// program's frame holds back until then, as soon as they are whole, while
// their lookups are still built), or with --later a while after (5 s after
// the lookups are built, the event loop turning meanwhile, as a pharmacist
// opens it after the first sales). Goals at 100,000 sales: first view
// <= 100 ms (the statement <= 150 ms), no step above 50 ms, within 1.5x of
// the 2,000-sale figure. Run it pinned to two cores (taskset -c 0,1) as a
// counter PC has them, and on all cores.
// Each page is a window of its own, whose first paint also touches a new
// backing store; with --in-window it opens inside a window already drawn, as
// the program's frame holds its pages.
//
// The machine's speed drifts by a third over minutes; --rounds N opens each
// page N times at each size, the sizes one right after the other, and gives
// the medians and their ratios to the smallest size.
//
//   pages_ui_bench [--sizes 2000,100000,300000] [--pages customers,stock,...] [--at-once | --later]
//                  [--in-window] [--rounds N]

#include "acc/accounting_db.h"
#include "acc/books_loading.h"
#include "acc/lookup_warmup.h"
#include "bench_books.h"
#include "core/services/services.h"
#include "fresh_process.h"
#include "models/journal/journal_digest.h"
#include "models/providers/pharmacy_session_provider.h"
#include "real_books.h"
#include "ui/kit/kv_grid.h"
#include "ui/kit/text_warmup.h"
#include "ui/router/router.h"
#include "ui/screens/customers/customer_debts_screen.h"
#include "ui/screens/customers/customer_profile_screen.h"
#include "ui/screens/customers/customers_screen.h"
#include "ui/screens/dashboard/dashboard_routes.h"
#include "ui/screens/dashboard/dashboard_screen.h"
#include "ui/screens/expiry/expiry_screen.h"
#include "ui/screens/journal/journal_screen.h"
#include "ui/screens/journal/trial_balance_screen.h"
#include "ui/screens/pos/pos_routes.h"
#include "ui/screens/pos/pos_screen.h"
#include "ui/screens/purchases/purchases_screen.h"
#include "ui/screens/sales/sales_screen.h"
#include "ui/screens/stock/item_ledger_screen.h"
#include "ui/screens/stock/stock_screen.h"
#include "ui/screens/suppliers/suppliers_screen.h"
#include "ui/theme/app_fonts.h"
#include "ui_gaps.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace vamlor;
using namespace Qt::StringLiterals;

const QStringList kPages{u"journal"_s, u"trial"_s,   u"dashboard"_s, u"purchases"_s, u"statement"_s,
                         u"customers"_s, u"debtors"_s, u"stock"_s,     u"expiry"_s,    u"sales"_s,
                         u"ledger"_s,    u"suppliers"_s, u"counter"_s};

// Pages that open without rows to wait for.
bool opensEmpty(const QString &name)
{
    return name == u"counter";
}

QWidget *makePage(const QString &name)
{
    const js::Value pid(bench::kPid);
    if (name == u"customers")
        return new ui::CustomersScreen(pid, QString());
    if (name == u"debtors")
        return new ui::CustomerDebtsScreen(pid);
    if (name == u"statement")
        return new ui::CustomerProfileScreen(pid, u"1"_s);
    if (name == u"stock")
        return new ui::StockScreen(std::nullopt);
    if (name == u"expiry")
        return new ui::ExpiryScreen(std::nullopt);
    if (name == u"sales")
        return new ui::SalesScreen();
    if (name == u"suppliers")
        return new ui::SuppliersScreen(pid);
    if (name == u"ledger")
        return new ui::ItemLedgerScreen(bench::drugBarcode(7));
    if (name == u"journal")
        return new ui::JournalScreen(pid);
    if (name == u"trial")
        return new ui::TrialBalanceScreen(pid);
    if (name == u"dashboard")
        return new ui::DashboardScreen(pid);
    if (name == u"purchases")
        return new ui::PurchasesScreen(pid);
    if (name == u"counter")
        return new ui::PosScreen();
    qFatal("no such page: %s", qPrintable(name));
}

// The time of the books' last day of trade, 19:00 UTC, running on from
// there: the pages' "today" is a day of trade, and work that paces itself
// by the clock sees time pass.
class BooksDayClock final : public platform::Clock
{
public:
    BooksDayClock()
        : shiftMs_(QDateTime(bench::realBooksEnd(), QTime(19, 0), Qt::UTC).toMSecsSinceEpoch() -
                   QDateTime::currentMSecsSinceEpoch())
    {
    }
    qint64 nowMs() const override { return system_.nowMs() + shiftMs_; }
    qint64 nowUs() const override { return system_.nowUs() + shiftMs_ * 1000; }

private:
    platform::SystemClock system_;
    qint64 shiftMs_;
};

struct Opening
{
    double firstMs = -1;
    double doneMs = -1;
    double longestStepMs = 0;
    double longestRunningMs = 0; // of it on a core (a busy machine also makes steps wait)
    int rows = 0;
};

// Whether what the page still reads behind its first view has come: the
// journal's totals wait for its figures, read after start-up.
bool readBehind(const QString &name)
{
    return name != u"journal" || !models::JournalDigest::instance().wouldWait(js::Value(bench::kPid));
}

// Whether the page was painted once.
class PaintSeen final : public QObject
{
public:
    explicit PaintSeen(QWidget *page) { page->installEventFilter(this); }
    bool seen = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        seen = seen || event->type() == QEvent::Paint;
        return QObject::eventFilter(watched, event);
    }
};

// The page's first grid, looked for until it is there: a walk over every
// widget of the page at each turn of the loop below took a processor's worth
// from a page of hundreds of widgets (the dashboard's) and starved the pool
// that reads its rows on two cores.
int gridRows(QWidget *page, QPointer<ui::KvGrid> &grid)
{
    if (!grid)
        grid = page->findChild<ui::KvGrid *>();
    return grid ? grid->rowCount() : 0;
}

// One turn of the event loop while a page opens, asleep until something
// comes (the gaps' timer comes every millisecond): a loop that never sleeps
// would hold a core that the page's reading on the pool may need, which the
// program's own event loop leaves free.
void turn()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// Opens the page, runs the event loop until it shows rows and has painted
// them and until it went quiet, then closes it as the frame does.
Opening open(const QString &name, QWidget *window)
{
    bench::UiGaps gaps;
    Opening o;
    gaps.start();
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<QWidget> page(makePage(name));
    PaintSeen painted(page.get());
    if (window)
        window->layout()->addWidget(page.get());
    else
        page->resize(1400, 900);
    page->show();
    const bool empty = opensEmpty(name);
    QPointer<ui::KvGrid> grid;
    // A page without rows: the turn that painted it first.
    while (empty && !painted.seen && clock.elapsed() < 60'000)
        turn();
    if (empty)
        o.firstMs = double(clock.nsecsElapsed()) / 1e6;
    while (!empty && clock.elapsed() < 60'000) {
        turn();
        if ((o.rows = gridRows(page.get(), grid)) > 0) {
            // The paint that shows them.
            page->repaint();
            o.firstMs = double(clock.nsecsElapsed()) / 1e6;
            break;
        }
    }
    if (empty || o.firstMs >= 0) {
        // What the page does once it shows its rows (figures read later,
        // grids fed in slices) until nothing of it runs for 500 ms.
        constexpr double kQuietMs = 500;
        while (clock.elapsed() < 60'000 &&
               (!readBehind(name) || double(clock.elapsed()) - gaps.lastBusyEndMs() < kQuietMs))
            turn();
        o.doneMs = std::max(gaps.lastBusyEndMs(), o.firstMs);
    }
    gaps.stop();
    o.longestStepMs = gaps.longestMs();
    o.longestRunningMs = gaps.longestRunningMs();
    page->hide();
    page.reset();
    QCoreApplication::processEvents();
    return o;
}

// When a page is opened after start-up.
enum class When { AtOnce, Warm, Later };

When whenOf(const QStringList &args)
{
    if (args.contains(u"--at-once"_s))
        return When::AtOnce;
    return args.contains(u"--later"_s) ? When::Later : When::Warm;
}

// The child: the program's start, then the page.
int openPage(const QString &name, const QString &folder, When when)
{
    const auto services = services::Services::forProgram();
    BooksDayClock clock;
    platform::Clock::setInstance(&clock);
    auth::Pharmacy pharmacy;
    pharmacy.id = QString::number(bench::kPid);
    pharmacy.username = u"pharmacy"_s;
    pharmacy.name = u"صيدلية الشفاء"_s;
    models::pharmacySessionProvider().set(pharmacy);
    models::JournalDigest::readAfterStartUp(); // as the program's start-up
    ui::TextWarmup::start();
    ui::registerDashboardRoutes(ui::Router::instance()); // hands the warm-up its cards
    ui::registerPosRoutes(ui::Router::instance());       // and the counter's parts
    bench::startStore(folder);
    if (when != When::AtOnce) {
        acc::AccountingDB &store = acc::AccountingDB::instance();
        while (!acc::LookupWarmup::isWarm(store, acc::LookupWarmup::afterLoad()) || !ui::TextWarmup::done()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::usleep(200);
        }
    }
    if (when == When::Later) {
        QElapsedTimer since;
        since.start();
        while (since.elapsed() < 5'000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::usleep(200);
        }
    }
    std::unique_ptr<QWidget> window;
    if (QCoreApplication::arguments().contains(u"--in-window"_s)) {
        window = std::make_unique<QWidget>();
        (new QVBoxLayout(window.get()))->setContentsMargins(0, 0, 0, 0);
        window->resize(1400, 900);
        window->show();
        // Drawn once it is shown on the screen: its backing store is made then.
        PaintSeen painted(window.get());
        while (!painted.seen)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    if (when == When::AtOnce && name != u"counter") {
        // The program's frame holds every other page back while the books
        // load, saying so in its place, and makes it once they are whole:
        // made earlier, a page would take the rest of the books at once.
        while (acc::booksLoading()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::usleep(200);
        }
    }
    const Opening first = open(name, window.get());
    const Opening again = open(name, window.get());
    if (first.doneMs < 0 || again.doneMs < 0)
        qFatal("the page %s showed no rows", qPrintable(name));
    const auto ms = [](double v) { return v < 0 ? u"-"_s : QString::number(v, 'f', 1); };
    bench::printResult({ms(first.firstMs), ms(first.doneMs), ms(first.longestStepMs), ms(again.firstMs),
                        ms(again.doneMs), ms(again.longestStepMs), QString::number(first.rows),
                        ms(first.longestRunningMs)});
    // The store's teardown is no part of the page.
    std::_Exit(0);
}

// The child's figures: first, done, step, again, again done, again step,
// rows, step cpu ("-" where there is none).
using Figures = QStringList;

std::optional<Figures> openInChild(const QString &books, const QString &page, const QStringList &args)
{
    // A copy for each page: a page may write (a figure kept, a lookup
    // saved), and the next starts from the books as made.
    QTemporaryDir run(QDir(bench::cacheRoot()).filePath(u"run-XXXXXX"_s));
    bench::copyDatabase(books, run.path());
    QStringList childArgs{u"--page"_s, page, u"--folder"_s, run.path()};
    for (const QString &passed : {u"--at-once"_s, u"--later"_s, u"--in-window"_s})
        if (args.contains(passed))
            childArgs.append(passed);
    const auto r = bench::runChild(childArgs);
    if (!r || r->size() < 8)
        return std::nullopt;
    return r->mid(0, 8);
}

void printRow(int sales, const QString &page, const Figures &f)
{
    std::printf("%8d %-10s %9s %9s %9s %9s %9s %9s %6s %9s\n", sales, qPrintable(page), qPrintable(f.at(0)),
                qPrintable(f.at(1)), qPrintable(f.at(2)), qPrintable(f.at(3)), qPrintable(f.at(4)),
                qPrintable(f.at(5)), qPrintable(f.at(6)), qPrintable(f.at(7)));
    std::fflush(stdout);
}

// Column by column, the median of the runs that have a figure there.
Figures medianOf(const QList<Figures> &runs)
{
    Figures out;
    for (qsizetype column = 0; column < 8; ++column) {
        std::vector<double> values;
        for (const Figures &run : runs) {
            bool ok = false;
            if (const double v = run.at(column).toDouble(&ok); ok)
                values.push_back(v);
        }
        if (values.empty()) {
            out.append(u"-"_s);
            continue;
        }
        out.append(QString::number(bench::median(std::move(values)), 'f', column == 6 ? 0 : 1));
    }
    return out;
}

int table(const QStringList &args)
{
    QList<int> sizes{2'000, 100'000};
    if (const QString s = bench::argAfter(args, u"--sizes"_s); !s.isEmpty()) {
        sizes.clear();
        for (const QString &n : s.split(u','))
            sizes.append(n.toInt());
    }
    QStringList pages = kPages;
    if (const QString p = bench::argAfter(args, u"--pages"_s); !p.isEmpty())
        pages = p.split(u',');
    const int rounds = std::max(1, bench::argAfter(args, u"--rounds"_s).toInt());
    const When when = whenOf(args);
    QDir().mkpath(bench::cacheRoot());
    for (int n : sizes)
        if (!QFile::exists(QDir(bench::cacheRoot()).filePath(u"books-%1/ready"_s.arg(n))))
            if (!bench::runChild({u"--make"_s, QString::number(n)}, 4 * 3600 * 1000))
                return 1;
    const auto booksOf = [](int n) { return QDir(bench::cacheRoot()).filePath(u"books-%1"_s.arg(n)); };

    std::printf("opened %s%s\n", when == When::AtOnce ? "as soon as the books are loaded"
                                  : when == When::Later ? "5 s after start-up's lookups are built"
                                                        : "once start-up's lookups are built",
                args.contains(u"--in-window"_s) ? ", inside a window already drawn" : "");
    if (rounds > 1)
        std::printf("median of %d rounds; each round opens every page at every size in turn\n", rounds);
    std::printf("%8s %-10s %9s %9s %9s %9s %9s %9s %6s %9s\n", "sales", "page", "first ms", "done ms", "step ms",
                "again ms", "again done", "again step", "rows", "step cpu");
    if (rounds == 1) {
        for (int n : sizes)
            for (const QString &page : pages) {
                const std::optional<Figures> f = openInChild(booksOf(n), page, args);
                if (!f)
                    return 1;
                printRow(n, page, *f);
            }
        return 0;
    }
    // The machine's speed drifts over minutes: the sizes of a page are opened
    // one right after the other, and each figure is the median of the rounds.
    QHash<QString, QList<Figures>> runs; // by size and page
    const auto keyOf = [](int n, const QString &page) -> QString { return QString::number(n) + u'/' + page; };
    for (int round = 1; round <= rounds; ++round)
        for (const QString &page : pages)
            for (int n : sizes) {
                const std::optional<Figures> f = openInChild(booksOf(n), page, args);
                if (!f)
                    return 1;
                runs[keyOf(n, page)].append(*f);
                std::fprintf(stderr, "round %d/%d: %d %s\n", round, rounds, n, qPrintable(page));
            }
    for (int n : sizes)
        for (const QString &page : pages)
            printRow(n, page, medianOf(runs.value(keyOf(n, page))));
    // Against the smallest size: the goal is within 1.5x.
    const int base = *std::min_element(sizes.cbegin(), sizes.cend());
    for (int n : sizes) {
        if (n == base)
            continue;
        std::printf("\n%d sales against %d: first, step (medians; * above 1.5x)\n", n, base);
        for (const QString &page : pages) {
            const Figures big = medianOf(runs.value(keyOf(n, page)));
            const Figures small = medianOf(runs.value(keyOf(base, page)));
            const auto ratio = [&](qsizetype column) -> QString {
                const double r = big.at(column).toDouble() / std::max(0.1, small.at(column).toDouble());
                return QString::number(r, 'f', 2) + (r > 1.5 ? u"*"_s : u" "_s);
            };
            std::printf("%8d %-10s %9s %9s\n", n, qPrintable(page), qPrintable(ratio(0)), qPrintable(ratio(2)));
        }
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setLayoutDirection(Qt::RightToLeft);
    ui::registerAppFonts();
    const QStringList args = QCoreApplication::arguments();
    if (const QString n = bench::argAfter(args, u"--make"_s); !n.isEmpty()) {
        const auto services = services::Services::forProgram();
        bench::realBooks(n.toInt());
        bench::printResult({u"made"_s});
        return 0;
    }
    if (const QString page = bench::argAfter(args, u"--page"_s); !page.isEmpty())
        return openPage(page, bench::argAfter(args, u"--folder"_s), whenOf(args));
    return table(args);
}
