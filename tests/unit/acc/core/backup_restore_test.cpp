// A restore puts a checked backup file in place of one pharmacy's books in
// one operation: its collections become the file's, rows the file lacks are
// deleted on the server too, other pharmacies' rows stay, settings merge,
// counters never go down. A damaged file is refused whole before anything is
// written, and a write that fails part-way leaves the books as they were.

#include "core_fixture.h"

#include "acc/acc_collections.h"
#include "acc/backup_file.h"
#include "core/js/json.h"

#include <functional>
#include <stdexcept>

namespace vamlor::test::core {
namespace {

using acc::AccountingDB;
using acc::BackupFile;
using js::List;
using js::Record;
using js::Value;
using namespace Qt::StringLiterals;

// Every collection and both maps as they are now.
QList<QByteArray> wholeBooks()
{
    QList<QByteArray> out;
    for (const auto &[name, key] : acc::collectionKeys())
        out.append(js::toJson(key == AccountingDB::kSettings() || key == AccountingDB::kCounters()
                                  ? Value(AccountingDB::instance().readMap(key))
                                  : Value(AccountingDB::instance().accReadAll(key))));
    return out;
}

class Restore : public CoreStoreTest
{
protected:
    void SetUp() override
    {
        CoreStoreTest::SetUp();
        db().pharmacyId = 7;
        db().remoteEnabled = true;
        db().accWriteAll(AccountingDB::kSales(), listOf({rec(u"s2"_s, 7, 20), rec(u"x1"_s, 8, 5), rec(u"s1"_s, 7, 10)}));
        db().accWriteAllLocal(AccountingDB::kCustomers(), listOf({rec(u"c1"_s, 7), rec(u"c8"_s, 8)}));
        db().writeMap(AccountingDB::kSettings(), jsonRecord(R"({"7":{"taxRate":5,"currency":"$"}})"));
        db().writeMap(AccountingDB::kCounters(), jsonRecord(R"({"7_INV_2025":12,"8_INV_2025":40})"));
        file_ = BackupFile::encode(BackupFile::take(db(), u"{\"tickets\":[]}"_s, std::nullopt), js::JsonFormat::Compact);
        persistence.lists.clear();
        persistence.maps.clear();
        persistence.deltas.clear();
    }
    static acc::OpResult<> restore(QByteArrayView bytes)
    {
        const acc::OpResult<BackupFile::Restorable> file = BackupFile::read(bytes, 7);
        if (!file)
            return acc::OpResult<>::refused(file.msg());
        db().restoreBackup(7, *file, u"المالك"_s);
        return acc::OpResult<>::ok();
    }
    QByteArray file_;
};

TEST_F(Restore, PutsTheFilesRowsBackAndTellsTheServerWhatWentAway)
{
    db().accPrepend(AccountingDB::kSales(), rec(u"s3"_s, 7, 30));
    db().accRemove(AccountingDB::kCustomers(), u"c1"_s);
    db().writeMap(AccountingDB::kCounters(), jsonRecord(R"({"7_INV_2025":20,"8_INV_2025":40})"));
    db().saveSettings(7, jsonRecord(R"({"taxRate":9,"shopName":"الأمل"})"));
    persistence.deltas.clear();
    QList<acc::BooksChange> told;
    db().onCommitted = [&told](const acc::BooksChange &c) { told.append(c); };

    ASSERT_TRUE(restore(file_).isOk());
    db().onCommitted = nullptr;

    EXPECT_EQ(idsOf(db().recordsOf(AccountingDB::kSales(), 7)), (QStringList{u"s2"_s, u"s1"_s}));
    EXPECT_EQ(idsOf(db().accReadAll(AccountingDB::kSales())), (QStringList{u"x1"_s, u"s2"_s, u"s1"_s}));
    EXPECT_EQ(idsOf(db().accReadAll(AccountingDB::kCustomers())), (QStringList{u"c8"_s, u"c1"_s}));
    // The sale made after the backup is deleted on the server as well.
    QStringList deleted;
    for (const auto &d : std::as_const(persistence.deltas))
        if (d.entity == u"sales")
            deleted += d.deletes;
    EXPECT_EQ(deleted, QStringList{u"s3"_s});
    // Counters never go down; the file's settings are merged over ours.
    EXPECT_EQ(db().readMap(AccountingDB::kCounters()), jsonRecord(R"({"7_INV_2025":20,"8_INV_2025":40})"));
    const Record settings = db().readMap(AccountingDB::kSettings()).value("7"_L1).toMap();
    EXPECT_EQ(settings.value("taxRate"_L1), Value(5));
    EXPECT_EQ(settings.value("shopName"_L1), Value(u"الأمل"_s));
    // One committed operation, which says the collections were replaced.
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told.at(0).replaces(AccountingDB::kSales()));
    const List log = db().getActivityLog(7);
    ASSERT_FALSE(log.isEmpty());
    EXPECT_EQ(log.at(0).toMap().value("action"_L1), Value(u"استعادة نسخة احتياطية"_s));
}

TEST_F(Restore, ReadsNestedValuesLeavesAbsentCollectionsAndTakesOnlyThisPharmacysRows)
{
    // No pharmacy named, values as JSON instead of texts, no customers entry.
    const char *file = R"({"data":{"zr_acc_sales":[{"id":"n1","pharmacyId":"7"},{"id":"n8","pharmacyId":8},
                                                     {"id":"n0"}],
                                   "zr_acc_counters":{"7_INV_2025":99},
                                   "zr_pos_tickets_7":{"open":[]},"zr_market_cart_7":null}})";
    const acc::OpResult<BackupFile::Restorable> read = BackupFile::read(QByteArrayView(file), 7);
    ASSERT_TRUE(read.isOk()) << read.msg().toStdString();
    EXPECT_EQ(read->posTickets, std::optional<QString>(u"{\"open\":[]}"_s));
    EXPECT_EQ(read->marketCart, std::nullopt);
    db().restoreBackup(7, *read, u"المالك"_s);
    const List mine = db().recordsOf(AccountingDB::kSales(), 7);
    ASSERT_EQ(idsOf(mine), QStringList{u"n1"_s});
    // The row carries the pharmacy id as the books hold it.
    EXPECT_EQ(mine.at(0).toMap().value("pharmacyId"_L1), Value(7));
    EXPECT_EQ(idsOf(db().accReadAll(AccountingDB::kSales())), (QStringList{u"x1"_s, u"n1"_s}));
    EXPECT_EQ(idsOf(db().accReadAll(AccountingDB::kCustomers())), (QStringList{u"c1"_s, u"c8"_s}));
    EXPECT_EQ(db().readMap(AccountingDB::kCounters()).value("7_INV_2025"_L1), Value(99));
}

