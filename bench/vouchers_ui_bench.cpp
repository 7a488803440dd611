// What typing a voucher's amount costs when the voucher names a customer, on
// the realistic books (real_books.h: 5,000 customers), page and model
// together, offscreen with the event loop running as in the program. Each
// size runs in a process of its own, started as the program starts (the
// database opened, AccBootstrap::load, the session's pharmacy set) and waiting
// for start-up's lookups:
//   choose     from choosing "تحصيل من عميل" to the customer select showing
//              every balance;
//   step       the longest time the interface thread went without returning
//              to its event loop meanwhile;
//   key        each key typed into the amount (nine keys, the edit's repaint
//              included): the median and the slowest.
// Goal at 100,000 sales: a key <= 16 ms; the balances read once, not per key.
// Run it on all cores and pinned to two (taskset -c 0,1) as a counter PC has
// them.
//
//   vouchers_ui_bench [--sizes 2000,100000]

#include "acc/accounting_db.h"
#include "acc/lookup_warmup.h"
#include "bench_books.h"
#include "core/services/services.h"
#include "fresh_process.h"
#include "models/journal/vouchers_model.h"
#include "models/providers/pharmacy_session_provider.h"
#include "real_books.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_select.h"
#include "ui/screens/journal/vouchers_screen.h"
#include "ui/theme/app_fonts.h"
#include "ui_gaps.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace vamlor;
using namespace Qt::StringLiterals;

// Whether the receipt form's customer select shows every balance (none is
// still being read).
bool balancesShown(ui::VouchersScreen &page)
{
    const QList<QPair<QString, QString>> options = page.model().partyOptions(true);
    return options.size() > 1 && std::none_of(options.cbegin(), options.cend(),
                                              [](const auto &o) { return o.second.endsWith(u"…"_s); });
}

// The child: the program's start, then the page, the account, the keys.
int run(const QString &folder)
{
    const auto services = services::Services::forProgram();
    auth::Pharmacy pharmacy;
    pharmacy.id = QString::number(bench::kPid);
    pharmacy.username = u"pharmacy"_s;
    pharmacy.name = u"صيدلية الشفاء"_s;
    models::pharmacySessionProvider().set(pharmacy);
    bench::startStore(folder);
    acc::AccountingDB &store = acc::AccountingDB::instance();
    while (!acc::LookupWarmup::isWarm(store, acc::LookupWarmup::afterLoad())) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }

    ui::VouchersScreen page(js::Value(bench::kPid));
    page.resize(1400, 900);
    page.show();
    QCoreApplication::processEvents();

    bench::UiGaps gaps;
    gaps.start();
    QElapsedTimer clock;
    clock.start();
    emit page.form(true).account->picked(QVariant(u"1020"_s));
    while (!balancesShown(page) && clock.elapsed() < 120'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents();
    const double chooseMs = double(clock.nsecsElapsed()) / 1e6;
    gaps.stop();
    if (!balancesShown(page))
        qFatal("the balances never showed");

    ui::KvInput *amount = page.form(true).amount;
    amount->setFocus();
    amount->selectAll();
    std::vector<double> keys;
    for (const char key : QByteArrayView("12345.678")) {
        QElapsedTimer k;
        k.start();
        const QString text(QChar::fromLatin1(key));
        const int code = key == '.' ? Qt::Key_Period : Qt::Key_0 + (key - '0');
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
        QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
        QCoreApplication::sendEvent(amount, &press);
        QCoreApplication::sendEvent(amount, &release);
        QCoreApplication::processEvents();
        keys.push_back(double(k.nsecsElapsed()) / 1e6);
    }
    if (amount->text() != u"12345.678"_s)
        qFatal("the amount reads %s", qPrintable(amount->text()));
    const double slowest = *std::max_element(keys.cbegin(), keys.cend());
    bench::printResult({QString::number(chooseMs, 'f', 1), QString::number(gaps.longestMs(), 'f', 1),
                        QString::number(bench::median(keys), 'f', 2), QString::number(slowest, 'f', 2)});
    // The store's teardown is no part of the page.
    std::_Exit(0);
}

int table(const QStringList &args)
{
    QList<int> sizes{2'000, 100'000};
    if (const QString s = bench::argAfter(args, u"--sizes"_s); !s.isEmpty()) {
        sizes.clear();
        for (const QString &n : s.split(u','))
            sizes.append(n.toInt());
    }
    QDir().mkpath(bench::cacheRoot());
    for (int n : sizes)
        if (!QFile::exists(QDir(bench::cacheRoot()).filePath(u"books-%1/ready"_s.arg(n))))
            if (!bench::runChild({u"--make"_s, QString::number(n)}, 4 * 3600 * 1000))
                return 1;
    std::printf("%8s %10s %10s %10s %10s\n", "sales", "choose ms", "step ms", "key ms", "key max");
    for (int n : sizes) {
        QTemporaryDir run(QDir(bench::cacheRoot()).filePath(u"run-XXXXXX"_s));
        bench::copyDatabase(QDir(bench::cacheRoot()).filePath(u"books-%1"_s.arg(n)), run.path());
        const auto r = bench::runChild({u"--folder"_s, run.path()});
        if (!r || r->size() < 4)
            return 1;
        std::printf("%8d %10s %10s %10s %10s\n", n, qPrintable(r->at(0)), qPrintable(r->at(1)),
                    qPrintable(r->at(2)), qPrintable(r->at(3)));
        std::fflush(stdout);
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
        return 0;
    }
    if (const QString folder = bench::argAfter(args, u"--folder"_s); !folder.isEmpty())
        return run(folder);
    return table(args);
}
