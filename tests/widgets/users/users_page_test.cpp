// The users page over a small store: the table of members, adding through the
// page's row, the edit dialog with its 49 hide choices saving what was
// ticked, stopping and deleting through the row's buttons, the activity list
// and its search; on a disk that takes nothing the disk message shows and the
// books keep what they had.

#include "acc/accounting_db.h"
#include "acc/collection_keys.h"
#include "models/kit/kv_list_toolbar_controller.h"
#include "support/acc_store_test.h"
#include "support/failing_persistence.h"
#include "support/page_probe.h"
#include "ui/kit/kv_check_label.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_list_toolbar.h"
#include "ui/screens/users/users_screen.h"

#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using namespace vamlor;
using namespace vamlor::ui;
using namespace vamlor::test;
using namespace vamlor::test::accstore;
using acc::AccountingDB;

namespace {

constexpr int kNameColumn = 1;

class UsersPage : public StoreTest<>
{
protected:
    UsersPage() : StoreTest(localMs(2026, 3, 20, 10), 9) {}

    void SetUp() override
    {
        StoreTest::SetUp();
        // The password hash is a plain marker text, so the edit test can tell whether saving left
        // it untouched.
        js::Record member = rec(R"({"id":"usr1","name":"سامر","username":"samer","role":"cashier",
                                    "passwordHash":"stored-hash","hiddenPages":[]})");
        member.insert(QStringLiteral("pharmacyId"), pid_);
        db().accPrepend(acc::CollectionKeys::kUsers(), member);
        // Gives the activity list one row to start with; its INV-1 is what the search test looks
        // for.
        db().logActivity(pid_, QStringLiteral("سامر"), QStringLiteral("بيع"), js::Value(QStringLiteral("INV-1")));
    }

    // Waits for the first row as well as for the window, so it needs at least one member in the
    // store. A failed assertion here ends only this helper and not the calling test.
    void open(UsersScreen &page)
    {
        page.resize(1300, 900);
        page.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
        ASSERT_TRUE(spinUntil([&] { return page.grid()->rowCount() > 0; }));
    }
    static QStringList names(const UsersScreen &page) { return columnTexts(page.grid(), kNameColumn); }
    // Reads the member from the store and not from the page, so tests see what was really saved.
    // An unknown id gives an empty record, and the comparisons on it then fail.
    js::Record stored(const char *id) const
    {
        for (const js::Value &v : db().getUsers(pid_))
            if (v.toMap().value(QStringLiteral("id")) == js::Value(QString::fromUtf8(id)))
                return v.toMap();
        return {};
    }

    js::Value pid_{7};
};

TEST_F(UsersPage, AddsAMemberFromTheRowAndTheActivityListShowsIt)
{
    UsersScreen page(pid_);
    open(page);
    EXPECT_EQ(names(page), QStringList{QStringLiteral("سامر")});
    ASSERT_TRUE(spinUntil([&] { return page.activityList()->grid()->rowCount() == 1; }));

    typeText(page.nameInput(), QStringLiteral("نور"));
    typeText(page.usernameInput(), QStringLiteral("nour"));
    typeText(page.passwordInput(), QStringLiteral("1234"));
    // The password is never shown as typed.
    EXPECT_EQ(page.passwordInput()->echoMode(), QLineEdit::Password);
    QTest::mouseClick(page.addButton(), Qt::LeftButton);
    ASSERT_TRUE(waitForToast(&page, QStringLiteral("أُضيف المستخدم")));
    // The new member stands before the seeded one.
    EXPECT_EQ(names(page), (QStringList{QStringLiteral("نور"), QStringLiteral("سامر")}));
    EXPECT_TRUE(page.nameInput()->text().isEmpty());
    EXPECT_TRUE(page.passwordInput()->text().isEmpty());
    // The seeded entry plus the one logged for the addition.
    ASSERT_TRUE(spinUntil([&] { return page.activityList()->grid()->rowCount() == 2; }));

    // A taken username is refused and what was typed stays.
    typeText(page.nameInput(), QStringLiteral("سامر ثانٍ"));
    typeText(page.usernameInput(), QStringLiteral("samer"));
    typeText(page.passwordInput(), QStringLiteral("1"));
    // Return in the password field submits the row just as the button does.
    QTest::keyClick(page.passwordInput(), Qt::Key_Return);
    ASSERT_TRUE(waitForToast(&page, QStringLiteral("اسم المستخدم مستخدم بالفعل")));
    EXPECT_EQ(page.usernameInput()->text(), QStringLiteral("samer"));
    // The seeded member and the one added above; the refused one left nothing behind.
    EXPECT_EQ(db().getUsers(pid_).size(), 2);

    // The search narrows the log.
    typeText(page.activitySearch(), QStringLiteral("inv-1"));
    // The lower-case search text must find the entry written as INV-1, so letter case does not
    // matter.
    ASSERT_TRUE(spinUntil([&] { return page.activityList()->grid()->rowCount() == 1; }, 3000));
}

