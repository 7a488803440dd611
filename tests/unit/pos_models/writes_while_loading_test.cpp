// Right after start-up the large collections are still read off the
// interface thread. A write the counter asks for meanwhile (an item's reorder
// flag, a copy of the books) waits for them instead of taking them whole at
// once: it lands once, after they are in, and sees every record.

#include "unit/acc/sync/sync_fixture.h"

#include "acc/acc_notifiers.h"
#include "acc/books_change.h"
#include "acc/views/stock_item_view.h"
#include "core/db/local_db.h"
#include "models/backup/backup_copies.h"
#include "models/pos/item_quick_info.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace vamlor::test::loadingwrites {
namespace {

using accsync::sale;
using namespace Qt::StringLiterals;

const js::Value kPid(7);
const QString kItem = u"st1"_s;

struct WriteCase
{
    const char *name;
    // Starts the write; its task ends with whether it was made.
    std::function<QCoro::Task<bool>(QString folder)> start;
    // The collection a made write changes (notices naming it are counted).
    QString changes;
    // What the write left once made, over books holding every record.
    std::function<void(const QString &folder)> check;
};

QCoro::Task<bool> flagItem(QString)
{
    QCoro::Task<acc::OpResult<QString>> toggling = models::ItemQuickInfo::toggleNeedsReorder(kPid, kItem);
    const acc::OpResult<QString> done = co_await toggling;
    co_return done.isOk();
}

QCoro::Task<bool> copyToFolder(QString)
{
    QCoro::Task<acc::OpResult<bool>> copying = models::BackupCopies().runLocalFolderBackup();
    const acc::OpResult<bool> done = co_await copying;
    co_return done.isOk() && *done;
}

QCoro::Task<> markDone(QCoro::Task<bool> write, std::shared_ptr<std::optional<bool>> done)
{
    const bool made = co_await write;
    *done = made;
}

class WritesWhileLoading : public accsync::SyncTest, public ::testing::WithParamInterface<WriteCase>
{
protected:
    void SetUp() override
    {
        SyncTest::SetUp();
        ASSERT_TRUE(folder_.isValid());
        js::Record item;
        item.insert(acc::StockItemView::kId, kItem);
        item.insert(acc::StockItemView::kPharmacyId, kPid);
        item.insert(acc::StockItemView::kName, u"باراسيتامول"_s);
        store().accWriteAll(acc::AccountingDB::kStock(), {item});
        store().accWriteAll(acc::AccountingDB::kSales(), {sale(u"sl1"_s, 7, 1), sale(u"sl2"_s, 7, 2)});
        ASSERT_TRUE(settle(models::BackupCopies().chooseLocalBackupFolder(folder_.path())).value->isOk());
        waitIdle();
    }

    void TearDown() override
    {
        acc::AccBootstrap::holdReadingForTests(false);
        SyncTest::TearDown();
    }

    QTemporaryDir folder_;
};

TEST_P(WritesWhileLoading, WaitsForTheBooksThenLandsOnceOverThemAll)
{
    // A new process over the same folder, its large collections read but
    // not yet handed over; signed in as start-up leaves it.
    acc::AccBootstrap::holdReadingForTests(true);
    books_.emplace();
    ASSERT_TRUE(settle(acc::AccBootstrap::load()).ok());
    ASSERT_TRUE(store().booksLoading());
    store().pharmacyId = kPid;
    int notices = 0;
    const QString changes = GetParam().changes;
    const QMetaObject::Connection counting =
        QObject::connect(&acc::AccNotifiers::instance(), &acc::AccNotifiers::booksChanged,
                         [&](const acc::BooksChange &change) { notices += change.collections.contains(changes); });

    auto done = std::make_shared<std::optional<bool>>();
    QCoro::Task<> writing = markDone(GetParam().start(folder_.path()), done);
    for (int i = 0; i < 50; ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(done->has_value()) << "made over half the books";
    EXPECT_TRUE(store().booksLoading());
    EXPECT_EQ(store().booksTakenAtOnce(), 0) << "the interface stood still for the rest of the reading";

    acc::AccBootstrap::holdReadingForTests(false);
    ASSERT_TRUE(spinUntil([&] { return done->has_value(); }));
    QObject::disconnect(counting);
    EXPECT_TRUE(done->value());
    EXPECT_EQ(store().booksTakenAtOnce(), 0);
    EXPECT_FALSE(store().booksLoading());
    EXPECT_EQ(notices, changes.isEmpty() ? 0 : 1);
    GetParam().check(folder_.path());
    waitIdle();
    EXPECT_EQ(db::LocalDb::instance().loadEntityOrdered(u"sales"_s).size(), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Counter, WritesWhileLoading,
    ::testing::Values(
        WriteCase{"reorder_flag", &flagItem, acc::AccountingDB::kStock(),
                  [](const QString &) {
                      const std::optional<js::Record> item =
                          acc::AccountingDB::instance().findById(acc::AccountingDB::kStock(), js::Value(kItem));
                      ASSERT_TRUE(item.has_value());
                      EXPECT_TRUE(acc::StockItemView(*item).needsReorder());
                  }},
        // A copy writes no record: one file, holding the sales read last.
        WriteCase{"folder_copy", &copyToFolder, QString(),
                  [](const QString &folder) {
                      const QStringList files = QDir(folder).entryList(QDir::Files);
                      ASSERT_EQ(files.size(), 1);
                      QFile file(QDir(folder).filePath(files.first()));
                      ASSERT_TRUE(file.open(QIODevice::ReadOnly));
                      const QByteArray text = file.readAll();
                      EXPECT_TRUE(text.contains("sl1") && text.contains("sl2")) << "a copy of half the books";
                  }}),
    vamlor::test::CaseName());

} // namespace
} // namespace vamlor::test::loadingwrites
