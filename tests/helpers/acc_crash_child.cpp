// Works at the counter of one pharmacy until it is killed (or has done its
// operations or its time): sales of three lines, now and then a sales return,
// a purchase, a customer payment, or the removal of a cash sale nothing
// refers to ("REMOVING sale <id> <number>" before it, "REMOVED ..." once it
// returned). It opens the books in its data folder as
// the program does at start-up, bound to a pharmacy without a remote
// ("offline") or signed in at the cloud stand-in named by VAMLOR_API_BASE_URL
// ("online"). Its first run seeds the opening stock through store operations.
// Each operation is reported on standard output only after it returned, so a
// reported operation is one the cashier saw confirmed. "sync" mode signs in,
// sends what waits, pulls and downloads, keeps the books over what a server
// that went back to an older copy holds (as the user would answer), and
// reports whether everything went out.
//
//   acc_crash_child --data DIR --mode offline|online|sync [--ops N] [--ms T] [--seed S] [--clock-ms MS]
//
// A second child started on a folder another one works in prints "ALREADY
// OPEN" and ends with status 4, as the program refuses a second copy.
//
// --clock-ms holds the clock still at that time (a clock set back, or a
// restart sooner than the ids ran ahead of the clock).
#include "acc/acc_bootstrap.h"
#include "acc/acc_collections.h"
#include "acc/accounting_db.h"
#include "acc/local_acc_persistence.h"
#include "core/auth/pharmacy_auth.h"
#include "core/db/local_db.h"
#include "core/js/js_values.h"
#include "core/platform/clock.h"
#include "core/platform/data_folder.h"
#include "core/platform/data_folder_lock.h"
#include "core/security/secret_hash.h"
#include "core/services/services.h"
#include "core/settings/local_prefs.h"
#include "core/sync/outbox.h"
#include "core/sync/session_sync.h"
#include "core/sync/sync_engine.h"
#include "support/crash_child.h"
#include "support/fake_connectivity.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace {

using namespace vamlor;
using namespace Qt::StringLiterals;
using acc::AccountingDB;
using js::List;
using js::Record;
using js::Value;
namespace crash = test::acc_crash;
using crash::say;

double num(const Value &v)
{
    return js::pf(v);
}

class Counter
{
public:
    Counter(Value pid, quint32 seed, bool online) : pid_(std::move(pid)), gen_(seed), online_(online) {}

    QCoro::Task<> seed();
    // One operation; false when the store refused it (reported).
    bool step();

private:
    AccountingDB &db() { return AccountingDB::instance(); }
    int pick(int n) { return int(gen_() % unsigned(n)); }
    void confirmed(const QString &kind, const Value &id, const Value &number)
    {
        const QString no = js::jsStr(number);
        say(u"CONFIRMED %1 %2 %3"_s.arg(kind, js::jsStr(id), no.isEmpty() ? u"-"_s : no));
    }

    bool sale();
    bool salesReturn();
    bool purchase();
    bool payment();
    bool removeSale();

    Value pid_;
    std::mt19937 gen_;
    bool online_;
    QList<Record> items_;
    QList<Value> customers_;
    Value supplier_;
};

QCoro::Task<> Counter::seed()
{
    for (const crash::OpeningItem &o : crash::openingStock()) {
        const QString name = QString::fromUtf16(o.name);
        if (db().findStockByNameOrBarcode(pid_, name, QString::fromLatin1(o.barcode)))
            continue;
        Record item = crash::openingStockRecord(pid_, o);
        item.insert("category"_L1, u"أدوية"_s);
        db().addStockItem(item);
    }
    for (const crash::OpeningItem &o : crash::openingStock())
        items_.append(*db().findStockByNameOrBarcode(pid_, QString::fromUtf16(o.name), QString()));
    if (db().getCurrentRate(pid_) == 0)
        db().recordExchangeRate(pid_, u"manual"_s, 14000);

    for (const Value &s : db().getSuppliers(pid_))
        if (s.toMap().value("name"_L1).toString() == crash::supplierName())
            supplier_ = s.toMap().value("id"_L1);
    if (supplier_.isUndefined()) {
        Record s;
        s.insert("pharmacyId"_L1, pid_);
        s.insert("name"_L1, crash::supplierName());
        s.insert("phone"_L1, u"0112233445"_s);
        supplier_ = db().addSupplier(s).value("id"_L1);
    }

    // Customers live on the server: signed in they are created there; the
    // offline pharmacy has them from an earlier download.
    int n = 0;
    for (const QString &name : crash::customerNames()) {
        ++n;
        Value id;
        for (const Value &c : db().getCustomers(pid_))
            if (c.toMap().value("name"_L1).toString() == name)
                id = c.toMap().value("id"_L1);
        if (id.isUndefined()) {
            Record c;
            c.insert("pharmacyId"_L1, pid_);
            c.insert("name"_L1, name);
            c.insert("phone"_L1, u"09440000%1"_s.arg(n, 2, 10, QLatin1Char('0')));
            if (online_) {
                id = (co_await db().addCustomer(c))->value("id"_L1);
            } else {
                id = Value(u"c-%1"_s.arg(n));
                c.insert("id"_L1, id);
                c.insert("loyaltyPoints"_L1, 0);
                List list = db().accReadAll(AccountingDB::kCustomers());
                list.append(c);
                db().accWriteAllLocal(AccountingDB::kCustomers(), list);
            }
        }
        customers_.append(id);
    }
}

