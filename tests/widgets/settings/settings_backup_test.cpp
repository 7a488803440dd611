// The settings page's backup section over a small store: a folder chosen by
// the dialog makes its first copy and says so; the manual download is saved
// and its line shows when; a restore asks first, refuses a damaged file with
// its cause and puts a good one in place of the books, and the settings page
// then shows the restored settings; a client id is needed before it is saved.

#include "acc/accounting_db.h"
#include "acc/admin_book.h"
#include "acc/backup_file.h"
#include "core/files/downloads.h"
#include "core/format/money.h"
#include "core/js/json.h"
#include "core/settings/local_prefs.h"
#include "models/backup/backup_copies.h"
#include "support/acc_store_test.h"
#include "support/page_probe.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_select.h"
#include "ui/platform/file_picker.h"
#include "ui/screens/settings/settings_backup.h"
#include "ui/screens/settings/settings_screen.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

using namespace vamlor;
using namespace vamlor::ui;
using namespace vamlor::test;
using namespace vamlor::test::accstore;

namespace {

// Answers the folder and file dialogs with paths the test gives.
class BackupDialogs final : public FilePicker
{
public:
    // Both dialogs answer with what the member holds at the moment of the call, so a test can
    // change the answer between two clicks.
    QCoro::Task<std::optional<QString>> openFile(QPointer<QWidget>, QString) override { co_return file; }
    QCoro::Task<std::optional<QString>> chooseFolder(QPointer<QWidget>, QString) override { co_return folder; }
    // Left empty, either answer stands for a dialog the user cancelled.
    std::optional<QString> file;
    std::optional<QString> folder;
};

class BackupSectionPage : public StoreTest<>
{
protected:
    BackupSectionPage() : StoreTest(localMs(2026, 3, 20, 10), 13) {}

    void SetUp() override
    {
        // The base store is set up first and torn down last, so it is there for as long as the
        // hooks below are in place.
        StoreTest::SetUp();
        ASSERT_TRUE(dir_.isValid());
        // The preferences live in the temporary folder, so each test starts without a chosen
        // folder or an earlier download and leaves the user's own preferences alone.
        prefs_.emplace(dir_.filePath(QStringLiteral("prefs.json")));
        // The program-wide instance is a plain pointer into this fixture; TearDown has to clear it
        // before prefs_ is destroyed.
        settings::LocalPrefs::setInstance(&*prefs_);
        // Both folders exist before a test starts, so an empty listing from filesIn means that no
        // file was written, not that the folder is absent.
        QDir(dir_.path()).mkpath(QStringLiteral("backups"));
        QDir(dir_.path()).mkpath(QStringLiteral("downloads"));
        files::setDownloadFolderOverride(dir_.filePath(QStringLiteral("downloads")));
        FilePicker::setInstance(&dialogs_);
        db().pharmacyId = pid_;
    }
    void TearDown() override
    {
        FilePicker::setInstance(nullptr);
        files::setDownloadFolderOverride({});
        // Pending writes are finished while the preferences and their folder still exist;
        // otherwise a late write could run into the removal of the folder.
        prefs_->waitForWrites();
        settings::LocalPrefs::setInstance(nullptr);
        StoreTest::TearDown();
    }
    void open(SettingsBackupSection &section)
    {
        section.resize(1100, 400);
        section.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&section));
    }
    // Names only, sorted, without the folder's path; a caller that needs to open a file has to
    // join the path itself.
    QStringList filesIn(const QString &folder) const
    {
        return QDir(dir_.filePath(folder)).entryList(QDir::Files, QDir::Name);
    }
    // Compares only the start, for messages that end in a cause the test does not spell out. It
    // polls, since the toast appears some time after the click.
    bool toastStarting(const QWidget *page, const QString &start)
    {
        return spinUntil([&] {
            for (const QString &t : toastTexts(page))
                if (t.startsWith(start))
                    return true;
            return false;
        });
    }

    js::Value pid_{7};
    // Declared before prefs_, so the folder is removed only after the preferences that write into
    // it are gone.
    QTemporaryDir dir_;
    std::optional<settings::LocalPrefs> prefs_;
    BackupDialogs dialogs_;
};