TEST_F(Restore, StoresAPlainPasswordOnlyAsItsHash)
{
    const char *file = R"({"pharmacyId":7,"data":{"zr_acc_users":"[{\"id\":\"u1\",\"pharmacyId\":7,\"password\":\"1234\"}]"}})";
    ASSERT_TRUE(restore(QByteArrayView(file)).isOk());
    const Record user = db().recordsOf(AccountingDB::kUsers(), 7).at(0).toMap();
    EXPECT_FALSE(user.contains("password"_L1));
    EXPECT_TRUE(security::verifySecret(u"1234"_s, user.value("passwordHash"_L1).toString()));
}

// Long lists are read in chunks side by side, and files not laid out as the
// writer lays them out are read whole: either way a file gives the same rows,
// and a damaged one the message a reading from its start gives.
struct LongListCase
{
    const char *name;
    qsizetype notARecordAt; // 1-based; 0: every element is a record
    bool strayComma;        // a comma after the last element
    bool escapedLetters;    // the file writes letters of the texts as \u escapes
};

class LongList : public Restore, public ::testing::WithParamInterface<LongListCase>
{};

TEST_P(LongList, GivesTheRowsOrTheMessageOfAReadingFromTheStart)
{
    constexpr qsizetype kCount = 5000;
    QByteArray list = "[";
    for (qsizetype i = 1; i <= kCount; ++i) {
        if (i > 1)
            list += ',';
        list += i == GetParam().notARecordAt ? QByteArray("3")
                                               : "{\"id\":\"n" + QByteArray::number(i) + "\",\"pharmacyId\":7}";
    }
    list += GetParam().strayComma ? ",]" : "]";
    QByteArray quoted = js::toJson(Value(QString::fromUtf8(list)));
    if (GetParam().escapedLetters)
        quoted.replace("\\\"id\\\"", "\\\"\\u0069d\\\"");
    const QByteArray file = "{\"pharmacyId\":7,\"data\":{\"zr_acc_sales\":" + quoted + "}}";

    const acc::OpResult<BackupFile::Restorable> read = BackupFile::read(file, 7);
    if (GetParam().strayComma) {
        EXPECT_EQ(read.msg(), u"ملف غير صالح: محتوى «zr_acc_sales» تالف ولا يُقرأ (%1)"_s.arg(js::parseJson(list).error));
    } else if (GetParam().notARecordAt > 0) {
        EXPECT_EQ(read.msg(), u"ملف غير صالح: في «zr_acc_sales» العنصر رقم %1 ليس سجلًا"_s.arg(GetParam().notARecordAt));
    } else {
        ASSERT_TRUE(read.isOk()) << read.msg().toStdString();
        ASSERT_EQ(read->collections.size(), 1);
        const List rows = read->collections.at(0).rows;
        ASSERT_EQ(rows.size(), kCount);
        for (const qsizetype i : {qsizetype(0), qsizetype(2047), qsizetype(2048), kCount - 1})
            EXPECT_EQ(rows.at(i).toMap().value("id"_L1).toString(), u"n%1"_s.arg(i + 1));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, LongList,
    ::testing::Values(LongListCase{"whole", 0, false, false}, LongListCase{"escaped", 0, false, true},
                      LongListCase{"not_a_record_in_a_later_chunk", 3001, false, false},
                      LongListCase{"not_a_record_read_whole", 3001, false, true},
                      LongListCase{"stray_comma_after_a_bad_element", 10, true, false}),
    [](const ::testing::TestParamInfo<LongListCase> &info) { return std::string(info.param.name); });

struct DamagedCase
{
    const char *name;
    const char *file;
    const char *message;
};

class DamagedFile : public Restore, public ::testing::WithParamInterface<DamagedCase>
{};

TEST_P(DamagedFile, IsRefusedWithItsCauseAndChangesNothing)
{
    const QList<QByteArray> before = wholeBooks();
    EXPECT_EQ(restore(QByteArrayView(GetParam().file)).msg(), QString::fromUtf8(GetParam().message));
    EXPECT_EQ(wholeBooks(), before);
    EXPECT_TRUE(persistence.lists.isEmpty());
    EXPECT_TRUE(persistence.maps.isEmpty());
}

// Each file holds good sales before its fault: they stay out too.
INSTANTIATE_TEST_SUITE_P(
    Files, DamagedFile,
    ::testing::Values(
        DamagedCase{"truncated", R"({"pharmacyId":7,"data":{"zr_acc_sales":"[]")",
                    "ملف غير صالح: unexpected end of text"},
        DamagedCase{"not_json", "نسخة", "ملف غير صالح: unexpected character"},
        DamagedCase{"array", R"([{"data":{}}])", "ملف غير صالح: ملف نسخة احتياطية غير صالح"},
        DamagedCase{"no_data", R"({"app":"vamlor","version":2,"pharmacyId":7})",
                    "ملف غير صالح: ملف نسخة احتياطية غير صالح"},
        DamagedCase{"data_is_text", R"({"pharmacyId":7,"data":"{}"})", "ملف غير صالح: ملف نسخة احتياطية غير صالح"},
        DamagedCase{"other_pharmacy", R"({"pharmacyId":"70","data":{"zr_acc_sales":"[]"}})",
                    "ملف غير صالح: هذه النسخة الاحتياطية تخص صيدلية أخرى — لا يمكن استعادتها في هذا الحساب"},
        DamagedCase{"damaged_entry",
                    R"({"pharmacyId":7,"data":{"zr_acc_sales":"[{\"id\":\"n1\",\"pharmacyId\":7}]","zr_acc_customers":"[{\"id\":"}})",
                    "ملف غير صالح: محتوى «zr_acc_customers» تالف ولا يُقرأ (unexpected end of text)"},
        DamagedCase{"number_for_list",
                    R"({"pharmacyId":7,"data":{"zr_acc_sales":"[{\"id\":\"n1\",\"pharmacyId\":7}]","zr_acc_customers":"5"}})",
                    "ملف غير صالح: محتوى «zr_acc_customers» ليس قائمة سجلات"},
        DamagedCase{"null_for_list", R"({"pharmacyId":7,"data":{"zr_acc_sales":null}})",
                    "ملف غير صالح: محتوى «zr_acc_sales» ليس قائمة سجلات"},
        DamagedCase{"object_for_list", R"({"pharmacyId":7,"data":{"zr_acc_sales":"{\"id\":\"n1\"}"}})",
                    "ملف غير صالح: محتوى «zr_acc_sales» ليس قائمة سجلات"},
        DamagedCase{"element_not_a_record", R"({"pharmacyId":7,"data":{"zr_acc_sales":"[{\"id\":\"n1\",\"pharmacyId\":7},3]"}})",
                    "ملف غير صالح: في «zr_acc_sales» العنصر رقم 2 ليس سجلًا"},
        DamagedCase{"record_without_id", R"({"pharmacyId":7,"data":{"zr_acc_sales":"[{\"id\":\"n1\",\"pharmacyId\":7},{\"pharmacyId\":7,\"totalAmount\":4}]"}})",
                    "ملف غير صالح: في «zr_acc_sales» السجل رقم 2: السجل بلا معرّف"},
        // Two records under one id would both stay in the books.
        DamagedCase{"repeated_id",
                    R"({"pharmacyId":7,"data":{"zr_acc_customers":"[{\"id\":\"c1\",\"pharmacyId\":7,\"name\":\"أ\"},{\"id\":\"c2\",\"pharmacyId\":7},{\"id\":\"c1\",\"pharmacyId\":7,\"name\":\"ب\"}]"}})",
                    "ملف غير صالح: في «zr_acc_customers» السجل c1: معرّفه مكرّر في القائمة"},
        DamagedCase{"infinite_amount", R"({"pharmacyId":7,"data":{"zr_acc_sales":"[{\"id\":\"n1\",\"pharmacyId\":7,\"totalAmount\":1e999}]"}})",
                    "ملف غير صالح: في «zr_acc_sales» السجل n1: قيمة الحقل «totalAmount» ليست رقمًا صالحًا"},
        DamagedCase{"unbalanced_entry",
                    R"({"pharmacyId":7,"data":{"zr_acc_sales":"[]","zr_acc_journal":"[{\"id\":\"je2\",\"pharmacyId\":7,\"lines\":[{\"debit\":10},{\"credit\":4}]}]"}})",
                    "ملف غير صالح: القيد je2 في «zr_acc_journal» غير متوازن (مجموع المدين لا يساوي مجموع الدائن)"},
        DamagedCase{"counter_as_text", R"({"pharmacyId":7,"data":{"zr_acc_sales":"[]","zr_acc_counters":"{\"7_INV_2025\":\"500\"}"}})",
                    "ملف غير صالح: قيمة العدّاد «7_INV_2025» ليست رقمًا صحيحًا صالحًا"},
        DamagedCase{"counters_as_list", R"({"pharmacyId":7,"data":{"zr_acc_counters":"[1]"}})",
                    "ملف غير صالح: محتوى «zr_acc_counters» ليس كائن عدّادات"},
        DamagedCase{"settings_not_an_object", R"({"pharmacyId":7,"data":{"zr_acc_settings":"{\"7\":5}"}})",
                    "ملف غير صالح: إعدادات الصيدلية في «zr_acc_settings» ليست كائنًا"}),
    [](const ::testing::TestParamInfo<DamagedCase> &info) { return std::string(info.param.name); });

