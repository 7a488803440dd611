// The customer pages in the program's real window on an X server: signed in
// against the cloud stand-in, a customer is added through the dialog (with an
// allergy substance from the catalogue search), a credit sale is made for
// him through the store as the counter makes it (his id as text), and the
// walk follows it through his profile and statement, the debtors page and
// its payment, the loyalty redemption and the refill reminder's WhatsApp
// action. Every page is photographed (<build>/tests/screenshots/xvfb/) and its
// texts are checked to fit their widgets.

#include "acc/accounting_db.h"
#include "core/js/js_values.h"
#include "models/access/current_session.h"
#include "models/kit/invoice_line.h"
#include "ui/app/vamlor_app.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_dialog_overlay.h"
#include "ui/kit/kv_grid.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_list_toolbar.h"
#include "ui/kit/kv_read_only_input.h"
#include "ui/kit/kv_select.h"
#include "ui/kit/line_autocomplete_field.h"
#include "ui/platform/url_launcher.h"
#include "ui/router/router.h"
#include "ui/screens/customers/customer_debts_screen.h"
#include "ui/screens/customers/customer_dialog.h"
#include "ui/screens/customers/customer_profile_screen.h"
#include "ui/screens/customers/customers_routes.h"
#include "ui/screens/customers/customers_screen.h"
#include "ui/screens/customers/loyalty_screen.h"
#include "ui/screens/customers/refill_reminders_screen.h"
#include "ui/screens/customers/stat_tiles_view.h"
#include "ui/shell/acc_shell.h"
#include "xvfb/walk_support.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>


using namespace vamlor;
using namespace vamlor::ui;
using acc::AccountingDB;
using models::CustomersListModel;

namespace {

// Records the links the program opens instead of starting a browser.
class RecordingLauncher final : public UrlLauncher
{
public:
    // Nothing is started: the link goes to the end of the list, and returning true reports it as
    // opened.
    bool openUrl(const QUrl &url) override
    {
        opened.append(url);
        return true;
    }
    // The links in the order they were asked for. The fixture makes a new launcher for each test,
    // so the list starts empty.
    QList<QUrl> opened;
};

// Takes the whole window for a page, or just the dialog when one is open, so that a failure points
// at the widget under test.
void expectCustomerTextsFit(QWidget *root)
{
    test::expectTextsFit(root);
}

// The pages settle a moment longer before their picture.
void saveCustomersScreenshot(QWidget *window, const QString &name)
{
    test::shoot(window, name, 400);
}

// Puts the recording launcher in place of the real one for the length of a test. The base class
// does its set-up first and its tear-down last, so the launcher is installed and removed inside
// the life of the base fixture.
class CustomersWindow : public test::WindowWalk
{
protected:
    void SetUp() override
    {
        test::WindowWalk::SetUp();
        UrlLauncher::setInstance(&launcher_);
    }
    // The launcher is taken out before the fixture is destroyed: UrlLauncher holds only the
    // address of a member, which would dangle once the fixture is gone.
    void TearDown() override
    {
        UrlLauncher::setInstance(nullptr);
        test::WindowWalk::TearDown();
    }

