// The users page in the program's real window on an X server, signed in
// against the cloud stand-in: from the opening of "/app/users" a member is
// added by typing, Tab and Enter, the pages and sections hidden from him are
// ticked in the edit dialog by Tab and Enter, he is stopped and deleted by
// his row's buttons, and the activity log is searched; every control reached
// shows its focus frame, no text is cut and the Arabic is drawn joined.
// Pictures: <build>/tests/screenshots/xvfb/users_*.png.

#include "acc/accounting_db.h"
#include "models/access/current_session.h"
#include "ui/app/vamlor_app.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_check_label.h"
#include "ui/kit/kv_dialog_overlay.h"
#include "ui/kit/kv_grid.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_list_toolbar.h"
#include "ui/kit/kv_select.h"
#include "ui/router/router.h"
#include "ui/screens/users/users_routes.h"
#include "ui/screens/users/users_screen.h"
#include "xvfb/walk_support.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace vamlor;
using namespace vamlor::ui;
using namespace Qt::StringLiterals;

namespace {

// Holds for the members' grid, the one rowOf searches. The activity list is another grid with
// columns of its own.
constexpr int kNameColumn = 1;

// The helpers look a member up by name at each call rather than keep a row number or a button,
// because adding, stopping and deleting change the grid. storedUser reads the books beside the
// page, so a step can check both what is shown and what was saved.
class UsersWindow : public test::WindowWalk
{
protected:
    // The first row whose name matches exactly, or -1. The test waits on this sign to see a member
    // appear and, at the end, disappear.
    static int rowOf(UsersScreen *page, const QString &name)
    {
        const QList<KvGridRow> &rows = page->grid()->rows();
        for (int i = 0; i < rows.size(); ++i)
            if (rows.at(i).at(kNameColumn).plainText() == name)
                return i;
        return -1;
    }
    // Gives null when the row, its cell or the label is missing, so it can be polled inside
    // spinUntil while the grid catches up.
    static KvButton *rowButton(UsersScreen *page, const QString &name, const QString &label)
    {
        const int row = rowOf(page, name);
        QWidget *cell = row < 0 ? nullptr : page->grid()->cellWidget(row, UsersScreen::kActionsColumn);
        return cell ? test::buttonIn(cell, label) : nullptr;
    }
    // Looks among the users of the pharmacy signed in now. An empty record means that there is no
    // such user, which the last step takes as proof of the deletion.
    js::Record storedUser(const QString &username) const
    {
        for (const js::Value &v : acc::AccountingDB::instance().getUsers(models::CurrentSession::currentAccPid()))
            if (v.toMap().value(u"username"_s) == js::Value(username))
                return v.toMap();
        return {};
    }
};

TEST_F(UsersWindow, AddsAMemberHidesPagesFromHimStopsAndDeletesHimByKeys)
{
    ASSERT_NO_FATAL_FAILURE(startSignedIn({&registerUsersRoutes}));
    VamlorApp *window = window_;
    UsersScreen *page = test::openPage<UsersScreen>(u"/app/users"_s);
    ASSERT_TRUE(page);
    const QString name = u"نور الهدى"_s;

    // 1. The page opens on the name of the add row.
    ASSERT_TRUE(test::spinUntil([page] { return page->nameInput()->hasFocus(); }, test::kWalkLimitMs))
        << "the users page opens with no field focused";
    // The name is typed without Ctrl+A, so the field's own selection, made just after it takes the
    // focus, must be over first.
    QTest::qWait(50);
    test::shoot(window, u"users_page"_s);
    {
        // The same fit check runs on several views; the trace names the one that failed, and the
        // braces end it before the next step.
        SCOPED_TRACE("users page");
        test::expectTextsFit(page);
    }
    ASSERT_NO_FATAL_FAILURE(test::typeHere(name));
    ASSERT_NO_FATAL_FAILURE(test::typeInto(page->usernameInput(), u"nour"_s));
    ASSERT_NO_FATAL_FAILURE(test::typeInto(page->passwordInput(), u"s3cret"_s));
    ASSERT_NO_FATAL_FAILURE(test::pickByKeys(page->roleSelect(), u"الموظف/الكاشير"_s));
    // The select shows an Arabic label but carries the role's key, and the key is checked here.
    EXPECT_EQ(page->roleSelect()->currentValue().toString(), u"cashier"_s);
    test::shoot(window, u"users_add_typed"_s);
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(page->addButton()));
    ASSERT_TRUE(test::spinUntil([&] { return rowOf(page, name) >= 0; }, test::kWalkLimitMs))
        << test::toastTexts(window).join(u" | "_s).toStdString();
    EXPECT_TRUE(test::toastTexts(window).contains(u"أُضيف المستخدم"_s));
    EXPECT_TRUE(page->passwordInput()->text().isEmpty());
    const js::Record added = storedUser(u"nour"_s);
    ASSERT_FALSE(added.isEmpty());
    // The record must not hold the typed password; what it keeps is a passwordHash, compared again
    // after the edit.
    EXPECT_FALSE(added.contains(u"password"_s));
    test::shoot(window, u"users_added"_s);
    {
        SCOPED_TRACE("after the add");
        test::expectTextsFit(page);
        // Works on the font and the letters through the text shaper, not on the picture.
        test::expectJoinedInAppFont(page->nameInput()->font(), name);
    }