TEST_F(Restore, IsRefusedWhileNobodyIsSignedIn)
{
    EXPECT_EQ(BackupFile::read(file_, Value(nullptr)).msg(),
              u"ملف غير صالح: سجّل الدخول بحساب الصيدلية أولاً لاستعادة نسختها الاحتياطية"_s);
}

// The restore's collections are made over a copy of the books before its
// operation; a write that comes in between is not lost under them: the
// books end as a restore made after that write leaves them.
struct WriteMeanwhile
{
    const char *name;
    std::function<void()> write;
    QStringList sales;     // every pharmacy's, after the restore
    QStringList customers;
};
class RestoreAfterAWrite : public Restore, public ::testing::WithParamInterface<WriteMeanwhile> {};

TEST_P(RestoreAfterAWrite, EndsAsARestoreMadeAfterTheWrite)
{
    const WriteMeanwhile &c = GetParam();
    const acc::OpResult<BackupFile::Restorable> file = BackupFile::read(file_, 7);
    ASSERT_TRUE(file.isOk());
    // The restore as it runs: copied, made off the interface thread, the
    // write, then put in place.
    AccountingDB::RestoreLists lists = db().copyForRestore(*file);
    AccountingDB::makeRestore(lists, 7);
    c.write();
    db().restoreBackup(7, *file, u"المالك"_s, lists);
    EXPECT_EQ(idsOf(db().accReadAll(AccountingDB::kSales())), c.sales);
    EXPECT_EQ(idsOf(db().accReadAll(AccountingDB::kCustomers())), c.customers);
    // The restored collections but the log, which each restore adds to.
    const auto restored = [&file] {
        QList<QByteArray> out;
        for (const BackupFile::Restorable::Rows &r : file->collections)
            if (r.key != AccountingDB::kActivity())
                out.append(js::toJson(Value(db().accReadAll(r.key))));
        return out;
    };
    const QList<QByteArray> prepared = restored();
    // The same write, then a restore made at once.
    db().restoreBackup(7, *file, u"المالك"_s);
    EXPECT_EQ(restored(), prepared);
}

