/*
 * Builds the surroundings the backup tests share: a store, preferences and target folders that
 * vanish with the test. SetUp points the program-wide preferences, download folder and current
 * pharmacy at them, and TearDown detaches the first two before the base fixture closes down. Tests
 * then call seedBooks for data and chooseFolder for a destination, both optional, so the cases
 * with empty books or no folder start from the same state.
 */
#pragma once

// Books of pharmacy 7 made by the store's own operations (two items, sales,
// customers), preferences in a folder of their own, a backup folder and a
// Downloads folder, on a fixed clock: 2026-03-20 10:00 local time.

#include "acc/accounting_db.h"
#include "acc/collection_keys.h"
#include "core/files/downloads.h"
#include "core/settings/local_prefs.h"
#include "models/backup/backup_copies.h"
#include "models/backup/backup_status.h"
#include "support/acc_store_test.h"
#include "support/settle.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace vamlor::test::backup {

using namespace vamlor::test::accstore;
using acc::AccountingDB;
using js::List;
using js::Record;
using js::Value;
using models::BackupCopies;
using models::BackupStatus;

// Set as the store's current pharmacy and written into each seeded record, so sell can find the
// seeded stock by it.
inline const Value kPid{7};

// Base lets a parameterised suite pass ::testing::TestWithParam<...> and keep the same set-up;
// plain suites use the default.
template <class Base = ::testing::Test> class BackupTest : public StoreTest<Base>
{
protected:
    BackupTest() : StoreTest<Base>(localMs(2026, 3, 20, 10), 11) {}

    void SetUp() override
    {
        StoreTest<Base>::SetUp();
        ASSERT_TRUE(dir_.isValid());
        // Constructed here and not as a plain member because the file's path depends on the
        // temporary folder, which is checked first.
        prefs_.emplace(dir_.filePath(QStringLiteral("prefs.json")));
        settings::LocalPrefs::setInstance(&*prefs_);
        QDir(dir_.path()).mkpath(QStringLiteral("backups"));
        QDir(dir_.path()).mkpath(QStringLiteral("downloads"));
        files::setDownloadFolderOverride(downloads());
        db().pharmacyId = kPid;
    }
    void TearDown() override
    {
        files::setDownloadFolderOverride({});
        // Pending writes must finish while the preferences object and its folder still exist.
        prefs_->waitForWrites();
        settings::LocalPrefs::setInstance(nullptr);
        StoreTest<Base>::TearDown();
    }

    QString folder() const { return dir_.filePath(QStringLiteral("backups")); }
    QString downloads() const { return dir_.filePath(QStringLiteral("downloads")); }
    void chooseFolder() { ASSERT_TRUE(settle(BackupCopies().chooseLocalBackupFolder(folder())).value->isOk()); }
    // Folders are listed along with files, and sorted by name, so a test comparing the whole list
    // also notices a stray directory.
    static QStringList namesIn(const QString &path)
    {
        return QDir(path).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    }
    // A file that can't be opened reads as empty, the same as an empty file.
    static QByteArray read(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Two items, three sales (one on account), two customers.
    static void seedBooks()
    {
        List customers;
        for (const char *id : {"c-1", "c-2"}) {
            Record c;
            c.insert(QStringLiteral("id"), QString::fromLatin1(id));
            c.insert(QStringLiteral("pharmacyId"), kPid);
            c.insert(QStringLiteral("name"), QString(QStringLiteral("زبون ") + QString::fromLatin1(id)));
            c.insert(QStringLiteral("loyaltyPoints"), 0);
            customers.append(c);
        }
        // Customers are written as one whole list, whereas stock and sales go through addStockItem
        // and addSale.
        db().accWriteAllLocal(AccountingDB::kCustomers(), customers);
        for (const auto &[name, price] : {std::pair{"بنادول", 2500.0}, std::pair{"أموكسيل", 7250.5}}) {
            Record item;
            item.insert(QStringLiteral("pharmacyId"), kPid);
            item.insert(QStringLiteral("name"), QString::fromUtf8(name));
            item.insert(QStringLiteral("qty"), 40);
            item.insert(QStringLiteral("looseQty"), 0);
            // Cost is 70% of the price: 1750 for the item sold at 2500.
            item.insert(QStringLiteral("unitCostPrice"), price * 0.7);
            item.insert(QStringLiteral("unitSalePrice"), price);
            item.insert(QStringLiteral("reservedQty"), 0);
            ASSERT_TRUE(db().addStockItem(item).isOk());
        }
        // Must follow the stock loop, since sell reads the items back. Each sale takes the given
        // quantity of both items, whose prices add up to 9750.5, so the totals are 19501, 9750.5
        // and 29251.5.
        sell(2, Value());
        sell(1, Value(QStringLiteral("c-1")));
        sell(3, Value());
    }
    static void sell(int qty, const Value &customer)
    {
        List lines;
        double total = 0;
        for (const Value &v : db().recordsOf(AccountingDB::kStock(), kPid)) {
            const Record it = v.toMap();
            Record l;
            l.insert(QStringLiteral("stockId"), it.value(QStringLiteral("id")));
            l.insert(QStringLiteral("name"), it.value(QStringLiteral("name")));
            l.insert(QStringLiteral("qty"), qty);
            l.insert(QStringLiteral("price"), it.value(QStringLiteral("unitSalePrice")));
            l.insert(QStringLiteral("unitCost"), it.value(QStringLiteral("unitCostPrice")));
            total += qty * it.value(QStringLiteral("unitSalePrice")).toDouble();
            lines.append(l);
        }
        Record sale;
        sale.insert(QStringLiteral("pharmacyId"), kPid);
        sale.insert(QStringLiteral("invoiceNo"), db().nextInvoiceNumber(kPid));
        sale.insert(QStringLiteral("items"), lines);
        sale.insert(QStringLiteral("totalAmount"), total);
        // An undefined customer means a cash sale: customerId is left out altogether and the total
        // is paid at once. With a customer nothing is paid, so c-1 owes the full 9750.5.
        const bool onAccount = !customer.isUndefined();
        if (onAccount)
            sale.insert(QStringLiteral("customerId"), customer);
        sale.insert(QStringLiteral("paidAmount"), onAccount ? 0.0 : total);
        sale.insert(QStringLiteral("paymentMethod"), onAccount ? QStringLiteral("دين (آجل)") : QStringLiteral("نقدي"));
        const acc::OpResult<Record> r = db().addSale(sale);
        ASSERT_TRUE(r.isOk()) << r.msg().toStdString();
    }

    // Declared before prefs_, so it is destroyed after it and the folder outlives the preferences
    // stored there.
    QTemporaryDir dir_;
    std::optional<settings::LocalPrefs> prefs_;
};

} // namespace vamlor::test::backup