bool Counter::step()
{
    const int r = pick(100);
    if (r < 55)
        return sale();
    if (r < 68)
        return salesReturn();
    if (r < 82)
        return purchase();
    if (r < 92)
        return payment();
    return removeSale();
}

// A cash sale without a customer and without returns: the store removes it
// with its entries and gives its stock back.
bool Counter::removeSale()
{
    QSet<QString> returned;
    for (const Value &v : db().getSalesReturns(pid_))
        returned.insert(js::jsStr(v.toMap().value("saleId"_L1)));
    List removable;
    for (const Value &v : db().getSales(pid_)) {
        const Record s = v.toMap();
        const Value customer = s.value("customerId"_L1);
        if ((customer.isUndefined() || customer.isNull()) && !returned.contains(js::jsStr(s.value("id"_L1))))
            removable.append(v);
    }
    if (removable.isEmpty())
        return sale();
    const Record victim = removable.at(pick(int(removable.size()))).toMap();
    const QString no = js::jsStr(victim.value("invoiceNo"_L1));
    const QString line = u"sale %1 %2"_s.arg(js::jsStr(victim.value("id"_L1)), no.isEmpty() ? u"-"_s : no);
    say(u"REMOVING "_s + line);
    const acc::OpResult<> removed = db().deleteSale(victim.value("id"_L1));
    if (!removed) {
        say(u"REFUSED "_s + line + u' ' + removed.msg());
        return false;
    }
    say(u"REMOVED "_s + line);
    return true;
}

bool Counter::sale()
{
    QList<int> order;
    for (int i = 0; i < items_.size(); ++i)
        order.append(i);
    std::shuffle(order.begin(), order.end(), gen_);
    List lines;
    double total = 0;
    for (int i = 0; i < 3; ++i) {
        const Record it = *db().findById(AccountingDB::kStock(), items_.at(order.at(i)).value("id"_L1));
        Record l;
        l.insert("stockId"_L1, it.value("id"_L1));
        l.insert("name"_L1, it.value("name"_L1));
        l.insert("qty"_L1, 1 + pick(3));
        l.insert("price"_L1, it.value("unitSalePrice"_L1));
        l.insert("unitCost"_L1, it.value("unitCostPrice"_L1));
        total += num(l.value("qty"_L1)) * num(l.value("price"_L1));
        lines.append(l);
    }
    Record sale;
    sale.insert("pharmacyId"_L1, pid_);
    // The number is taken first, as the counter screen does: a sale killed
    // after it leaves a gap, never a repeat.
    sale.insert("invoiceNo"_L1, db().nextInvoiceNumber(pid_));
    sale.insert("items"_L1, lines);
    sale.insert("totalAmount"_L1, total);
    const int kind = pick(10);
    double paid = total;
    if (kind < 3) {
        paid = std::floor(total / 2);
        sale.insert("customerId"_L1, customers_.at(pick(int(customers_.size()))));
    } else if (kind < 5) {
        sale.insert("customerId"_L1, customers_.at(pick(int(customers_.size()))));
    }
    sale.insert("paidAmount"_L1, paid);
    sale.insert("paymentMethod"_L1, paid < total ? u"دين (آجل)"_s : u"نقدي"_s);
    const acc::OpResult<js::Record> result = db().addSale(sale);
    if (!result.isOk()) {
        say(u"REFUSED sale "_s + result.msg());
        return false;
    }
    const Record stored = result.value();
    confirmed(u"sale"_s, stored.value("id"_L1), stored.value("invoiceNo"_L1));
    return true;
}

