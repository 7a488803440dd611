// Ordering from the warehouse and the warehouse's side of it, in the
// program's real window on an X server against the cloud stand-in: the
// pharmacy searches, filters by manufacturer, adds by quantity and by a tier,
// marks a favourite, sees the interaction warning in the cart and sends the
// order; it orders a delivered order again, asks for a return with a manual
// line, records a payment, opens an invoice and closes the cutoff box for the
// run; an employee who both picks and delivers then scans in, prepares the new
// order (its picking list too), starts the route, delivers the order with the
// code the pharmacy sees, skips the other stop, completes the route and scans
// out; the pharmacy then sees its order delivered. Typing goes where the focus is (the page's
// own, Tab, Enter, Escape); buttons and tabs are clicked. Every page is
// photographed (<build>/tests/screenshots/xvfb/warehouse_*.png) and its texts
// must fit and be drawn joined.

#include "core/api/materials_api.h"
#include "core/js/js_values.h"
#include "core/platform/clock.h"
#include "models/auth/auth_locations.h"
#include "models/warehouse/warehouse_model.h"
#include "models/warehouse_staff/staff_portal_model.h"
#include "ui/app/vamlor_app.h"
#include "ui/kit/barcode_text.h"
#include "ui/kit/item_details_with_barcode.h"
#include "ui/kit/kv_badge.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_icon_btn.h"
#include "ui/kit/kv_dialog_overlay.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_list_toolbar.h"
#include "ui/kit/kv_native_select.h"
#include "ui/kit/kv_workspace.h"
#include "ui/router/router.h"
#include "ui/screens/auth/login_field.h"
#include "ui/screens/auth/warehouse_staff_login_screen.h"
#include "ui/screens/warehouse/warehouse_routes.h"
#include "ui/screens/warehouse/warehouse_screen.h"
#include "ui/screens/warehouse/wh_item_card.h"
#include "ui/screens/warehouse_staff/staff_portal_screen.h"
#include "ui/theme/ui_scale.h"
#include "support/empty_box.h"
#include "xvfb/walk_support.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>

using namespace vamlor;
using namespace vamlor::ui;
using namespace Qt::StringLiterals;
using models::AuthLocations;

