#include "core_fixture.h"

#include "acc/acc_collections.h"
#include "acc/data_export.h"
#include "core/js/js_values.h"
#include "core/js/packed_record.h"

namespace vamlor::test::core {
namespace {

using acc::AccountingDB;
using js::List;
using js::Record;
using js::Value;
using namespace Qt::StringLiterals;

class ExportImport : public CoreStoreTest
{
protected:
    void SetUp() override
    {
        CoreStoreTest::SetUp();
        List sales;
        sales.append(rec(u"s2"_s, 7, 20));
        sales.append(rec(u"x1"_s, 8, 5));
        sales.append(rec(u"s1"_s, 7, 10));
        db().accWriteAll(AccountingDB::kSales(), sales);
        List customers;
        customers.append(rec(u"c1"_s, 7));
        db().accWriteAllLocal(AccountingDB::kCustomers(), customers);
        db().writeMap(AccountingDB::kCounters(), jsonRecord(R"({"7_INV_2025":12,"70_INV_2025":3})"));
        persistence.lists.clear();
        persistence.maps.clear();
    }
};

TEST_F(ExportImport, ExportHoldsOnePharmacyInTableOrder)
{
    const Record e = db().exportBackup(7);
    QStringList keys;
    for (auto it = e.cbegin(); it != e.cend(); ++it)
        keys.append(it.key().toString());
    QStringList expected;
    for (const auto &[name, key] : acc::collectionKeys())
        expected.append(name);
    expected << u"exportedAt"_s << u"pharmacyId"_s;
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(idsOf(e.value("SALES"_L1).toArray()), (QStringList{u"s2"_s, u"s1"_s}));
    EXPECT_EQ(e.value("SETTINGS"_L1).toMap(), Record());
    EXPECT_EQ(e.value("COUNTERS"_L1).toMap(), jsonRecord(R"({"7_INV_2025":12})"));
    EXPECT_EQ(e.value("exportedAt"_L1).toString(), u"2025-03-07T10:00:00.000Z"_s);
    EXPECT_EQ(e.value("pharmacyId"_L1), Value(7));
}

// The file is written a record at a time; its bytes are still those of the
// export's record laid out whole: nested lists and maps, an empty
// collection, other pharmacies' records left out.
TEST_F(ExportImport, TheWrittenFileIsTheExportLaidOutWithIndents)
{
    Record sale = rec(u"s3"_s, 7, 30);
    sale.insert("items"_L1, jsonValue(R"([{"stockId":"i1","qty":2,"tags":[]},{"stockId":"i2","note":"\"ب\"\n"}])"));
    db().accWriteAll(AccountingDB::kSales(), listOf({rec(u"s1"_s, 7, 10), rec(u"x1"_s, 8, 5), sale}));
    db().saveSettings(7, jsonRecord(R"({"taxRate":5,"receipt":{"footer":"شكرًا","lines":[1,2]}})"));
    QByteArray written;
    const bool whole = acc::DataExport::take(db(), 7).write([&](const char *data, std::size_t size) {
        written.append(data, qsizetype(size));
        return true;
    });
    EXPECT_TRUE(whole);
    EXPECT_EQ(written, js::toJson(db().exportBackup(7), js::JsonFormat::Indented));
}

TEST_F(ExportImport, ReimportOfOwnExportChangesNoRecord)
{
    db().saveSettings(7, jsonRecord(R"({"taxRate":5})"));
    persistence.lists.clear();
    // Through JSON text and back, as the file travels.
    const Record file = js::parseJson(js::toJson(db().exportBackup(7), js::JsonFormat::Indented)).value.toMap();
    const List before = db().accReadAll(AccountingDB::kSales());
    db().importBackup(7, file);
    EXPECT_EQ(db().accReadAll(AccountingDB::kSales()), before);
    for (const auto &c : std::as_const(persistence.lists)) {
        EXPECT_TRUE(c.changedIds.isEmpty()) << c.key.toStdString();
        EXPECT_TRUE(c.removedIds.isEmpty()) << c.key.toStdString();
    }
}

// Only the collections the file changes are made again: a re-import of the
// books' own export makes none, a changed sale makes the sales alone, and
// so does a sale the books lack or an id the file repeats.
TEST_F(ExportImport, OnlyTheCollectionsTheFileChangesAreMadeAgain)
{
    const Record own = js::parseJson(js::toJson(db().exportBackup(7))).value.toMap();
    const auto made = [](const Record &file) {
        acc::OpResult<AccountingDB::ImportPlan> plan = AccountingDB::prepareImport(db().copyForImport(), 7, file);
        EXPECT_TRUE(plan.isOk()) << plan.msg().toStdString();
        QStringList keys;
        for (const AccountingDB::PreparedList &list : plan.value().lists)
            keys.append(list.key);
        return keys;
    };
    const auto withSales = [&own](const List &sales) {
        Record file = own;
        file.insert(u"SALES"_s, sales);
        return file;
    };
    EXPECT_EQ(made(own), QStringList());
    EXPECT_EQ(made(withSales(listOf({rec(u"s2"_s, 7, 20), rec(u"s1"_s, 7, 11)}))), QStringList{AccountingDB::kSales()});
    EXPECT_EQ(made(withSales(listOf({rec(u"s2"_s, 7, 20), rec(u"s3"_s, 7, 1)}))), QStringList{AccountingDB::kSales()});
    EXPECT_EQ(made(withSales(listOf({rec(u"s2"_s, 7, 20), rec(u"s2"_s, 7, 20)}))), QStringList{AccountingDB::kSales()});
}

// The import is checked and made over copies of the books before it is put
// in place; a write that comes in between is not lost under it: the books
// end as an import made after that write leaves them.
TEST_F(ExportImport, AWriteWhileTheImportIsMadeEndsAsAnImportAfterIt)
{
    db().accWriteAll(AccountingDB::kSales(), listOf({rec(u"s1"_s, 7, 1), rec(u"x1"_s, 8, 2)}));
    const Record file =
        jsonRecord(R"({"pharmacyId":7,"SALES":[{"id":"s1","pharmacyId":7,"amount":5},{"id":"s2","pharmacyId":7}]})");
    for (const bool writeMeanwhile : {false, true}) {
        SCOPED_TRACE(writeMeanwhile ? "a sale written meanwhile" : "nothing written meanwhile");
        const List start = db().accReadAll(AccountingDB::kSales());
        acc::OpResult<AccountingDB::ImportPlan> plan =
            AccountingDB::prepareImport(db().copyForImport(), 7, file);
        ASSERT_TRUE(plan.isOk());
        if (writeMeanwhile)
            db().accPrepend(AccountingDB::kSales(), rec(u"x2"_s, 8, 3));
        ASSERT_TRUE(db().importPrepared(7, file, plan.value()).isOk());
        const List prepared = db().accReadAll(AccountingDB::kSales());
        // The same again at once, from the books before the import.
        db().accWriteAll(AccountingDB::kSales(), start);
        if (writeMeanwhile)
            db().accPrepend(AccountingDB::kSales(), rec(u"x2"_s, 8, 3));
        ASSERT_TRUE(db().importBackup(7, file).isOk());
        EXPECT_EQ(prepared, db().accReadAll(AccountingDB::kSales()));
        EXPECT_EQ(idsOf(prepared), writeMeanwhile ? (QStringList{u"x2"_s, u"s1"_s, u"x1"_s, u"s2"_s})
                                                  : (QStringList{u"s1"_s, u"x1"_s, u"s2"_s}));
        db().accWriteAll(AccountingDB::kSales(), listOf({rec(u"s1"_s, 7, 1), rec(u"x1"_s, 8, 2)}));
    }
}

// A packed collection the import changes is made by editing its copy in
// place, never decoded whole; it must end as the write of the whole list
// leaves it: the same rows, the same change for the disk and the server.
TEST_F(ExportImport, EditsOfAPackedCollectionLeaveWhatTheWholeListWrites)
{
    const Record changed = rec(u"s1"_s, 7, 11);
    const Record added = rec(u"s9"_s, 7, 4);
    AccountingDB::PreparedList edited = db().copyForWrite(AccountingDB::kSales());
    ASSERT_TRUE(edited.collection.packed);
    ASSERT_TRUE(AccountingDB::prepareEdits(edited, {{2, changed}}, listOf({added})));
    std::vector<AccountingDB::PreparedList> made{db().copyForWrite(AccountingDB::kSales())};
    made.front().records = db().accReadAll(AccountingDB::kSales());
    made.front().records[2] = changed;
    made.front().records.append(added);
    AccountingDB::prepareLists(made);
    const acc::CollectionChange &a = edited.change;
    const acc::CollectionChange &b = made.front().change;
    EXPECT_EQ(a.changedIds, b.changedIds);
    EXPECT_EQ(a.changedRecords, b.changedRecords);
    EXPECT_EQ(a.removedIds, b.removedIds);
    EXPECT_EQ(a.newAtFront, b.newAtFront);
    EXPECT_EQ(a.wholeList, b.wholeList);
    EXPECT_TRUE(a.previous == b.previous);
    const auto rows = [](const AccountingDB::PreparedList &p) {
        List out;
        for (const QByteArray &row : p.collection.rows)
            out.append(js::unpackRecord(row));
        return out;
    };
    EXPECT_EQ(rows(edited), rows(made.front()));
    EXPECT_EQ(idsOf(rows(edited)), (QStringList{u"s2"_s, u"x1"_s, u"s1"_s, u"s9"_s}));
    // Edits the copy cannot take in place (a record not at the place of its
    // id, an id it holds already) leave it to the whole list.
    AccountingDB::PreparedList other = db().copyForWrite(AccountingDB::kSales());
    EXPECT_FALSE(AccountingDB::prepareEdits(other, {{0, changed}}, {}));
    EXPECT_FALSE(AccountingDB::prepareEdits(other, {}, listOf({rec(u"x1"_s, 7, 1)})));
    EXPECT_TRUE(other.change.changedIds.isEmpty());
}

TEST_F(ExportImport, NoticeSaysTheImportedCollectionsWereReplaced)
{
    QList<acc::BooksChange> told;
    db().onCommitted = [&told](const acc::BooksChange &c) { told.append(c); };
    db().importBackup(7, jsonRecord(R"({"pharmacyId":7,"SALES":[{"id":"s9","pharmacyId":7,"amount":3}]})"));
    db().accPrepend(AccountingDB::kSales(), rec(u"s10"_s, 7, 4));
    db().onCommitted = nullptr;
    ASSERT_EQ(told.size(), 2);
    EXPECT_TRUE(told.at(0).replaces(AccountingDB::kSales()));
    EXPECT_TRUE(told.at(0).idsOf(AccountingDB::kSales()).changed.contains(u"s9"_s));
    // An ordinary write names its ids and replaces nothing.
    EXPECT_FALSE(told.at(1).replaces(AccountingDB::kSales()));
}

struct RefusalCase
{
    const char *name;
    const char *file;
    const char *message;
};

class ImportRefusal : public ExportImport, public ::testing::WithParamInterface<RefusalCase>
{};

TEST_P(ImportRefusal, ChangesNothing)
{
    const List before = db().accReadAll(AccountingDB::kSales());
    EXPECT_EQ(db().importBackup(7, jsonRecord(GetParam().file)).msg(), QString::fromUtf8(GetParam().message));
    EXPECT_EQ(db().accReadAll(AccountingDB::kSales()), before);
    EXPECT_TRUE(persistence.lists.isEmpty());
    EXPECT_TRUE(persistence.maps.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Import, ImportRefusal,
    ::testing::Values(
        RefusalCase{"other_pharmacy", R"({"pharmacyId":8,"SALES":[{"id":"n1"}]})",
                    "هذا الملف يخص صيدلية أخرى — لا يمكن استيراده في هذا الحساب"},
        RefusalCase{"other_pharmacy_prefix", R"({"pharmacyId":"70","SALES":[{"id":"n1"}]})",
                    "هذا الملف يخص صيدلية أخرى — لا يمكن استيراده في هذا الحساب"},
        RefusalCase{"no_pharmacy", R"({"SALES":[{"id":"n1"}],"COUNTERS":{"7_INV_2025":99}})",
                    "هذا الملف لا يذكر الصيدلية التي صدر منها — لا يمكن استيراده"},
        RefusalCase{"null_pharmacy", R"({"pharmacyId":null,"SALES":[{"id":"n1"}]})",
                    "هذا الملف لا يذكر الصيدلية التي صدر منها — لا يمكن استيراده"},
        // What the file holds is checked as a whole before anything is
        // written: the sales and settings before the fault stay out too.
        RefusalCase{"unbalanced_journal_entry",
                    R"({"pharmacyId":7,"SALES":[{"id":"n1","totalAmount":10}],"SETTINGS":{"7":{"taxRate":9}},
                        "JOURNAL":[{"id":"je1","lines":[{"account":"1010","debit":10},{"account":"4010","credit":10}]},
                                   {"id":"je2","lines":[{"account":"1010","debit":10},{"account":"4010","credit":4}]}]})",
                    "تعذّر استيراد الملف — لم يُغيَّر شيء: القيد je2 في «JOURNAL» غير متوازن (مجموع المدين لا يساوي مجموع الدائن)"},
        RefusalCase{"infinite_journal_line",
                    R"({"pharmacyId":7,"SALES":[{"id":"n1"}],
                        "JOURNAL":[{"id":"je1","lines":[{"account":"1010","debit":1e999},{"account":"4010","credit":1e999}]}]})",
                    "تعذّر استيراد الملف — لم يُغيَّر شيء: في «JOURNAL» السجل je1: قيمة الحقل «lines[1].debit» ليست رقمًا صالحًا"},
        RefusalCase{"infinite_amount", R"({"pharmacyId":7,"SALES":[{"id":"n1","totalAmount":1e999}]})",
                    "تعذّر استيراد الملف — لم يُغيَّر شيء: في «SALES» السجل n1: قيمة الحقل «totalAmount» ليست رقمًا صالحًا"},
        // An id the books cannot file a record under, as a restore refuses it.
        RefusalCase{"supplier_id_an_object",
                    R"({"pharmacyId":7,"SALES":[{"id":"n1"}],"SUPPLIERS":[{"id":"s1","name":"أ"},{"id":{"x":1},"name":"ب"}]})",
                    "تعذّر استيراد الملف — لم يُغيَّر شيء: في «SUPPLIERS» السجل رقم 2: السجل بلا معرّف"},
        RefusalCase{"supplier_id_a_list", R"({"pharmacyId":7,"SALES":[{"id":"n1"}],"SUPPLIERS":[{"id":["s",1]}]})",
                    "تعذّر استيراد الملف — لم يُغيَّر شيء: في «SUPPLIERS» السجل رقم 1: السجل بلا معرّف"},
        RefusalCase{"infinity_text_amount",
                    R"({"pharmacyId":7,"SALES":[{"id":"n1"}],"EXPENSES":[{"id":"ex1","amount":"Infinity"}]})",
                    "تعذّر استيراد الملف — لم يُغيَّر شيء: في «EXPENSES» السجل ex1: قيمة الحقل «amount» ليست رقمًا صالحًا"},
        RefusalCase{"word_in_line_qty",
                    R"({"pharmacyId":7,"SALES":[{"id":"n1","items":[{"stockId":"st1","qty":"ثلاثة"}]}]})",
                    "تعذّر استيراد الملف — لم يُغيَّر شيء: في «SALES» السجل n1: قيمة الحقل «items[1].qty» ليست رقمًا صالحًا"},
        RefusalCase{"infinity_counter",
                    R"({"pharmacyId":7,"SALES":[{"id":"n1"}],"COUNTERS":{"7_INV_2025":"Infinity"}})",
                    "تعذّر استيراد الملف — لم يُغيَّر شيء: قيمة العدّاد «7_INV_2025» ليست رقمًا صحيحًا صالحًا"},
        RefusalCase{"overflowing_counter", R"({"pharmacyId":7,"SALES":[{"id":"n1"}],"COUNTERS":{"7_INV_2025":1e999}})",
                    "تعذّر استيراد الملف — لم يُغيَّر شيء: قيمة العدّاد «7_INV_2025» ليست رقمًا صحيحًا صالحًا"},
        // Numbering reads a text counter as 0: the counter would go down and
        // invoice numbers would repeat.
        RefusalCase{"counter_as_text", R"({"pharmacyId":7,"SALES":[{"id":"n1"}],"COUNTERS":{"7_INV_2025":"500"}})",
                    "تعذّر استيراد الملف — لم يُغيَّر شيء: قيمة العدّاد «7_INV_2025» ليست رقمًا صحيحًا صالحًا"},
        RefusalCase{"fractional_counter", R"({"pharmacyId":7,"SALES":[{"id":"n1"}],"COUNTERS":{"7_INV_2025":20.5}})",
                    "تعذّر استيراد الملف — لم يُغيَّر شيء: قيمة العدّاد «7_INV_2025» ليست رقمًا صحيحًا صالحًا"}),
    vamlor::test::CaseName());

