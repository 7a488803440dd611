// The settings page in the program's real window on an X server, signed in
// against the cloud stand-in: from the opening of "/app/settings" each upper
// section is worked by Tab, typing and Enter (the pharmacy's name saved, a
// rate typed and one fetched, a category, the till password, a branch through
// its dialog); then, with the server out of reach, a saved change waits in
// the sync list and "مزامنة الآن" says it could not reach the server, and once
// the server is back it says it is done; last, the pharmacy's data exported
// and imported again. Every control reached shows its focus frame, no text
// is cut and the Arabic is drawn joined.
// The backup section the same way: a folder chosen takes its first copy, a
// backup downloaded, the books changed, and the download restored after the
// warning, the page then showing and saving the restored settings; Google Drive, played by a stand-in on loopback, connected with a
// client id typed in and a copy uploaded.
// Pictures: <build>/tests/screenshots/xvfb/settings_*.png.

#include "acc/accounting_db.h"
#include "acc/admin_book.h"
#include "core/files/downloads.h"
#include "models/access/current_session.h"
#include "core/backup/drive_client.h"
#include "core/settings/local_prefs.h"
#include "ui/app/vamlor_app.h"
#include "unit/backup_drive/drive_stand_in.h"
#include "ui/kit/kv_badge.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_dialog_overlay.h"
#include "ui/kit/kv_grid.h"
#include "ui/kit/kv_input.h"
#include "ui/platform/file_picker.h"
#include "ui/router/router.h"
#include "ui/screens/settings/settings_backup.h"
#include "ui/screens/settings/settings_routes.h"
#include "ui/screens/settings/settings_screen.h"
#include "xvfb/walk_support.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace vamlor;
using namespace vamlor::ui;
using namespace Qt::StringLiterals;

namespace {

// The file and folder dialogs answered as a person would pick.
class PickedFile final : public FilePicker
{
public:
    QCoro::Task<std::optional<QString>> openFile(QPointer<QWidget>, QString) override { co_return path; }
    QCoro::Task<std::optional<QString>> chooseFolder(QPointer<QWidget>, QString) override { co_return folder; }
    std::optional<QString> path;
    std::optional<QString> folder;
};

class SettingsWindow : public test::WindowWalk
{
protected:
    void SetUp() override
    {
        WindowWalk::SetUp();
        ASSERT_TRUE(downloads_.isValid());
        files::setDownloadFolderOverride(downloads_.path());
        FilePicker::setInstance(&picker_);
    }
    void TearDown() override
    {
        FilePicker::setInstance(nullptr);
        files::setDownloadFolderOverride(QString());
        WindowWalk::TearDown();
    }
    static js::Record settings()
    {
        return acc::AccountingDB::instance().getSettings(models::CurrentSession::currentAccPid());
    }
    bool toasted(const QString &text) const
    {
        return test::spinUntil([&] { return test::toastTexts(window_).contains(text); }, test::kWalkLimitMs);
    }
    void check(QWidget *root, const char *where)
    {
        SCOPED_TRACE(where);
        test::expectTextsFit(root);
    }

    QTemporaryDir downloads_;
    PickedFile picker_;
};

TEST_F(SettingsWindow, EachSectionWorksByKeysAndTheDataGoesOutAndComesBack)
{
    ASSERT_NO_FATAL_FAILURE(startSignedIn({&registerSettingsRoutes}));
    VamlorApp *window = window_;
    SettingsScreen *page = test::openPage<SettingsScreen>(u"/app/settings"_s);
    ASSERT_TRUE(page);

    // 1. The page opens on the pharmacy's name; it is saved by Tab and Enter.
    KvInput *name = page->generalInputs().at(0);
    ASSERT_TRUE(test::spinUntil([name] { return name->hasFocus(); }, test::kWalkLimitMs))
        << "the settings page opens with no field focused";
    QTest::qWait(50);
    test::shoot(window, u"settings_page"_s);
    check(page, "settings page");
    ASSERT_NO_FATAL_FAILURE(test::typeInto(name, u"صيدلية الياسمين"_s));
    ASSERT_NO_FATAL_FAILURE(test::typeInto(page->generalInputs().at(7), u"12.5"_s));
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(page->saveGeneralButton()));
    ASSERT_TRUE(toasted(u"تم حفظ الإعدادات"_s));
    EXPECT_EQ(settings().value(u"name"_s), js::Value(u"صيدلية الياسمين"_s));
    EXPECT_EQ(settings().value(u"taxRate"_s), js::Value(12.5));
    test::expectJoinedInAppFont(name->font(), u"صيدلية الياسمين"_s);

