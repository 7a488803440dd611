// Opens the books in its data folder as the program does at start-up, bound
// to one offline pharmacy, and does one thing:
//
//   backup_restore_child --data DIR --mode seed --file PATH
//       sells, takes payments and buys through the store's operations,
//       writes a backup file of those books to PATH and prints their digests
//       ("BACKED <key> <hex>"), then changes the books (more sales, a
//       customer removed, a counter moved on);
//   backup_restore_child --data DIR --mode restore --file PATH
//       prints "RESTORING", restores PATH as the settings page does, prints
//       "RESTORED" (or "FAILED <message>"); the test kills it at any moment;
//   backup_restore_child --data DIR --mode dump
//       prints one line per storage key: the key and a digest of the
//       pharmacy's rows ("DIGEST <key> <hex>"), the maps' included.
//
// The restore's own activity entry is left out of the digest: its id and
// time differ from run to run.
#include "acc/acc_bootstrap.h"
#include "acc/acc_collections.h"
#include "acc/accounting_db.h"
#include "acc/backup_file.h"
#include "core/js/js_values.h"
#include "core/js/json.h"
#include "core/platform/atomic_file.h"
#include "core/platform/data_folder.h"
#include "core/security/secret_hash.h"
#include "core/services/services.h"
#include "core/settings/local_prefs.h"
#include "core/sync/outbox.h"
#include "models/backup/backup_copies.h"
#include "support/crash_child.h"
#include "support/fake_connectivity.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QCoro/QCoroTask>

#include <cstdio>
#include <cstdlib>

namespace {

using namespace vamlor;
using namespace Qt::StringLiterals;
using acc::AccountingDB;
using js::List;
using js::Record;
using js::Value;
namespace crash = test::acc_crash;
using crash::say;

AccountingDB &db()
{
    return AccountingDB::instance();
}

const Value &pid()
{
    static const Value id = acc::normPid(crash::offlinePharmacyId());
    return id;
}

void sell(int n, int qty)
{
    const List items = db().recordsOf(AccountingDB::kStock(), pid());
    for (int i = 0; i < n; ++i) {
        const Record a = items.at(i % items.size()).toMap();
        const Record b = items.at((i + 3) % items.size()).toMap();
        List lines;
        double total = 0;
        for (const Record &it : {a, b}) {
            Record l;
            l.insert("stockId"_L1, it.value("id"_L1));
            l.insert("name"_L1, it.value("name"_L1));
            l.insert("qty"_L1, qty);
            l.insert("price"_L1, it.value("unitSalePrice"_L1));
            l.insert("unitCost"_L1, it.value("unitCostPrice"_L1));
            total += qty * js::pf(it.value("unitSalePrice"_L1));
            lines.append(l);
        }
        Record sale;
        sale.insert("pharmacyId"_L1, pid());
        sale.insert("invoiceNo"_L1, db().nextInvoiceNumber(pid()));
        sale.insert("items"_L1, lines);
        sale.insert("totalAmount"_L1, total);
        sale.insert("paidAmount"_L1, total);
        sale.insert("paymentMethod"_L1, u"نقدي"_s);
        if (!db().addSale(sale))
            throw std::runtime_error("a sale was refused");
    }
}

void seedBooks()
{
    for (const crash::OpeningItem &o : crash::openingStock()) {
        Record item = crash::openingStockRecord(pid(), o);
        item.insert("category"_L1, u"أدوية"_s);
        if (!db().addStockItem(item))
            throw std::runtime_error("an item was refused");
    }
    List customers;
    int n = 0;
    for (const QString &name : crash::customerNames()) {
        Record c;
        c.insert("id"_L1, u"c-%1"_s.arg(++n));
        c.insert("pharmacyId"_L1, pid());
        c.insert("name"_L1, name);
        c.insert("loyaltyPoints"_L1, 0);
        customers.append(c);
    }
    db().accWriteAllLocal(AccountingDB::kCustomers(), customers);
    sell(300, 2);
}

QByteArray digestOf(const QString &key)
{
    Value v;
    if (key == AccountingDB::kSettings())
        v = db().readMap(key).value(acc::pidText(pid()));
    else if (key == AccountingDB::kCounters())
        v = db().readMap(key);
    else {
        List rows;
        for (const Value &r : db().recordsOf(key, pid()))
            if (r.toMap().value("action"_L1) != Value(u"استعادة نسخة احتياطية"_s))
                rows.append(r);
        v = rows;
    }
    return QCryptographicHash::hash(js::toJson(v), QCryptographicHash::Sha1).toHex();
}

QCoro::Task<int> run(QString mode, QString file)
{
    test::FakeConnectivity connectivity;
    try {
        sync::Outbox::current().open();
        co_await acc::AccBootstrap::load();
        db().pharmacyId = pid();
        db().remoteEnabled = false;
        if (mode == u"seed") {
            seedBooks();
            const QByteArray bytes = acc::BackupFile::encode(models::BackupCopies::snapshotNow(), js::JsonFormat::Compact);
            if (!platform::AtomicFile::write(file, bytes))
                throw std::runtime_error("the backup file could not be written");
            for (const auto &[name, key] : acc::collectionKeys())
                say(u"BACKED %1 %2"_s.arg(key, QString::fromLatin1(digestOf(key))));
            sell(60, 1);
            db().accRemove(AccountingDB::kCustomers(), u"c-2"_s);
            co_return co_await crash::reportDone(1);
        }
        if (mode == u"restore") {
            say(u"RESTORING"_s);
            auto restoring = models::BackupCopies().restoreFromFile(file);
            const acc::OpResult<> done = co_await restoring;
            say(done ? u"RESTORED"_s : u"FAILED "_s + done.msg());
            co_return done ? 0 : 3;
        }
        for (const auto &[name, key] : acc::collectionKeys())
            say(u"DIGEST %1 %2"_s.arg(key, QString::fromLatin1(digestOf(key))));
        co_return 0;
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
    const QCommandLineOption mode(u"mode"_s, u"seed, restore or dump"_s, u"mode"_s, u"dump"_s);
    const QCommandLineOption file(u"file"_s, u"backup file"_s, u"path"_s);
    parser.addOptions({data, mode, file});
    parser.process(app);
    if (parser.isSet(data))
        platform::DataFolder::setOverride(parser.value(data));
    security::setSecretHashIterationsForTests(1000);
    const int rc = QCoro::waitFor(run(parser.value(mode), parser.value(file)));
    // Leave without tearing down the services one by one: the books are on
    // disk, and a kill would not tear them down either.
    std::fflush(stdout);
    std::_Exit(rc);
}
