// The counter worked by the keyboard alone in the program's real window on an
// X server, signed in against the cloud stand-in: the point of sale from
// Ctrl+K to a saved sale, the till's close with the server out of reach (the
// status bar says so) and the sign-out (which warns of what was not sent),
// every answer by Enter or Escape, every control reached by Tab showing its
// focus frame.
// Pictures: <build>/tests/screenshots/xvfb/keys_*.png.

#include "acc/accounting_db.h"
#include "core/js/counted_noun.h"
#include "core/js/js_values.h"
#include "models/pos/pos_controller.h"
#include "models/till/till_model.h"
#include "ui/app/vamlor_app.h"
#include "ui/kit/anchored_overlay.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_dialog_overlay.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_select.h"
#include "ui/router/router.h"
#include "ui/screens/pos/cell_input.h"
#include "ui/screens/pos/pos_items_pane.h"
#include "ui/screens/pos/pos_routes.h"
#include "ui/screens/pos/pos_screen.h"
#include "ui/screens/pos/pos_search_field.h"
#include "ui/screens/stock/stock_routes.h"
#include "ui/screens/till/till_routes.h"
#include "ui/screens/till/till_screen.h"
#include "ui/shell/acc_shell.h"
#include "ui/shell/icon_toolbar.h"
#include "ui/shell/ribbon_bar.h"
#include "ui/shell/shell_status_bar.h"
#include "ui/print/print_sink.h"
#include "widgets/print/recording_print_sink.h"
#include "xvfb/walk_support.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace vamlor;
using namespace vamlor::ui;
using namespace Qt::StringLiterals;
using models::PosController;