namespace {

class WarehouseWindow : public test::WindowWalk
{
};

constexpr int kLimit = test::kWalkLimitMs;

// Presses Tab until done() holds, at most limit times.
bool tabUntil(const std::function<bool()> &done, int limit = 400)
{
    QStringList path;
    for (int i = 0; i < limit && !done(); ++i) {
        QWidget *from = test::focused();
        if (!from)
            return false;
        QTest::keyClick(from, Qt::Key_Tab);
        QCoreApplication::processEvents();
        if (QWidget *now = test::focused())
            path << QString::fromLatin1(now->metaObject()->className()) + u':' + now->objectName();
    }
    if (!done())
        std::cout << "Tab went through: " << path.join(u' ').toStdString() << std::endl;
    return done();
}

// The item card with the focus, or null.
WhItemCard *focusedCard()
{
    for (QWidget *w = test::focused(); w; w = w->parentWidget())
        if (auto *card = qobject_cast<WhItemCard *>(w))
            return card;
    return nullptr;
}

bool cardOf(WhItemCard *card, const QString &section, int itemId)
{
    return card && card->objectName().startsWith(section + u'-' + QString::number(itemId) + u'-');
}

// The shown card of the item in the section, scrolled to as a user scrolls
// the page; null when none comes.
WhItemCard *scrollToCard(WarehouseScreen *page, const QString &section, int itemId)
{
    auto *workspace = page->findChild<KvWorkspace *>();
    QScrollBar *bar = workspace->verticalScrollBar();
    bar->setValue(0);
    for (int i = 0; i < 200; ++i) {
        QCoreApplication::processEvents();
        for (WhItemCard *c : page->findChildren<WhItemCard *>())
            if (cardOf(c, section, itemId) && c->isVisible()) {
                workspace->ensureWidgetVisible(c);
                QCoreApplication::processEvents();
                return c;
            }
        if (bar->value() >= bar->maximum())
            return nullptr;
        bar->setValue(bar->value() + bar->pageStep() / 2);
    }
    return nullptr;
}

// Answers the alert now on the window with Enter; gives its text.
QString answerAlert(QWidget *window, Qt::Key key = Qt::Key_Return)
{
    KvDialogOverlay *dialog = nullptr;
    EXPECT_TRUE(test::spinUntil([&] { return (dialog = test::topDialog(window)); }, kLimit)) << "no alert";
    if (!dialog)
        return {};
    EXPECT_TRUE(test::spinUntil([&] { return test::focused() && dialog->isAncestorOf(test::focused()); }, 3000))
        << "the alert has not the focus";
    QStringList texts;
    for (QLabel *l : dialog->findChildren<QLabel *>())
        if (l->isVisible() && !l->text().isEmpty())
            texts << l->text();
    test::press(key);
    EXPECT_TRUE(test::spinUntil([&] { return test::topDialog(window) != dialog; }, 3000));
    return texts.join(u'\n');
}

KvButton *buttonShown(QWidget *root, const QString &text)
{
    KvButton *b = nullptr;
    test::spinUntil([&] { return (b = test::buttonIn(root, text)); }, kLimit);
    return b;
}

// The input of the field with this label.
KvInput *fieldLabelled(QWidget *root, const QString &label)
{
    for (KvInput *f : root->findChildren<KvInput *>())
        for (QLabel *l : f->parentWidget()->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
            if (l->text() == label)
                return f;
    return nullptr;
}

// The order's box in the portal: the nearest order frame around its number.
QWidget *portalOrderBox(QWidget *root, const QString &orderNo)
{
    for (QLabel *l : root->findChildren<QLabel *>())
        if (l->isVisible() && l->text().contains(orderNo))
            for (QWidget *w = l; w && w != root; w = w->parentWidget())
                if (w->objectName() == u"wspOrder" || w->objectName() == u"wspCard")
                    return w;
    return nullptr;
}

// The button of the route stop of the order: on the line of its number.
KvButton *stopButton(QWidget *portal, const QString &orderNo, const QString &text)
{
    for (QLabel *l : portal->findChildren<QLabel *>()) {
        if (!l->isVisible() || !l->text().contains(orderNo))
            continue;
        const QWidget *line = l->parentWidget();
        const QRect band(line->mapToGlobal(QPoint(0, 0)), line->size());
        for (KvButton *b : portal->findChildren<KvButton *>()) {
            const int y = b->mapToGlobal(b->rect().center()).y();
            if (b->isVisible() && b->text() == text && y >= band.top() && y <= band.bottom())
                return b;
        }
    }
    return nullptr;
}

// The page's texts fit and the Arabic of its labels is drawn joined.
void expectTextsRight(QWidget *root)
{
    test::expectTextsFit(root);
    int joined = 0;
    for (QLabel *l : root->findChildren<QLabel *>()) {
        if (!l->isVisible() || l->text().isEmpty() || joined >= 12)
            continue;
        const QString text = l->text();
        // Pictures come from the emoji font; the words around them are
        // checked where they stand alone.
        if (!test::pictureCharacters(text).isEmpty())
            continue;
        if (std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x0621 && c.unicode() <= 0x064A; })) {
            test::expectJoinedInAppFont(l->font(), text);
            ++joined;
        }
    }
}

// The orders list narrowed to one order by typing its number in the list's
// search box, reached with Tab from the tab's button.
void searchOrders(WarehouseScreen *page, const QString &orderNo)
{
    QWidget *pane = page->pane(u"orders"_s);
    auto *list = pane->findChild<KvListToolbar *>();
    ASSERT_TRUE(list);
    QLineEdit *box = list->searchBox();
    ASSERT_TRUE(box);
    ASSERT_TRUE(tabUntil([&] { return box->hasFocus(); }, 60)) << "the orders' search box is not reached with Tab";
    test::typeHere(orderNo);
    ASSERT_TRUE(test::spinUntil([&] {
        int rows = 0;
        for (KvButton *b : pane->findChildren<KvButton *>())
            rows += b->isVisible() && b->text() == u"عرض";
        return rows == 1;
    }, kLimit)) << "the list does not come down to the one order";
}

