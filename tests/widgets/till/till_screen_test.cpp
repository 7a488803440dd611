// The till page's corrections: a manual movement is deleted only after the
// confirmation and the till password (a wrong one changes nothing and says
// so); a sale's movement offers no correction of its own, only the
// counter-movement that fills the movement block; the page opens with the
// caret where the cashier types first.

#include "ui/screens/till/till_screen.h"

#include "acc/acc_notifiers.h"
#include "acc/accounting_db.h"
#include "core/async/detach.h"
#include "core/format/money.h"
#include "support/acc_store_test.h"
#include "support/settle.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_dialog_overlay.h"
#include "ui/kit/kv_grid.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_select.h"
#include "ui/kit/kv_toast.h"

#include <QTest>

#include <gtest/gtest.h>

using namespace vamlor;
using namespace vamlor::test::accstore;
using namespace vamlor::ui;

namespace {

// The one pharmacy id shared by the user, the settings, the screens and the models; records under
// another id would not belong to the page under test.
const js::Value kTillPagePid(QStringLiteral("p_till"));

class TillPage : public StoreTest<>
{
protected:
    TillPage() : StoreTest(localMs(2026, 3, 15, 10, 0), 3) {}

    void SetUp() override
    {
        // The base prepares the store first, since the lines below write to it; TearDown() undoes
        // things in the reverse order.
        StoreTest::SetUp();
        js::Record user = rec(R"({"name":"سارة","role":"cashier"})");
        user.insert(QStringLiteral("pharmacyId"), kTillPagePid);
        db().addUser(user);
        js::Record settings;
        // The password that the delete test types as the right one; any other text, such as
        // "9999", must be refused.
        settings.insert(QStringLiteral("tillPassword"), QStringLiteral("1234"));
        db().saveSettings(kTillPagePid, settings);
        // As the program's start-up connects them: pages hear of every write.
        db().onCommitted = [](const acc::BooksChange &change) {
            acc::AccNotifiers::instance().tellBooksChanged(change);
        };
    }
    void TearDown() override
    {
        // Disconnected before the base takes the store down, so no late write is announced to
        // pages.
        db().onCommitted = nullptr;
        StoreTest::TearDown();
    }