TEST_F(BackupSectionPage, AChosenFolderTakesItsFirstCopyAndTheLineSaysSo)
{
    // The braces matter: with round brackets this line would declare a function instead of making
    // a section.
    SettingsBackupSection section{models::BackupCopies()};
    open(section);
    EXPECT_EQ(section.folderLine()->text(), QStringLiteral("لم يتم اختيار مجلد بعد"));

    // A cancelled dialog keeps the folder unchosen.
    QTest::mouseClick(section.folderButton(), Qt::LeftButton);
    // The folder answer is still empty here, and the section reports that as an error toast.
    ASSERT_TRUE(toastStarting(&section, QStringLiteral("خطأ: ")));
    EXPECT_TRUE(filesIn(QStringLiteral("backups")).isEmpty());

    dialogs_.folder = dir_.filePath(QStringLiteral("backups"));
    QTest::mouseClick(section.folderButton(), Qt::LeftButton);
    // Waiting for this message first means the first copy has been written by the time the files
    // are counted.
    ASSERT_TRUE(waitForToast(&section, QStringLiteral("تم ربط مجلد النسخ الاحتياطي التلقائي")));
    EXPECT_EQ(filesIn(QStringLiteral("backups")).size(), 1);
    // The time of the copy follows this text, so only the start is compared.
    EXPECT_TRUE(section.folderLine()->text().startsWith(QStringLiteral("مفعّل ✓ — آخر نسخة: ")))
        << section.folderLine()->text().toStdString();
}

TEST_F(BackupSectionPage, ADownloadedCopyIsRestoredAfterADamagedOneIsRefused)
{
    // Added before the download, so the copy holds this category and not the one added further
    // down.
    db().addCategory(pid_, QStringLiteral("مسكنات"));
    SettingsBackupSection section{models::BackupCopies()};
    open(section);
    EXPECT_EQ(section.manualLine()->text(), QStringLiteral("لم تُنزَّل أي نسخة بعد"));
    QTest::mouseClick(section.downloadButton(), Qt::LeftButton);
    ASSERT_TRUE(waitForToast(&section, QStringLiteral("تم تنزيل النسخة الاحتياطية")));
    // The file's name is taken from the folder, so the test does not depend on how a copy is
    // named.
    const QStringList saved = filesIn(QStringLiteral("downloads"));
    ASSERT_EQ(saved.size(), 1);
    EXPECT_TRUE(section.manualLine()->text().startsWith(QStringLiteral("آخر تنزيل يدوي: ")));

    // Present in the books but not in the copy: it must survive the refused file and be gone after
    // the good one.
    db().addCategory(pid_, QStringLiteral("أعشاب"));
    const QString damaged = dir_.filePath(QStringLiteral("damaged.json"));
    QFile f(damaged);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Well-formed JSON, but a list where a backup should be an object, so it is the content that
    // is refused and not the syntax.
    f.write("[1,2]");
    f.close();
    dialogs_.file = damaged;
    QTest::mouseClick(section.restoreButton(), Qt::LeftButton);
    ASSERT_TRUE(confirmOpenDialog(&section));
    ASSERT_TRUE(toastStarting(&section, QStringLiteral("خطأ: ملف غير صالح")));
    // Both categories are still there, so the refusal came before anything was replaced.
    EXPECT_EQ(db().getCategories(pid_), (QStringList{QStringLiteral("أعشاب"), QStringLiteral("مسكنات")}));
    // The button that said it was at work is back for the next file.
    EXPECT_TRUE(section.restoreButton()->isEnabled());
    EXPECT_EQ(section.restoreButton()->text(), QStringLiteral("📤 استعادة نسخة"));

    dialogs_.file = QDir(dir_.filePath(QStringLiteral("downloads"))).filePath(saved.first());
    QTest::mouseClick(section.restoreButton(), Qt::LeftButton);
    ASSERT_TRUE(confirmOpenDialog(&section));
    ASSERT_TRUE(waitForToast(&section, QStringLiteral("تمت الاستعادة! سيتم إعادة التحميل...")));
    // A restore replaces and does not merge: the category added after the download is gone.
    EXPECT_EQ(db().getCategories(pid_), QStringList{QStringLiteral("مسكنات")});
    EXPECT_TRUE(section.restoreButton()->isEnabled());
    EXPECT_EQ(section.restoreButton()->text(), QStringLiteral("📤 استعادة نسخة"));
}

