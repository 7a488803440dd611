/*
 * Checks the preference store against real files: a test plants bytes in a temporary folder,
 * builds a store on them, and compares both the values it returns and the exact bytes left on
 * disk. A store built without a path works on prefs.json in the current data folder, so the
 * planting has to come before the store's first read. Changes show in memory at once but reach the
 * file through tasks, which is why the file is compared only after a wait. Later cases swap the
 * process-wide folder override or secret protector and must put it back before they end.
 */
#include "core/settings/local_prefs.h"

#include "core/js/json.h"
#include "core/platform/data_folder.h"
#include "core/platform/secret_protector.h"
#include "support/temp_data_folder.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace vamlor::settings {
namespace {

// Gives a marker text when the file cannot be opened, so that a missing file and an existing file
// of zero bytes compare as different.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Creates the parent folder first and replaces any earlier content. The fatal assertion needs a
// void function and leaves only this helper, so the calling test runs on after a failure. Closing
// happens when the QFile goes out of scope, before the caller builds its store.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

class LocalPrefsTest : public ::testing::Test
{
protected:
    // The same path that a store built without arguments uses, which lets a test plant a file for
    // it.
    QString prefsPath() const { return folder_.filePath(QStringLiteral("prefs.json")); }

    // googletest builds a new fixture object for each test and each parameter, so this folder is
    // constructed anew every time.
    test::TempDataFolder folder_;
};

// A file left by an earlier run or edited by hand, and what it reads as.
struct LoadCase
{
    const char *name;
    QByteArray file; // empty: no file
    QString key;
    // None means the key gives no value at all. That differs from the text "null", which is what a
    // stored JSON null reads as.
    std::optional<QString> expected;
};

class LoadTest : public LocalPrefsTest, public ::testing::WithParamInterface<LoadCase>
{
};

TEST_P(LoadTest, ReadsTheTextFormOrNone)
{
    if (!GetParam().file.isEmpty())
        writeFile(prefsPath(), GetParam().file);
    LocalPrefs prefs;
    EXPECT_EQ(prefs.readNow(GetParam().key), GetParam().expected);
    // The synchronous and the awaited read must agree, also when the first of them has already met
    // a damaged file.
    EXPECT_EQ(QCoro::waitFor(prefs.read(GetParam().key)), GetParam().expected);
    // Reading never changes the file's bytes: a readable file stays where it
    // is, a damaged one is kept aside under a time-stamped name.
    const QStringList kept =
        QDir(folder_.path()).entryList({QStringLiteral("prefs.json.damaged-*")}, QDir::Files);
    // The original bytes are looked for in the set-aside file if there is one, otherwise at the
    // usual path.
    const QString where = kept.isEmpty() ? prefsPath() : folder_.filePath(kept.first());
    // Two reads of a damaged file may leave one copy at most, not one for each read.
    EXPECT_LE(kept.size(), 1);
    // With no file planted the marker is expected, which proves that reading does not create one.
    EXPECT_EQ(readFile(where), GetParam().file.isEmpty() ? QByteArray("<missing>") : GetParam().file);
}

// Numbers read as JavaScript would print them: 2.0 gives "2" and 1e21 gives "1e+21". An array is
// not a map of indexes, so key "0" in ["a","b"] reads as none. The InvalidJson text lacks its
// closing brace, and even the complete pair "a":"1" before that point is not used.
INSTANTIATE_TEST_SUITE_P(
    Files, LoadTest,
    ::testing::Values(LoadCase{"NoFile", {}, "a", std::nullopt},
                      LoadCase{"Array", R"(["a","b"])", "0", std::nullopt},
                      LoadCase{"InvalidJson", R"({"a":"1")", "a", std::nullopt},
                      LoadCase{"StringTopLevel", R"("a")", "a", std::nullopt},
                      LoadCase{"NullTopLevel", "null", "a", std::nullopt},
                      LoadCase{"String", R"({"a":"x y"})", "a", QStringLiteral("x y")},
                      LoadCase{"ArabicText", R"({"name":"صيدلية الشفاء"})", "name",
                               QStringLiteral("صيدلية الشفاء")},
                      LoadCase{"EscapedText", R"({"a":"\u0635\n"})", "a", QStringLiteral("ص\n")},
                      LoadCase{"Integer", R"({"n":12})", "n", QStringLiteral("12")},
                      LoadCase{"NegativeFraction", R"({"n":-1.5})", "n", QStringLiteral("-1.5")},
                      LoadCase{"IntegralDouble", R"({"n":2.0})", "n", QStringLiteral("2")},
                      LoadCase{"HugeDouble", R"({"n":1e21})", "n", QStringLiteral("1e+21")},
                      LoadCase{"Null", R"({"z":null})", "z", QStringLiteral("null")},
                      LoadCase{"Bool", R"({"b":false})", "b", QStringLiteral("false")},
                      LoadCase{"MissingKey", R"({"a":"1"})", "b", std::nullopt},
                      LoadCase{"DuplicateKeyLastWins", R"({"a":"1","a":"2"})", "a", QStringLiteral("2")}),
    vamlor::test::CaseName());

TEST_F(LocalPrefsTest, FirstWriteCreatesTheFolderAndAFileWithJustThatKey)
{
    const QString nested = folder_.filePath(QStringLiteral("deeper/vamlor"));
    // Neither level of this nested folder exists yet, so the first write has to create both.
    platform::DataFolder::setOverride(nested);
    {
        LocalPrefs prefs;
        EXPECT_EQ(prefs.readNow("a"), std::nullopt);
        QCoro::waitFor(prefs.write("a", "1"));
        EXPECT_EQ(readFile(nested + "/prefs.json"), QByteArray(R"({"a":"1"})"));
    }
    // Runs after the inner scope has destroyed the store, and points the override back at the
    // fixture's own folder.
    platform::DataFolder::setOverride(folder_.path());
}

struct ReplaceCase
{
    const char *name;
    QByteArray file;
};

class ReplaceDamagedTest : public LocalPrefsTest, public ::testing::WithParamInterface<ReplaceCase>
{
};

// The damaged file held sessions and drafts: it is kept beside the new one,
// byte for byte, under a time-stamped name, never written over.
TEST_P(ReplaceDamagedTest, IsSetAsideAndTheNextWriteStartsANewFileWithTheKeysWrittenSinceStart)
{
    writeFile(prefsPath(), GetParam().file);
    LocalPrefs prefs;
    // Not awaited on purpose: waiting for the second write alone must be enough for both keys to
    // be in the file.
    prefs.write("k", "v");
    QCoro::waitFor(prefs.write("m", "w"));
    EXPECT_EQ(readFile(prefsPath()), QByteArray(R"({"k":"v","m":"w"})"));

    const QStringList kept =
        QDir(folder_.path()).entryList({QStringLiteral("prefs.json.damaged-*")}, QDir::Files);
    // Exactly one copy is expected although two writes followed. The second write must not set
    // aside the new, readable file.
    ASSERT_EQ(kept.size(), 1) << QDir(folder_.path()).entryList().join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(readFile(folder_.filePath(kept.first())), GetParam().file);
}

// A file of zero bytes counts as damaged here, whereas empty bytes in LoadCase mean that no file
// is planted. The Binary case passes its length, 4, because the zero byte inside it would
// otherwise end the text after two bytes.
INSTANTIATE_TEST_SUITE_P(Files, ReplaceDamagedTest,
                         ::testing::Values(ReplaceCase{"Array", "[1,2,3]"},
                                           ReplaceCase{"InvalidJson", "{\"a\":"},
                                           ReplaceCase{"Garbled", "{\"pharmacy_api_token\":\"enc1:QUJD\x01\x02"},
                                           ReplaceCase{"Empty", ""},
                                           ReplaceCase{"Binary", QByteArray("\xff\xfe\0x", 4)}),
                         vamlor::test::CaseName());

TEST_F(LocalPrefsTest, AReadableFileIsNotSetAside)
{
    writeFile(prefsPath(), R"({"a":"1"})");
    LocalPrefs prefs;
    EXPECT_EQ(prefs.readNow("a"), std::optional<QString>(QStringLiteral("1")));
    EXPECT_TRUE(QDir(folder_.path()).entryList({QStringLiteral("*.damaged-*")}, QDir::Files).isEmpty());
}

TEST_F(LocalPrefsTest, WritesNotAwaitedReachTheDiskInCallOrder)
{
    LocalPrefs prefs;
    prefs.write("b", "1");
    prefs.write("a", "2");
    prefs.write("b", "3"); // keeps its place, as a map entry does
    prefs.remove("missing");
    // One flush covers all the calls above it. Key b was inserted first and then overwritten, so
    // the file holds b as "3" ahead of a, and removing an absent key leaves no trace.
    QCoro::waitFor(prefs.flush());
    EXPECT_EQ(readFile(prefsPath()), QByteArray(R"({"b":"3","a":"2"})"));
}

TEST_F(LocalPrefsTest, MemoryChangesBeforeTheDisk)
{
    writeFile(prefsPath(), R"({"a":"old","b":"x"})");
    LocalPrefs prefs;
    // Both tasks are kept rather than awaited, so the two reads below happen before the test has
    // waited for any disk write.
    auto written = prefs.write("a", "new");
    auto removed = prefs.remove("b");
    EXPECT_EQ(prefs.readNow("a"), QStringLiteral("new"));
    EXPECT_EQ(prefs.readNow("b"), std::nullopt);
    // Tasks can be moved but not copied, hence the moves. After both are done the file must show
    // the two changes together.
    QCoro::waitFor(std::move(written));
    QCoro::waitFor(std::move(removed));
    EXPECT_EQ(readFile(prefsPath()), QByteArray(R"({"a":"new"})"));
}

TEST_F(LocalPrefsTest, EachTaskCompletesWithItsSnapshotOnDisk)
{
    LocalPrefs prefs;
    QCoro::waitFor(prefs.write("a", "1"));
    EXPECT_EQ(readFile(prefsPath()), QByteArray(R"({"a":"1"})"));
    QCoro::waitFor(prefs.remove("a"));
    // Removing the last key leaves an empty object in the file; the file itself is not deleted.
    EXPECT_EQ(readFile(prefsPath()), QByteArray("{}"));
}

TEST_F(LocalPrefsTest, NonAsciiIsWrittenAsUtf8AndReadBack)
{
    {
        LocalPrefs prefs;
        QCoro::waitFor(prefs.write(QStringLiteral("zr_note_7"), QStringLiteral("دواء \"خاص\"")));
    }
    EXPECT_EQ(readFile(prefsPath()), QStringLiteral(R"({"zr_note_7":"دواء \"خاص\""})").toUtf8());
    EXPECT_EQ(LocalPrefs().readNow(QStringLiteral("zr_note_7")), QStringLiteral("دواء \"خاص\""));
}

TEST_F(LocalPrefsTest, LoadsOnceAndIgnoresLaterChangesByOthers)
{
    writeFile(prefsPath(), R"({"a":"1"})");
    LocalPrefs prefs;
    EXPECT_EQ(prefs.readNow("a"), QStringLiteral("1"));
    writeFile(prefsPath(), R"({"a":"2","b":"3"})");
    EXPECT_EQ(prefs.readNow("a"), QStringLiteral("1"));
    // A write saves the whole map held in memory, not just the changed key. The outside edit to a
    // and the added b are therefore lost, and the file ends with a as "1" and c as "4".
    QCoro::waitFor(prefs.write("c", "4"));
    EXPECT_EQ(readFile(prefsPath()), QByteArray(R"({"a":"1","c":"4"})"));
}

TEST_F(LocalPrefsTest, FailedWritesAreSilentAndKeepTheValueInMemory)
{
    // A regular file where the folder should be: nothing can be written below it.
    writeFile(folder_.filePath("blocker"), "x");
    LocalPrefs prefs(folder_.filePath("blocker/prefs.json"));
    // The wait has to end even though the disk refuses the write, and a second write after the
    // failure must be accepted as well.
    QCoro::waitFor(prefs.write("a", "1"));
    QCoro::waitFor(prefs.write("b", "2"));
    EXPECT_EQ(prefs.readNow("a"), QStringLiteral("1"));
    EXPECT_EQ(prefs.readNow("b"), QStringLiteral("2"));
}

TEST_F(LocalPrefsTest, AStaleTemporaryFileIsNeitherReadNorInTheWay)
{
    writeFile(prefsPath(), R"({"a":"good"})");
    // Cut off in the middle of a string, so it could not be parsed if the store did pick it up.
    writeFile(prefsPath() + ".tmp", R"({"a":"half)");
    LocalPrefs prefs;
    EXPECT_EQ(prefs.readNow("a"), QStringLiteral("good"));
    QCoro::waitFor(prefs.write("b", "1"));
    EXPECT_EQ(readFile(prefsPath()), QByteArray(R"({"a":"good","b":"1"})"));
}

// --- tokens ---------------------------------------------------------------

class TokenTest : public LocalPrefsTest, public ::testing::WithParamInterface<const char *>
{
protected:
    QString key() const { return QString::fromLatin1(GetParam()); }
};

TEST_P(TokenTest, StoredProtectedAndReadInTheClear)
{
    {
        LocalPrefs prefs;
        QCoro::waitFor(prefs.write(key(), "tok-1234567890"));
        EXPECT_EQ(prefs.readNow(key()), QStringLiteral("tok-1234567890"));
    }
    const QByteArray onDisk = readFile(prefsPath());
    EXPECT_FALSE(onDisk.contains("tok-1234567890")) << onDisk.toStdString();
    // Parses the file without going through the store, which would hand back the clear text and
    // hide how the token is kept.
    const js::Value stored = js::parseJson(onDisk).value.toMap().value(key());
    EXPECT_TRUE(stored.toString().startsWith("enc1:")) << onDisk.toStdString();
    EXPECT_EQ(LocalPrefs().readNow(key()), QStringLiteral("tok-1234567890"));
}

TEST_P(TokenTest, UnmarkedOldTokenIsReadAsItIsAndProtectedAtTheNextWrite)
{
    writeFile(prefsPath(), QByteArray(R"({")") + GetParam() + R"(":"plain-old-token","x":"1"})");
    {
        LocalPrefs prefs;
        EXPECT_EQ(prefs.readNow(key()), QStringLiteral("plain-old-token"));
        // Only x is written, yet the old token becomes protected too, because each write saves
        // every key again.
        QCoro::waitFor(prefs.write("x", "2"));
    }
    EXPECT_FALSE(readFile(prefsPath()).contains("plain-old-token"));
    EXPECT_EQ(LocalPrefs().readNow(key()), QStringLiteral("plain-old-token"));
}

TEST_P(TokenTest, MarkedValueThatCannotBeUnprotectedReadsAsNone)
{
    // The marker with nothing after it, base64 text that was never produced by protecting a value,
    // and text that is not base64. Each round builds a new store, since a store loads its file
    // only once.
    for (const QByteArray &bad :
         {QByteArray("enc1:"), QByteArray("enc1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"),
          QByteArray("enc1:not base64!")}) {
        writeFile(prefsPath(), QByteArray(R"({")") + GetParam() + R"(":")" + bad + R"("})");
        EXPECT_EQ(LocalPrefs().readNow(key()), std::nullopt) << bad.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, TokenTest,
                         ::testing::Values("pharmacy_api_token", "warehouse_staff_api_token"),
                         vamlor::test::CaseName());

TEST_F(LocalPrefsTest, OtherKeysStayPlain)
{
    LocalPrefs prefs;
    // The value is itself JSON text, but it is stored as a string with escaped quotes and not as a
    // nested object.
    QCoro::waitFor(prefs.write("zr_offline_login", R"({"a":1})"));
    EXPECT_EQ(readFile(prefsPath()), QByteArray(R"({"zr_offline_login":"{\"a\":1}"})"));
}

// Fails in both directions: an empty result from protect stands for failure, as none does from
// unprotect.
class RefusingProtector final : public platform::SecretProtector
{
public:
    QByteArray protect(const QByteArray &) override { return {}; }
    std::optional<QByteArray> unprotect(const QByteArray &) override { return std::nullopt; }
};

TEST_F(LocalPrefsTest, TokenWhoseProtectionFailsIsKeptForTheSessionButNeverWrittenInTheClear)
{
    writeFile(prefsPath(), R"({"pharmacy_api_token":"enc1:AAAA","x":"1"})");
    RefusingProtector refusing;
    // The address of a local object is installed, so it has to be taken out again before that
    // object goes out of scope. The store lives in the inner block, which ends before the reset.
    platform::SecretProtector::setInstance(&refusing);
    {
        LocalPrefs prefs;
        QCoro::waitFor(prefs.write("pharmacy_api_token", "fresh-token"));
        EXPECT_EQ(prefs.readNow("pharmacy_api_token"), QStringLiteral("fresh-token"));
    }
    platform::SecretProtector::setInstance(nullptr);
    // The key is left out altogether: neither the fresh token in the clear nor the old marked
    // value stays, while x is kept.
    EXPECT_EQ(readFile(prefsPath()), QByteArray(R"({"x":"1"})"));
}

// Unmarked text passes through unchanged, so none is returned only for marked text that cannot be
// decoded or unprotected.
TEST(LocalPrefsValueForm, HelpersRoundTripAndPassUnmarkedTextThrough)
{
    test::TempDataFolder folder;
    const auto stored = LocalPrefs::protectedValue(QStringLiteral("رمز"));
    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE(stored->startsWith("enc1:"));
    EXPECT_EQ(LocalPrefs::unprotectValue(*stored), QStringLiteral("رمز"));
    EXPECT_EQ(LocalPrefs::unprotectValue(QStringLiteral("plain")), QStringLiteral("plain"));
    EXPECT_EQ(LocalPrefs::unprotectValue(QStringLiteral("enc1:@@")), std::nullopt);
}

} // namespace
} // namespace vamlor::settings