    RecordingLauncher launcher_;
};

// One long walk in which each step builds on the records the earlier ones left: the customer of
// step 2 owns the sale of step 3, whose debt is read in step 4 and paid in step 5, and the points
// and the reminder of steps 6 and 7 are his too. The steps can't be reordered or run alone, and
// the fatal assertions stop the walk where a later step would have nothing to work on.
TEST_F(CustomersWindow, AddsACustomerFollowsHisCreditSaleAndSettlesIt)
{
    // Sign in as the pharmacy.
    ASSERT_NO_FATAL_FAILURE(startSignedIn({&registerCustomersRoutes}));
    VamlorApp *window = window_;
    // Read after the sign-in, because it comes from the current session. Every store call below
    // uses this id.
    const js::Value pid = models::CurrentSession::currentAccPid();
    AccountingDB &db = AccountingDB::instance();
    // Shared by all the steps. Each wait for a dialog assigns it anew, and the old value must not
    // be used once that dialog has closed.
    KvDialogOverlay *dialog = nullptr;

    // 1. The customers list with the demo customers.
    CustomersScreen *customers = test::openPage<CustomersScreen>(QStringLiteral("/app/customers"));
    ASSERT_TRUE(customers);
    // The names come at once, the figures and tiles once read.
    ASSERT_TRUE(test::spinUntil([&] { return customers->grid()->rowCount() >= 3; }, test::kWalkLimitMs));
    // Needed before values().at(0) is read below, since the list of values is empty until the
    // figures have been read.
    ASSERT_TRUE(test::spinUntil([&] { return !customers->tiles()->values().isEmpty(); }, test::kWalkLimitMs));
    // Counted before anything is added, so the checks work with any number of demo customers: the
    // tile must show this number now, and one more after step 2.
    const qsizetype before = db.getCustomers(pid).size();
    saveCustomersScreenshot(window, QStringLiteral("customers_list"));
    {
        // Adds this label to every failure reported within the braces, which tells this text check
        // apart from the same check on the later pages.
        SCOPED_TRACE("customers list");
        expectCustomerTextsFit(window);
        EXPECT_EQ(customers->tiles()->values().at(0), QString::number(before));
    }
    test::expectFramesOnPage(customers);

    // 2. A new customer through the dialog, with an allergy picked from the
    // catalogue's substance search.
    QTest::mouseClick(customers->findChild<KvButton *>(QStringLiteral("addCustomer")), Qt::LeftButton);
    // The lambda assigns the pointer as well as testing it, so when the wait succeeds the dialog
    // is already in hand. The later dialog waits work the same way.
    ASSERT_TRUE(test::spinUntil([&] { return (dialog = test::topDialog(window)) != nullptr; }, 3000));
    auto *body = dialog->findChild<CustomerDialog *>();
    ASSERT_TRUE(body);
    // The dialog opens on the name; Tab leads on to the phone and the search.
    ASSERT_TRUE(test::spinUntil([&] { return body->nameField()->hasFocus(); }, 3000)) << "the dialog opens unfocused";
    ASSERT_NO_FATAL_FAILURE(test::typeHere(QStringLiteral("سامر الأحمد")));
    // The phone is found by position, as the second KvInput in the dialog; another input placed
    // before it would shift the index. The number is typed with spaces on purpose: step 7 checks
    // the form it takes in the chat link.
    ASSERT_NO_FATAL_FAILURE(test::typeInto(body->findChildren<KvInput *>().at(1), QStringLiteral("0933 123 456")));
    ASSERT_NO_FATAL_FAILURE(test::typeInto(body->searchField(), QStringLiteral("am")));
    // The results are tested for being there at all before they are tested for being empty, as the
    // form has none until a search has answered.
    ASSERT_TRUE(test::spinUntil([&] { return body->form().results() && !body->form().results()->isEmpty(); }, test::kWalkLimitMs));
    // Whatever substance the catalogue lists first is taken, so the test does not depend on a
    // particular entry. The code is copied because it is still needed after the results may have
    // changed.
    const QString picked = body->form().results()->first().code;
    KvButton *result = nullptr;
    // Rows added to a shown box are shown from the event loop.
    ASSERT_TRUE(test::spinUntil(
        [&] {
            // A result's button ends with its code in brackets, which identifies it whatever name
            // stands in front. Hidden buttons are passed over because the keys can't reach them.
            for (KvButton *b : body->findChildren<KvButton *>())
                if (b->text().endsWith(u"(" + picked + u")") && b->isVisible())
                    result = b;
            return result != nullptr;
        },
        3000));
    saveCustomersScreenshot(window, QStringLiteral("customer_dialog_search"));
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(result));
    EXPECT_EQ(body->form().selected(), QStringList{picked});
    saveCustomersScreenshot(window, QStringLiteral("customer_dialog"));
    expectCustomerTextsFit(dialog);
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(body->saveButton()));
    ASSERT_TRUE(test::spinUntil([&] { return !test::topDialog(window); }, test::kWalkLimitMs));
    ASSERT_EQ(db.getCustomers(pid).size(), before + 1);
    // The new customer is expected at the front of the list; the name check on the next line would
    // catch a different order.
    const js::Record customer = db.getCustomers(pid).first().toMap();
    EXPECT_EQ(customer.value(QStringLiteral("name")), js::Value(QStringLiteral("سامر الأحمد")));
    EXPECT_EQ(customer.value(QStringLiteral("allergy_atc_codes")).toArray().size(), 1);
    // Kept in the type the store gave it. Where text is needed it is converted with js::jsStr, as
    // in the sale below.
    const js::Value id = customer.value(QStringLiteral("id"));
    // The page is not reopened here: the tile must follow the new record by itself.
    ASSERT_TRUE(test::spinUntil([&] { return customers->tiles()->values().at(0) == QString::number(before + 1); }, 3000));

    // 3. A credit sale at the counter: the counter keeps the id as text.
    js::Record sale;
    sale.insert(QStringLiteral("pharmacyId"), pid);
    // The later steps ask for the debt and the profile with the id as stored, so they also check
    // that a sale holding the id as text is still found as his.
    sale.insert(QStringLiteral("customerId"), js::jsStr(id));
    sale.insert(QStringLiteral("customerName"), QStringLiteral("سامر الأحمد"));
    sale.insert(QStringLiteral("paymentMethod"), QStringLiteral("دين (آجل)"));
    // 1500 in total less 500 paid leaves 1000 owed, the figure expected on the profile and in the
    // payment dialog.
    sale.insert(QStringLiteral("totalAmount"), 1500);
    sale.insert(QStringLiteral("paidAmount"), 500);
    js::Record item;
    // Takes the first item with at least one unit available, enough for the single unit sold
    // below. If there is none the record stays empty and the assertion after the loop stops the
    // test.
    for (const js::Value &v : db.getStock(pid))
        if (AccountingDB::availableQty(v.toMap()) >= 1) {
            item = v.toMap();
            break;
        }
    ASSERT_FALSE(item.isEmpty()) << "the demo pharmacy has no stock";
    const QString itemName = js::jsStr(item.value(QStringLiteral("name")));
    js::Record line;
    line.insert(QStringLiteral("stockId"), item.value(QStringLiteral("id")));
    line.insert(QStringLiteral("name"), itemName);
    line.insert(QStringLiteral("qty"), 1);
    line.insert(QStringLiteral("unitPrice"), 1500);
    line.insert(QStringLiteral("lineTotal"), 1500);
    line.insert(QStringLiteral("durationDays"), 3);
    sale.insert(QStringLiteral("items"), js::List{line});
    const acc::OpResult<js::Record> added = db.addSale(sale);
    ASSERT_TRUE(added.isOk()) << added.msg().toStdString();
    // The points are credited by a call of their own, for an amount of 5000, not the sale's 1500.
    // Step 6 expects exactly 50 points from it, one for each 100, so points added by the sale
    // itself would break that check.
    db.earnLoyaltyPoints(pid, id, 5000);

    // 4. His profile: the statement and the debt.
    CustomerProfileScreen *profile = test::openPage<CustomerProfileScreen>(models::CustomerRows::profileLocation(id));
    ASSERT_TRUE(profile);
    ASSERT_TRUE(test::spinUntil([&] { return profile->statement()->grid()->rowCount() == 2; }, test::kWalkLimitMs));
    EXPECT_EQ(profile->balanceField()->text(), QStringLiteral("1000.00 ل.س"));
    EXPECT_EQ(profile->tiles()->values().at(0), QStringLiteral("1"));
    saveCustomersScreenshot(window, QStringLiteral("customer_profile"));
    expectCustomerTextsFit(window);
    test::expectFramesOnPage(profile);
    // The sale's row opens the sale's view.
    ASSERT_TRUE(test::spinUntil([&] { return profile->statement()->grid()->cellWidget(0, 6) != nullptr; }, 3000));
    // The cast gives null if the cell holds some other kind of widget, so the assertion checks the
    // type as well as the presence.
    auto *details = qobject_cast<KvButton *>(profile->statement()->grid()->cellWidget(0, 6));
    ASSERT_TRUE(details);
    EXPECT_EQ(details->text(), QStringLiteral("عرض التفاصيل"));
    QTest::mouseClick(details, Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return (dialog = test::topDialog(window)) != nullptr; }, 3000));
    saveCustomersScreenshot(window, QStringLiteral("customer_profile_sale_view"));
    test::press(Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return !test::topDialog(window); }, 3000));

    // 5. The debtors page and the payment of the whole debt.
    CustomerDebtsScreen *debts = test::openPage<CustomerDebtsScreen>(QStringLiteral("/app/customer-debts"));
    ASSERT_TRUE(debts);
    ASSERT_TRUE(test::spinUntil(
        [&] {
            const auto &rows = debts->list()->grid()->rows();
            // The rows can stand there before their figures, so the wait also needs the fifth cell
            // of the first row to have lost its loading text. The emptiness test comes first
            // because first() needs a row.
            return !rows.isEmpty() && rows.first().at(4).plainText() != CustomersListModel::loadingText();
        },
        test::kWalkLimitMs));
    EXPECT_EQ(debts->list()->grid()->rows().first().first().plainText(), QStringLiteral("سامر الأحمد"));
    saveCustomersScreenshot(window, QStringLiteral("customer_debts"));
    expectCustomerTextsFit(window);
    test::expectFramesOnPage(debts);
    // The row is brought into view and given a moment, since the widgets in the cells may come
    // later than the rows themselves, as the wait in step 4 allows for.
    debts->list()->grid()->scrollToRow(0);
    QTest::qWait(200);
    KvButton *pay = test::buttonIn(debts->list()->grid(), QStringLiteral("سداد"));
    ASSERT_TRUE(pay);
    QTest::mouseClick(pay, Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return (dialog = test::topDialog(window)) != nullptr; }, 3000));
    auto *payment = dialog->findChild<CustomerPaymentDialog *>();
    ASSERT_TRUE(payment);
    // The dialog offers the whole debt, 1500 - 500 = 1000, so Enter without typing settles it.
    EXPECT_EQ(payment->amountField()->text(), QStringLiteral("1000.00"));
    saveCustomersScreenshot(window, QStringLiteral("customer_payment"));
    expectCustomerTextsFit(dialog);
    // The amount has the caret; Enter pays.
    ASSERT_TRUE(test::spinUntil([&] { return payment->amountField()->hasFocus(); }, 3000)) << "the dialog opens unfocused";
    test::press(Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return !test::topDialog(window); }, 3000));
    EXPECT_DOUBLE_EQ(db.customerDebt(pid, id), 0);
    ASSERT_TRUE(test::spinUntil(
        [&] {
            const auto &rows = debts->list()->grid()->rows();
            // An empty list passes as well, which is right when he was the only debtor.
            return std::none_of(rows.begin(), rows.end(), [](const KvGridRow &r) {
                return r.first().plainText() == QStringLiteral("سامر الأحمد");
            });
        },
        test::kWalkLimitMs));

    // 6. Loyalty: 50 points earned, 20 redeemed.
    LoyaltyScreen *loyalty = test::openPage<LoyaltyScreen>(QStringLiteral("/app/loyalty"));
    ASSERT_TRUE(loyalty);
    ASSERT_TRUE(test::spinUntil([&] { return loyalty->balances()->grid()->rowCount() >= 1; }, test::kWalkLimitMs));
    saveCustomersScreenshot(window, QStringLiteral("loyalty"));
    expectCustomerTextsFit(window);
    test::expectFramesOnPage(loyalty);
    KvButton *redeem = nullptr;
    const auto &balanceRows = loyalty->balances()->grid()->rows();
    // Finds his row by the name in the first cell, then scrolls to it before asking for the button
    // in column 4. With no such row or button the pointer stays null and the assertion below stops
    // the walk.
    for (int i = 0; i < balanceRows.size(); ++i)
        if (balanceRows.at(i).first().plainText() == QStringLiteral("سامر الأحمد")) {
            loyalty->balances()->grid()->scrollToRow(i);
            QTest::qWait(200);
            if (QWidget *cell = loyalty->balances()->grid()->cellWidget(i, 4))
                redeem = qobject_cast<KvButton *>(cell);
        }
    ASSERT_TRUE(redeem);
    QTest::mouseClick(redeem, Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return (dialog = test::topDialog(window)) != nullptr; }, 3000));
    auto *redeemBody = dialog->findChild<RedeemPointsDialog *>();
    ASSERT_TRUE(redeemBody);
    // The field starts with the full balance; typing replaces it with 20, which leaves 50 - 20 =
    // 30 in the store.
    EXPECT_EQ(redeemBody->entry()->text(), QStringLiteral("50"));
    ASSERT_NO_FATAL_FAILURE(test::typeInto(redeemBody->entry(), QStringLiteral("20")));
    saveCustomersScreenshot(window, QStringLiteral("loyalty_redeem"));
    expectCustomerTextsFit(dialog);
    test::press(Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return !test::topDialog(window); }, 3000));
    // Read from the store and not from the page, so it proves that the redemption was saved.
    EXPECT_EQ(js::pi(models::CustomerForm::findCustomer(pid, id)->value(QStringLiteral("loyaltyPoints"))), 30);

    // 7. The refill reminder of the sale: WhatsApp opens the chat and marks it sent.
    RefillRemindersScreen *refills = test::openPage<RefillRemindersScreen>(QStringLiteral("/app/refill-reminders"));
    ASSERT_TRUE(refills);
    ASSERT_TRUE(test::spinUntil([&] { return refills->list()->grid()->rowCount() >= 1; }, test::kWalkLimitMs));
    saveCustomersScreenshot(window, QStringLiteral("refill_reminders"));
    expectCustomerTextsFit(window);
    test::expectFramesOnPage(refills);
    int row = -1;
    const auto &reminderRows = refills->list()->grid()->rows();
    for (int i = 0; i < reminderRows.size(); ++i)
        if (reminderRows.at(i).first().plainText() == QStringLiteral("سامر الأحمد"))
            row = i;
    ASSERT_GE(row, 0);
    refills->list()->grid()->scrollToRow(row);
    QTest::qWait(200);
    // This column holds a container with the row's actions, not a single button as in the
    // statement, so the button is looked up inside it by object name.
    QWidget *actions = refills->list()->grid()->cellWidget(row, 8);
    ASSERT_TRUE(actions);
    KvButton *whatsapp = actions->findChild<KvButton *>(QStringLiteral("sendWhatsapp"));
    ASSERT_TRUE(whatsapp);
    QTest::mouseClick(whatsapp, Qt::LeftButton);
    // Checked without waiting, so the link must be opened within the click itself. A count of one
    // also shows that no earlier step opened a link.
    ASSERT_EQ(launcher_.opened.size(), 1);
    const QUrl chat = launcher_.opened.first();
    EXPECT_EQ(chat.host(), QStringLiteral("wa.me"));
    // The number typed as 0933 123 456 loses its spaces, and its leading 0 gives way to 963:
    // 963933123456.
    EXPECT_EQ(chat.path(), QStringLiteral("/963933123456"));
    // The text is percent-encoded in the link, so it is fully decoded before the plain item name
    // is looked for.
    EXPECT_TRUE(QUrlQuery(chat).queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded).contains(itemName));
    bool sent = false;
    // One reminder marked as sent is enough, whichever place it has in the list.
    for (const js::Value &v : db.getRefillReminders(pid))
        sent = sent || v.toMap().value(QStringLiteral("status")) == js::Value(QStringLiteral("sent"));
    EXPECT_TRUE(sent);
    saveCustomersScreenshot(window, QStringLiteral("refill_reminders_sent"));

    // 8. A manual reminder for him, typed without picking a suggestion.
    QTest::mouseClick(refills->findChild<KvButton *>(QStringLiteral("manualReminder")), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return (dialog = test::topDialog(window)) != nullptr; }, 3000));
    auto *manual = dialog->findChild<ManualReminderDialog *>();
    ASSERT_TRUE(manual);
    // The customer picked by the arrows, the name typed, Save by Tab and Enter.
    QString customerLabel;
    // The option values are compared as text, whatever type the id has. The label is what the
    // key-driven pick looks for.
    for (const KvOption &o : manual->customerSelect()->options())
        if (o.value.toString() == js::jsStr(id))
            customerLabel = o.label;
    ASSERT_NO_FATAL_FAILURE(test::pickByKeys(manual->customerSelect(), customerLabel));
    auto *itemField = manual->findChild<LineAutocompleteField *>();
    ASSERT_TRUE(itemField);
    ASSERT_NO_FATAL_FAILURE(test::typeInto(itemField->input(), QStringLiteral("Panadol Extra")));
    // The typed name must reach the line without a suggestion being chosen, otherwise the reminder
    // would be saved without it.
    EXPECT_EQ(manual->line()->name(), QStringLiteral("Panadol Extra"));
    saveCustomersScreenshot(window, QStringLiteral("refill_manual"));
    expectCustomerTextsFit(dialog);
    KvButton *saveReminder = nullptr;
    // Matched by the end of the text, so anything in front of the word does not matter, and only
    // among visible buttons.
    for (KvButton *b : dialog->findChildren<KvButton *>())
        if (b->text().endsWith(QStringLiteral("حفظ")) && b->isVisible())
            saveReminder = b;
    ASSERT_NO_FATAL_FAILURE(test::pressByKeys(saveReminder));
    ASSERT_TRUE(test::spinUntil([&] { return !test::topDialog(window); }, 3000));
    // The sale's reminder and the manual one make at least two rows, and the open page must show
    // the new one without being opened again.
    ASSERT_TRUE(test::spinUntil([&] { return refills->list()->grid()->rowCount() >= 2; }, test::kWalkLimitMs));
}

} // namespace