// The settings page reads its fields again after a restore: a save then
// keeps the restored settings instead of writing the old fields back.
TEST_F(BackupSectionPage, ASaveAfterARestoreKeepsTheRestoredSettings)
{
    // The delays are shared by all settings pages; 10 ms keeps the test short, and the guard below
    // puts the default back.
    SettingsScreen::timing().reloadAfterRestoreMs = 10;
    // The symbol is read here, before the test changes it. The guard also runs when an ASSERT
    // leaves the test early, so later tests do not inherit the short delay or this currency.
    const auto putBack = qScopeGuard([symbol = format::currentCurrencySymbol()] {
        SettingsScreen::timing() = SettingsScreen::Timing();
        format::setCurrentCurrencySymbol(symbol);
    });
    db().saveSettings(pid_, js::parseJson(R"({"name":"صيدلية النسخة","currency":"ل.س"})").value.toMap());
    const QString file = dir_.filePath(QStringLiteral("copy.json"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The snapshot is taken between the two saves, so the file holds the first name and currency
    // while the books go on to the second.
    f.write(acc::BackupFile::encode(models::BackupCopies::snapshotNow(), js::JsonFormat::Compact));
    f.close();
    db().saveSettings(pid_, js::parseJson(R"({"name":"اسم بعد النسخة","currency":"$"})").value.toMap());
    // Set to the second currency, so finding the first one after the restore proves that the
    // restore changed it.
    format::setCurrentCurrencySymbol(QStringLiteral("$"));

    // A connected device with nothing queued keeps the sync section still; trySync stays unset
    // because this test never presses the sync button.
    models::SyncSection::Ports quiet;
    quiet.connectivity = [] { return QStringList{QStringLiteral("wifi")}; };
    quiet.queue = [] { return QList<js::Record>(); };
    quiet.lastStatus = [] { return std::optional<sync::SyncStatus>(); };
    SettingsScreen page(pid_, quiet);
    auto *section = new SettingsBackupSection(models::BackupCopies());
    page.setBackupSection(section);
    page.resize(1300, 900);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    KvInput *name = page.generalInputs().at(0);
    // The page must start from the newer name, or the change awaited below would prove nothing.
    ASSERT_EQ(name->text(), QStringLiteral("اسم بعد النسخة"));

    dialogs_.file = file;
    QTest::mouseClick(section->restoreButton(), Qt::LeftButton);
    // The question is looked for from the page here, since the section is now a part of it.
    ASSERT_TRUE(confirmOpenDialog(&page));
    ASSERT_TRUE(waitForToast(&page, QStringLiteral("تمت الاستعادة! سيتم إعادة التحميل...")));
    // The message comes before the delayed reload, so the field has to be waited for.
    ASSERT_TRUE(spinUntil([&] { return name->text() == QStringLiteral("صيدلية النسخة"); }));
    EXPECT_EQ(page.currencySelect()->currentValue().toString(), QStringLiteral("ل.س"));
    EXPECT_EQ(format::currentCurrencySymbol(), QStringLiteral("ل.س"));

    // A save writes what the fields show. Had the page kept its old fields, this click would put
    // "اسم بعد النسخة" and "$" back over the restored settings.
    QTest::mouseClick(page.saveGeneralButton(), Qt::LeftButton);
    ASSERT_TRUE(waitForToast(&page, QStringLiteral("تم حفظ الإعدادات")));
    // Read from the store and not from the page, so it shows what was really saved.
    const js::Record stored = db().getSettings(pid_);
    EXPECT_EQ(stored.value(QStringLiteral("name")), js::Value(QStringLiteral("صيدلية النسخة")));
    EXPECT_EQ(stored.value(QStringLiteral("currency")), js::Value(QStringLiteral("ل.س")));
}

TEST_F(BackupSectionPage, AClientIdIsNeededBeforeItIsSaved)
{
    SettingsBackupSection section{models::BackupCopies()};
    open(section);
    EXPECT_EQ(section.driveLine()->text(), QStringLiteral("غير مرتبط بعد"));
    auto *save = buttonNamed(&section, QStringLiteral("حفظ المعرّف"));
    ASSERT_TRUE(save);
    // The input is still empty, so this first click must bring the request for an id and not a
    // save.
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_TRUE(waitForToast(&section, QStringLiteral("أدخل معرّف Client ID أولًا")));
    // The id stands between blanks, which must not keep it from being accepted.
    typeText(section.clientIdInput(), QStringLiteral("  client-1.apps  "));
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_TRUE(waitForToast(&section, QStringLiteral("تم حفظ المعرّف")));
}

} // namespace
