// A restore and an import make their collections off the interface thread
// and write the rows they change to the local database ahead of their one
// operation. Whatever comes in between, the disk ends holding what the
// store holds, and that is what the same restore or import made at once
// leaves.
#include "sync_fixture.h"

#include "acc/acc_collections.h"
#include "acc/backup_file.h"
#include "acc/store_values.h"
#include "core/db/local_db.h"
#include "core/js/js_values.h"
#include "core/js/json.h"

#include <functional>

namespace vamlor::test::accsync {
namespace {
namespace preparedrows {

using acc::AccountingDB;
using namespace Qt::StringLiterals;

js::List rowsOnDisk(const QString &key)
{
    return db::LocalDb::instance().loadEntityOrdered(acc::accEntityOf(key));
}

QStringList idsOf(const js::List &list)
{
    QStringList out;
    for (const js::Value &v : list)
        out.append(js::jsStr(v.toMap().value("id"_L1)));
    return out;
}

js::Record supplier(const QString &id, const QString &name)
{
    js::Record r;
    r.insert(u"id"_s, id);
    r.insert(u"pharmacyId"_s, 7);
    r.insert(u"name"_s, name);
    return r;
}

// A write that comes in while the rows are written ahead.
struct Meanwhile
{
    const char *name;
    std::function<void()> write;
    QStringList sales;     // every pharmacy's, after the restore
    QStringList suppliers; // after the import
};

class PreparedRows : public SyncTest, public ::testing::WithParamInterface<Meanwhile>
{
};

TEST_P(PreparedRows, ARestoreOfManyRowsLeavesTheDiskAsTheStoreAndAsARestoreMadeAtOnce)
{
    // Forty sales of ours and two of another pharmacy; the file holds the
    // first twenty of ours, one of them changed since.
    js::List local{sale(u"o1"_s, 8, 1), sale(u"o2"_s, 8, 2)};
    acc::BackupFile::Restorable file;
    file.collections.append({AccountingDB::kSales(), {}});
    for (int i = 0; i < 40; ++i) {
        local.append(sale(u"s%1"_s.arg(i), 7, i));
        if (i < 20)
            file.collections[0].rows.append(sale(u"s%1"_s.arg(i), 7, i == 5 ? 55 : i));
    }
    store().accWriteAll(AccountingDB::kSales(), local);

    AccountingDB::RestoreLists lists = store().copyForRestore(file);
    AccountingDB::makeRestore(lists, 7);
    ASSERT_TRUE(settle(store().stagePrepared(lists)).ok());
    GetParam().write();
    store().restoreBackup(7, file, u"المالك"_s, lists);
    store().dropStages(lists);

    const js::List restored = store().accReadAll(AccountingDB::kSales());
    EXPECT_EQ(idsOf(restored), GetParam().sales);
    EXPECT_EQ(js::toJson(rowsOnDisk(AccountingDB::kSales())), js::toJson(restored));
    // The same file restored again at once changes nothing.
    store().restoreBackup(7, file, u"المالك"_s);
    EXPECT_EQ(store().accReadAll(AccountingDB::kSales()), restored);
    EXPECT_EQ(js::toJson(rowsOnDisk(AccountingDB::kSales())), js::toJson(restored));
}

TEST_P(PreparedRows, AnImportLeavesTheDiskAsTheStoreAndAsAnImportMadeAtOnce)
{
    for (int i = 0; i < 30; ++i)
        store().accPrepend(AccountingDB::kSuppliers(), supplier(u"p%1"_s.arg(i), u"مورّد %1"_s.arg(i)));
    // The file: our suppliers, one renamed, one new.
    js::Record data = store().exportBackup(7);
    js::List suppliers;
    for (const js::Value &v : store().accReadAll(AccountingDB::kSuppliers())) {
        js::Record r = v.toMap();
        if (r.value("id"_L1) == js::Value(u"p3"_s))
            r.insert(u"name"_s, u"اسم جديد"_s);
        suppliers.append(r);
    }
    suppliers.append(supplier(u"p99"_s, u"مورّد جديد"_s));
    for (const acc::CollectionDef &c : acc::collectionTable())
        if (QString(c.key) == AccountingDB::kSuppliers())
            data.insert(QString(c.name), suppliers);

    acc::OpResult<AccountingDB::ImportPlan> plan = AccountingDB::prepareImport(store().copyForImport(), 7, data);
    ASSERT_TRUE(plan.isOk()) << plan.msg().toStdString();
    ASSERT_TRUE(settle(store().stagePrepared(plan.value().lists)).ok());
    GetParam().write();
    {
        acc::StoreCore::Operation op(store());
        ASSERT_TRUE(store().importPrepared(7, data, plan.value()).isOk());
    }
    store().dropStages(plan.value().lists);

    const js::List imported = store().accReadAll(AccountingDB::kSuppliers());
    EXPECT_EQ(idsOf(imported), GetParam().suppliers);
    EXPECT_EQ(rowsOnDisk(AccountingDB::kSuppliers()), imported);
    ASSERT_TRUE(store().importBackup(7, data).isOk());
    EXPECT_EQ(store().accReadAll(AccountingDB::kSuppliers()), imported);
    EXPECT_EQ(rowsOnDisk(AccountingDB::kSuppliers()), imported);
}

QStringList ours(int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out.append(u"s%1"_s.arg(i));
    return out;
}

QStringList suppliersNewestFirst(const QStringList &front)
{
    QStringList out = front;
    for (int i = 29; i >= 0; --i)
        out.append(u"p%1"_s.arg(i));
    out.append(u"p99"_s);
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Sync, PreparedRows,
    ::testing::Values(
        Meanwhile{"nothing", [] {}, QStringList{u"o1"_s, u"o2"_s} + ours(20), suppliersNewestFirst({})},
        // Written elsewhere: the staged rows are put in place.
        Meanwhile{"a_customer",
                  [] {
                      AccountingDB::instance().accPrepend(AccountingDB::kCustomers(),
                                                          jr(R"({"id":"c1","pharmacyId":7,"name":"زبون"})"));
                  },
                  QStringList{u"o1"_s, u"o2"_s} + ours(20), suppliersNewestFirst({})},
        // Written in the collections themselves: they are made again over
        // the write, which stays.
        Meanwhile{"into_the_collections",
                  [] {
                      AccountingDB::instance().accPrepend(AccountingDB::kSales(), sale(u"o3"_s, 8, 3));
                      AccountingDB::instance().accPrepend(AccountingDB::kSuppliers(), supplier(u"p50"_s, u"آخر"_s));
                  },
                  QStringList{u"o3"_s, u"o1"_s, u"o2"_s} + ours(20), suppliersNewestFirst({u"p50"_s})}),
    vamlor::test::CaseName());

} // namespace preparedrows
} // namespace
} // namespace vamlor::test::accsync
