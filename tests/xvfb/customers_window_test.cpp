// The customer pages in the program's real window on an X server: signed in
// against the cloud stand-in, a customer is added through the dialog (with an
// allergy substance from the catalogue search), a credit sale is made for
// him through the store as the counter makes it (his id as text), and the
// walk follows it through his profile and statement, the debtors page and
// its payment, the loyalty redemption and the refill reminder's WhatsApp
// action. Every page is photographed (<build>/tests/screenshots/xvfb/) and its
// texts are checked to fit their widgets.

#include "acc/acc_bootstrap.h"
#include "acc/accounting_db.h"
#include "cloud_sim.h"
#include "core/js/js_values.h"
#include "models/access/current_session.h"
#include "models/auth/auth_locations.h"
#include "models/kit/invoice_line.h"
#include "support/settle.h"
#include "ui/app/startup.h"
#include "ui/app/vamlor_app.h"
#include "ui/fonts/text_symbol_font_loader.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_dialog_overlay.h"
#include "ui/kit/kv_grid.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_list_toolbar.h"
#include "ui/kit/kv_read_only_input.h"
#include "ui/kit/kv_select.h"
#include "ui/platform/url_launcher.h"
#include "ui/router/router.h"
#include "ui/screens/auth/auth_routes.h"
#include "ui/screens/auth/login_button.h"
#include "ui/screens/auth/login_field.h"
#include "ui/screens/auth/pharmacy_login_form.h"
#include "ui/screens/auth/pharmacy_login_screen.h"
#include "ui/screens/auth/role_select_screen.h"
#include "ui/screens/customers/customer_debts_screen.h"
#include "ui/screens/customers/customer_dialog.h"
#include "ui/screens/customers/customer_profile_screen.h"
#include "ui/screens/customers/customers_routes.h"
#include "ui/screens/customers/customers_screen.h"
#include "ui/screens/customers/loyalty_screen.h"
#include "ui/screens/customers/refill_reminders_screen.h"
#include "ui/screens/customers/stat_tiles_view.h"
#include "ui/shell/acc_shell.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <iostream>

using namespace vamlor;
using namespace vamlor::ui;
using acc::AccountingDB;

namespace {

constexpr int kLimitMs = 15000;

QCoro::Task<> startCustomersLikeMain()
{
    Startup::hooks().loadTextSymbolFont = &loadTextSymbolFont;
    Startup::hooks().accBootstrapLoad = &acc::AccBootstrap::load;
    registerAuthRoutes(Router::instance());
    registerCustomersRoutes(Router::instance());
    AccShell::install(Router::instance());
    Startup::bindToolkit();
    co_await Startup::loadFonts();
    Startup::applyTheme();
    co_await Startup::openLocalStore();
    Startup::startBackgroundWork();
    Startup::startUpdater();
    Startup::installSelectAll();
    Startup::showRootWindow();
}

VamlorApp *customersRootWindow()
{
    for (QWidget *window : QApplication::topLevelWidgets())
        if (auto *app = qobject_cast<VamlorApp *>(window); app && app->isVisible())
            return app;
    return nullptr;
}

template <typename Page> Page *openPage(const QString &location)
{
    Router &router = Router::instance();
    router.go(location);
    Page *page = nullptr;
    test::spinUntil(
        [&] {
            page = qobject_cast<Page *>(router.currentPage());
            return router.location() == location && page && page->isVisible();
        },
        kLimitMs);
    return page;
}

KvDialogOverlay *topDialog(QWidget *window)
{
    KvDialogOverlay *top = nullptr;
    for (KvDialogOverlay *dialog : window->findChildren<KvDialogOverlay *>())
        if (dialog->isVisible() && !dialog->isClosed())
            top = dialog;
    return top;
}

KvButton *buttonLabelled(QWidget *root, const QString &label)
{
    for (KvButton *b : root->findChildren<KvButton *>())
        if (b->text() == label && b->isVisibleTo(root))
            return b;
    return nullptr;
}

// Every shown label, button and input hint fits its widget.
void expectCustomerTextsFit(QWidget *root)
{
    for (QLabel *label : root->findChildren<QLabel *>()) {
        const QString text = label->text();
        if (text.isEmpty() || !label->isVisibleTo(root) || label->wordWrap())
            continue;
        SCOPED_TRACE(text.toStdString());
        EXPECT_LE(label->fontMetrics().size(0, text).width(), label->contentsRect().width());
    }
    for (KvButton *button : root->findChildren<KvButton *>()) {
        if (button->text().isEmpty() || !button->isVisibleTo(root))
            continue;
        SCOPED_TRACE(button->text().toStdString());
        EXPECT_LE(button->sizeHint().width(), button->width());
        EXPECT_LE(button->sizeHint().height(), button->height());
    }
}

void saveCustomersScreenshot(QWidget *window, const QString &name)
{
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QTest::qWait(400);
    const QImage image = window->screen()->grabWindow(window->winId()).toImage();
    ASSERT_FALSE(image.isNull());
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 16) << name.toStdString() << " looks blank";
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots/xvfb");
    QDir().mkpath(folder);
    const QString file = QDir(folder).filePath(name + QStringLiteral(".png"));
    ASSERT_TRUE(image.save(file));
    std::cout << "screenshot: " << file.toStdString() << std::endl;
}

