// The dialogs the backup section opens, as a pharmacist meets them in the
// program's real window on an X server: the restore's file dialog (the
// toolkit's own) opens in the downloads folder where the backup was just
// written and lists it in Arabic, in columns that hold their texts; and on a
// computer with no browser "ربط الحساب" says so and shows the Google page's
// address to open by hand, the sign-in completing once it is opened.
// Pictures: <build>/tests/screenshots/xvfb/backup_dialogs_*.png.

#include "core/backup/drive_client.h"
#include "core/files/downloads.h"
#include "core/settings/local_prefs.h"
#include "models/backup/backup_copies.h"
#include "ui/app/vamlor_app.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_dialog_overlay.h"
#include "ui/kit/kv_input.h"
#include "ui/screens/settings/settings_backup.h"
#include "ui/screens/settings/settings_routes.h"
#include "ui/screens/settings/settings_screen.h"
#include "unit/backup_drive/drive_stand_in.h"
#include "xvfb/walk_support.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace vamlor;
using namespace vamlor::ui;
using namespace Qt::StringLiterals;

namespace {

QFileDialog *shownFileDialog()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *dialog = qobject_cast<QFileDialog *>(w); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

class BackupDialogsWindow : public test::WindowWalk
{
protected:
    void SetUp() override
    {
        WindowWalk::SetUp();
        ASSERT_TRUE(downloads_.isValid());
        files::setDownloadFolderOverride(downloads_.path());
    }
    void TearDown() override
    {
        files::setDownloadFolderOverride(QString());
        WindowWalk::TearDown();
    }
    bool toasted(const QString &text) const
    {
        return test::spinUntil([&] { return test::toastTexts(window_).contains(text); }, test::kWalkLimitMs);
    }

    QTemporaryDir downloads_;
};

TEST_F(BackupDialogsWindow, TheRestoreOpensInDownloadsAndTheSignInWithoutABrowserGivesItsAddress)
{
    ASSERT_NO_FATAL_FAILURE(startSignedIn({&registerSettingsRoutes}));
    VamlorApp *window = window_;
    SettingsScreen *page = test::openPage<SettingsScreen>(u"/app/settings"_s);
    ASSERT_TRUE(page);
    auto *backup = page->findChild<SettingsBackupSection *>();
    ASSERT_TRUE(backup);

    // 1. A backup downloaded, then the restore asked for by keys: the file
    // dialog opens where the backup went.
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(backup->downloadButton()));
    ASSERT_TRUE(toasted(u"تم تنزيل النسخة الاحتياطية"_s));
    ASSERT_EQ(QDir(downloads_.path()).entryList(QDir::Files).size(), 1);
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(backup->restoreButton()));
    KvDialogOverlay *question = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (question = test::topDialog(window)) != nullptr; }, test::kWalkLimitMs));
    ASSERT_TRUE(test::spinUntil([&] { return test::focused() && question->isAncestorOf(test::focused()); }, 3000));
    test::press(Qt::Key_Return);
    QFileDialog *files = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (files = shownFileDialog()) != nullptr; }, test::kWalkLimitMs))
        << "no file dialog opened";
    EXPECT_EQ(QDir(files->directory()).canonicalPath(), QDir(downloads_.path()).canonicalPath());
    auto *list = files->findChild<QTreeView *>(u"treeView"_s);
    ASSERT_TRUE(list);
    ASSERT_TRUE(test::spinUntil([&] { return list->model()->rowCount(list->rootIndex()) == 1; }, test::kWalkLimitMs));
    test::shoot(files, u"backup_dialogs_restore_file"_s);
    const QFontMetrics metrics(list->font());
    for (int column = 1; column <= 3; ++column) {
        const QString text = list->model()->index(0, column, list->rootIndex()).data().toString();
        if (column != 2) // a kind names the file's own extension
            EXPECT_FALSE(text.contains(QRegularExpression(u"[A-Za-z]{3,}"_s))) << text.toStdString() << " is English";
        EXPECT_LT(metrics.horizontalAdvance(text), list->header()->sectionSize(column))
            << text.toStdString() << " is cut";
    }
    EXPECT_EQ(list->model()->index(0, 2, list->rootIndex()).data().toString(), u"ملف JSON"_s);
    test::press(Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return !shownFileDialog(); }, test::kWalkLimitMs));

    // 2. Google Drive on a computer without a browser: the address to open
    // by hand, copied with Enter; opened, it completes the sign-in.
    test::backup::DriveStandIn google;
    test::backup::FakeBrowser browser;
    browser.fragment = [](const QUrlQuery &q) -> QString {
        return u"access_token=walk-token&token_type=Bearer&expires_in=3599&state="_s + q.queryItemValue(u"state"_s);
    };
    test::settle(settings::LocalPrefs::instance().write(backup::DriveClient::authUrlPrefKey(), google.base()));
    test::settle(settings::LocalPrefs::instance().write(backup::DriveClient::apiUrlPrefKey(), google.base()));
    backup::DriveClient drive;
    drive.setUrlOpener([](const QUrl &) { return false; });
    backup::DriveClient::setInstance(&drive);
    const auto restoreDrive = qScopeGuard([] { backup::DriveClient::setInstance(nullptr); });
    ASSERT_NO_FATAL_FAILURE(test::typeInto(backup->clientIdInput(), u"walk-client.apps"_s));
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(test::buttonIn(backup, u"حفظ المعرّف"_s)));
    ASSERT_TRUE(toasted(u"تم حفظ المعرّف"_s));
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(test::buttonIn(backup, u"ربط الحساب"_s)));
    KvDialogOverlay *byHand = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (byHand = test::topDialog(window)) != nullptr; }, test::kWalkLimitMs))
        << "nothing says that no browser opened";
    auto *address = byHand->findChild<KvInput *>(u"driveSignInAddress"_s);
    ASSERT_TRUE(address);
    EXPECT_TRUE(address->text().startsWith(google.base() + u"/o/oauth2/v2/auth?"_s)) << address->text().toStdString();
    ASSERT_TRUE(test::spinUntil([&] { return test::focused() == byHand->findChild<KvButton *>(u"driveCopyAddress"_s); },
                                3000));
    test::shoot(window, u"backup_dialogs_no_browser"_s);
    {
        SCOPED_TRACE("no browser");
        test::expectTextsFit(byHand);
    }
    test::press(Qt::Key_Return);
    ASSERT_TRUE(toasted(models::BackupCopies::addressCopiedText()));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), address->text());
    test::press(Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return !test::topDialog(window); }, 3000));
    browser.open(QUrl(QApplication::clipboard()->text()));
    ASSERT_TRUE(toasted(u"تم الربط بحساب Google Drive"_s)) << test::toastTexts(window).join(u" | "_s).toStdString();
    test::shoot(window, u"backup_dialogs_connected_by_hand"_s);
}

} // namespace