TEST_F(ExportImport, MergesByIdAndNeverDeletes)
{
    const auto result = *db().importBackup(u"7"_s.toInt(), jsonRecord(R"({"pharmacyId":"7",
        "SALES":[{"id":"s1","pharmacyId":7,"amount":11},{"id":"n1","amount":1},{"id":"f1","pharmacyId":9},
                 {"amount":3},"junk",{"id":"x1","pharmacyId":7,"amount":6}],
        "PURCHASES":{"id":"ignored"},
        "COUNTERS":{"7_INV_2025":5,"7_RV_2025":2},
        "SETTINGS":{"7":{"taxRate":9}}})"));
    EXPECT_EQ(result.skippedCustomers, 0);
    const List sales = db().accReadAll(AccountingDB::kSales());
    // s1 replaced in place, the new n1 and x1 appended; another pharmacy's
    // x1 is untouched, since the file's x1 is taken as this pharmacy's.
    EXPECT_EQ(idsOf(sales), (QStringList{u"s2"_s, u"x1"_s, u"s1"_s, u"n1"_s, u"x1"_s}));
    EXPECT_EQ(js::nb(sales.at(2).toMap().value("amount"_L1)), 11);
    EXPECT_EQ(sales.at(1).toMap().value("pharmacyId"_L1), Value(8));
    EXPECT_EQ(sales.at(3).toMap().value("pharmacyId"_L1), Value(7));
    EXPECT_EQ(db().counters.value("7_INV_2025"_L1), Value(12));
    EXPECT_EQ(db().counters.value("7_RV_2025"_L1), Value(2));
    EXPECT_EQ(db().getSettings(7).value("taxRate"_L1), Value(9));
    EXPECT_EQ(db().getSettings(7).size(), 13);
    EXPECT_TRUE(db().accReadAll(AccountingDB::kPurchases()).isEmpty());
}