    // 2. The edit dialog: the point of sale page and the till's balances
    // hidden from him, each ticked by Tab and Enter.
    KvButton *edit = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (edit = rowButton(page, name, u"✎"_s)) != nullptr; }, 3000));
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(edit));
    KvDialogOverlay *dialog = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (dialog = test::topDialog(window)) != nullptr; }, test::kWalkLimitMs));
    auto *nameField = dialog->findChild<KvInput *>(u"userEditName"_s);
    ASSERT_TRUE(nameField);
    ASSERT_TRUE(test::spinUntil([&] { return nameField->hasFocus(); }, 3000)) << "the dialog opens unfocused";
    // Counts the check labels in the dialog, so adding or removing a page or section that can be
    // hidden changes this number.
    EXPECT_EQ(dialog->findChildren<KvCheckLabel *>().size(), 49);
    EXPECT_TRUE(dialog->findChild<KvInput *>(u"userEditPassword"_s)->text().isEmpty());
    // A box is named "hide:" and its key, as in "hide:/app/pos". One key is a page and the other a
    // section, so that both stored lists are tried.
    for (const QString &key : {u"/app/pos"_s, u"till-stats"_s}) {
        auto *box = dialog->findChild<KvCheckLabel *>(u"hide:"_s + key);
        ASSERT_TRUE(box) << key.toStdString();
        ASSERT_TRUE(test::reach(box)) << key.toStdString();
        test::press(Qt::Key_Return);
        ASSERT_TRUE(test::spinUntil([box] { return box->value(); }, 3000)) << key.toStdString();
    }
    test::shoot(window, u"users_edit_dialog"_s);
    {
        SCOPED_TRACE("edit dialog");
        test::expectTextsFit(dialog);
    }
    KvButton *save = test::buttonIn(dialog, u"💾 حفظ"_s);
    ASSERT_TRUE(save);
    // Reaching and pressing are kept apart here, where pressByKeys would do both, to photograph
    // the button while it has the focus.
    ASSERT_TRUE(test::reach(save));
    test::shoot(window, u"users_edit_dialog_save"_s);
    test::press(Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return !test::topDialog(window); }, test::kWalkLimitMs));
    const js::Record edited = storedUser(u"nour"_s);
    // Whole lists are compared: a key too many, or one stored in the wrong list, fails as well.
    EXPECT_EQ(edited.value(u"hiddenPages"_s), js::Value(js::List{u"/app/pos"_s}));
    EXPECT_EQ(edited.value(u"hiddenSections"_s), js::Value(js::List{u"till-stats"_s}));
    // The password field was left empty, and an empty field must keep the old hash.
    EXPECT_EQ(edited.value(u"passwordHash"_s), added.value(u"passwordHash"_s));

    // 3. Stopped by his row's button.
    KvButton *stop = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (stop = rowButton(page, name, u"إيقاف"_s)) != nullptr; }, 3000));
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(stop));
    // The button's label turns from "stop" to "activate" once the row shows the new state. The old
    // button may be gone by then, so it is looked up afresh.
    ASSERT_TRUE(test::spinUntil([&] { return rowButton(page, name, u"تفعيل"_s) != nullptr; }, test::kWalkLimitMs));
    EXPECT_EQ(storedUser(u"nour"_s).value(u"status"_s), js::Value(u"متوقّف"_s));
    test::shoot(window, u"users_stopped"_s);
    {
        SCOPED_TRACE("stopped");
        test::expectTextsFit(page);
    }

    // 4. The activity log found by its search.
    ASSERT_NO_FATAL_FAILURE(test::typeInto(page->activitySearch(), u"الكاشير"_s));
    // Exactly one entry is left, the one of the addition, since its text names the role that was
    // searched.
    ASSERT_TRUE(test::spinUntil([&] { return page->activityList()->grid()->rowCount() == 1; }, test::kWalkLimitMs));
    EXPECT_EQ(page->activityList()->grid()->rows().at(0).at(2).plainText(),
              u"إضافة مستخدم جديد — الدور: الموظف/الكاشير"_s);
    test::shoot(window, u"users_activity"_s);

    // 5. Deleted, the question answered with Enter.
    KvButton *del = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (del = rowButton(page, name, u"🗑"_s)) != nullptr; }, 3000));
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(del));
    KvDialogOverlay *question = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (question = test::topDialog(window)) != nullptr; }, 3000));
    test::shoot(window, u"users_delete_question"_s);
    KvButton *ok = test::buttonIn(question, u"موافق"_s);
    ASSERT_TRUE(ok);
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(ok));
    ASSERT_TRUE(test::spinUntil([&] { return rowOf(page, name) < 0; }, test::kWalkLimitMs));
    // The row leaving the grid is not enough: the record must be gone from the books too.
    EXPECT_TRUE(storedUser(u"nour"_s).isEmpty());
    test::shoot(window, u"users_deleted"_s);
}

} // namespace
