// Sells at the point of sale of one pharmacy until it is killed (or has made
// its sales): each sale is one to three lines scanned into the ticket and
// saved through the point of sale's save, paid cash into an open till. Each
// cart carries its own note ("cart <seed>-<n>"), which the sale keeps, so
// that a restored ticket can be matched with the sales in the books. It
// opens the books in its data folder as the program does at start-up, bound
// to a pharmacy without a remote. Its first run seeds the opening stock and
// opens the till. A sale is reported on standard output only after the save
// said "saved", so a reported sale is one the cashier saw confirmed:
//
//   READY <pharmacy id>
//   CONFIRMED sale <sale id> <invoice number>
//   COMMITTED sale <sale id>     (--stop-at-commit: then it waits to be killed)
//   FAILED <message>
//   DONE <sales>
//
// --stop-at-commit builds its first cart, waits until the ticket is on disk,
// and stops dead once the sale is committed: before the point of sale has
// emptied the ticket, as a crash at that moment would.
//
//   pos_crash_child --data DIR [--sales N] [--seed S] [--stop-at-commit]
#include "acc/acc_bootstrap.h"
#include "acc/acc_notifiers.h"
#include "acc/accounting_db.h"
#include "core/db/local_db.h"
#include "core/js/js_values.h"
#include "core/platform/data_folder.h"
#include "core/services/services.h"
#include "core/sync/outbox.h"
#include "models/pos/pos_controller.h"
#include "support/crash_child.h"
#include "support/offline_pos_backend.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <thread>

namespace {

using namespace vamlor;
using namespace Qt::StringLiterals;
using acc::AccountingDB;
using js::Record;
using js::Value;
using models::PosController;
namespace crash = test::acc_crash;
using crash::say;

QCoro::Task<bool> yes()
{
    co_return true;
}

// Stops the process dead at the first committed sale: it reports the sale
// and sleeps until it is killed.
void stopAtCommit()
{
    QObject::connect(&acc::AccNotifiers::instance(), &acc::AccNotifiers::booksChanged,
                     [](const acc::BooksChange &change) {
                         if (!change.touches(AccountingDB::kSales()))
                             return;
                         const auto &ids = change.collections.value(AccountingDB::kSales()).changed;
                         say(u"COMMITTED sale "_s + (ids.isEmpty() ? u"-"_s : *ids.cbegin()));
                         for (;;)
                             std::this_thread::sleep_for(std::chrono::seconds(1));
                     });
}

QCoro::Task<int> run(int sales, quint32 seed, bool stop)
{
    try {
        sync::Outbox::current().open();
        co_await acc::AccBootstrap::load();
        AccountingDB &store = AccountingDB::instance();
        const Value pid = acc::normPid(crash::offlinePharmacyId());
        store.pharmacyId = pid;
        store.remoteEnabled = false;

        QList<Value> items;
        for (const crash::OpeningItem &o : crash::openingStock()) {
            const QString name = QString::fromUtf16(o.name);
            auto found = store.findStockByNameOrBarcode(pid, name, QString::fromLatin1(o.barcode));
            if (!found)
                found = *store.addStockItem(crash::openingStockRecord(pid, o));
            items.append(found->value("id"_L1));
        }
        if (!store.currentTillSession(pid)) {
            Record session;
            session.insert("pharmacyId"_L1, pid);
            session.insert("openingBalance"_L1, 0);
            store.openTillSession(session);
        }

        PosController pos(pid, test::offlinePosBackend());
        pos.init();
        say(u"READY "_s + acc::pidText(pid));
        std::mt19937 gen(seed);
        int done = 0;
        while (done < sales) {
            pos.setTicketText(u"notes"_s, u"cart %1-%2"_s.arg(seed).arg(done + 1));
            const int lines = 1 + int(gen() % 3);
            for (int i = 0; i < lines; ++i)
                pos.addToCart(items.at(int(gen() % unsigned(items.size()))), u"pack"_s);
            if (gen() % 4 == 0)
                pos.updateCartLine(0, u"discount"_s, u"15"_s);
            if (stop) {
                co_await settings::LocalPrefs::instance().flush();
                stopAtCommit();
            }
            PosController::Confirm confirm = [](QString) { return yes(); };
            QCoro::Task<PosController::SaveOutcome> saving = pos.saveActiveTicket(std::move(confirm));
            const PosController::SaveOutcome out = co_await saving;
            if (out.kind != PosController::SaveKind::Saved) {
                say(u"FAILED "_s + out.message);
                co_return 3;
            }
            const Record sale = store.getSales(pid).at(0).toMap();
            say(u"CONFIRMED sale %1 %2"_s.arg(js::jsStr(sale.value("id"_L1)), js::jsStr(sale.value("invoiceNo"_L1))));
            ++done;
            co_await QCoro::sleepFor(std::chrono::milliseconds(gen() % 3));
        }
        co_return co_await crash::reportDone(done);
    } catch (...) {
        say(crash::failedLine(std::current_exception()));
    }
    co_return 3;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const auto services = vamlor::services::Services::forProgram();
    QCommandLineParser parser;
    const QCommandLineOption data(u"data"_s, u"data folder"_s, u"dir"_s);
    const QCommandLineOption salesOption(u"sales"_s, u"sales at most"_s, u"n"_s, u"100000"_s);
    const QCommandLineOption seed(u"seed"_s, u"random seed"_s, u"n"_s, u"1"_s);
    const QCommandLineOption stop(u"stop-at-commit"_s, u"stop dead once the first sale is committed"_s);
    parser.addOptions({data, salesOption, seed, stop});
    parser.process(app);
    if (parser.isSet(data))
        platform::DataFolder::setOverride(parser.value(data));
    const int rc =
        QCoro::waitFor(run(parser.value(salesOption).toInt(), parser.value(seed).toUInt(), parser.isSet(stop)));
    std::fflush(stdout);
    std::_Exit(rc);
}