// Records the links the program opens instead of starting a browser.
class RecordingLauncher final : public UrlLauncher
{
public:
    bool openUrl(const QUrl &url) override
    {
        opened.append(url);
        return true;
    }
    QList<QUrl> opened;
};

class CustomersWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!qApp)
            GTEST_SKIP() << "no X display: run under xvfb-run (ctest does)";
        static QTemporaryDir data;
        ASSERT_TRUE(data.isValid());
        qputenv("VAMLOR_DATA_DIR", data.path().toUtf8());
        ASSERT_GT(sim_.start(0), 0);
        sim_.seedDemo();
        qputenv("VAMLOR_API_BASE_URL", sim_.baseUrl().toUtf8());
        UrlLauncher::setInstance(&launcher_);
    }
    void TearDown() override
    {
        UrlLauncher::setInstance(nullptr);
        if (QWidget *window = customersRootWindow())
            window->close();
        QCoreApplication::processEvents();
        sim_.stop();
    }

    cloudsim::CloudSim sim_;
    RecordingLauncher launcher_;
};

TEST_F(CustomersWindow, AddsACustomerFollowsHisCreditSaleAndSettlesIt)
{
    ASSERT_TRUE(test::settle(Startup::guard(startCustomersLikeMain()), kLimitMs).ok());
    VamlorApp *window = customersRootWindow();
    ASSERT_TRUE(window);
    window->activateWindow();
    Router &router = Router::instance();

    // Sign in as the pharmacy.
    ASSERT_TRUE(test::spinUntil([&] { return qobject_cast<RoleSelectScreen *>(router.currentPage()); }, kLimitMs));
    QTest::mouseClick(qobject_cast<RoleSelectScreen *>(router.currentPage())->pharmacyButton(), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return qobject_cast<PharmacyLoginScreen *>(router.currentPage()); }, kLimitMs));
    PharmacyLoginForm *form = qobject_cast<PharmacyLoginScreen *>(router.currentPage())->loginForm();
    ASSERT_TRUE(form);
    QTest::keyClicks(form->usernameField()->input(), QStringLiteral("demo"));
    QTest::keyClicks(form->passwordField()->input(), QStringLiteral("demo1234"));
    QTest::mouseClick(form->button(), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return router.location() == QStringLiteral("/app/dashboard"); }, kLimitMs));
    // The operator's pop-up comes once after the first page.
    test::spinUntil([&] { return topDialog(window) != nullptr; }, 5000);
    if (KvDialogOverlay *popup = topDialog(window)) {
        if (QPushButton *close = popup->panel()->findChild<QPushButton *>())
            QTest::mouseClick(close, Qt::LeftButton);
        ASSERT_TRUE(test::spinUntil([&] { return !topDialog(window); }, 3000));
    }
    const js::Value pid = models::CurrentSession::currentAccPid();
    AccountingDB &db = AccountingDB::instance();
    KvDialogOverlay *dialog = nullptr;

    // 1. The customers list with the demo customers.
    CustomersScreen *customers = openPage<CustomersScreen>(QStringLiteral("/app/customers"));
    ASSERT_TRUE(customers);
    ASSERT_TRUE(test::spinUntil([&] { return customers->grid()->rowCount() >= 3; }, kLimitMs));
    const qsizetype before = db.getCustomers(pid).size();
    saveCustomersScreenshot(window, QStringLiteral("customers_list"));
    {
        SCOPED_TRACE("customers list");
        expectCustomerTextsFit(window);
        EXPECT_EQ(customers->tiles()->values().at(0), QString::number(before));
    }

    // 2. A new customer through the dialog, with an allergy picked from the
    // catalogue's substance search.
    QTest::mouseClick(customers->findChild<KvButton *>(QStringLiteral("addCustomer")), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return (dialog = topDialog(window)) != nullptr; }, 3000));
    auto *body = dialog->findChild<CustomerDialog *>();
    ASSERT_TRUE(body);
    body->nameField()->insert(QStringLiteral("سامر الأحمد")); // QTest types ASCII only
    QTest::keyClicks(body->findChildren<KvInput *>().at(1), QStringLiteral("0933 123 456"));
    QTest::keyClicks(body->searchField(), QStringLiteral("am"));
    ASSERT_TRUE(test::spinUntil([&] { return body->form().results() && !body->form().results()->isEmpty(); }, kLimitMs));
    const QString picked = body->form().results()->first().code;
    KvButton *result = nullptr;
    // Rows added to a shown box are shown from the event loop.
    ASSERT_TRUE(test::spinUntil(
        [&] {
            for (KvButton *b : body->findChildren<KvButton *>())
                if (b->text().endsWith(u"(" + picked + u")") && b->isVisible())
                    result = b;
            return result != nullptr;
        },
        3000));
    saveCustomersScreenshot(window, QStringLiteral("customer_dialog_search"));
    QTest::mouseClick(result, Qt::LeftButton);
    EXPECT_EQ(body->form().selected(), QStringList{picked});
    saveCustomersScreenshot(window, QStringLiteral("customer_dialog"));
    expectCustomerTextsFit(dialog);
    QTest::mouseClick(body->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return !topDialog(window); }, kLimitMs));
    ASSERT_EQ(db.getCustomers(pid).size(), before + 1);
    const js::Record customer = db.getCustomers(pid).first().toMap();
    EXPECT_EQ(customer.value(QStringLiteral("name")), js::Value(QStringLiteral("سامر الأحمد")));
    EXPECT_EQ(customer.value(QStringLiteral("allergy_atc_codes")).toArray().size(), 1);
    const js::Value id = customer.value(QStringLiteral("id"));
    ASSERT_TRUE(test::spinUntil([&] { return customers->tiles()->values().at(0) == QString::number(before + 1); }, 3000));

    // 3. A credit sale at the counter: the counter keeps the id as text.
    js::Record sale;
    sale.insert(QStringLiteral("pharmacyId"), pid);
    sale.insert(QStringLiteral("customerId"), js::jsStr(id));
    sale.insert(QStringLiteral("customerName"), QStringLiteral("سامر الأحمد"));
    sale.insert(QStringLiteral("paymentMethod"), QStringLiteral("دين (آجل)"));
    sale.insert(QStringLiteral("totalAmount"), 1500);
    sale.insert(QStringLiteral("paidAmount"), 500);
    js::Record item;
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
    const js::Record added = db.addSale(sale);
    ASSERT_TRUE(added.value(QStringLiteral("ok")).toBool()) << js::jsStr(added.value(QStringLiteral("message"))).toStdString();
    db.earnLoyaltyPoints(pid, id, 5000);

    // 4. His profile: the statement and the debt.
    CustomerProfileScreen *profile = openPage<CustomerProfileScreen>(models::CustomerRows::profileLocation(id));
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->balanceField()->text(), QStringLiteral("1000.00 ل.س"));
    ASSERT_TRUE(test::spinUntil([&] { return profile->statement()->grid()->rowCount() == 2; }, kLimitMs));
    EXPECT_EQ(profile->tiles()->values().at(0), QStringLiteral("1"));
    saveCustomersScreenshot(window, QStringLiteral("customer_profile"));
    expectCustomerTextsFit(window);
    // The sale's row opens the sale's view.
    ASSERT_TRUE(test::spinUntil([&] { return profile->statement()->grid()->cellWidget(0, 6) != nullptr; }, 3000));
    auto *details = qobject_cast<KvButton *>(profile->statement()->grid()->cellWidget(0, 6));
    ASSERT_TRUE(details);
    EXPECT_EQ(details->text(), QStringLiteral("عرض التفاصيل"));
    QTest::mouseClick(details, Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return (dialog = topDialog(window)) != nullptr; }, 3000));
    saveCustomersScreenshot(window, QStringLiteral("customer_profile_sale_view"));
    dialog->dismiss();
    ASSERT_TRUE(test::spinUntil([&] { return !topDialog(window); }, 3000));

    // 5. The debtors page and the payment of the whole debt.
    CustomerDebtsScreen *debts = openPage<CustomerDebtsScreen>(QStringLiteral("/app/customer-debts"));
    ASSERT_TRUE(debts);
    ASSERT_TRUE(test::spinUntil([&] { return debts->list()->grid()->rowCount() >= 1; }, kLimitMs));
    EXPECT_EQ(debts->list()->grid()->rows().first().first().plainText(), QStringLiteral("سامر الأحمد"));
    saveCustomersScreenshot(window, QStringLiteral("customer_debts"));
    expectCustomerTextsFit(window);
    debts->list()->grid()->scrollToRow(0);
    QTest::qWait(200);
    KvButton *pay = buttonLabelled(debts->list()->grid(), QStringLiteral("سداد"));
    ASSERT_TRUE(pay);
    QTest::mouseClick(pay, Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return (dialog = topDialog(window)) != nullptr; }, 3000));
    auto *payment = dialog->findChild<CustomerPaymentDialog *>();
    ASSERT_TRUE(payment);
    EXPECT_EQ(payment->amountField()->text(), QStringLiteral("1000.00"));
    saveCustomersScreenshot(window, QStringLiteral("customer_payment"));
    expectCustomerTextsFit(dialog);
    payment->save();
    ASSERT_TRUE(test::spinUntil([&] { return !topDialog(window); }, 3000));
    EXPECT_DOUBLE_EQ(db.customerDebt(pid, id), 0);
    ASSERT_TRUE(test::spinUntil(
        [&] {
            const auto &rows = debts->list()->grid()->rows();
            return std::none_of(rows.begin(), rows.end(), [](const KvGridRow &r) {
                return r.first().plainText() == QStringLiteral("سامر الأحمد");
            });
        },
        kLimitMs));

    // 6. Loyalty: 50 points earned, 20 redeemed.
    LoyaltyScreen *loyalty = openPage<LoyaltyScreen>(QStringLiteral("/app/loyalty"));
    ASSERT_TRUE(loyalty);
    ASSERT_TRUE(test::spinUntil([&] { return loyalty->balances()->grid()->rowCount() >= 1; }, kLimitMs));
    saveCustomersScreenshot(window, QStringLiteral("loyalty"));
    expectCustomerTextsFit(window);
    KvButton *redeem = nullptr;
    const auto &balanceRows = loyalty->balances()->grid()->rows();
    for (int i = 0; i < balanceRows.size(); ++i)
        if (balanceRows.at(i).first().plainText() == QStringLiteral("سامر الأحمد")) {
            loyalty->balances()->grid()->scrollToRow(i);
            QTest::qWait(200);
            if (QWidget *cell = loyalty->balances()->grid()->cellWidget(i, 4))
                redeem = qobject_cast<KvButton *>(cell);
        }
    ASSERT_TRUE(redeem);
    QTest::mouseClick(redeem, Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return (dialog = topDialog(window)) != nullptr; }, 3000));
    auto *redeemBody = dialog->findChild<RedeemPointsDialog *>();
    ASSERT_TRUE(redeemBody);
    EXPECT_EQ(redeemBody->entry()->text(), QStringLiteral("50"));
    redeemBody->entry()->selectAll();
    QTest::keyClicks(redeemBody->entry(), QStringLiteral("20"));
    saveCustomersScreenshot(window, QStringLiteral("loyalty_redeem"));
    expectCustomerTextsFit(dialog);
    redeemBody->save();
    ASSERT_TRUE(test::spinUntil([&] { return !topDialog(window); }, 3000));
    EXPECT_EQ(js::pi(models::CustomerForm::findCustomer(pid, id)->value(QStringLiteral("loyaltyPoints"))), 30);

    // 7. The refill reminder of the sale: WhatsApp opens the chat and marks it sent.
    RefillRemindersScreen *refills = openPage<RefillRemindersScreen>(QStringLiteral("/app/refill-reminders"));
    ASSERT_TRUE(refills);
    ASSERT_TRUE(test::spinUntil([&] { return refills->list()->grid()->rowCount() >= 1; }, kLimitMs));
    saveCustomersScreenshot(window, QStringLiteral("refill_reminders"));
    expectCustomerTextsFit(window);
    int row = -1;
    const auto &reminderRows = refills->list()->grid()->rows();
    for (int i = 0; i < reminderRows.size(); ++i)
        if (reminderRows.at(i).first().plainText() == QStringLiteral("سامر الأحمد"))
            row = i;
    ASSERT_GE(row, 0);
    refills->list()->grid()->scrollToRow(row);
    QTest::qWait(200);
    QWidget *actions = refills->list()->grid()->cellWidget(row, 8);
    ASSERT_TRUE(actions);
    KvButton *whatsapp = actions->findChild<KvButton *>(QStringLiteral("sendWhatsapp"));
    ASSERT_TRUE(whatsapp);
    QTest::mouseClick(whatsapp, Qt::LeftButton);
    ASSERT_EQ(launcher_.opened.size(), 1);
    const QUrl chat = launcher_.opened.first();
    EXPECT_EQ(chat.host(), QStringLiteral("wa.me"));
    EXPECT_EQ(chat.path(), QStringLiteral("/963933123456"));
    EXPECT_TRUE(QUrlQuery(chat).queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded).contains(itemName));
    bool sent = false;
    for (const js::Value &v : db.getRefillReminders(pid))
        sent = sent || v.toMap().value(QStringLiteral("status")) == js::Value(QStringLiteral("sent"));
    EXPECT_TRUE(sent);
    saveCustomersScreenshot(window, QStringLiteral("refill_reminders_sent"));

    // 8. A manual reminder for him, typed without picking a suggestion.
    QTest::mouseClick(refills->findChild<KvButton *>(QStringLiteral("manualReminder")), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return (dialog = topDialog(window)) != nullptr; }, 3000));
    auto *manual = dialog->findChild<ManualReminderDialog *>();
    ASSERT_TRUE(manual);
    manual->customerSelect()->setCurrentValue(js::jsStr(id));
    Q_EMIT manual->customerSelect()->picked(js::jsStr(id));
    manual->line()->setText(models::InvoiceLine::Field::Name, QStringLiteral("Panadol Extra"));
    saveCustomersScreenshot(window, QStringLiteral("refill_manual"));
    expectCustomerTextsFit(dialog);
    manual->save();
    ASSERT_TRUE(test::spinUntil([&] { return !topDialog(window); }, 3000));
    ASSERT_TRUE(test::spinUntil([&] { return refills->list()->grid()->rowCount() >= 2; }, kLimitMs));
}

} // namespace
