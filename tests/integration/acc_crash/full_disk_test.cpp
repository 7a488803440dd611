// The books on a disk that fills up while the counter sells: every operation
// then fails with the store's message and leaves nothing half-done in memory
// or on disk; nothing confirmed is lost after a restart; work resumes when
// space returns. Two disks: a 2 MB tmpfs data folder (needs the right to
// mount; skipped with a message where it is missing), and the database's own
// size limit (PRAGMA max_page_count), which fills the file deterministically
// everywhere.

#include "acc/fresh_books.h"
#include "acc/acc_bootstrap.h"
#include "acc/acc_error.h"
#include "acc/accounting_db.h"
#include "core/db/local_db.h"
#include "core/js/js_values.h"
#include "core/platform/data_folder.h"
#include "core/security/device_identity.h"
#include "core/settings/local_prefs.h"
#include "core/sync/outbox_store.h"
#include "support/acc_crash_stock.h"
#include "support/books_check.h"
#include "support/crash_storage.h"
#include "support/settle.h"

#include <optional>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStorageInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <gtest/gtest.h>

using namespace vamlor;
using namespace Qt::StringLiterals;
using acc::AccError;
using acc::AccountingDB;
using js::List;
using js::Record;
using js::Value;
namespace crash = test::acc_crash;
using crash::resetStorage;
using crash::store;

