// The update's progress dialog, which nothing can close, never stays over a
// program that goes on: it closes when the installer fails and when it comes
// back without ending the program.

#include "core/update/app_updater.h"
#include "core/update/update_exception.h"
#include "support/settle.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_dialog_overlay.h"
#include "ui/kit/kv_toast.h"
#include "ui/shell/update_prompt.h"
#include "unit/update/update_fakes.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace vamlor;
using namespace vamlor::ui;

namespace {

// Runs several rounds, because handling one event can post another. The deferred deletes are then
// sent by hand, as processEvents() alone can leave widgets given to deleteLater() alive.
void settleEvents()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class UpdatePrompt : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window_ = std::make_unique<QWidget>();
        window_->resize(1000, 700);
        window_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
        updater_.setCurrentVersion(QStringLiteral("1.2.19"));
        updater_.setTempFolder(temp_.path());
        updater_.setDownloader(&downloader_);
        updater_.setQuitHook([this](int) { ++quits_; });
        update::AppUpdater::setInstance(&updater_);
        downloader_.content = QByteArrayLiteral("MZ installer");
        release_.version = QStringLiteral("1.2.20");
        release_.url = QStringLiteral("https://dl.test/setup.exe");
        // The hash is taken from the very bytes the fake downloader will serve, so content must be
        // set before this line; a test that changes content has to compute the hash again.
        release_.sha256 = QString::fromLatin1(
            QCryptographicHash::hash(downloader_.content, QCryptographicHash::Sha256).toHex());
    }
    void TearDown() override
    {
        // The global pointer refers to a member of this fixture, so it is cleared before that
        // member goes. The window is then destroyed and its events drained while the updater and
        // the downloader still exist.
        update::AppUpdater::setInstance(nullptr);
        window_.reset();
        settleEvents();
    }

    // A closed overlay can remain a child of the window until its deletion is handled, so being
    // found is not enough and isClosed() decides.
    QList<KvDialogOverlay *> openDialogs() const
    {
        QList<KvDialogOverlay *> out;
        for (auto *o : window_->findChildren<KvDialogOverlay *>(Qt::FindDirectChildrenOnly))
            if (!o->isClosed())
                out.append(o);
        return out;
    }
    void answerYes()
    {
        const QList<KvDialogOverlay *> open = openDialogs();
        // An ASSERT in a helper leaves only the helper: the calling test records the failure but
        // goes on.
        ASSERT_EQ(open.size(), 1);
        for (KvButton *b : open.first()->findChildren<KvButton *>())
            if (b->text() == QStringLiteral("موافق"))
                QTest::mouseClick(b, Qt::LeftButton);
        settleEvents();
    }

    std::unique_ptr<QWidget> window_;
    QTemporaryDir temp_;
    update::AppUpdater updater_;
    test::FakeDownloader downloader_;
    update::DesktopRelease release_;
    int quits_ = 0;
};

// An installation already under way (started from the About dialog) makes
// the second one return at once, the program still running.
TEST_F(UpdatePrompt, AnInstallerThatComesBackClosesTheProgressDialog)
{
    downloader_.held = true;
    auto first = updater_.install(release_);
    ASSERT_TRUE(updater_.installing());

    auto run = runDesktopUpdate(window_.get(), release_);
    answerYes();
    const auto ended = test::settle(std::move(run));
    EXPECT_TRUE(ended.ok());
    EXPECT_TRUE(openDialogs().isEmpty());
    EXPECT_TRUE(window_->findChildren<KvToast *>().isEmpty()); // nothing failed

    // The first installation is still waiting, so it is given a failure and then released. Its
    // task ends here, before the updater and downloader it uses are destroyed.
    downloader_.failure = QStringLiteral("offline");
    downloader_.open();
    (void)test::settle(std::move(first));
}

TEST_F(UpdatePrompt, AFailedDownloadClosesTheDialogAndSaysWhy)
{
    downloader_.failure = QStringLiteral("offline");
    auto run = runDesktopUpdate(window_.get(), release_);
    answerYes();
    EXPECT_TRUE(test::settle(std::move(run)).ok());
    EXPECT_TRUE(openDialogs().isEmpty());
    const QList<KvToast *> toasts = window_->findChildren<KvToast *>();
    ASSERT_EQ(toasts.size(), 1);
    // fromRgba() reads the number as alpha, red, green, blue: FF, D3, 2F, 2F, an opaque red.
    EXPECT_EQ(toasts.first()->color(), QColor::fromRgba(0xFFD32F2F));
    // A failed download must not reach the quit hook, since the program goes on.
    EXPECT_EQ(quits_, 0);
}

} // namespace