TEST_F(UsersPage, AnAddOnAFullDiskShowsTheDiskMessageAndKeepsTheRow)
{
    UsersScreen page(pid_);
    open(page);
    typeText(page.nameInput(), QStringLiteral("نور"));
    typeText(page.usernameInput(), QStringLiteral("nour"));
    typeText(page.passwordInput(), QStringLiteral("1234"));
    {
        // Saving fails while this object lives. The toast is awaited inside the block, so the
        // failure is met before the disk recovers.
        FullDisk disk;
        QTest::mouseClick(page.addButton(), Qt::LeftButton);
        ASSERT_TRUE(waitForToast(&page, AccountingDB::saveFailedMessage()));
    }
    EXPECT_EQ(page.nameInput()->text(), QStringLiteral("نور"));
    // Member and log entry are kept or dropped together: both counts are still the single seeded
    // one.
    EXPECT_EQ(db().getUsers(pid_).size(), 1);
    EXPECT_EQ(db().getActivityLog(pid_).size(), 1);
}

TEST_F(UsersPage, TheEditDialogOffersTheHideChoicesAndSavesTheTickedOnes)
{
    UsersScreen page(pid_);
    open(page);
    KvButton *edit = cellButton(page.grid(), 0, UsersScreen::kActionsColumn, QStringLiteral("✎"));
    ASSERT_TRUE(edit);
    QTest::mouseClick(edit, Qt::LeftButton);
    // The dialog may be deleted once it closes. The guarded pointer then turns null, and the wait
    // after saving accepts either a null or a closed dialog.
    const QPointer<KvDialogOverlay> dialog = waitForDialog(&page);
    ASSERT_TRUE(dialog);
    const QList<KvCheckLabel *> boxes = dialog->findChildren<KvCheckLabel *>();
    EXPECT_EQ(boxes.size(), 49);
    // Each box is found by "hide:" followed by the key it saves. Of the two ticked here,
    // "/app/pos" must land in hiddenPages and "till-stats" in hiddenSections.
    KvCheckLabel *pos = dialog->findChild<KvCheckLabel *>(QStringLiteral("hide:/app/pos"));
    KvCheckLabel *tillStats = dialog->findChild<KvCheckLabel *>(QStringLiteral("hide:till-stats"));
    ASSERT_TRUE(pos && tillStats);
    QTest::mouseClick(pos, Qt::LeftButton);
    QTest::mouseClick(tillStats, Qt::LeftButton);
    EXPECT_TRUE(pos->value());
    KvButton *save = buttonNamed(dialog, QStringLiteral("💾 حفظ"));
    ASSERT_TRUE(save);
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_TRUE(spinUntil([&] { return !dialog || dialog->isClosed(); }));
    const js::Record saved = stored("usr1");
    EXPECT_EQ(saved.value(QStringLiteral("hiddenPages")), js::Value(js::List{QStringLiteral("/app/pos")}));
    EXPECT_EQ(saved.value(QStringLiteral("hiddenSections")), js::Value(js::List{QStringLiteral("till-stats")}));
    // No new password was typed in the dialog, so the stored hash must survive the save.
    EXPECT_EQ(saved.value(QStringLiteral("passwordHash")), js::Value(QStringLiteral("stored-hash")));
}

TEST_F(UsersPage, StopsActivatesAndDeletesThroughTheRowButtons)
{
    UsersScreen page(pid_);
    open(page);
    KvButton *stop = cellButton(page.grid(), 0, UsersScreen::kActionsColumn, QStringLiteral("إيقاف"));
    ASSERT_TRUE(stop);
    QTest::mouseClick(stop, Qt::LeftButton);
    ASSERT_TRUE(waitForToast(&page, QStringLiteral("تم التبديل")));
    EXPECT_EQ(stored("usr1").value(QStringLiteral("status")), js::Value(QStringLiteral("متوقّف")));
    // The button changes from stop to activate once the grid shows the new state; waiting for it
    // keeps the next step from using the old row.
    ASSERT_TRUE(spinUntil(
        [&] { return cellButton(page.grid(), 0, UsersScreen::kActionsColumn, QStringLiteral("تفعيل")) != nullptr; }));

    // Looks the button up on every call, because the grid may have replaced its cell widgets since
    // the last change. It also answers the confirmation, so a call covers the whole deletion.
    const auto pressDelete = [&] {
        KvButton *del = cellButton(page.grid(), 0, UsersScreen::kActionsColumn, QStringLiteral("🗑"));
        ASSERT_TRUE(del);
        QTest::mouseClick(del, Qt::LeftButton);
        ASSERT_TRUE(confirmOpenDialog(&page));
    };
    {
        // The first deletion is confirmed but cannot be saved, so the row has to stay.
        FullDisk disk;
        pressDelete();
        ASSERT_TRUE(waitForToast(&page, AccountingDB::saveFailedMessage()));
    }
    EXPECT_EQ(names(page), QStringList{QStringLiteral("سامر")});
    // The same deletion again after the failing disk has gone out of scope: the earlier failure
    // must not prevent it.
    pressDelete();
    ASSERT_TRUE(spinUntil([&] { return page.grid()->rowCount() == 0; }));
    // The row has left the grid; this checks that the member has left the store too.
    EXPECT_TRUE(db().getUsers(pid_).isEmpty());
}

} // namespace