TEST_F(ExportImport, CustomersAreSkippedWithANotice)
{
    const auto result = *db().importBackup(7, jsonRecord(R"({"pharmacyId":7,
        "CUSTOMERS":[{"id":"c1","name":"changed"},{"id":"c9","name":"new"},{"id":"c8","pharmacyId":8}]})"));
    EXPECT_EQ(result.skippedCustomers, 2);
    EXPECT_EQ(result.notice, u"لم يُستورد 2 من العملاء: بيانات العملاء تُحفظ على الخادم ولا تُستورد من ملف"_s);
    EXPECT_EQ(idsOf(db().accReadAll(AccountingDB::kCustomers())), QStringList{u"c1"_s});
    EXPECT_TRUE(persistence.lists.isEmpty());
}

TEST_F(ExportImport, CountersOfOtherPharmaciesAndLowerOnesAreLeftAlone)
{
    // Only this pharmacy's counters are read, and a lower one keeps ours.
    db().importBackup(7, jsonRecord(R"({"pharmacyId":7,"COUNTERS":{"7_INV_2025":3,"8_INV_2025":"junk"}})"));
    EXPECT_EQ(db().counters.value("7_INV_2025"_L1), Value(12));
    EXPECT_TRUE(db().counters.value("8_INV_2025"_L1).isUndefined());
}