// The pharmacy's page opened again on its orders, narrowed to the one order.
void openOrders(WarehouseScreen *&page, const QString &orderNo)
{
    Router::instance().go(u"/app/warehouse"_s);
    page = test::waitForPage<WarehouseScreen>(u"/app/warehouse"_s);
    ASSERT_TRUE(page);
    test::clickOn(page->tabButton(u"orders"_s));
    ASSERT_TRUE(test::spinUntil([&] { return buttonShown(page->pane(u"orders"_s), u"عرض"_s); }, kLimit));
    ASSERT_NO_FATAL_FAILURE(searchOrders(page, orderNo));
}

QString gateCode()
{
    return cloudsim::CloudSim::warehouseGateCode(QDate::currentDate());
}

// The newest order of the pharmacy as its own page reads it.
js::Record newestOrder(const QString &token)
{
    js::Record params;
    params.insert(u"per_page"_s, 5);
    const auto reply = test::settle(api::MaterialsApi::instance().listWarehouseOrders(params, token), kLimit);
    if (!reply.ok())
        return {};
    const js::List orders = reply.value->value(u"orders"_s).toArray();
    return orders.isEmpty() ? js::Record() : orders.first().toMap();
}

TEST_F(WarehouseWindow, APharmacyOrdersAndTheWarehouseDeliversIt)
{
    ASSERT_NO_FATAL_FAILURE(startSignedIn({&registerWarehouseRoutes}));
    QWidget *window = window_;
    Router &router = Router::instance();

    // 1. The page opens with the caret in its search box.
    auto *page = test::openPage<WarehouseScreen>(u"/app/warehouse"_s);
    ASSERT_TRUE(page);
    models::WarehouseModel *model = page->model();
    ASSERT_TRUE(test::spinUntil([&] { return model->data().all.has_value() && !model->data().offers.isEmpty(); }, kLimit));
    ASSERT_TRUE(test::spinUntil([&] { return page->searchBox() && page->searchBox()->hasFocus(); }, kLimit))
        << "the search box has not the focus when the page opens";
    test::shoot(window, u"warehouse_browse"_s, 800);
    expectTextsRight(page);

    // The bell's pop-up floats under the bell at its end side (the left of
    // this page), over the tabs, which stay where they are.
    const QPoint tabsAt = page->tabButton(u"browse"_s)->mapToGlobal(QPoint());
    test::clickOn(page->bell());
    ASSERT_TRUE(test::spinUntil([&] { return page->bellPopup()->isVisible(); }, 3000));
    const QRect bell(page->bell()->mapToGlobal(QPoint()), page->bell()->size());
    const QRect bellPopup(page->bellPopup()->mapToGlobal(QPoint()), page->bellPopup()->size());
    EXPECT_EQ(bellPopup.left(), bell.left());
    EXPECT_GE(bellPopup.top(), bell.bottom());
    EXPECT_LE(bellPopup.height(), px(340));
    EXPECT_EQ(page->tabButton(u"browse"_s)->mapToGlobal(QPoint()), tabsAt);
    test::shoot(window, u"warehouse_bell"_s);
    test::expectTextsFit(page->bellPopup());
    test::clickOn(page->bell());
    ASSERT_TRUE(test::spinUntil([&] { return !page->bellPopup()->isVisible(); }, 3000));
    test::clickOn(page->searchBox());

    // The camera inside the search field, at its end: next for Tab, and
    // Space tells that scanning is not offered.
    ASSERT_TRUE(test::tabTo(page->searchBox()->cameraButton(), false, 1)) << "the camera is not next after the search";
    test::shoot(window, u"warehouse_search_camera"_s);
    test::press(Qt::Key_Space);
    EXPECT_TRUE(answerAlert(window).contains(u"مسح الباركود غير مدعوم في هذا المتصفح"_s));
    ASSERT_TRUE(test::tabTo(page->searchBox(), true, 1));

    // 2. A search, typed; Tab to the found card's quantity, 3, Tab to its
    // button and Space.
    const int before = model->data().version;
    test::typeHere(u"وارفارين"_s);
    ASSERT_TRUE(test::spinUntil([&] { return model->data().version > before && model->data().all->size() == 1; }, kLimit));
    ASSERT_TRUE(tabUntil([] { return cardOf(focusedCard(), u"all"_s, 504) && qobject_cast<QLineEdit *>(test::focused()); }))
        << "the found card's quantity is not reached with Tab";
    WhItemCard *warfarin = focusedCard();
    ASSERT_TRUE(warfarin->specLine());
    EXPECT_EQ(warfarin->specLine()->barcodeText()->shownText(), u"#6281086010046"_s);
    test::press(Qt::Key_A, Qt::ControlModifier);
    test::typeHere(u"3"_s);
    ASSERT_TRUE(test::tabTo(warfarin->addButton(), false, 3));
    test::shoot(window, u"warehouse_search"_s);
    test::press(Qt::Key_Space);
    answerAlert(window);
    ASSERT_EQ(model->cart()->cart().size(), 1);
    EXPECT_EQ(js::nb(model->cart()->cart().lines().first().value(u"qty"_s)), 3);

    // 3. The search emptied (Shift+Tab back to it) and a manufacturer chosen
    // by the keyboard.
    ASSERT_TRUE(test::tabTo(page->searchBox(), true, 300));
    test::press(Qt::Key_A, Qt::ControlModifier);
    test::press(Qt::Key_Backspace);
    auto *makers = page->findChild<KvNativeSelect *>(u"whManufacturer"_s);
    ASSERT_TRUE(makers);
    ASSERT_TRUE(test::tabTo(makers, false, 4));
    // Down opens the list, Down walks it, Enter picks.
    test::press(Qt::Key_Down);
    ASSERT_TRUE(test::spinUntil([&] { return makers->view()->isVisible(); }, 3000)) << "the list did not open";
    for (int i = 0; i < 20 && makers->view()->currentIndex().data().toString() != u"Abbott"; ++i)
        test::press(Qt::Key_Down);
    test::shoot(window, u"warehouse_manufacturer_list"_s);
    test::press(Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return makers->shownValue() == u"Abbott"; }, 3000));
    ASSERT_TRUE(test::spinUntil([&] { return model->manufacturer() == u"Abbott" && model->data().all
                                             && model->data().all->size() == 1 && model->searchText().isEmpty(); },
                                kLimit));
    // Its one card's button, by Tab, with the quantity left at 1.
    ASSERT_TRUE(tabUntil([] { return cardOf(focusedCard(), u"all"_s, 502) && qobject_cast<KvButton *>(test::focused()); }))
        << "the card's button is not reached with Tab";
    test::shoot(window, u"warehouse_manufacturer"_s);
    test::press(Qt::Key_Space);
    answerAlert(window);
    ASSERT_EQ(model->cart()->cart().size(), 2);

    // 4. A tier of Panadol among the best sellers taken by a tap; its star
    // marks it a favourite.
    WhItemCard *panadol = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (panadol = scrollToCard(page, u"best"_s, 501)); }, kLimit));
    ASSERT_GE(panadol->tierPills().size(), 2);
    EXPECT_EQ(panadol->tierPills().at(1)->text(), u"10+2"_s);
    test::clickOn(panadol->tierPills().at(1));
    answerAlert(window);
    ASSERT_EQ(model->cart()->cart().size(), 3);
    EXPECT_TRUE(panadol->quantity()->isReadOnly());
    test::clickOn(panadol->star());
    ASSERT_TRUE(test::spinUntil([&] { return model->isFavorite(501); }, kLimit));
    EXPECT_EQ(panadol->star()->text(), u"⭐"_s);
    test::shoot(window, u"warehouse_tier"_s);

    // 5. The favourites tab.
    test::clickOn(page->tabButton(u"favorites"_s));
    ASSERT_TRUE(test::spinUntil([&] { return model->favItems() && !model->favItems()->isEmpty(); }, kLimit));
    test::shoot(window, u"warehouse_favorites"_s);
    expectTextsRight(page->pane(u"favorites"_s));

    // 6. The cart warns of warfarin with ibuprofen; the order goes with
    // the slot alert.
    test::clickOn(page->tabButton(u"cart"_s));
    // Its tab counts the three lines in the pill after its label.
    const auto *cartCount = page->tabButton(u"cart"_s)->findChild<KvBadge *>(u"kvCountBadge"_s);
    ASSERT_TRUE(cartCount);
    EXPECT_EQ(cartCount->text(), u"3"_s);
    EXPECT_TRUE(cartCount->isVisible());
    QWidget *warnings = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (warnings = page->findChild<QWidget *>(u"whWarnings"_s)) && warnings->isVisible(); },
                                kLimit))
        << "no interaction warning";
    test::shoot(window, u"warehouse_cart"_s);
    expectTextsRight(page->pane(u"cart"_s));
    auto *checkout = page->findChild<KvButton *>(u"whCheckout"_s);
    ASSERT_TRUE(checkout);
    test::clickOn(checkout);
    KvDialogOverlay *slot = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (slot = test::topDialog(window)); }, kLimit));
    test::shoot(window, u"warehouse_checkout_alert"_s);
    expectTextsRight(slot);
    const QString sent = answerAlert(window);
    EXPECT_TRUE(sent.contains(u"موعد"_s) || sent.contains(u"التوصيل"_s)) << sent.toStdString();
    ASSERT_TRUE(test::spinUntil([&] { return model->tab() == u"orders"; }, kLimit));
    EXPECT_EQ(model->cart()->cart().size(), 0);
    const QString pharmacyToken = model->token();
    const js::Record order = newestOrder(pharmacyToken);
    const QString orderNo = js::escStr(order.value(u"order_no"_s));
    ASSERT_FALSE(orderNo.isEmpty());
    test::shoot(window, u"warehouse_orders"_s, 800);
    // The status select stands at the start edge (the right) of its section.
    auto *statusSelect = page->findChild<KvNativeSelect *>(u"whOrderStatus"_s);
    ASSERT_TRUE(statusSelect);
    QWidget *ordersPane = page->pane(u"orders"_s);
    EXPECT_GT(statusSelect->mapTo(ordersPane, statusSelect->rect().center()).x(), ordersPane->width() / 2);

    // 7. An order delivered earlier: ordered again.
    test::clickOn(page->tabButton(u"orders"_s));
    ASSERT_TRUE(test::spinUntil([&] { return buttonShown(page->pane(u"orders"_s), u"🔁 إعادة طلب"_s); }, kLimit))
        << "the order is not shown delivered";
    test::shoot(window, u"warehouse_orders_delivered"_s);
    test::clickOn(test::buttonIn(page->pane(u"orders"_s), u"🔁 إعادة طلب"_s));
    answerAlert(window);
    ASSERT_TRUE(test::spinUntil([&] { return model->tab() == u"cart" && model->cart()->cart().size() > 0; }, kLimit));
    test::shoot(window, u"warehouse_reorder"_s);

    // 8. A return: the delivered order chosen by the keyboard, one box of
    // its first line, a manual line, a reason; sent.
    test::clickOn(page->tabButton(u"returns"_s));
    auto *orderSelect = page->findChild<KvNativeSelect *>(u"whReturnOrder"_s);
    ASSERT_TRUE(orderSelect);
    ASSERT_TRUE(test::spinUntil([&] { return orderSelect->count() >= 2; }, kLimit));
    QWidget *returns = page->pane(u"returns"_s);
    ASSERT_TRUE(tabUntil([&] { return orderSelect->hasFocus(); }, 200));
    // Down opens the list, Down again to the first delivered order, Enter.
    test::press(Qt::Key_Down);
    ASSERT_TRUE(test::spinUntil([&] { return orderSelect->view()->isVisible(); }, 3000)) << "the list did not open";
    test::press(Qt::Key_Down);
    test::press(Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return !orderSelect->shownValue().isEmpty(); }, 3000));
    // Tab goes down the order's lines (once they came) before the manual
    // entry: five fields besides them.
    ASSERT_TRUE(test::spinUntil([&] {
        int shown = 0;
        for (KvInput *f : returns->findChildren<KvInput *>())
            shown += f->isVisible();
        return shown > 5;
    }, kLimit)) << "the order's lines are not shown";
    KvInput *manualName = fieldLabelled(returns, u"اسم الصنف"_s);
    ASSERT_TRUE(manualName);
    QLineEdit *lineQty = nullptr;
    ASSERT_TRUE(tabUntil([&] {
        auto *f = qobject_cast<QLineEdit *>(test::focused());
        return f && returns->isAncestorOf(f) && (lineQty = f);
    }, 10));
    ASSERT_NE(lineQty, manualName) << "Tab skips the order's lines";
    test::typeHere(u"1"_s);
    ASSERT_TRUE(tabUntil([&] { return manualName->hasFocus(); }, 20)) << "the manual line's name is not reached";
    test::typeHere(u"كريم تالف"_s);
    test::press(Qt::Key_Tab);
    test::press(Qt::Key_Tab); // the unit keeps its "قطعة"
    test::typeHere(u"1500"_s);
    test::press(Qt::Key_Tab);
    test::typeHere(u"2"_s);
    test::press(Qt::Key_Tab);
    test::press(Qt::Key_Space); // ➕ أضف
    ASSERT_TRUE(test::spinUntil([&] { return test::buttonIn(returns, u"✕"_s); }, 3000)) << "the manual line was not added";
    EXPECT_EQ(lineQty->text(), u"1"_s);
    EXPECT_TRUE(test::spinUntil([&] {
        for (QLabel *l : returns->findChildren<QLabel *>())
            if (l->isVisible() && l->text().startsWith(u"كريم تالف × 2 قطعة"_s))
                return true;
        return false;
    }, 3000)) << "the manual line does not read name × quantity unit";
    KvInput *reason = fieldLabelled(returns, u"سبب الإرجاع:"_s);
    ASSERT_TRUE(reason);
    ASSERT_TRUE(tabUntil([&] { return reason->hasFocus(); }, 20)) << "the reason is not reached";
    test::typeHere(u"تلف بالتغليف"_s);
    test::shoot(window, u"warehouse_returns"_s);
    expectTextsRight(returns);
    auto *sendReturn = page->findChild<KvButton *>(u"whReturnSend"_s);
    // The send stands at the end edge (the left) of its form.
    EXPECT_LT(sendReturn->mapTo(returns, sendReturn->rect().center()).x(), returns->width() / 2);
    ASSERT_TRUE(test::tabTo(sendReturn, false, 3));
    test::press(Qt::Key_Space);
    EXPECT_FALSE(answerAlert(window).isEmpty());
    ASSERT_TRUE(test::spinUntil([&] { return test::buttonIn(returns, u"✕"_s) == nullptr; }, kLimit));

    // 9. A payment request, typed.
    test::clickOn(page->tabButton(u"ledger"_s));
    auto *amount = page->findChild<KvInput *>(u"whAmount"_s);
    ASSERT_TRUE(amount);
    ASSERT_TRUE(tabUntil([&] { return amount->hasFocus(); }, 200));
    test::typeHere(u"5000"_s);
    auto *sendPayment = page->findChild<KvButton *>(u"whPaymentSend"_s);
    ASSERT_TRUE(test::tabTo(sendPayment, false, 6));
    test::shoot(window, u"warehouse_ledger"_s);
    expectTextsRight(page->pane(u"ledger"_s));
    test::press(Qt::Key_Space);
    EXPECT_FALSE(answerAlert(window).isEmpty());

    // 10. The invoice of a delivered order.
    test::clickOn(page->tabButton(u"invoices"_s));
    ASSERT_TRUE(test::spinUntil([&] { return buttonShown(page->pane(u"invoices"_s), u"عرض"_s); }, kLimit));
    test::clickOn(test::buttonIn(page->pane(u"invoices"_s), u"عرض"_s));
    ASSERT_TRUE(test::spinUntil([&] { return buttonShown(page->pane(u"invoices"_s), u"✕ إغلاق"_s); }, kLimit));
    test::shoot(window, u"warehouse_invoice"_s);
    expectTextsRight(page->pane(u"invoices"_s));

    // 11. Before a cutoff (the program's clock at 07:30 today) the box
    // floats over the page; closed, it stays closed when the page opens
    // again.
    platform::FixedClock morning(QDateTime(QDate::currentDate(), QTime(7, 30)).toMSecsSinceEpoch());
    platform::Clock::setInstance(&morning);
    router.go(u"/app/dashboard"_s);
    ASSERT_TRUE(test::reached(u"/app/dashboard"_s));
    page = test::openPage<WarehouseScreen>(u"/app/warehouse"_s);
    ASSERT_TRUE(page);
    ASSERT_TRUE(test::spinUntil([&] { return page->cutoffBox()->isVisible(); }, kLimit)) << "no cutoff box";
    test::shoot(window, u"warehouse_cutoff"_s);
    expectTextsRight(page->cutoffBox());
    auto *close = page->cutoffBox()->findChild<QPushButton *>();
    ASSERT_TRUE(close);
    test::clickOn(close);
    EXPECT_FALSE(page->cutoffBox()->isVisible());
    router.go(u"/app/dashboard"_s);
    ASSERT_TRUE(test::reached(u"/app/dashboard"_s));
    page = test::openPage<WarehouseScreen>(u"/app/warehouse"_s);
    ASSERT_TRUE(page);
    ASSERT_TRUE(test::spinUntil([&] { return page->model()->ready(); }, kLimit));
    test::spinUntil([] { return false; }, 800);
    EXPECT_FALSE(page->cutoffBox()->isVisible());
    platform::Clock::setInstance(nullptr);

    // 12. The staff portal: signed in by typing, scan in with the day's code.
    router.go(AuthLocations::warehouseStaffLogin());
    auto *login = test::waitForPage<WarehouseStaffLoginScreen>(AuthLocations::warehouseStaffLogin());
    ASSERT_TRUE(login);
    ASSERT_TRUE(test::spinUntil([&] { return login->usernameField()->input()->hasFocus(); }, kLimit));
    test::typeHere(QString::fromLatin1(cloudsim::CloudSim::kDemoCourierUsername));
    ASSERT_TRUE(test::tabTo(login->passwordField()->input(), false, 3));
    test::typeHere(QString::fromLatin1(cloudsim::CloudSim::kDemoCourierPassword));
    test::press(Qt::Key_Return);
    auto *portal = test::waitForPage<StaffPortalScreen>(AuthLocations::warehouseStaffPortal());
    ASSERT_TRUE(portal);
    models::StaffPortalModel *staff = portal->model();
    ASSERT_TRUE(test::spinUntil([&] { return portal->codeField() && portal->codeField()->hasFocus(); }, kLimit))
        << "the gate code field has not the focus";
    test::typeHere(gateCode());
    test::press(Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return staff->attendance().state == 1; }, kLimit));
    ASSERT_TRUE(test::spinUntil([&] { return staff->orders() && portalOrderBox(portal, orderNo); }, kLimit))
        << "the new order is not in the picker's queue";
    test::shoot(window, u"warehouse_portal_picker"_s);
    expectTextsRight(portal);

    // 13. Preparing: start, the picking list (closed with Escape), finish.
    test::clickOn(buttonShown(portalOrderBox(portal, orderNo), u"▶ بدء التحضير"_s));
    KvButton *finish = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        QWidget *box = portalOrderBox(portal, orderNo);
        return box && (finish = test::buttonIn(box, u"✔ إكمال التجهيز"_s));
    }, kLimit));
    test::clickOn(test::buttonIn(portalOrderBox(portal, orderNo), u"📋 قائمة التحضير"_s));
    KvDialogOverlay *picking = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (picking = test::topDialog(window)); }, kLimit));
    test::spinUntil([] { return false; }, 600);
    test::shoot(window, u"warehouse_portal_picking_list"_s);
    expectTextsRight(picking);
    test::press(Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return !test::topDialog(window); }, 3000));
    test::clickOn(buttonShown(portalOrderBox(portal, orderNo), u"✔ إكمال التجهيز"_s));
    ASSERT_TRUE(test::spinUntil([&] { return !portalOrderBox(portal, orderNo); }, kLimit));

    // 14. The courier's tab: the route started.
    test::clickOn(portal->roleTab(u"courier"_s));
    ASSERT_TRUE(test::spinUntil([&] { return staff->routes() && !staff->routes()->isEmpty(); }, kLimit));
    test::clickOn(buttonShown(portal, u"▶ بدء خط السير"_s));
    ASSERT_TRUE(test::spinUntil([&] { return test::buttonIn(portal, u"📬 تسليم"_s); }, kLimit));
    test::shoot(window, u"warehouse_portal_route"_s);
    expectTextsRight(portal);

    // 15. The pharmacy reads the delivery code on its order.
    ASSERT_NO_FATAL_FAILURE(openOrders(page, orderNo));
    test::clickOn(test::buttonIn(page->pane(u"orders"_s), u"عرض"_s));
    QLabel *codeLabel = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (codeLabel = page->findChild<QLabel *>(u"whDeliveryCode"_s)); }, kLimit))
        << "the order shows no delivery code";
    page->findChild<KvWorkspace *>()->ensureWidgetVisible(codeLabel);
    const QString code = codeLabel->text().trimmed();
    ASSERT_EQ(code.size(), 4);
    test::shoot(window, u"warehouse_order_code"_s);
    expectTextsRight(page->pane(u"orders"_s));

    // 16. Delivered with that code; the other stop skipped with a reason;
    // the route completed; scan out.
    router.go(AuthLocations::warehouseStaffPortal());
    portal = test::waitForPage<StaffPortalScreen>(AuthLocations::warehouseStaffPortal());
    ASSERT_TRUE(portal);
    staff = portal->model();
    ASSERT_TRUE(test::spinUntil([&] { return staff->routes().has_value(); }, kLimit));
    test::clickOn(portal->roleTab(u"courier"_s));
    ASSERT_TRUE(test::spinUntil([&] { return stopButton(portal, orderNo, u"📬 تسليم"_s); }, kLimit));
    test::clickOn(stopButton(portal, orderNo, u"📬 تسليم"_s));
    KvDialogOverlay *deliver = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (deliver = test::topDialog(window)); }, kLimit));
    auto *codeField = deliver->findChild<KvInput *>(u"wspDeliveryCode"_s);
    ASSERT_TRUE(codeField);
    ASSERT_TRUE(test::spinUntil([&] { return codeField->hasFocus(); }, 3000)) << "the code field has not the focus";
    test::typeHere(code);
    // The receiver's name, the form's last field, and Enter confirms.
    ASSERT_TRUE(test::tabTo(deliver->findChild<KvInput *>(u"wspReceiverName"_s), false, 1));
    test::typeHere(u"سامر"_s);
    test::shoot(window, u"warehouse_portal_deliver"_s);
    test::press(Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return !test::topDialog(window); }, kLimit))
        << "the delivery was not confirmed: " << portal->toastLabel()->text().toStdString() << " code " << code.toStdString();
    ASSERT_TRUE(test::spinUntil([&] { return test::buttonIn(portal, u"⏭ تخطّي"_s) && !stopButton(portal, orderNo, u"📬 تسليم"_s); },
                                kLimit));
    test::clickOn(test::buttonIn(portal, u"⏭ تخطّي"_s));
    KvDialogOverlay *prompt = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (prompt = test::topDialog(window)); }, kLimit));
    ASSERT_TRUE(test::spinUntil([&] { return test::focused() && prompt->isAncestorOf(test::focused()); }, 3000));
    test::typeHere(u"الصيدلية مغلقة"_s);
    test::press(Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return !test::topDialog(window); }, kLimit));
    KvButton *complete = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        complete = portal->findChild<KvButton *>(u"wspCompleteRoute"_s);
        return complete && complete->isEnabled() && !test::buttonIn(portal, u"⏭ تخطّي"_s);
    }, kLimit)) << "the route cannot be completed";
    test::shoot(window, u"warehouse_portal_stops"_s);
    expectTextsRight(portal);
    test::clickOn(complete);
    ASSERT_TRUE(test::spinUntil([&] { return !portal->findChild<KvButton *>(u"wspCompleteRoute"_s); }, kLimit));
    ASSERT_TRUE(test::tabTo(portal->codeField(), false, 80));
    test::typeHere(gateCode());
    test::press(Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return staff->attendance().state == 2; }, kLimit)) << "not scanned out";
    test::shoot(window, u"warehouse_portal_courier"_s);
    expectTextsRight(portal);

    // 17. Back at the pharmacy: the order shown delivered.
    ASSERT_NO_FATAL_FAILURE(openOrders(page, orderNo));
    ASSERT_TRUE(test::spinUntil([&] { return buttonShown(page->pane(u"orders"_s), u"🔁 إعادة طلب"_s); }, kLimit))
        << "the order is not shown delivered";
    test::shoot(window, u"warehouse_order_delivered"_s);
    expectTextsRight(page->pane(u"orders"_s));
}

} // namespace