namespace {

enum class Disk { Tmpfs, PageLimit };

class FullDisk : public ::testing::TestWithParam<Disk>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(base_.isValid());
        folder_ = base_.path();
        if (GetParam() == Disk::Tmpfs) {
            folder_ = base_.filePath(u"disk"_s);
            ASSERT_TRUE(QDir().mkpath(folder_));
            QProcess mount;
            mount.start(u"mount"_s, {u"-t"_s, u"tmpfs"_s, u"-o"_s, u"size=2m"_s, u"tmpfs"_s, folder_});
            const bool done = mount.waitForFinished(10000) && mount.exitStatus() == QProcess::NormalExit &&
                              mount.exitCode() == 0;
            if (!done)
                GTEST_SKIP() << "a 2 MB tmpfs cannot be mounted here (it needs root): "
                             << mount.readAllStandardError().trimmed().toStdString();
            mounted_ = true;
        }
        platform::DataFolder::setOverride(folder_);
        openBooks();
        for (const crash::OpeningItem &o : crash::openingStock()) {
            Record item;
            item.insert("pharmacyId"_L1, pid_);
            item.insert("name"_L1, QString::fromUtf16(o.name));
            item.insert("barcode"_L1, QString::fromLatin1(o.barcode));
            item.insert("qty"_L1, o.qty);
            item.insert("unitCostPrice"_L1, o.cost);
            item.insert("unitSalePrice"_L1, o.price);
            items_.append(js::jsStr(store().addStockItem(item)->value("id"_L1)));
        }
    }

    void TearDown() override
    {
        closeBooks();
        platform::DataFolder::setOverride(QString());
        if (mounted_) {
            QProcess umount;
            umount.start(u"umount"_s, {folder_});
            umount.waitForFinished(10000);
        }
    }

    void openBooks()
    {
        resetStorage();
        books_.emplace();
        ASSERT_TRUE(test::settle(acc::AccBootstrap::load()).ok());
        store().pharmacyId = pid_;
        store().remoteEnabled = false;
    }
    void closeBooks()
    {
        books_.reset();
        resetStorage();
    }
    std::optional<acc::FreshBooks> books_;

    // The database fills up: the tmpfs is filled with a ballast file but for
    // a little room; the database's page limit is set just above its size.
    void fillDisk()
    {
        if (GetParam() == Disk::Tmpfs) {
            QFile ballast(ballastPath());
            ASSERT_TRUE(ballast.open(QIODevice::WriteOnly));
            const QByteArray block(64 * 1024, 'x');
            QStorageInfo disk(folder_);
            while (true) {
                disk.refresh();
                if (disk.bytesAvailable() < 192 * 1024 || ballast.write(block) != block.size())
                    break;
                ballast.flush();
            }
            ballast.close();
        } else {
            sqlite3 *db = db::LocalDb::instance().db();
            ASSERT_EQ(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_stmt *stmt = nullptr;
            ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA page_count", -1, &stmt, nullptr), SQLITE_OK);
            ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
            const qint64 pages = sqlite3_column_int64(stmt, 0);
            sqlite3_finalize(stmt);
            const QByteArray limit = "PRAGMA max_page_count = " + QByteArray::number(pages + 6);
            ASSERT_EQ(sqlite3_exec(db, limit.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        }
    }
    void freeDisk()
    {
        if (GetParam() == Disk::Tmpfs) {
            ASSERT_TRUE(QFile::remove(ballastPath()));
        } else {
            ASSERT_EQ(sqlite3_exec(db::LocalDb::instance().db(), "PRAGMA max_page_count = 1073741823", nullptr,
                                   nullptr, nullptr),
                      SQLITE_OK);
        }
    }
    QString ballastPath() const { return folder_ + u"/ballast.bin"_s; }

    // A three-line cash sale with its number; the id when it was confirmed,
    // else the message it failed with.
    struct Outcome
    {
        QString id;
        QString failure;
    };
    Outcome sell(int n)
    {
        List lines;
        double total = 0;
        for (int i = 0; i < 3; ++i) {
            const Record it = *store().findById(AccountingDB::kStock(), Value(items_.at((n + i) % items_.size())));
            Record l;
            l.insert("stockId"_L1, it.value("id"_L1));
            l.insert("name"_L1, it.value("name"_L1));
            l.insert("qty"_L1, 1 + (n + i) % 3);
            l.insert("price"_L1, it.value("unitSalePrice"_L1));
            l.insert("unitCost"_L1, it.value("unitCostPrice"_L1));
            total += js::pf(l.value("qty"_L1)) * js::pf(l.value("price"_L1));
            lines.append(l);
        }
        try {
            Record sale;
            sale.insert("pharmacyId"_L1, pid_);
            sale.insert("invoiceNo"_L1, store().nextInvoiceNumber(pid_));
            sale.insert("items"_L1, lines);
            sale.insert("totalAmount"_L1, total);
            sale.insert("paidAmount"_L1, total);
            sale.insert("paymentMethod"_L1, u"نقدي"_s);
            sale.insert("notes"_L1, QString(u"ملاحظة طويلة عن الزبون والوصفة "_s).repeated(8));
            const acc::OpResult<js::Record> r = store().addSale(sale);
            // The event loop turns between two sales at the counter: the
            // sale's kept writes reach their tables, and the room their row
            // took is free again before the next sale, as in the program.
            QCoreApplication::processEvents();
            if (!r.isOk())
                return {{}, u"refused: "_s + r.msg()};
            return {js::jsStr(r.value().value("id"_L1)), {}};
        } catch (const AccError &e) {
            return {{}, e.message};
        } catch (const std::exception &e) {
            return {{}, u"not the store's message: "_s + QString::fromUtf8(e.what())};
        }
    }

    // Empty when the books in memory are the books on disk.
    QStringList memoryIsDisk()
    {
        QStringList problems;
        db::LocalDb &local = db::LocalDb::instance();
        for (const QString &key : {AccountingDB::kSales(), AccountingDB::kStock(), AccountingDB::kJournal(),
                                   AccountingDB::kMovements()}) {
            const List memory = store().accReadAll(key);
            const List disk = AccountingDB::withNormalisedPids(local.loadEntityOrdered(acc::accEntityOf(key)));
            if (memory.size() != disk.size()) {
                problems << u"%1: %2 records in memory, %3 on disk"_s.arg(key).arg(memory.size()).arg(disk.size());
                continue;
            }
            for (qsizetype i = 0; i < memory.size(); ++i)
                if (acc::syncJson(memory.at(i).toMap()) != acc::syncJson(disk.at(i).toMap())) {
                    problems << u"%1: record %2 differs"_s.arg(key).arg(i);
                    break;
                }
        }
        const std::optional<Value> counters = local.readCachedGet(AccountingDB::kCounters());
        if (!counters || acc::syncJson(counters->toMap()) != acc::syncJson(store().counters))
            problems << u"the counters in memory are not the counters on disk"_s;
        return problems;
    }

    QString booksAgree()
    {
        test::books::Known known;
        known.pharmacyId = pid_;
        known.itemIds = items_;
        for (int i = 0; i < items_.size(); ++i)
            known.base.insert(items_.at(i), crash::openingStock().at(i).qty);
        return test::books::checkBooks(store(), known);
    }

    QTemporaryDir base_;
    QString folder_;
    bool mounted_ = false;
    const Value pid_ = acc::normPid(crash::offlinePharmacyId());
    QStringList items_;
};

TEST_P(FullDisk, SalesFailWithTheMessageLoseNothingAndResumeWhenSpaceReturns)
{
    QStringList confirmed;
    int n = 0;
    for (; n < 5; ++n) {
        const Outcome o = sell(n);
        ASSERT_TRUE(o.failure.isEmpty()) << o.failure.toStdString();
        confirmed << o.id;
    }
    fillDisk();

    // Sell until the disk refuses, then a few times more.
    int failures = 0;
    for (; n < 2000 && failures < 5; ++n) {
        const Outcome o = sell(n);
        if (o.failure.isEmpty()) {
            ASSERT_EQ(failures, 0) << "a sale was confirmed after the disk was full";
            confirmed << o.id;
            continue;
        }
        ++failures;
        EXPECT_EQ(o.failure, AccountingDB::saveFailedMessage()) << "sale " << n;
        EXPECT_EQ(memoryIsDisk(), QStringList()) << "after failed sale " << n;
    }
    ASSERT_EQ(failures, 5) << "the disk never filled";
    EXPECT_EQ(booksAgree(), QString());

    // What was confirmed survives a restart on the full disk.
    closeBooks();
    openBooks();
    if (GetParam() == Disk::PageLimit)
        fillDisk(); // the limit belongs to the connection
    for (const QString &id : std::as_const(confirmed))
        EXPECT_TRUE(store().findById(AccountingDB::kSales(), Value(id))) << id.toStdString();
    EXPECT_EQ(store().getSales(pid_).size(), confirmed.size());
    EXPECT_EQ(booksAgree(), QString());

    // Space returns: selling resumes, and survives the next restart too.
    freeDisk();
    for (int k = 0; k < 5; ++k, ++n) {
        const Outcome o = sell(n);
        ASSERT_TRUE(o.failure.isEmpty()) << o.failure.toStdString();
        confirmed << o.id;
    }
    EXPECT_EQ(memoryIsDisk(), QStringList());
    closeBooks();
    openBooks();
    EXPECT_EQ(store().getSales(pid_).size(), confirmed.size());
    for (const QString &id : std::as_const(confirmed))
        EXPECT_TRUE(store().findById(AccountingDB::kSales(), Value(id))) << id.toStdString();
    EXPECT_EQ(booksAgree(), QString());
}

INSTANTIATE_TEST_SUITE_P(Disks, FullDisk, ::testing::Values(Disk::Tmpfs, Disk::PageLimit),
                         [](const ::testing::TestParamInfo<Disk> &info) {
                             return info.param == Disk::Tmpfs ? "tmpfs" : "page_limit";
                         });

} // namespace