TEST_F(ExportImport, AnImportedPlainPasswordIsStoredOnlyAsItsHash)
{
    db().importBackup(7, jsonRecord(R"({"pharmacyId":7,"USERS":[
        {"id":"usr1","name":"سامر","password":"1234"},
        {"id":"usr2","name":"ريم","passwordHash":"kept","password":null}]})"));
    const List users = db().accReadAll(AccountingDB::kUsers());
    ASSERT_EQ(users.size(), 2);
    const Record first = users.at(0).toMap();
    EXPECT_FALSE(first.contains("password"_L1));
    EXPECT_TRUE(security::verifySecret(u"1234"_s, first.value("passwordHash"_L1).toString()));
    EXPECT_EQ(users.at(1).toMap().value("passwordHash"_L1), Value(u"kept"_s));
    // Neither the local rows nor the upload ever saw the plain text.
    for (const auto &c : std::as_const(persistence.lists))
        EXPECT_FALSE(QString::fromUtf8(js::toJson(c.list)).contains(u"1234"_s)) << c.key.toStdString();
    for (const auto &d : std::as_const(persistence.deltas))
        for (const auto &u : d.upserts)
            EXPECT_FALSE(QString::fromUtf8(u.json).contains(u"1234"_s));
}

struct FileNameCase
{
    const char *name;
    Value pid;
    const char *file;
};

class ExportFileName : public CoreStoreTest, public ::testing::WithParamInterface<FileNameCase>
{};

TEST_P(ExportFileName, StaysInTheDownloadsFolder)
{
    // 2025-03-07T10:00Z is the 7th in every time zone the tests run in.
    EXPECT_EQ(AccountingDB::exportFileName(GetParam().pid), QString::fromUtf8(GetParam().file));
}

INSTANTIATE_TEST_SUITE_P(Export, ExportFileName,
                         ::testing::Values(FileNameCase{"number", Value(7), "صيدلية-7-2025-03-07.json"},
                                           FileNameCase{"path_in_id", Value(u"../../etc/x"_s),
                                                        "صيدلية-.._.._etc_x-2025-03-07.json"},
                                           FileNameCase{"windows_path", Value(u"a\\b:c"_s),
                                                        "صيدلية-a_b_c-2025-03-07.json"}),
                         vamlor::test::CaseName());

} // namespace
} // namespace vamlor::test::core