INSTANTIATE_TEST_SUITE_P(
    Restore, RestoreAfterAWrite,
    ::testing::Values(
        WriteMeanwhile{"none", [] {}, {u"x1"_s, u"s2"_s, u"s1"_s}, {u"c8"_s, u"c1"_s}},
        WriteMeanwhile{"another_pharmacys_sale",
                       [] { AccountingDB::instance().accPrepend(AccountingDB::kSales(), rec(u"x2"_s, 8, 7)); },
                       {u"x2"_s, u"x1"_s, u"s2"_s, u"s1"_s},
                       {u"c8"_s, u"c1"_s}},
        WriteMeanwhile{"a_sale_of_ours",
                       [] { AccountingDB::instance().accPrepend(AccountingDB::kSales(), rec(u"s4"_s, 7, 1)); },
                       {u"x1"_s, u"s2"_s, u"s1"_s},
                       {u"c8"_s, u"c1"_s}},
        WriteMeanwhile{"a_customer_changed",
                       [] {
                           AccountingDB::instance().accWriteAllLocal(AccountingDB::kCustomers(),
                                                 listOf({rec(u"c9"_s, 8), rec(u"c1"_s, 7, 3)}));
                       },
                       {u"x1"_s, u"s2"_s, u"s1"_s},
                       {u"c9"_s, u"c1"_s}}),
    vamlor::test::CaseName());

