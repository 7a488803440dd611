/*
 * Checks how a proposed name is turned into a plain file name and how content is then saved under
 * it in the download folder. The naming cases run on text alone, while the saving cases redirect
 * the folder to a temporary directory for the length of each test. Saving is a coroutine:
 * waitFor() is used where it should succeed, and settle() where the exception itself is examined.
 * Private files are also checked for their permissions and for keeping the earlier content when
 * writing fails.
 */
#include "core/files/downloads.h"

#include "support/settle.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

using namespace vamlor::files;

namespace {

struct NameCase
{
    const char *name;
    QString input;
    QString expected;
};

class SafeFileName : public ::testing::TestWithParam<NameCase>
{
};

TEST_P(SafeFileName, StaysInsideTheFolder)
{
    const QString out = safeFileName(GetParam().input);
    EXPECT_EQ(out, GetParam().expected);
    // These checks repeat the rule apart from the exact text, so a row added with a wrong expected
    // value still cannot let a separator through.
    EXPECT_FALSE(out.contains(u'/'));
    EXPECT_FALSE(out.contains(u'\\'));
    EXPECT_NE(out, QStringLiteral(".."));
}

// Each forbidden character becomes one underscore and runs are not merged: in b?"c the two
// characters give b__c. Dots stay, so "../../etc/passwd" becomes ".._.._etc_passwd", harmless once
// the slashes are gone. Names with nothing left but dots or blanks become "download".
INSTANTIATE_TEST_SUITE_P(
    Downloads, SafeFileName,
    ::testing::Values(
        NameCase{"plain", QStringLiteral("report.csv"), QStringLiteral("report.csv")},
        NameCase{"arabic_letters_kept", QStringLiteral("كشف حساب أحمد.csv"), QStringLiteral("كشف حساب أحمد.csv")},
        NameCase{"parent_folder_with_slashes", QStringLiteral("../../etc/passwd"), QStringLiteral(".._.._etc_passwd")},
        NameCase{"parent_folder_with_backslashes", QStringLiteral("..\\..\\boot.ini"),
                 QStringLiteral(".._.._boot.ini")},
        NameCase{"drive_and_reserved_characters", QStringLiteral("C:\\a*b?\"c\"<d>|e.csv"),
                 QStringLiteral("C__a_b__c__d__e.csv")},
        NameCase{"control_characters", QStringLiteral("a\nb\tc\u0001d\u007F.csv"), QStringLiteral("a_b_c_d_.csv")},
        NameCase{"blanks_trimmed", QStringLiteral("  name.csv  "), QStringLiteral("name.csv")},
        NameCase{"only_dots", QStringLiteral(".."), QStringLiteral("download")},
        NameCase{"single_dot", QStringLiteral("."), QStringLiteral("download")},
        NameCase{"empty", QString(), QStringLiteral("download")},
        NameCase{"only_blanks", QStringLiteral("   "), QStringLiteral("download")}),
    vamlor::test::CaseName());

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. A file that does
// not open is reported, and reading it then gives empty content.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

class SaveDownload : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        setDownloadFolderOverride(dir_.path());
    }
    // The override outlives the fixture object, so it is taken back here, before dir_ is destroyed
    // and deletes its folder.
    void TearDown() override { setDownloadFolderOverride(QString()); }

    QTemporaryDir dir_;
};

TEST_F(SaveDownload, WritesIntoTheFolderAndReturnsThePath)
{
    const QString path = QCoro::waitFor(saveDownload(QStringLiteral("مبيعات.csv"), "a,b\n1,2\n"));
    // The returned path may use the platform's own separators, so it is normalised before the
    // comparison.
    EXPECT_EQ(QDir::fromNativeSeparators(path), QDir(dir_.path()).filePath(QStringLiteral("مبيعات.csv")));
    EXPECT_EQ(readFile(path), "a,b\n1,2\n");
}

TEST_F(SaveDownload, SecondSaveUnderTheSameNameReplacesTheFirst)
{
    // The first content is longer on purpose: if the file were overwritten without being cut, its
    // tail would remain after "second".
    QCoro::waitFor(saveDownload(QStringLiteral("list.csv"), "first, longer content"));
    const QString path = QCoro::waitFor(saveDownload(QStringLiteral("list.csv"), "second"));
    EXPECT_EQ(readFile(path), "second");
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files), QStringList{QStringLiteral("list.csv")}) << "no leftovers";
}

TEST_F(SaveDownload, NameFromDataCannotLeaveTheFolder)
{
    const QString path = QCoro::waitFor(saveDownload(QStringLiteral("../escaped.csv"), "x"));
    // Compares the parent folder of the result, which would be one level higher if the ".." had
    // taken effect.
    EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(dir_.path()).absoluteFilePath());
    EXPECT_FALSE(QFile::exists(QDir(dir_.path()).filePath(QStringLiteral("../escaped.csv"))));
}

TEST_F(SaveDownload, AnOwnerOnlyFileIsNeverReadableByOthers)
{
    constexpr QFileDevice::Permissions kOwner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const QString target = QDir(dir_.path()).filePath(QStringLiteral("books.json"));
    // An earlier file and a stale temporary one, both readable by anyone.
    for (const QString &path : QStringList{target, target + QStringLiteral(".tmp")}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
        f.close();
        // Both files start out readable by group and others, so a save that merely reused either
        // one would keep those rights and fail below.
        ASSERT_TRUE(f.setPermissions(kOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    }
    const QString path = QCoro::waitFor(savePrivateDownload(QStringLiteral("books.json"), "{}"));
    EXPECT_EQ(readFile(path), "{}");
    // Qt also reports the rights of the current user as separate bits. They are masked out so that
    // only owner, group and others are compared.
    EXPECT_EQ(QFileInfo(path).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser), kOwner);
}

// A file written in pieces by its content's function; a function that could
// not write it all is a failure, and the earlier file stays whole.
TEST_F(SaveDownload, APrivateFileWrittenInPiecesOrNotAtAll)
{
    const auto inPieces = [](QIODevice &file) {
        // write() returns the number of bytes taken, 5 for the first piece and 2 for the second,
        // so a short write makes the function return false.
        return file.write("{\"a\":") == 5 && file.write("1}") == 2;
    };
    const QString path = QCoro::waitFor(savePrivateDownload(QStringLiteral("books.json"), inPieces));
    EXPECT_EQ(readFile(path), "{\"a\":1}");

    // Writes a first piece and then reports failure, so there is partial content that must not end
    // up in the target.
    const auto halfWay = [](QIODevice &file) {
        file.write("{\"b\":");
        return false;
    };
    const auto failed = vamlor::test::settle(savePrivateDownload(QStringLiteral("books.json"), halfWay));
    EXPECT_TRUE(failed.errorAs<std::runtime_error>().has_value());
    // Still the content of the first save: the failed one must not have touched the finished file.
    EXPECT_EQ(readFile(path), "{\"a\":1}");
}

TEST_F(SaveDownload, WriteFailureReachesTheCaller)
{
    // A folder where the file should be cannot be replaced by a file.
    ASSERT_TRUE(QDir(dir_.path()).mkdir(QStringLiteral("taken.csv")));
    const auto result = vamlor::test::settle(saveDownload(QStringLiteral("taken.csv"), "x"));
    EXPECT_TRUE(result.errorAs<std::runtime_error>().has_value());
}

} // namespace