    // 2. A rate typed and recorded with Enter; the live source unavailable
    // says so and keeps it, then the live rate fetched.
    ASSERT_NO_FATAL_FAILURE(test::typeInto(page->rateInput(), u"14500"_s));
    test::press(Qt::Key_Return);
    ASSERT_TRUE(toasted(u"تم حفظ سعر الصرف"_s));
    sim_.setExchangeRate(js::jsUndefined());
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(page->fetchRateButton()));
    ASSERT_TRUE(toasted(u"مصدر سعر الصرف غير متاح حاليًا."_s)) << test::toastTexts(window).join(u" | "_s).toStdString();
    ASSERT_TRUE(test::spinUntil([page] { return page->fetchRateButton()->isEnabled(); }, test::kWalkLimitMs));
    // The button gives the focus back once it takes clicks again.
    EXPECT_TRUE(test::spinUntil([page] { return page->fetchRateButton()->hasFocus(); }, 3000));
    EXPECT_EQ(page->rateInput()->text(), u"14500"_s);
    EXPECT_EQ(settings().value(u"usdRate"_s), js::Value(14500));
    test::shoot(window, u"settings_rate_unavailable"_s);
    sim_.setExchangeRate(js::Value(14750));
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(page->fetchRateButton()));
    ASSERT_TRUE(toasted(u"تم تحديث سعر الصرف تلقائيًا"_s));
    ASSERT_TRUE(test::spinUntil([page] { return page->rateInput()->text() == u"14750"; }, test::kWalkLimitMs));
    EXPECT_TRUE(page->fetchRateButton()->isEnabled());
    EXPECT_TRUE(page->rateStatusLabel()->text().endsWith(u"(تلقائي)"_s)) << page->rateStatusLabel()->text().toStdString();
    test::shoot(window, u"settings_rate"_s);
    check(page, "rate");

    // 3. A category, the till password and a branch.
    ASSERT_NO_FATAL_FAILURE(test::typeInto(page->categoryInput(), u"أعشاب طبية"_s));
    test::press(Qt::Key_Return);
    ASSERT_TRUE(toasted(u"تم إضافة التصنيف"_s));
    ASSERT_TRUE(test::spinUntil([page] { return page->categoryBadges().size() == 1; }, 3000));
    ASSERT_NO_FATAL_FAILURE(test::typeInto(page->tillPasswordInput(), u"2468"_s));
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(page->saveTillPasswordButton()));
    ASSERT_TRUE(toasted(u"تم تفعيل كلمة مرور الجلسة"_s));
    EXPECT_EQ(page->tillPasswordLabel()->text(), u"🔒 مفعّلة حاليًا"_s);
    test::shoot(window, u"settings_categories_till"_s);
    check(page, "categories and till");

    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(page->addBranchButton()));
    KvDialogOverlay *dialog = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (dialog = test::topDialog(window)) != nullptr; }, test::kWalkLimitMs));
    auto *branchName = dialog->findChild<KvInput *>(u"branchName"_s);
    ASSERT_TRUE(branchName);
    ASSERT_TRUE(test::spinUntil([&] { return branchName->hasFocus(); }, 3000)) << "the dialog opens unfocused";
    ASSERT_NO_FATAL_FAILURE(test::typeHere(u"فرع الميدان"_s));
    ASSERT_NO_FATAL_FAILURE(test::typeInto(dialog->findChild<KvInput *>(u"branchAddress"_s), u"دمشق، الميدان"_s));
    test::shoot(window, u"settings_branch_dialog"_s);
    check(dialog, "branch dialog");
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(test::buttonIn(dialog, u"💾 حفظ"_s)));
    ASSERT_TRUE(test::spinUntil([&] { return page->branchesGrid()->rowCount() == 1; }, test::kWalkLimitMs));
    test::shoot(window, u"settings_branches"_s);
    check(page, "branches");

    // 4. Out of reach of the server: a saved change waits in the list, and
    // "مزامنة الآن" says the server could not be reached.
    sim_.setOffline(true);
    ASSERT_NO_FATAL_FAILURE(test::typeInto(name, u"صيدلية الياسمين الجديدة"_s));
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(page->saveGeneralButton()));
    ASSERT_TRUE(toasted(u"تم حفظ الإعدادات"_s));
    ASSERT_TRUE(test::spinUntil([page] { return page->pendingGrid()->rowCount() > 0; }, 45000))
        << page->syncLabel()->text().toStdString();
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(page->syncNowButton()));
    ASSERT_TRUE(toasted(u"جارٍ المزامنة..."_s));
    ASSERT_TRUE(toasted(u"خطأ: تعذّر الوصول إلى الخادم — العمليات محفوظة وستُرسَل عند عودة الاتصال"_s))
        << test::toastTexts(window).join(u" | "_s).toStdString();
    EXPECT_TRUE(page->syncLabel()->text().startsWith(u"🟡 جارٍ المزامنة — "_s)) << page->syncLabel()->text().toStdString();
    test::shoot(window, u"settings_sync_failed"_s);
    check(page, "sync failed");

    sim_.setOffline(false);
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(page->syncNowButton()));
    ASSERT_TRUE(toasted(u"اكتملت المزامنة"_s)) << test::toastTexts(window).join(u" | "_s).toStdString();
    ASSERT_TRUE(test::spinUntil([page] { return page->pendingGrid()->rowCount() == 0; }, test::kWalkLimitMs));
    EXPECT_EQ(page->syncLabel()->text(), u"🟢 متصل ومتزامن بالكامل"_s);
    test::shoot(window, u"settings_synced"_s);

    // 5. The data exported, readable by the owner only, and imported back.
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(page->exportButton()));
    ASSERT_TRUE(toasted(u"تم تصدير بيانات الصيدلية"_s));
    EXPECT_TRUE(page->exportLabel()->text().startsWith(u"تم التصدير: "_s));
    const QString exported =
        QDir(downloads_.path()).filePath(acc::AdminBook::exportFileName(models::CurrentSession::currentAccPid()));
    ASSERT_TRUE(QFile::exists(exported));
    EXPECT_FALSE(QFileInfo(exported).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup));
    test::shoot(window, u"settings_exported"_s);
    check(page, "exported");

    picker_.path = exported;
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(page->importButton()));
    KvDialogOverlay *question = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (question = test::topDialog(window)) != nullptr; }, test::kWalkLimitMs));
    test::shoot(window, u"settings_import_question"_s);
    KvButton *ok = test::buttonIn(question, u"موافق"_s);
    ASSERT_TRUE(ok);
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(ok));
    ASSERT_TRUE(toasted(u"تم الاستيراد! سيُعاد تحميل الصفحة..."_s))
        << test::toastTexts(window).join(u" | "_s).toStdString();
    ASSERT_TRUE(test::spinUntil([page] { return page->branchesGrid()->rowCount() == 1; }, test::kWalkLimitMs));
    EXPECT_EQ(name->text(), u"صيدلية الياسمين الجديدة"_s);
    test::shoot(window, u"settings_imported"_s);
    check(page, "imported");

    // 6. The backup section, on the same page.
    auto *backup = page->findChild<SettingsBackupSection *>();
    ASSERT_TRUE(backup) << "the settings page has no backup section";
    const js::Value pid = models::CurrentSession::currentAccPid();
    const QString folder = QDir(downloads_.path()).filePath(u"copies"_s);
    ASSERT_TRUE(QDir().mkpath(folder));

    // The folder of the automatic copies, chosen by keys, takes its first copy.
    picker_.folder = folder;
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(backup->folderButton()));
    ASSERT_TRUE(toasted(u"تم ربط مجلد النسخ الاحتياطي التلقائي"_s))
        << test::toastTexts(window).join(u" | "_s).toStdString();
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 1);
    EXPECT_TRUE(backup->folderLine()->text().startsWith(u"مفعّل ✓"_s));
    test::shoot(window, u"settings_backup_folder"_s);
    check(backup, "folder chosen");

    // A backup downloaded.
    const QStringList before = QDir(downloads_.path()).entryList(QDir::Files);
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(backup->downloadButton()));
    ASSERT_TRUE(toasted(u"تم تنزيل النسخة الاحتياطية"_s));
    QStringList added = QDir(downloads_.path()).entryList(QDir::Files);
    for (const QString &name : before)
        added.removeAll(name);
    ASSERT_EQ(added.size(), 1);
    const QString downloaded = QDir(downloads_.path()).filePath(added.first());
    EXPECT_FALSE(QFileInfo(downloaded).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup));
    EXPECT_TRUE(backup->manualLine()->text().startsWith(u"آخر تنزيل يدوي: "_s));

    // The books change, then the download is restored after the warning.
    const js::Value copiedName = settings().value(u"name"_s);
    ASSERT_NO_FATAL_FAILURE(test::typeInto(name, u"اسم بعد النسخة"_s));
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(page->saveGeneralButton()));
    ASSERT_TRUE(test::spinUntil([] { return settings().value(u"name"_s) == js::Value(u"اسم بعد النسخة"_s); },
                                test::kWalkLimitMs));
    const QStringList categories = acc::AccountingDB::instance().getCategories(pid);
    acc::AccountingDB::instance().addCategory(pid, u"تصنيف بعد النسخة"_s);
    ASSERT_TRUE(test::spinUntil([page] { return !page->categoryBadges().isEmpty(); }, test::kWalkLimitMs));
    picker_.path = downloaded;
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(backup->restoreButton()));
    question = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (question = test::topDialog(window)) != nullptr; }, test::kWalkLimitMs));
    test::shoot(window, u"settings_restore_question"_s);
    KvButton *restoreOk = test::buttonIn(question, u"موافق"_s);
    ASSERT_TRUE(restoreOk);
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(restoreOk));
    ASSERT_TRUE(toasted(u"تمت الاستعادة! سيتم إعادة التحميل..."_s))
        << test::toastTexts(window).join(u" | "_s).toStdString();
    EXPECT_EQ(acc::AccountingDB::instance().getCategories(pid), categories);
    ASSERT_TRUE(test::spinUntil([&] { return page->categoryBadges().size() == categories.size(); },
                                test::kWalkLimitMs));
    // The page reads its fields again: a save keeps the restored name.
    ASSERT_TRUE(test::spinUntil([&] { return js::Value(name->text()) == copiedName; }, test::kWalkLimitMs))
        << name->text().toStdString();
    KvInput *phone = page->generalInputs().at(4);
    ASSERT_NO_FATAL_FAILURE(test::typeInto(phone, u"0933111222"_s));
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(page->saveGeneralButton()));
    ASSERT_TRUE(test::spinUntil([] { return settings().value(u"phone"_s) == js::Value(u"0933111222"_s); },
                                test::kWalkLimitMs));
    EXPECT_EQ(settings().value(u"name"_s), copiedName);
    test::shoot(window, u"settings_restored"_s);
    check(backup, "restored");

    // Google Drive: the client id typed and saved, the account connected
    // through the browser, and a copy uploaded.
    test::backup::DriveStandIn google;
    google.script = [](const test::backup::DriveRequest &r) {
        if (r.path == u"/drive/v3/files"_s)
            return test::backup::DriveAnswer{200, R"({"files":[{"id":"folder-1"}]})"};
        return test::backup::DriveAnswer{200, R"({"id":"file-1"})"};
    };
    test::backup::FakeBrowser browser;
    browser.fragment = [](const QUrlQuery &q) -> QString {
        return u"access_token=walk-token&token_type=Bearer&expires_in=3599&state="_s + q.queryItemValue(u"state"_s);
    };
    // The Google addresses are settings: the stored ones lead to the stand-in.
    test::settle(settings::LocalPrefs::instance().write(backup::DriveClient::authUrlPrefKey(), google.base()));
    test::settle(settings::LocalPrefs::instance().write(backup::DriveClient::apiUrlPrefKey(), google.base()));
    backup::DriveClient drive;
    drive.setUrlOpener([&browser](const QUrl &url) { return browser.open(url); });
    backup::DriveClient::setInstance(&drive);
    const auto restoreDrive = qScopeGuard([] { backup::DriveClient::setInstance(nullptr); });

    ASSERT_NO_FATAL_FAILURE(test::typeInto(backup->clientIdInput(), u"walk-client.apps"_s));
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(test::buttonIn(backup, u"حفظ المعرّف"_s)));
    ASSERT_TRUE(toasted(u"تم حفظ المعرّف"_s));
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(test::buttonIn(backup, u"ربط الحساب"_s)));
    ASSERT_TRUE(toasted(u"تم الربط بحساب Google Drive"_s)) << test::toastTexts(window).join(u" | "_s).toStdString();
    ASSERT_EQ(browser.opened.size(), 1);
    EXPECT_EQ(QUrlQuery(browser.opened.first()).queryItemValue(u"client_id"_s), u"walk-client.apps"_s);
    EXPECT_TRUE(backup->driveLine()->text().startsWith(u"مرتبط ✓"_s));
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(test::buttonIn(backup, u"نسخ الآن إلى Drive"_s)));
    ASSERT_TRUE(toasted(u"تم رفع النسخة الاحتياطية إلى Google Drive"_s))
        << test::toastTexts(window).join(u" | "_s).toStdString();
    bool uploaded = false;
    for (const test::backup::DriveRequest &r : google.requests)
        uploaded = uploaded || (r.path == u"/upload/drive/v3/files"_s &&
                                r.headers.value("authorization") == "Bearer walk-token");
    EXPECT_TRUE(uploaded);
    EXPECT_TRUE(backup->driveLine()->text().startsWith(u"مرتبط ✓ — آخر نسخة: "_s));
    test::shoot(window, u"settings_drive"_s);
    check(backup, "drive");
}

} // namespace
