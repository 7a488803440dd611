// The settings page over a small store: the rate field recorded once on
// Enter and not again on leaving it, a refused rate shown once; the branch
// dialog kept open for a blank name; categories and the till password; the
// sync section listing this pharmacy's queued writes, refusing to start
// offline and saying so when the drain fails; the import asked first, its
// file picked, refused or merged and the page reloaded; a failed export says
// so and keeps the line.

#include "acc/acc_notifiers.h"
#include "acc/accounting_db.h"
#include "acc/books_change.h"
#include "acc/admin_book.h"
#include "core/files/downloads.h"
#include "support/acc_store_test.h"
#include "support/page_probe.h"
#include "ui/kit/kv_badge.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_select.h"
#include "ui/platform/file_picker.h"
#include "ui/screens/settings/settings_screen.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace vamlor;
using namespace vamlor::ui;
using namespace vamlor::test;
using namespace vamlor::test::accstore;
using models::SyncSection;

namespace {

// Answers the file dialog with a path the test gives (none: cancelled).
class FakePicker final : public FilePicker
{
public:
    QCoro::Task<std::optional<QString>> openFile(QPointer<QWidget>, QString) override
    {
        // Counted on each call, so a test can tell a dialog that was never opened from one that
        // was cancelled.
        ++asked;
        co_return answer;
    }
    std::optional<QString> answer;
    int asked = 0;
};

class SettingsPage : public StoreTest<>
{
protected:
    SettingsPage() : StoreTest(localMs(2026, 3, 20, 10), 9) {}