// A disk that fails at the n-th write of the restore: the operation rolls
// back whole, whichever write it was. What it holds is the books as they were
// before the restore (each earlier operation was committed).
class FailsAtWrite final : public acc::AccPersistence
{
public:
    explicit FailsAtWrite(int failAt) : failAt_(failAt)
    {
        for (const auto &[name, key] : acc::collectionKeys())
            stored_.insert(key, AccountingDB::instance().accReadAll(key));
    }
    std::optional<js::List> storedList(const QString &key) override { return stored_.value(key); }
    void listWritten(const acc::CollectionChange &) override { count(); }
    void mapWritten(const QString &, const js::Record &) override { count(); }
    SendResult sendDelta(const QString &, const QList<SyncUpsert> &upserts, const QStringList &deletes, DeltaDone,
                         DeltaRejected) override
    {
        return queuedAsOne(u"item"_s, upserts, deletes);
    }
    bool hasInFlight() const override { return false; }
    bool hasQueuedWrites() const override { return false; }
    QSet<QString> queuedEntities(const QString &) const override { return {}; }
    int writes = 0;

private:
    void count()
    {
        if (++writes == failAt_)
            throw std::runtime_error("disk failed");
    }
    int failAt_;
    QHash<QString, js::List> stored_;
};

TEST_F(Restore, AFailureAtAnyWriteLeavesTheBooksAsTheyWere)
{
    db().accPrepend(AccountingDB::kSales(), rec(u"s3"_s, 7, 30));
    db().accRemove(AccountingDB::kCustomers(), u"c1"_s);
    const acc::OpResult<BackupFile::Restorable> file = BackupFile::read(file_, 7);
    ASSERT_TRUE(file.isOk());
    const QList<QByteArray> before = wholeBooks();
    int failAt = 1;
    for (;; ++failAt) {
        FailsAtWrite disk(failAt);
        db().persistence = &disk;
        bool failed = false;
        try {
            db().restoreBackup(7, *file, u"المالك"_s);
        } catch (const acc::AccError &e) {
            failed = true;
            EXPECT_EQ(e.message, AccountingDB::saveFailedMessage());
        }
        db().persistence = &persistence;
        if (!failed)
            break;
        EXPECT_EQ(wholeBooks(), before) << "failure at write " << failAt;
    }
    EXPECT_GT(failAt, 3) << "the collections, the maps and the log are written one by one";
    EXPECT_EQ(idsOf(db().recordsOf(AccountingDB::kSales(), 7)), (QStringList{u"s2"_s, u"s1"_s}));
}

} // namespace
} // namespace vamlor::test::core
