// The pharmacy data export and import of the settings page: the export file
// (its name, two-space JSON, readable by the owner only) merged back into
// the books with a line in the activity log; files that are not JSON, not an
// object, unreadable or another pharmacy's are refused and change nothing;
// an export the disk cannot take says so.

#include "settings_fixture.h"

#include "acc/admin_book.h"
#include "acc/collection_keys.h"
#include "core/files/downloads.h"
#include "core/js/json.h"
#include "models/settings/import_file.h"
#include "models/settings/pharmacy_data.h"
#include "support/pool_hold.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

using namespace vamlor;
using namespace vamlor::test::settings;
using models::PharmacyData;

namespace {

class PharmacyDataTest : public SettingsTest<>
{
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        ASSERT_TRUE(downloads_.isValid());
        files::setDownloadFolderOverride(downloads_.path());
    }
    void TearDown() override
    {
        files::setDownloadFolderOverride(QString());
        SettingsTest::TearDown();
    }
    QString write(const char *name, const QByteArray &bytes) const
    {
        const QString path = QDir(downloads_.path()).filePath(QString::fromUtf8(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    static acc::OpResult<QString> import(const QString &path)
    {
        return finish(PharmacyData::importFile(kPid, path));
    }
    static qsizetype branchCount() { return db().getBranches(kPid).size(); }
    static qsizetype logCount() { return db().getActivityLog(kPid).size(); }

    QTemporaryDir downloads_;
};

TEST_F(PharmacyDataTest, AnExportReadableByTheOwnerOnlyMergesBackWithALineInTheLog)
{
    db().addBranch(kPid, s("فرع المزة"), Value(s("المزة")));
    patch(R"({"name":"صيدلية الشفاء"})");
    const acc::OpResult<QString> saved = finish(PharmacyData::exportData(kPid));
    ASSERT_TRUE(saved.isOk()) << saved.msg().toStdString();
    const QFileInfo file(saved.value());
    EXPECT_EQ(file.fileName(), s("صيدلية-7-2026-03-20.json"));
    EXPECT_EQ(file.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                                    QFileDevice::WriteOther),
              QFileDevice::Permissions());
    QFile f(file.filePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("{\n  \"")) << "two-space indent";
    const js::JsonParseResult parsed = js::parseJson(bytes);
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(parsed.value.toMap().value(QStringLiteral("pharmacyId")), kPid);

    // The books lose the branch and the name; the import brings both back.
    clean();
    ASSERT_EQ(branchCount(), 0);
    const acc::OpResult<QString> imported = import(file.filePath());
    ASSERT_TRUE(imported.isOk()) << imported.msg().toStdString();
    EXPECT_EQ(branchCount(), 1);
    EXPECT_EQ(stored().value(QStringLiteral("name")), Value(s("صيدلية الشفاء")));
    const List log = db().getActivityLog(kPid);
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log.at(0).toMap().value(QStringLiteral("action")), Value(PharmacyData::importAction()));
    EXPECT_EQ(PharmacyData::exportedLine(localMs(2026, 3, 20, 14, 5, 9)),
              s("تم التصدير: 20\u200f/3\u200f/2026، 2:05:09 م"));
}

// The file is made off a copy of the books on the pool: it is the books'
// own export, byte for byte, settings (till password's hash included) and
// counters as well.
TEST_F(PharmacyDataTest, TheFileIsTheBooksExport)
{
    db().addBranch(kPid, s("فرع المزة"), Value(s("المزة")));
    patch(R"({"name":"صيدلية الشفاء","tillPassword":"4321"})");
    db().nextInvoiceNumber(kPid);
    const acc::OpResult<QString> saved = finish(PharmacyData::exportData(kPid));
    ASSERT_TRUE(saved.isOk()) << saved.msg().toStdString();
    QFile f(saved.value());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), js::toJson(js::Value(db().exportBackup(kPid)), js::JsonFormat::Indented));
}

struct BadFile
{
    const char *name;
    const char *bytes;
    const char *message;
};

class ImportRefusal : public PharmacyDataTest, public ::testing::WithParamInterface<BadFile>
{};