    void SetUp() override
    {
        StoreTest::SetUp();
        ASSERT_TRUE(downloads_.isValid());
        // Exports land here, and write() puts the files to import in the same folder.
        files::setDownloadFolderOverride(downloads_.path());
        FilePicker::setInstance(&picker_);
        // Both delays are shared by all settings pages and are shortened before a test makes its
        // page; TearDown puts the defaults back.
        SettingsScreen::timing().reloadAfterImportMs = 10;
        SettingsScreen::timing().syncRefreshMs = 30;
        // As the program does: every committed write tells the pages.
        db().onCommitted = [](const acc::BooksChange &change) {
            // Without this link a write made straight through db() would not reach an open page,
            // and the test of changes made elsewhere would wait in vain.
            acc::AccNotifiers::instance().tellBooksChanged(change);
        };
    }
    void TearDown() override
    {
        // The program-wide hooks are taken out before the base closes the store, so nothing done
        // while closing reaches the notifiers or this fixture's picker.
        db().onCommitted = nullptr;
        FilePicker::setInstance(nullptr);
        files::setDownloadFolderOverride(QString());
        SettingsScreen::timing() = SettingsScreen::Timing();
        StoreTest::TearDown();
    }
    // The ports read the fixture's members at each call and not once, so a test can cut the
    // connection, empty the queue or make the drain fail while the page is open. They hold a
    // pointer to the fixture, which outlives the page made inside a test.
    SyncSection::Ports ports()
    {
        SyncSection::Ports p;
        p.connectivity = [this] { return kinds_; };
        p.queue = [this] { return queue_; };
        p.trySync = [this] {
            // Counted before the drain runs, so a failing one counts as well.
            ++drains_;
            return async::SharedTask<>(drain(drainFails_));
        };
        p.lastStatus = [] { return std::optional<sync::SyncStatus>(); };
        return p;
    }
    // Stands for sending the queue. As this is a coroutine, the exception is kept in the task and
    // reaches whoever awaits it, not the code that calls the port.
    static QCoro::Task<> drain(bool fails)
    {
        if (fails)
            throw std::runtime_error("outbox folder cannot be written");
        co_return;
    }
    void open(SettingsScreen &page)
    {
        // Leaves a page alone that a test has already made taller, such as the one of 3000 in the
        // last test.
        if (page.height() < 900)
            page.resize(1300, 900);
        page.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    }
    // Counts exact repeats, which a plain wait for a toast would not notice.
    static int toastCount(const QWidget *page, const QString &message)
    {
        return int(toastTexts(page).count(message));
    }
    // The file has one fixed name, so each call replaces the one before it. It is closed and
    // flushed when f goes out of scope, before the caller can use the path.
    QString write(const QByteArray &bytes) const
    {
        const QString path = QDir(downloads_.path()).filePath(QStringLiteral("in.json"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    // A number here, while the queued records carry their pharmacy id as text.
    js::Value pid_{7};
    QTemporaryDir downloads_;
    FakePicker picker_;
    // What the connectivity port reports: "wifi" counts as connected, "none" as offline.
    QStringList kinds_{QStringLiteral("wifi")};
    QList<js::Record> queue_;
    bool drainFails_ = false;
    int drains_ = 0;
};

TEST_F(SettingsPage, ATypedRateIsRecordedOnEnterAndNotAgainOnLeavingTheField)
{
    SettingsScreen page(pid_, ports());
    open(page);
    EXPECT_TRUE(page.rateInput()->text().isEmpty());
    EXPECT_EQ(page.rateStatusLabel()->text(), s("آخر تحديث: لم يُحدَّث بعد (يدوي)"));
    page.rateInput()->setFocus();
    // Read as a number and not as digits: 1e3 is stored as 1000, and the field then shows it that
    // way.
    typeText(page.rateInput(), QStringLiteral("1e3"));
    QTest::keyClick(page.rateInput(), Qt::Key_Return);
    ASSERT_TRUE(waitForToast(&page, s("تم حفظ سعر الصرف")));
    EXPECT_EQ(page.rateInput()->text(), QStringLiteral("1000"));
    EXPECT_EQ(db().getExchangeRateHistory(pid_).size(), 1);
    EXPECT_TRUE(page.rateStatusLabel()->text().endsWith(s("(يدوي)")));
    // Moving the focus leaves the rate field, which is another moment at which it could save.
    page.categoryInput()->setFocus();
    // Time for a wrong second save to show itself; without the wait the counts below could pass
    // too early.
    QTest::qWait(50);
    EXPECT_EQ(toastCount(&page, s("تم حفظ سعر الصرف")), 1);
    EXPECT_EQ(db().getExchangeRateHistory(pid_).size(), 1);

    // An infinite rate is refused once; leaving the field again adds nothing.
    page.rateInput()->setFocus();
    page.rateInput()->selectAll();
    // Beyond the largest double, about 1.8e308, so it reads as infinity: greater than zero and
    // still not a rate.
    typeText(page.rateInput(), QStringLiteral("1e999"));
    page.categoryInput()->setFocus();
    ASSERT_TRUE(waitForToast(&page, s("أدخل سعرًا صحيحًا أكبر من صفر")));
    // In and out again with the text unchanged, which must not repeat the message.
    page.rateInput()->setFocus();
    page.categoryInput()->setFocus();
    QTest::qWait(50);
    EXPECT_EQ(toastCount(&page, s("أدخل سعرًا صحيحًا أكبر من صفر")), 1);
    // The refused value never reached the settings; the 1000 saved before it stands.
    EXPECT_EQ(db().getSettings(pid_).value(QStringLiteral("usdRate")), js::Value(1000));
}

TEST_F(SettingsPage, CategoriesTheTillPasswordAndABranchThroughTheirControls)
{
    SettingsScreen page(pid_, ports());
    open(page);
    // Nothing is stored yet, and still ten badges show. They give way to the pharmacy's own list
    // once it has an entry, so the count drops from 10 to 1 below.
    EXPECT_EQ(page.categoryBadges().size(), 10);
    typeText(page.categoryInput(), s("أعشاب"));
    QTest::keyClick(page.categoryInput(), Qt::Key_Return);
    ASSERT_TRUE(waitForToast(&page, s("تم إضافة التصنيف")));
    ASSERT_EQ(page.categoryBadges().size(), 1);
    EXPECT_EQ(static_cast<KvBadge *>(page.categoryBadges().at(0))->text(), s("أعشاب"));
    EXPECT_TRUE(page.categoryInput()->text().isEmpty());

    typeText(page.tillPasswordInput(), QStringLiteral("4321"));
    QTest::mouseClick(page.saveTillPasswordButton(), Qt::LeftButton);
    ASSERT_TRUE(waitForToast(&page, s("تم تفعيل كلمة مرور الجلسة")));
    EXPECT_EQ(page.tillPasswordLabel()->text(), s("🔒 مفعّلة حاليًا"));
    // The typed password is cleared from the field once it is saved.
    EXPECT_TRUE(page.tillPasswordInput()->text().isEmpty());

    EXPECT_EQ(page.branchesGrid()->rowCount(), 0);
    QTest::mouseClick(page.addBranchButton(), Qt::LeftButton);
    // A guarded pointer, as the overlay may be deleted when it closes; it then turns null instead
    // of dangling.
    const QPointer<KvDialogOverlay> dialog = waitForDialog(&page);
    ASSERT_TRUE(dialog);
    auto *name = dialog->findChild<KvInput *>(QStringLiteral("branchName"));
    ASSERT_TRUE(name);
    // Blanks alone count as no name, so the save is refused.
    typeText(name, QStringLiteral("   "));
    QTest::mouseClick(buttonNamed(dialog, s("💾 حفظ")), Qt::LeftButton);
    ASSERT_TRUE(waitForToast(&page, s("اسم الفرع مطلوب")));
    EXPECT_FALSE(dialog->isClosed());
    // The blanks are still in the field, and typing would otherwise add to them.
    name->clear();
    typeText(name, s("فرع المزة"));
    QTest::mouseClick(buttonNamed(dialog, s("💾 حفظ")), Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return page.branchesGrid()->rowCount() == 1; }));
    EXPECT_EQ(columnTexts(page.branchesGrid(), 1), QStringList{s("فرع المزة")});
    // Only the name was typed, so this column shows the dash for an empty value.
    EXPECT_EQ(columnTexts(page.branchesGrid(), 2), QStringList{s("—")});
}

TEST_F(SettingsPage, TheSyncSectionListsThisPharmacysWritesAndSaysWhenSyncingFails)
{
    // Two queued writes, one of them another pharmacy's. The id "7" as text has to match the
    // number 7, so one row shows and the label counts 1, not 2.
    queue_ = {rec(R"({"path":"/pharmacy-data/sales","description":"بيع","pharmacy_id":"7"})"),
              rec(R"({"path":"/pharmacy-data/stock","description":"غريب","pharmacy_id":"8"})")};
    SettingsScreen page(pid_, ports());
    open(page);
    EXPECT_EQ(page.syncLabel()->text(), s("🟡 جارٍ المزامنة — 1 عملية متبقية"));
    EXPECT_TRUE(page.pendingGrid()->isVisible());
    EXPECT_EQ(columnTexts(page.pendingGrid(), 0), QStringList{s("بيع")});

    // Takes effect on the open page, because the port looks at the flag when the click starts a
    // drain.
    drainFails_ = true;
    QTest::mouseClick(page.syncNowButton(), Qt::LeftButton);
    // The text of the exception thrown in drain() follows the error prefix, so the user sees the
    // cause.
    ASSERT_TRUE(waitForToast(&page, s("خطأ: outbox folder cannot be written")));
    EXPECT_FALSE(toastTexts(&page).contains(s("اكتملت المزامنة")));

    // The periodic read follows the connection; offline, only the message
    // and no drain.
    kinds_ = {QStringLiteral("none")};
    queue_.clear();
    // No click here: the page reads its ports again every 30 ms in this fixture and finds the
    // change by itself.
    ASSERT_TRUE(spinUntil([&] { return page.syncLabel()->text() == s("🔴 غير متصل"); }));
    EXPECT_FALSE(page.pendingGrid()->isVisible());
    // The failed attempt above was counted, so the counter starts again for the offline click.
    drains_ = 0;
    QTest::mouseClick(page.syncNowButton(), Qt::LeftButton);
    ASSERT_TRUE(waitForToast(&page, s("لا يوجد اتصال بالإنترنت حاليًا")));
    EXPECT_EQ(drains_, 0);
}

TEST_F(SettingsPage, AnImportIsAskedFirstThenRefusedOrMergedAndThePageReloaded)
{
    SettingsScreen page(pid_, ports());
    open(page);
    // "إلغاء" opens no file dialog.
    QTest::mouseClick(page.importButton(), Qt::LeftButton);
    QPointer<KvDialogOverlay> question = waitForDialog(&page);
    ASSERT_TRUE(question);
    QTest::mouseClick(buttonNamed(question, s("إلغاء")), Qt::LeftButton);
    // Cancelling may delete the overlay or only close it, so either one ends the wait.
    ASSERT_TRUE(spinUntil([&] { return !question || question->isClosed(); }));
    // Gives a file dialog opened by mistake time to be counted.
    QTest::qWait(20);
    EXPECT_EQ(picker_.asked, 0);

    // Well-formed JSON, but a list and not an object, so the file is refused for its content.
    picker_.answer = write("[1,2]");
    QTest::mouseClick(page.importButton(), Qt::LeftButton);
    ASSERT_TRUE(confirmOpenDialog(&page));
    ASSERT_TRUE(waitForToast(&page, s("ملف غير صالح")));
    // The first call so far: the cancelled question above did not reach the picker.
    EXPECT_EQ(picker_.asked, 1);
    // The button that said it was at work is back for the next file.
    EXPECT_TRUE(page.importButton()->isEnabled());
    EXPECT_EQ(page.importButton()->text(), s("📥 استيراد ودمج"));

    // The settings are keyed by the pharmacy id as text, while the branch carries it as a number;
    // both must end up with pharmacy 7.
    picker_.answer = write(R"({"pharmacyId":7,"SETTINGS":{"7":{"name":"صيدلية مستوردة","currency":"$"}},
                               "BRANCHES":[{"id":"br1","pharmacyId":7,"name":"فرع مستورد","address":""}]})");
    QTest::mouseClick(page.importButton(), Qt::LeftButton);
    ASSERT_TRUE(confirmOpenDialog(&page));
    ASSERT_TRUE(waitForToast(&page, s("تم الاستيراد! سيُعاد تحميل الصفحة...")));
    EXPECT_TRUE(page.importButton()->isEnabled());
    EXPECT_EQ(page.importButton()->text(), s("📥 استيراد ودمج"));
    // The message comes first and the reload follows after its delay, so the new name is waited
    // for. Branches and currency are read after it.
    ASSERT_TRUE(spinUntil([&] { return page.generalInputs().at(0)->text() == s("صيدلية مستوردة"); }));
    EXPECT_EQ(page.branchesGrid()->rowCount(), 1);
    EXPECT_EQ(page.currencySelect()->currentValue().toString(), QStringLiteral("$"));
}

TEST_F(SettingsPage, AFailedExportSaysSoAndKeepsTheLine)
{
    SettingsScreen page(pid_, ports());
    open(page);
    // A folder with the export's own name stands in the way, so the file cannot be written there.
    ASSERT_TRUE(QDir(downloads_.path()).mkdir(acc::AdminBook::exportFileName(pid_)));
    QTest::mouseClick(page.exportButton(), Qt::LeftButton);
    // The reason for the failure follows this prefix and is not compared.
    ASSERT_TRUE(spinUntil([&] {
        for (const QString &t : toastTexts(&page))
            if (t.startsWith(s("خطأ: تعذّر حفظ ملف التصدير: ")))
                return true;
        return false;
    }));
    // The line still shows its first dash, so a failed export is not given a time.
    EXPECT_EQ(page.exportLabel()->text(), s("—"));

    // With the folder gone, the same button on the same page succeeds: a failure does not block
    // the next try.
    ASSERT_TRUE(QDir(downloads_.path()).rmdir(acc::AdminBook::exportFileName(pid_)));
    QTest::mouseClick(page.exportButton(), Qt::LeftButton);
    ASSERT_TRUE(waitForToast(&page, s("تم تصدير بيانات الصيدلية")));
    EXPECT_TRUE(page.exportLabel()->text().startsWith(s("تم التصدير: ")));
    EXPECT_TRUE(QFile::exists(QDir(downloads_.path()).filePath(acc::AdminBook::exportFileName(pid_))));
}

TEST_F(SettingsPage, FollowsChangesMadeElsewhereAndKeepsWhatIsBeingTyped)
{
    SettingsScreen page(pid_, ports());
    open(page);
    // Typed but not saved; the changes below make the page refresh around it.
    typeText(page.generalInputs().at(0), s("اسم قيد الكتابة"));
    // Another window of the program (or a download) writes the books.
    db().addCategory(pid_, s("أعشاب"));
    db().addBranch(pid_, s("فرع الميدان"), js::Value(QString()));
    // The source "auto" is what turns the status into "(تلقائي)"; a rate typed on the page ends in
    // "(يدوي)".
    db().recordExchangeRate(pid_, QStringLiteral("auto"), js::Value(15000));
    ASSERT_TRUE(spinUntil([&] { return page.categoryBadges().size() == 1; }));
    EXPECT_EQ(page.branchesGrid()->rowCount(), 1);
    EXPECT_TRUE(page.rateStatusLabel()->text().endsWith(s("(تلقائي)")));
    // The refresh leaves the general fields alone, or the user would lose what they were typing.
    EXPECT_EQ(page.generalInputs().at(0)->text(), s("اسم قيد الكتابة"));
}

TEST_F(SettingsPage, TheBackupSectionTakesItsPlaceBetweenTheBranchesAndTheSyncStatus)
{
    SettingsScreen page(pid_, ports());
    // A plain label is enough here, since only the place of the section is tested.
    auto *backup = new QLabel(s("💾 النسخ الاحتياطي والاستعادة"));
    page.setBackupSection(backup);
    // Tall enough to lay out the sections one below the other; open() leaves this height as it is.
    page.resize(1300, 3000);
    open(page);
    // The widgets have different parents, so their positions are compared in the page's own
    // coordinates.
    const auto top = [&](QWidget *w) { return w->mapTo(&page, QPoint(0, 0)).y(); };
    ASSERT_TRUE(spinUntil([&] { return backup->isVisible(); }));
    EXPECT_LT(top(page.addBranchButton()), top(backup));
    EXPECT_LT(top(backup), top(page.syncNowButton()));
}

} // namespace