    // Goes through all overlays under the window and keeps the last open one, so a dialog created
    // later wins over one beneath it. Returns null when none is open, which the tests also use to
    // wait for closing.
    KvDialogOverlay *openDialog(QWidget *window)
    {
        KvDialogOverlay *top = nullptr;
        for (KvDialogOverlay *d : window->findChildren<KvDialogOverlay *>())
            if (d->isVisible() && !d->isClosed())
                top = d;
        return top;
    }
    // Visibility is judged relative to root, so a button in a hidden part of the dialog is passed
    // over. Returns null when no button has exactly this text.
    KvButton *button(QWidget *root, const QString &text)
    {
        for (KvButton *b : root->findChildren<KvButton *>())
            if (b->text() == text && b->isVisibleTo(root))
                return b;
        return nullptr;
    }
    // Collects the messages of all toasts that still exist, including earlier ones, so callers ask
    // whether a text is contained and do not compare the whole list.
    QStringList toastsOn(QWidget *window)
    {
        QStringList out;
        for (KvToast *t : window->findChildren<KvToast *>())
            out << t->message();
        return out;
    }
};

TEST_F(TillPage, DeletingAManualMovementAsksForTheTillPassword)
{
    TillScreen screen(kTillPagePid);
    screen.resize(1200, 800);
    screen.show();
    models::TillModel &till = screen.model();
    ASSERT_TRUE(till.open(till.cashierValue({}, {}), QStringLiteral("100"), QStringLiteral("المالك")).isOk());
    const auto added = till.addMovement(QStringLiteral("in"), QStringLiteral("50"), QStringLiteral("وارد"),
                                        QStringLiteral("سارة"));
    ASSERT_TRUE(added.isOk());

    const auto tryDelete = [&](const QString &password) {
        // The deletion stops to wait for the user's answers, and this test gives them. It is
        // therefore started and left running, not awaited here.
        async::detach(screen.deleteMovement(added.value()));
        KvDialogOverlay *confirm = nullptr;
        EXPECT_TRUE(test::spinUntil([&] { return (confirm = openDialog(&screen)) != nullptr; }));
        // The failed expectation is already recorded; leaving the lambda avoids using a null
        // dialog.
        if (!confirm)
            return;
        QTest::mouseClick(button(confirm, QStringLiteral("موافق")), Qt::LeftButton);
        KvDialogOverlay *prompt = nullptr;
        EXPECT_TRUE(test::spinUntil([&] {
            // The confirmation may still be open for a moment after its button is pressed, so the
            // prompt must be a different overlay and hold the password field.
            prompt = openDialog(&screen);
            return prompt && prompt != confirm && prompt->findChild<KvInput *>(QStringLiteral("kvPromptInput"));
        }));
        if (!prompt)
            return;
        KvInput *input = prompt->findChild<KvInput *>(QStringLiteral("kvPromptInput"));
        EXPECT_EQ(input->echoMode(), QLineEdit::Password) << "the password is not shown";
        QTest::keyClicks(input, password);
        QTest::keyClick(input, Qt::Key_Return);
        // Waits until no overlay is left, so the next attempt cannot mistake this one's dialog for
        // its own.
        EXPECT_TRUE(test::spinUntil([&] { return !openDialog(&screen); }));
    };

    tryDelete(QStringLiteral("9999"));
    // The toast shows that the refusal has been handled; only after it does the count of 1 prove
    // that the movement was kept.
    ASSERT_TRUE(test::spinUntil([&] { return toastsOn(&screen).contains(QStringLiteral("كلمة المرور غير صحيحة")); }));
    EXPECT_EQ(till.openSession()->value(QStringLiteral("movements")).toArray().size(), 1);

    tryDelete(QStringLiteral("1234"));
    ASSERT_TRUE(test::spinUntil([&] { return till.openSession()->value(QStringLiteral("movements")).toArray().isEmpty(); }));
    EXPECT_TRUE(toastsOn(&screen).contains(QStringLiteral("تم الحذف")));
    // The log is read from its head, where the entry for the deletion just made is expected.
    EXPECT_EQ(db().getActivityLog(kTillPagePid).first().toMap().value(QStringLiteral("action")).toString(),
              QStringLiteral("حذف حركة خزينة"));
}

TEST_F(TillPage, ASalesMovementIsCorrectedByACounterMovement)
{
    TillScreen screen(kTillPagePid);
    screen.resize(1200, 800);
    screen.show();
    models::TillModel &till = screen.model();
    screen.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));
    ASSERT_TRUE(till.open(till.cashierValue({}, {}), QStringLiteral("0"), QStringLiteral("المالك")).isOk());
    // Written straight to the store and not through the page's model, so the screen has to pick up
    // a change it did not make itself.
    db().addTillMovement(till.openSession()->value(QStringLiteral("id")),
                         rec(R"({"type":"in","amount":120,"source":"sale","reason":"فاتورة بيع #INV-7"})"));
    ASSERT_TRUE(test::spinUntil([&] { return screen.movementsGrid()->rowCount() == 2; }));
    screen.movementsGrid()->scrollToRow(1);
    QWidget *actions = screen.movementsGrid()->cellWidget(1, 6);
    EXPECT_EQ(actions, nullptr) << "no edit or delete for a sale's cash";
    QWidget *counter = nullptr;
    // The button may appear only after the row has scrolled into view, so it is awaited.
    ASSERT_TRUE(test::spinUntil([&] { return (counter = screen.movementsGrid()->cellWidget(1, 7)) != nullptr; }));
    auto *b = qobject_cast<KvButton *>(counter);
    ASSERT_TRUE(b);
    b->setFocus();
    // Space presses the focused button, so the correction is reached by keyboard alone.
    QTest::keyClick(b, Qt::Key_Space);
    // The counter-movement mirrors the sale: "in" becomes "out", the amount 120 stays and reads
    // "120.00", and the note puts a correction prefix before the sale's reason.
    EXPECT_EQ(screen.kindSelect()->currentValue().toString(), QStringLiteral("out"));
    EXPECT_EQ(screen.amountInput()->text(), QStringLiteral("120.00"));
    EXPECT_EQ(screen.noteInput()->text(), QStringLiteral("تصحيح: فاتورة بيع #INV-7"));
    // The focus has moved from the pressed button to the amount, ready to be changed.
    EXPECT_TRUE(screen.amountInput()->hasFocus());
}

// A closed till opens on its opening cash, an open one on a movement's
// amount: typing goes into the field without a click or a Tab.
TEST_F(TillPage, OpensWithTheCaretInTheFirstFieldTheCashierTypes)
{
    struct Case
    {
        const char *name;
        bool sessionOpen;
        // A pointer to the getter lets one loop body check a different field in each case.
        KvInput *(TillScreen::*field)() const;
    };
    // The closed case must come first: both share one store, and the session opened for the second
    // case is not closed again.
    for (const Case &c : {Case{"closed till", false, &TillScreen::openingInput},
                          Case{"open till", true, &TillScreen::amountInput}}) {
        SCOPED_TRACE(c.name);
        // A separate model sets the session state before the screen exists, because the test is
        // about what the screen does on opening.
        models::TillModel till(kTillPagePid);
        if (c.sessionOpen && !till.openSession())
            ASSERT_TRUE(till.open(till.cashierValue({}, {}), QStringLiteral("0"), QStringLiteral("المالك")).isOk());
        ASSERT_EQ(till.openSession().has_value(), c.sessionOpen);
        TillScreen screen(kTillPagePid);
        screen.resize(1200, 800);
        screen.show();
        screen.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&screen));
        KvInput *field = (screen.*c.field)();
        EXPECT_TRUE(test::spinUntil([&] { return field->hasFocus(); })) << "the first field has not the focus";
    }
}

} // namespace