bool Counter::salesReturn()
{
    QSet<QString> returned;
    for (const Value &v : db().getSalesReturns(pid_))
        returned.insert(js::jsStr(v.toMap().value("saleId"_L1)));
    List open;
    for (const Value &v : db().getSales(pid_))
        if (!returned.contains(js::jsStr(v.toMap().value("id"_L1))))
            open.append(v);
    if (open.isEmpty())
        return sale();
    const Record sale = open.at(pick(int(open.size()))).toMap();
    Record line = sale.value("items"_L1).toArray().at(0).toMap();
    line.insert("qty"_L1, 1);
    Record ret;
    ret.insert("pharmacyId"_L1, pid_);
    ret.insert("saleId"_L1, sale.value("id"_L1));
    ret.insert("invoiceNo"_L1, sale.value("invoiceNo"_L1));
    if (sale.contains("customerId"_L1))
        ret.insert("customerId"_L1, sale.value("customerId"_L1));
    ret.insert("items"_L1, List{line});
    ret.insert("totalAmount"_L1, line.value("price"_L1));
    ret.insert("reason"_L1, u"تالف"_s);
    const Record stored = db().addSalesReturn(ret);
    confirmed(u"return"_s, stored.value("id"_L1), stored.value("invoiceNo"_L1));
    return true;
}

bool Counter::purchase()
{
    const int a = pick(int(items_.size()));
    const int b = (a + 1 + pick(int(items_.size()) - 1)) % int(items_.size());
    List lines;
    double total = 0;
    for (int i : {a, b}) {
        const Record it = *db().findById(AccountingDB::kStock(), items_.at(i).value("id"_L1));
        Record l;
        l.insert("stockId"_L1, it.value("id"_L1));
        l.insert("name"_L1, it.value("name"_L1));
        l.insert("barcode"_L1, it.value("barcode"_L1));
        l.insert("qty"_L1, 5 + pick(16));
        l.insert("unitCost"_L1, it.value("unitCostPrice"_L1));
        l.insert("salePrice"_L1, it.value("unitSalePrice"_L1));
        total += num(l.value("qty"_L1)) * num(l.value("unitCost"_L1));
        lines.append(l);
    }
    Record p;
    p.insert("pharmacyId"_L1, pid_);
    p.insert("supplierId"_L1, supplier_);
    p.insert("invoiceNo"_L1, u"م-%1"_s.arg(acc::nextIdMs()));
    p.insert("items"_L1, lines);
    p.insert("totalAmount"_L1, total);
    p.insert("paidAmount"_L1, pick(2) == 0 ? total : std::floor(total / 2));
    const Record stored = *db().addPurchase(p);
    confirmed(u"purchase"_s, stored.value("id"_L1), stored.value("invoiceNo"_L1));
    return true;
}

bool Counter::payment()
{
    Record p;
    p.insert("pharmacyId"_L1, pid_);
    p.insert("customerId"_L1, customers_.at(pick(int(customers_.size()))));
    p.insert("amount"_L1, (1 + pick(20)) * 500);
    p.insert("note"_L1, u"دفعة على الحساب"_s);
    const Record stored = db().addCustomerPayment(p);
    confirmed(u"payment"_s, stored.value("id"_L1), Value());
    return true;
}

struct Options
{
    QString mode;
    int ops = 1000000;
    qint64 ms = 3600 * 1000;
    quint32 seed = 1;
};

// Signs the pharmacy in (the stored session, else the owner's password) and
// binds the store with the first pull of the session, as the program does.
QCoro::Task<bool> signIn()
{
    auth::PharmacyAuth &a = auth::PharmacyAuth::instance();
    std::optional<auth::Pharmacy> p = co_await a.restoreSession();
    if (!p)
        p = co_await a.login(crash::ownerUser(), crash::ownerPassword());
    co_await sync::SessionSync::instance().pullOnce();
    co_return AccountingDB::instance().remoteEnabled;
}