namespace {

class CounterKeysWindow : public test::WindowWalk
{
};

// Ctrl+K and the page's name open the point of sale with the item box taking
// the typing; three scans; Tab to the last line's quantity, a quantity above
// the stock typed and Enter back to the item box; the payment by Tab and
// arrows; Save by Tab and Enter; the stock question cancelled with Escape,
// then confirmed with Enter. Then the till opened and closed and the
// sign-out, each confirmed with Enter. Every control reached on the way
// shows its focus frame. No focus is set and nothing clicked by the walk.
TEST_F(CounterKeysWindow, ACashierWorksTheCounterByKeysAlone)
{
    ASSERT_NO_FATAL_FAILURE(startSignedIn({&registerPosRoutes, &registerStockRoutes, &registerTillRoutes}));
    VamlorApp *window = window_;
    Router &router = Router::instance();

    // 1. Ctrl+K, the page's name and Enter.
    test::press(Qt::Key_K, Qt::ControlModifier);
    ASSERT_NO_FATAL_FAILURE(test::typeHere(u"نقطة البيع"_s));
    test::press(Qt::Key_Return);
    auto *screen = test::waitForPage<PosScreen>(u"/app/pos"_s);
    ASSERT_TRUE(screen);
    PosController *pos = screen->controller();
    PosSearchField *search = screen->searchField();
    ASSERT_TRUE(test::spinUntil([&] { return search->hasFocus(); }, test::kWalkLimitMs))
        << "the item box has not the focus when the page opens";
    test::shoot(window, u"keys_pos_opened"_s);

    // 2. Three scans, typed where the focus is.
    const js::Value pid = pos->pharmacyId();
    js::List items;
    for (const js::Value &v : acc::AccountingDB::instance().getStock(pid)) {
        const js::Record s = v.toMap();
        if (!js::escStr(s.value("barcode"_L1)).isEmpty() && acc::AccountingDB::availableQty(s) > 0 && items.size() < 3)
            items.append(s);
    }
    ASSERT_EQ(items.size(), 3);
    for (int i = 0; i < 3; ++i) {
        ASSERT_NO_FATAL_FAILURE(test::typeHere(js::escStr(items.at(i).toMap().value("barcode"_L1))));
        ASSERT_TRUE(test::spinUntil([&] { return search->overlay()->isShowing(); }, 3000));
        test::press(Qt::Key_Return);
        ASSERT_TRUE(test::spinUntil([&] { return pos->cartSize() == i + 1; }, 3000));
        ASSERT_TRUE(search->hasFocus());
    }

    // Every control the Tab key walks through on the page shows its frame;
    // Tab goes on round the window back to the item box.
    const QList<QWidget *> framed = test::expectFocusFramesAlongTab(screen, 30);
    EXPECT_GE(framed.size(), 12);
    ASSERT_TRUE(test::tabTo(search, false, 300));

    // 3. Tab reaches the last line's quantity; Shift+Tab goes back.
    CellInput *lastQty = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (lastQty = screen->itemsPane()->lastQuantityEditor()); }, 3000));
    ASSERT_TRUE(test::tabTo(lastQty, false, 1)) << "one Tab from the item box is the last line's quantity";
    test::shoot(window, u"keys_pos_quantity_focused"_s);
    ASSERT_TRUE(test::tabTo(search, true, 1)) << "Shift+Tab goes back to the item box";
    ASSERT_TRUE(test::tabTo(lastQty, false, 1));
    // More than the shelf holds, so the save asks.
    const js::Record third = items.at(2).toMap();
    const int above = int(acc::AccountingDB::availableQty(third)) + 1;
    QTest::qWait(50); // the field selects its text when it takes the focus
    ASSERT_NO_FATAL_FAILURE(test::typeHere(QString::number(above)));
    test::press(Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return search->hasFocus(); }, 3000)) << "Enter goes back to the item box";
    EXPECT_DOUBLE_EQ(js::nb(pos->cart().at(2).toMap().value("qty"_L1)), above);

    // The line's two discounts are the next Tabs after its quantity.
    ASSERT_TRUE(test::tabTo(lastQty, false, 1));
    const QList<CellInput *> discounts = screen->itemsPane()->lastDiscountEditors();
    ASSERT_EQ(discounts.size(), 2);
    ASSERT_TRUE(test::tabTo(discounts.at(0), false, 1)) << "the percent discount does not follow the quantity";
    QTest::qWait(50); // the field selects its text when it takes the focus
    ASSERT_NO_FATAL_FAILURE(test::typeHere(u"10"_s));
    ASSERT_TRUE(test::tabTo(discounts.at(1), false, 1)) << "the amount discount does not follow the percent";
    EXPECT_DOUBLE_EQ(js::nb(pos->cart().at(2).toMap().value("discount"_L1)), 10);
    test::shoot(window, u"keys_pos_discount"_s);

    // The receipt printed by Tab and Enter; the next scan goes to the item
    // box again.
    {
        test::RecordingPrintSink sink;
        PrintSink::setInstance(&sink);
        auto *printButton = screen->findChild<QAbstractButton *>(u"posPrint"_s);
        ASSERT_TRUE(printButton);
        ASSERT_TRUE(test::reach(printButton)) << "the print button is not reached with Tab";
        test::press(Qt::Key_Return);
        const bool printed = test::spinUntil([&] { return !sink.jobs.isEmpty(); }, test::kWalkLimitMs);
        PrintSink::setInstance(nullptr);
        ASSERT_TRUE(printed);
        ASSERT_TRUE(test::spinUntil([&] { return search->hasFocus(); }, 3000))
            << "after printing the item box has not the focus";
    }
    EXPECT_DOUBLE_EQ(js::nb(pos->cart().at(2).toMap().value("discount"_L1)), 10)
        << "Tab on from the amount discount put back the amount it showed before";

    // 4. The payment: Tab to the chosen one, cash, the last of the three as
    // they read; Left reads on, round to the first, credit, and on to the
    // card.
    auto *cash = screen->findChild<QRadioButton *>(u"pay_cash"_s);
    auto *card = screen->findChild<QRadioButton *>(u"pay_card"_s);
    auto *credit = screen->findChild<QRadioButton *>(u"pay_credit"_s);
    ASSERT_TRUE(cash && card && credit && cash->isChecked());
    ASSERT_TRUE(test::tabTo(cash)) << "the payment is not reached with Tab";
    test::press(Qt::Key_Left);
    ASSERT_TRUE(credit->isChecked() && credit->hasFocus()) << "Left from the last choice does not go round";
    test::press(Qt::Key_Left);
    ASSERT_TRUE(card->isChecked() && card->hasFocus()) << "Left does not read on right to left";
    EXPECT_EQ(pos->ticketText(u"payMethod"_s), u"card"_s);
    test::shoot(window, u"keys_pos_payment"_s);

    // 5. Save by Tab and Enter; the stock question: Escape keeps the ticket,
    // Enter saves it.
    auto *save = screen->findChild<QAbstractButton *>(u"posSave"_s);
    ASSERT_TRUE(save);
    ASSERT_TRUE(test::tabTo(save, false, 3)) << "the save button is not reached with Tab";
    test::shoot(window, u"keys_pos_save_focused"_s);
    const qsizetype salesBefore = acc::AccountingDB::instance().getSales(pid).size();
    for (const Qt::Key answer : {Qt::Key_Escape, Qt::Key_Return}) {
        if (!save->hasFocus()) {
            ASSERT_TRUE(test::tabTo(save, false, 120));
        }
        test::press(Qt::Key_Return);
        KvDialogOverlay *question = nullptr;
        ASSERT_TRUE(test::spinUntil([&] { return (question = test::topDialog(window)); }, test::kWalkLimitMs));
        ASSERT_TRUE(test::spinUntil([&] { return test::focused() && question->isAncestorOf(test::focused()); }, 3000))
            << "the question has not the focus";
        if (answer == Qt::Key_Return)
            test::shoot(window, u"keys_pos_confirm"_s);
        test::press(answer);
        ASSERT_TRUE(test::spinUntil([&] { return !test::topDialog(window); }, 3000));
        if (answer == Qt::Key_Escape) {
            QTest::qWait(200);
            EXPECT_EQ(pos->cartSize(), 3) << "Escape saved the sale";
        }
    }
    ASSERT_TRUE(test::spinUntil([&] { return pos->cartSize() == 0; }, test::kWalkLimitMs));
    const js::List sales = acc::AccountingDB::instance().getSales(pid);
    ASSERT_EQ(sales.size(), salesBefore + 1);
    EXPECT_EQ(js::escStr(sales.at(0).toMap().value("paymentMethod"_L1)), u"بطاقة"_s);
    EXPECT_TRUE(test::spinUntil([&] { return search->hasFocus(); }, 3000));
    test::shoot(window, u"keys_pos_saved"_s);

    // 6. The server goes out of reach. The till: opened and closed by keys,
    // the close confirmed with Enter; its records wait for the server.
    // Ctrl+K again in the quick search starts a new search over the typed
    // one.
    sim_.setOffline(true);
    test::press(Qt::Key_K, Qt::ControlModifier);
    ASSERT_NO_FATAL_FAILURE(test::typeHere(u"المخز"_s));
    test::press(Qt::Key_K, Qt::ControlModifier);
    ASSERT_NO_FATAL_FAILURE(test::typeHere(u"الخزينة"_s));
    auto *quick = qobject_cast<QLineEdit *>(test::focused());
    ASSERT_TRUE(quick);
    EXPECT_EQ(quick->text(), u"الخزينة"_s) << "Ctrl+K in the quick search kept the old text";
    test::press(Qt::Key_Return);
    auto *till = test::waitForPage<TillScreen>(u"/app/till"_s);
    ASSERT_TRUE(till);
    ASSERT_TRUE(test::spinUntil([till] { return !till->cashierSelect()->currentValue().toString().isEmpty(); },
                                test::kWalkLimitMs));
    if (!till->model().openSession()) {
        // The page opens on the opening cash.
        ASSERT_TRUE(test::spinUntil([till] { return till->openingInput()->hasFocus(); }, test::kWalkLimitMs))
            << "the till opens with no field focused";
        QTest::qWait(50);
        ASSERT_NO_FATAL_FAILURE(test::typeHere(u"1000"_s));
        ASSERT_TRUE(test::tabTo(till->openButton(), false, 20));
        test::press(Qt::Key_Return);
        ASSERT_TRUE(test::spinUntil([till] { return till->model().openSession().has_value(); }, test::kWalkLimitMs));
    }
    ASSERT_TRUE(test::tabTo(till->countedInput(), false, 120));
    QTest::qWait(50);
    ASSERT_NO_FATAL_FAILURE(test::typeHere(u"1000"_s));
    ASSERT_TRUE(test::tabTo(till->closeButton(), false, 20));
    test::press(Qt::Key_Return);
    KvDialogOverlay *closeQuestion = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (closeQuestion = test::topDialog(window)); }, test::kWalkLimitMs));
    ASSERT_TRUE(test::spinUntil([&] { return test::focused() && closeQuestion->isAncestorOf(test::focused()); }, 3000));
    test::shoot(window, u"keys_till_close_confirm"_s);
    test::press(Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([till] { return !till->model().openSession().has_value(); }, test::kWalkLimitMs));
    test::shoot(window, u"keys_till_closed"_s);

    // The status bar says the server cannot be reached and how many
    // operations wait.
    auto *shell = window->findChild<AccShell *>();
    ASSERT_TRUE(shell);
    QLabel *badge = shell->statusBar()->badge();
    ASSERT_TRUE(test::spinUntil([&] { return badge->text().startsWith(u"🔴 تعذّر الوصول إلى الخادم — "_s); }, 45000))
        << badge->text().toStdString();
    // The count and its noun agree: "6 عمليات", "11 عملية".
    const qint64 waiting = badge->text().section(u' ', -4, -4).toLongLong();
    EXPECT_GT(waiting, 0) << badge->text().toStdString();
    EXPECT_TRUE(badge->text().endsWith(js::countedNoun(waiting, u"عملية"_s, u"عمليات"_s) + u" بانتظار المزامنة"_s))
        << badge->text().toStdString();
    test::shoot(window, u"keys_offline_status"_s);

    // 7. Sign-out from the settings tab of the ribbon: the question warns of
    // the operations not yet sent; confirmed with Enter.
    RibbonTabCell *settings = shell->ribbon()->cell(u"settings"_s);
    ASSERT_TRUE(settings);
    ASSERT_TRUE(test::tabTo(settings, false, 200)) << "the ribbon is not reached with Tab";
    test::press(Qt::Key_Return);
    ToolbarButton *logout = nullptr;
    ASSERT_TRUE(test::spinUntil(
        [&] {
            for (ToolbarButton *b : shell->toolbar()->buttons())
                if (b->item().label == u"تسجيل الخروج" && b->isVisible())
                    logout = b;
            return logout != nullptr;
        },
        3000));
    ASSERT_TRUE(test::tabTo(logout, false, 40)) << "the toolbar is not reached with Tab";
    test::shoot(window, u"keys_logout_focused"_s);
    test::press(Qt::Key_Return);
    KvDialogOverlay *signOut = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (signOut = test::topDialog(window)); }, test::kWalkLimitMs));
    ASSERT_TRUE(test::spinUntil([&] { return test::focused() && signOut->isAncestorOf(test::focused()); }, 3000));
    test::shoot(window, u"keys_logout_confirm"_s);
    QStringList question;
    for (QLabel *l : signOut->findChildren<QLabel *>())
        question << l->text();
    EXPECT_TRUE(question.join(u'\n').contains(u"لم تُرسَل بعدُ"_s)) << question.join(u'|').toStdString();
    sim_.setOffline(false);
    test::press(Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return router.location() == u"/pharmacy/login"; }, test::kWalkLimitMs))
        << router.location().toStdString();
}

} // namespace