TEST_P(ImportRefusal, ChangesNothing)
{
    const BadFile c = GetParam();
    db().addBranch(kPid, s("فرع"), Value(QString()));
    const acc::OpResult<QString> refused = import(write("in.json", QByteArray(c.bytes)));
    EXPECT_FALSE(refused.isOk());
    EXPECT_EQ(refused.msg(), QString::fromUtf8(c.message)) << c.name;
    EXPECT_EQ(branchCount(), 1);
    EXPECT_EQ(logCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ImportRefusal,
    ::testing::Values(BadFile{"not json", "hello", "ملف غير صالح"}, BadFile{"an array", "[1,2]", "ملف غير صالح"},
                      BadFile{"a number", "42", "ملف غير صالح"}, BadFile{"not utf-8", "{\"a\":\"\xff\"}", "ملف غير صالح"},
                      BadFile{"truncated", "{\"pharmacyId\":7,\"BRANCHES\":[", "ملف غير صالح"},
                      BadFile{"another pharmacy", R"({"pharmacyId":8,"BRANCHES":[]})",
                              "هذا الملف يخص صيدلية أخرى — لا يمكن استيراده في هذا الحساب"}));

// Another pharmacy signed in while the import was read and checked: the
// file is refused, as that pharmacy's would be, and nothing is written.
TEST_F(PharmacyDataTest, AnImportRefusedWhenAnotherPharmacySignedInMeanwhile)
{
    const QString path = write("in.json", R"({"pharmacyId":7,"BRANCHES":[{"id":"b1","pharmacyId":7,"name":"فرع"}]})");
    // The pool is held: the import waits for its file to be read while the
    // other pharmacy signs in.
    test::PoolHold pool;
    QCoro::Task<acc::OpResult<QString>> importing = PharmacyData::importFile(kPid, path);
    const Value before = db().pharmacyId;
    db().pharmacyId = Value(8);
    pool.release();
    const acc::OpResult<QString> refused = finish(std::move(importing));
    db().pharmacyId = before;
    EXPECT_EQ(refused.msg(), acc::AdminBook::otherPharmacyFileMessage());
    EXPECT_EQ(branchCount(), 0);
    EXPECT_EQ(logCount(), 0);
    // Signed in as before, the same file is taken.
    ASSERT_TRUE(import(path).isOk());
    EXPECT_EQ(branchCount(), 1);
}

// The file is read a piece at a time: whatever the pieces, a record cut
// between two of them reads whole, and every entry comes out as the file
// decoded at once gives it.
TEST_F(PharmacyDataTest, AFileReadInPiecesGivesWhatItHoldsWhole)
{
    db().addBranch(kPid, s("فرع \"المزة\" ]},[{"), Value(s("المزة")));
    db().addBranch(kPid, s("فرع الميدان"), Value(s("\\ الميدان\n")));
    patch(R"({"name":"صيدلية الشفاء"})");
    const QByteArray bytes = js::toJson(js::Value(db().exportBackup(kPid)), js::JsonFormat::Indented);
    const QString path = write("export.json", bytes);
    const js::Record whole = js::parseJson(bytes).value.toMap();
    for (const qsizetype piece : {qsizetype(1), qsizetype(7), qsizetype(64), bytes.size()}) {
        js::Record read;
        acc::AdminBook::ImportSource::Visitor visit;
        visit.listBegins = [&](const QString &name) { read.insert(name, js::List()); };
        visit.element = [&](const QString &name, qsizetype index, const Value &element) {
            js::List list = read.value(name).toArray();
            EXPECT_EQ(index, list.size());
            list.append(element);
            read.insert(name, list);
        };
        visit.value = [&](const QString &name, const Value &value) { read.insert(name, value); };
        EXPECT_EQ(models::ImportFile(path, piece).read(visit), std::nullopt);
        EXPECT_EQ(read, whole) << "pieces of " << piece;
    }
}

// A fault in the last record of a large collection refuses the file as a
// fault in its first would: nothing read before it is written.
TEST_F(PharmacyDataTest, AFaultLateInALargeCollectionRefusesTheWholeFile)
{
    db().addBranch(kPid, s("فرع"), Value(QString()));
    QByteArray file = R"({"pharmacyId":7,"BRANCHES":[{"id":"b9","pharmacyId":7,"name":"فرع جديد"}],)"
                      R"("SETTINGS":{"7":{"name":"اسم آخر"}},"EXPENSES":[)";
    constexpr int kExpenses = 3000;
    for (int i = 1; i <= kExpenses; ++i)
        file += QByteArray(i > 1 ? "," : "") + R"({"id":"ex)" + QByteArray::number(i) + R"(","pharmacyId":7,"amount":)" +
                (i < kExpenses ? QByteArray::number(i) : QByteArray(R"("Infinity")")) + "}";
    file += "]}";
    const acc::OpResult<QString> refused = import(write("late.json", file));
    EXPECT_EQ(refused.msg(),
              s("تعذّر استيراد الملف — لم يُغيَّر شيء: في «EXPENSES» السجل ex3000: قيمة الحقل «amount» ليست رقمًا صالحًا"));
    EXPECT_EQ(branchCount(), 1);
    EXPECT_EQ(logCount(), 0);
    EXPECT_EQ(db().accCount(acc::CollectionKeys::kExpenses()), 0);
    EXPECT_NE(stored().value(QStringLiteral("name")), Value(s("اسم آخر")));
}

TEST_F(PharmacyDataTest, AFileThatCannotBeReadIsRefused)
{
    const acc::OpResult<QString> refused = import(QDir(downloads_.path()).filePath(QStringLiteral("gone.json")));
    EXPECT_EQ(refused.msg(), s("تعذّرت قراءة الملف"));
    EXPECT_EQ(logCount(), 0);
}

TEST_F(PharmacyDataTest, AnExportTheDiskCannotTakeSaysSo)
{
    // A folder where the file should go cannot be replaced by a file.
    ASSERT_TRUE(QDir(downloads_.path()).mkdir(acc::AdminBook::exportFileName(kPid)));
    const acc::OpResult<QString> saved = finish(PharmacyData::exportData(kPid));
    EXPECT_FALSE(saved.isOk());
    EXPECT_TRUE(saved.msg().startsWith(s("تعذّر حفظ ملف التصدير: "))) << saved.msg().toStdString();
}

} // namespace