QCoro::Task<int> run(Options o)
{
    test::FakeConnectivity connectivity;
    const bool remote = o.mode != u"offline";
    try {
        sync::Outbox::current().open();
        co_await acc::AccBootstrap::load();
        AccountingDB &store = AccountingDB::instance();
        if (remote) {
            sync::SyncEngine &engine = sync::SyncEngine::instance();
            engine.setConnectivity(&connectivity);
            sync::SyncEngine::Timing timing;
            timing.periodMs = 300;
            timing.sendTimeoutMs = 3000;
            engine.setTiming(timing);
            engine.start();
            if (!co_await signIn()) {
                say(u"FAILED sign-in not bound"_s);
                co_return 3;
            }
        } else {
            store.pharmacyId = acc::normPid(crash::offlinePharmacyId());
            store.remoteEnabled = false;
        }

        if (o.mode == u"sync") {
            // A long backlog takes more than one flush (each waits 8 s at most).
            bool sent = false;
            QStringList waiting;
            for (int pass = 0; pass < 8 && !sent; ++pass) {
                sent = co_await acc::AccBootstrap::persistence().flush();
                co_await sync::SessionSync::instance().pullOnce();
                // Every collection looked at again, then the books kept.
                co_await sync::SessionSync::instance().hydrateOnce();
                if (!store.heldDrops().isEmpty())
                    store.keepHeldDrops();
                waiting.clear();
                for (const auto &[key, entity] : acc::accEntities())
                    if (store.hasUnsyncedChanges(key))
                        waiting << entity;
                for (const js::Record &item : sync::Outbox::current().queue())
                    waiting << u"outbox:"_s + js::jsStr(item.value("path"_L1)) + u":"_s +
                                   js::jsStr(item.value("auth_failed"_L1)) + u":"_s + js::jsStr(item.value("base_url"_L1));
                sent = sent && waiting.isEmpty();
            }
            co_await settings::LocalPrefs::instance().flush();
            say(u"SYNCED %1 %2"_s.arg(sent ? 1 : 0).arg(waiting.join(u',')));
            co_return 0;
        }

        Counter counter(store.pharmacyId, o.seed, remote);
        co_await counter.seed();
        say(u"READY "_s + acc::pidText(store.pharmacyId));
        platform::Clock &clock = platform::Clock::instance();
        const qint64 end = clock.nowMs() + o.ms;
        std::mt19937 pause(o.seed ^ 0x5bd1e995u);
        int done = 0;
        while (done < o.ops && clock.nowMs() < end) {
            if (counter.step())
                ++done;
            // The event loop runs between two customers: upload passes and
            // the outbox drain interleave with the selling.
            co_await QCoro::sleepFor(std::chrono::milliseconds(pause() % 4));
        }
        if (remote)
            co_await acc::AccBootstrap::persistence().flush();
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
    const QCommandLineOption mode(u"mode"_s, u"offline, online or sync"_s, u"mode"_s, u"offline"_s);
    const QCommandLineOption ops(u"ops"_s, u"operations at most"_s, u"n"_s);
    const QCommandLineOption ms(u"ms"_s, u"milliseconds at most"_s, u"ms"_s);
    const QCommandLineOption seed(u"seed"_s, u"random seed"_s, u"n"_s, u"1"_s);
    const QCommandLineOption clockMs(u"clock-ms"_s, u"hold the clock at this time"_s, u"ms"_s);
    parser.addOptions({data, mode, ops, ms, seed, clockMs});
    parser.process(app);

    if (parser.isSet(data))
        platform::DataFolder::setOverride(parser.value(data));
    // As the program: a second counter on the folder touches nothing of it.
    const platform::DataFolderLock folderLock;
    if (folderLock.heldElsewhere()) {
        say(u"ALREADY OPEN"_s);
        std::_Exit(4);
    }
    // The stand-in's owner account is made for tests: a cheap password hash.
    security::setSecretHashIterationsForTests(1000);
    Options o;
    o.mode = parser.value(mode);
    if (parser.isSet(ops))
        o.ops = parser.value(ops).toInt();
    if (parser.isSet(ms))
        o.ms = parser.value(ms).toLongLong();
    o.seed = parser.value(seed).toUInt();
    if (o.mode != u"offline" && o.mode != u"online" && o.mode != u"sync")
        return 2;
    platform::FixedClock stillClock(parser.value(clockMs).toLongLong());
    if (parser.isSet(clockMs))
        platform::Clock::setInstance(&stillClock);
    const int rc = QCoro::waitFor(run(o));
    // Leave without tearing down the process-wide services one by one: the
    // books are on disk, and a kill would not tear them down either.
    std::fflush(stdout);
    std::_Exit(rc);
}
