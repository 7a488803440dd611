// The pharmacy market worked as pharmacists work it, in the program's real
// window on an X server against the cloud stand-in with its three market
// pharmacies: browsing, a cart of two sellers checked out, an order moved by
// its seller and received with a problem by its buyer, paid and reviewed; an
// offer of a drug published and paused; a wanted request bid on by another
// pharmacy and accepted; a pledge; a wish added and removed. Typing goes
// where the focus is, reached by Tab; buttons and tabs are clicked. Every tab
// and dialog is photographed (<build>/tests/screenshots/xvfb/market_*.png)
// and must show its texts whole and joined.

#include "core/js/js_values.h"
#include "models/access/current_session.h"
#include "models/market/market_cart.h"
#include "support/empty_box.h"
#include "ui/app/vamlor_app.h"
#include "ui/kit/barcode_text.h"
#include "ui/kit/item_details_with_barcode.h"
#include "ui/kit/kv_badge.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_check_label.h"
#include "ui/kit/kv_date_picker.h"
#include "ui/kit/kv_dialog_overlay.h"
#include "ui/kit/kv_grid.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_list_toolbar.h"
#include "ui/kit/kv_suggest_anchor.h"
#include "ui/theme/ui_scale.h"
#include "ui/kit/kv_text_area.h"
#include "ui/router/router.h"
#include "ui/screens/market/market_browse_pane.h"
#include "ui/screens/market/market_listing_widgets.h"
#include "ui/screens/market/market_listings_pane.h"
#include "ui/screens/market/market_orders_pane.h"
#include "ui/screens/market/market_routes.h"
#include "ui/screens/market/market_screen.h"
#include "ui/screens/market/market_side_panes.h"
#include "xvfb/walk_support.h"

#include "models/kit/kv_list_toolbar_controller.h"

#include <QLabel>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

using namespace vamlor;
using namespace vamlor::ui;
using namespace Qt::StringLiterals;
using js::Record;

namespace {

class MarketWindow : public test::WindowWalk
{
protected:
    QString demo_, amal_, noor_;

    // Ctrl+K, the page's name and Enter, as a pharmacist opens the market.
    MarketScreen *openMarket()
    {
        // The shortcut must come first, since typeHere() sends its keys to whatever has the focus.
        test::press(Qt::Key_K, Qt::ControlModifier);
        test::typeHere(u"السوق"_s);
        test::press(Qt::Key_Return);
        return test::waitForPage<MarketScreen>(u"/app/market"_s);
    }

    // The market's tab clicked, its pane there and, where it loads a list,
    // loaded.
    template<class Pane>
    Pane *openTab(MarketScreen *screen, const char *key)
    {
        test::clickOn(screen->tabButton(QString::fromLatin1(key)));
        Pane *pane = nullptr;
        // The pane is asked for again on each poll, and the cast also checks its type, so a key
        // paired with the wrong Pane runs into the time limit. This waits for visibility, not for
        // rows; callers that need data poll for it themselves.
        test::spinUntil([&] { return (pane = qobject_cast<Pane *>(screen->pane(QString::fromLatin1(key)))) && pane->isVisible(); },
                        test::kWalkLimitMs);
        return pane;
    }

    // The count in the pill of a tab.
    static QString tabCount(MarketScreen *screen, const char *key)
    {
        // A tab without a pill gives an empty string instead of a failure, so a caller can poll
        // this while the pill is still to come.
        const auto *badge = screen->tabButton(QString::fromLatin1(key))->findChild<KvBadge *>(u"kvCountBadge"_s);
        return badge ? badge->text() : QString();
    }

    // The tab's picture, and its texts whole, joined and with no empty box.
    void shootAndCheck(QWidget *root, const QString &name)
    {
        SCOPED_TRACE(name.toStdString());
        // The picture is taken of window_ whatever root is; root only bounds which texts are
        // checked. That is why a dialog and the screen behind it can each be checked in turn under
        // two names.
        test::shoot(window_, u"market_"_s + name, 500);
        const QStringList texts = test::expectTextsFit(root);
        EXPECT_FALSE(texts.isEmpty());
        // The Arabic words shown are drawn in their joined forms.
        QStringList words;
        // Runs of at least three Arabic letters count as words, which passes over digits, Latin
        // text and one or two letter particles. At most 20 different words are collected, which
        // bounds the drawing checks below.
        static const QRegularExpression arabicWord(u"[\u0621-\u064A]{3,}"_s);
        for (const QString &text : texts)
            for (auto it = arabicWord.globalMatch(text); it.hasNext() && words.size() < 20;) {
                const QString word = it.next().captured();
                // Only a word with a letter that joins the next one changes
                // its forms when joined.
                static const QString joinsNext = u"بتثجحخسشصضطظعغفقكلمنهيئ"_s;
                // The last letter is left out of the loop because nothing follows it to join. A
                // word such as دار has no joining letter before its end, looks the same joined or
                // not, and so would prove nothing.
                bool joins = false;
                for (qsizetype i = 0; i + 1 < word.size(); ++i)
                    joins = joins || joinsNext.contains(word[i]);
                if (joins && !words.contains(word))
                    words << word;
            }
        // Keeps the joining check from passing by checking nothing: every root handed in must show
        // at least one Arabic word that joins.
        EXPECT_FALSE(words.isEmpty());
        for (const QString &word : words)
            test::expectJoinedInAppFont(root->font(), word);
        const QStringList boxes = test::emptyBoxesIn(root);
        EXPECT_TRUE(boxes.isEmpty()) << "drawn as empty boxes: " << boxes.join(u" | ").toStdString();
    }

    // The shown kit button inside root whose text starts so, or null.
    static KvButton *buttonStarting(QWidget *root, const QString &start)
    {
        // Matching by the start of the text lets a caller find buttons whose text ends in a
        // changing count. isVisibleTo(root) asks whether the button would show if root did, so it
        // does not depend on the window itself being shown.
        for (KvButton *b : root->findChildren<KvButton *>())
            if (b->text().startsWith(start) && b->isVisibleTo(root))
                return b;
        return nullptr;
    }

    // The shown row frame of a side pane that shows this text.
    static QWidget *rowShowing(QWidget *root, const QString &text)
    {
        // The label must equal the text exactly, and the first matching frame wins, so a caller
        // has to use a text that is unique in its pane. The returned frame then serves as the root
        // for finding that row's own buttons.
        for (QFrame *frame : root->findChildren<QFrame *>(u"mktListRow"_s)) {
            if (!frame->isVisibleTo(root))
                continue;
            for (QLabel *label : frame->findChildren<QLabel *>())
                if (label->text() == text)
                    return frame;
        }
        return nullptr;
    }

    // The shown dialog once it is drawn.
    KvDialogOverlay *dialogShown()
    {
        KvDialogOverlay *dialog = nullptr;
        // The pointer is set anew on each poll, so a dialog that replaces another while waiting is
        // the one returned.
        test::spinUntil([&] { return (dialog = test::topDialog(window_)) && dialog->isVisible(); }, test::kWalkLimitMs);
        return dialog;
    }

    // A prompt answered by typing and Enter.
    void answerPrompt(const QString &answer)
    {
        KvDialogOverlay *prompt = dialogShown();
        ASSERT_TRUE(prompt);
        // Keys go to the focused widget, so typing before the prompt has taken the focus would put
        // the answer into the page behind it.
        ASSERT_TRUE(test::spinUntil([&] { return test::focused() && prompt->isAncestorOf(test::focused()); }, 3000))
            << "the prompt has not the focus";
        test::typeHere(answer);
        test::press(Qt::Key_Return);
        // Waits for this prompt to stop being the top dialog, not for all dialogs to be gone.
        // Where one prompt is followed by another, as with a bid, the second may already be open
        // here.
        ASSERT_TRUE(test::spinUntil([&] { return test::topDialog(window_) != prompt; }, 3000));
    }

    // Selects the field's text by the keyboard and types over it.
    static void typeOver(const QString &text)
    {
        // Works on the focused field, so the caller must have moved the focus there first.
        // Selecting all makes the first typed character replace the old value: 4 typed over 1
        // gives 4, not 14.
        test::press(Qt::Key_A, Qt::ControlModifier);
        test::typeHere(text);
    }

    Record order(const QString &id) const
    {
        for (const js::Value &v : sim_.marketOrders())
            if (js::jsStr(v.toMap().value(u"id"_s)) == id)
                return v.toMap();
        return {};
    }

    // The order's details opened from the orders list; the dialog.
    KvDialogOverlay *openOrder(MarketOrdersPane *orders, const QString &orderNo)
    {
        KvGrid *grid = nullptr;
        int row = -1;
        test::spinUntil(
            [&] {
                // The list may not exist yet when the tab has just been opened, so its grid is
                // fetched inside the poll.
                if (!orders->list())
                    return false;
                grid = orders->list()->grid();
                for (int r = 0; r < grid->rows().size(); ++r)
                    if (grid->rows()[r].value(0).plainText() == orderNo)
                        row = r;
                // Finding the row is not enough: the button in column 6 is a widget of its own and
                // must exist before it can be clicked.
                return row >= 0 && grid->cellWidget(row, 6);
            },
            test::kWalkLimitMs);
        if (row < 0)
            return nullptr;
        // The cell may hold the button directly or a container around it, so both are tried.
        auto *details = qobject_cast<KvButton *>(grid->cellWidget(row, 6));
        if (!details)
            details = grid->cellWidget(row, 6)->findChild<KvButton *>();
        test::clickOn(details);
        return dialogShown();
    }

    // Presses the dialog's button and waits for the dialog to close and the
    // stand-in's order to reach the status.
    void act(KvDialogOverlay *dialog, const QString &button, const QString &orderId, const QString &status)
    {
        SCOPED_TRACE(button.toStdString());
        ASSERT_TRUE(dialog);
        KvButton *b = test::buttonIn(dialog, button);
        ASSERT_TRUE(b) << "no button";
        test::clickOn(b);
        ASSERT_TRUE(test::spinUntil([&] { return js::jsStr(order(orderId).value(u"status"_s)) == status; },
                                    test::kWalkLimitMs))
            << js::jsStr(order(orderId).value(u"status"_s)).toStdString();
        ASSERT_TRUE(test::spinUntil([&] { return test::topDialog(window_) != dialog; }, test::kWalkLimitMs));
    }
};

// One long test, because its parts feed each other: the order bought in part 2 is moved on by the
// seller in part 7 and received, paid and reviewed in part 8, and the request of part 4 is bid on
// in part 7 and accepted in part 8. The parts cannot be reordered or run alone. ASSERT guards what
// later steps rely on, while EXPECT lets the walk go on.
TEST_F(MarketWindow, PharmaciesTradeInTheMarket)
{
    // The market is seeded before the window starts, so the first load already finds offers, a
    // campaign and a wish.
    const QStringList others = sim_.seedMarket();
    ASSERT_EQ(others.size(), 2);
    // The first id must belong to the seller account that signs in later; part 7 checks this
    // before it touches the order.
    amal_ = others[0];
    noor_ = others[1];
    ASSERT_NO_FATAL_FAILURE(startSignedIn({&registerMarketRoutes}));
    demo_ = js::jsStr(models::CurrentSession::currentAccPid());

    // --- 1. Browse: grid, list, a category, a price range, a search. -------
    MarketScreen *screen = openMarket();
    ASSERT_TRUE(screen) << "Ctrl+K did not open the market";
    auto *browse = qobject_cast<MarketBrowsePane *>(screen->pane(u"browse"_s));
    ASSERT_TRUE(browse);
    // Both halves are needed: without a message the list may still be empty, and groups alone do
    // not rule out a message. Since old results can satisfy it too, the steps below add a
    // condition that only the new results meet.
    const auto loaded = [browse] { return browse->message().isEmpty() && !browse->groups().isEmpty(); };
    ASSERT_TRUE(test::spinUntil(loaded, test::kWalkLimitMs)) << browse->message().toStdString();
    // The sidebar's counts come in.
    ASSERT_TRUE(test::spinUntil([browse] { return buttonStarting(browse->sidebar(), u"الكل"_s) != nullptr; },
                                test::kWalkLimitMs));
    EXPECT_EQ(browse->view(), u"grid"_s);
    EXPECT_GE(browse->gridColumns(), 3);
    ASSERT_NO_FATAL_FAILURE(shootAndCheck(screen, u"browse_grid"_s));
    // A card's barcode follows its manufacturer, strength and form, on a
    // line of its own when the card is too narrow, and is not cut off.
    int barcodes = 0;
    for (auto *line : browse->findChildren<ItemDetailsWithBarcode *>()) {
        if (!line->isVisible() || !line->barcodeText()->isVisible())
            continue;
        // Counted so that the loop cannot pass merely by finding no visible barcode.
        ++barcodes;
        EXPECT_TRUE(line->rect().contains(line->barcodeText()->geometry()))
            << line->barcodeText()->shownText().toStdString();
    }
    EXPECT_GE(barcodes, 6);

    test::clickOn(buttonStarting(browse, u"☰"_s));
    // The list view reports 0 columns and the grid view more than 0, which is how the two are told
    // apart here and after the switch back.
    ASSERT_TRUE(test::spinUntil([&] { return loaded() && browse->gridColumns() == 0; }, test::kWalkLimitMs));
    ASSERT_NO_FATAL_FAILURE(shootAndCheck(screen, u"browse_list"_s));
    test::clickOn(buttonStarting(browse, u"⊞"_s));
    ASSERT_TRUE(test::spinUntil([&] { return loaded() && browse->gridColumns() > 0; }, test::kWalkLimitMs));

    // A category of the sidebar: only its offers.
    const int allGroups = int(browse->groups().size());
    KvButton *category = nullptr;
    for (KvButton *b : browse->sidebar()->findChildren<KvButton *>())
        if (!b->text().startsWith(u"الكل"_s) && !b->text().endsWith(u"  0"_s) && b->isVisible())
            category = b;
    ASSERT_TRUE(category) << "no category with offers";
    test::clickOn(category);
    ASSERT_TRUE(test::spinUntil([&] { return loaded() && browse->groups().size() < allGroups; }, test::kWalkLimitMs));
    ASSERT_NO_FATAL_FAILURE(shootAndCheck(screen, u"browse_category"_s));
    // The category is lifted again so that the price filter is measured against the whole list.
    test::clickOn(buttonStarting(browse->sidebar(), u"الكل"_s));
    ASSERT_TRUE(test::spinUntil([&] { return loaded() && browse->groups().size() == allGroups; }, test::kWalkLimitMs));

    // A price range typed into its fields, then the button.
    ASSERT_TRUE(test::tabTo(browse->minPriceInput())) << "the lowest price is not reached with Tab";
    test::typeHere(u"1000"_s);
    ASSERT_TRUE(test::tabTo(browse->maxPriceInput(), false, 3));
    test::typeHere(u"2000"_s);
    test::clickOn(test::buttonIn(browse, u"تصفية بالسعر"_s));
    ASSERT_TRUE(test::spinUntil(
        [&] {
            // Rejects the list as it was before the filter; otherwise its offers could be judged
            // before the new result arrives. Both ends of the range are allowed, so offers at
            // exactly 1000 or 2000 pass.
            if (!loaded() || browse->groups().size() >= allGroups)
                return false;
            for (const auto &g : browse->groups())
                for (const Record &offer : g.offers)
                    if (js::nb(offer.value(u"unit_price"_s)) < 1000 || js::nb(offer.value(u"unit_price"_s)) > 2000)
                        return false;
            return true;
        },
        test::kWalkLimitMs));
    ASSERT_NO_FATAL_FAILURE(shootAndCheck(screen, u"browse_price"_s));

    // A search by name with Enter.
    ASSERT_TRUE(test::tabTo(browse->searchInput(), true, 20)) << "the search is not reached with Shift+Tab";
    test::typeHere(u"بنادول"_s);
    test::press(Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return loaded() && browse->groups().size() == 1; }, test::kWalkLimitMs));
    // Copied, so the check on its offers does not depend on the pane keeping the same list.
    const models::market::MarketGroup panadol = browse->groups().first();
    ASSERT_EQ(panadol.offers.size(), 2) << "the pharmacy's own offer is left out, the other two are there";

    // --- 2. Offers of two sellers into the cart. ---------------------------
    KvButton *showOffers = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (showOffers = buttonStarting(browse->results(), u"🛒 عرض العروض"_s)); },
                                test::kWalkLimitMs));
    test::clickOn(showOffers);
    KvDialogOverlay *offers = dialogShown();
    ASSERT_TRUE(offers);
    ASSERT_NO_FATAL_FAILURE(shootAndCheck(offers, u"offers_dialog"_s));
    // Both buttons are gathered before the first click, and the dialog stays open between the
    // clicks; Escape closes it only after both offers are in the cart.
    QList<KvButton *> adds;
    for (KvButton *b : offers->findChildren<KvButton *>())
        if (b->text() == u"🧺 أضف" && b->isVisible())
            adds << b;
    ASSERT_EQ(adds.size(), 2);
    for (KvButton *b : adds)
        test::clickOn(b);
    ASSERT_TRUE(test::spinUntil([&] { return screen->cart().cart().size() == 2; }, 3000));
    EXPECT_EQ(tabCount(screen, "cart"), u"2"_s);
    test::press(Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return !test::topDialog(window_); }, 3000)) << "Escape leaves the offers";

    // Quantities typed into the cart's fields.
    auto *cart = openTab<MarketCartPane>(screen, "cart");
    ASSERT_TRUE(cart);
    QList<KvInput *> quantities;
    ASSERT_TRUE(test::spinUntil(
        [&] {
            // Cleared on every poll. If one poll found a single field and the next found both, the
            // list would otherwise hold three entries and never exactly two.
            quantities.clear();
            for (int r = 0; r < 2; ++r)
                if (auto *q = qobject_cast<KvInput *>(cart->grid()->cellWidget(r, 3)))
                    quantities << q;
            return quantities.size() == 2;
        },
        3000));
    // Two different numbers, so that quantities written to the wrong line would show up below.
    const QString typed[] = {u"4"_s, u"7"_s};
    for (int r = 0; r < 2; ++r) {
        ASSERT_TRUE(test::tabTo(quantities[r], false, 40)) << "line " << r << " is not reached with Tab";
        QTest::qWait(50);
        typeOver(typed[r]);
    }
    // Moves the focus out of the second field before the cart is read, just as the walk to the
    // second field left the first one.
    test::press(Qt::Key_Tab);
    EXPECT_EQ(js::jsStr(screen->cart().cart().lines().at(0).value(u"qty"_s)), u"4"_s);
    EXPECT_EQ(js::jsStr(screen->cart().cart().lines().at(1).value(u"qty"_s)), u"7"_s);
    ASSERT_TRUE(test::tabTo(cart->noteInput(), false, 80));
    test::typeHere(u"التسليم قبل الظهر"_s);
    ASSERT_NO_FATAL_FAILURE(shootAndCheck(screen, u"cart"_s));

    // The checkout: one order per seller, and the orders tab.
    const int ordersBefore = int(sim_.marketOrders().size());
    test::clickOn(test::buttonIn(cart, u"✅ إتمام الشراء"_s));
    // The switch to the orders tab is the sign that the checkout has finished; only then are the
    // new orders counted and the cart expected to be empty.
    ASSERT_TRUE(test::spinUntil([&] { return screen->currentTab() == u"orders"; }, test::kWalkLimitMs));
    ASSERT_EQ(int(sim_.marketOrders().size()), ordersBefore + 2);
    EXPECT_TRUE(screen->cart().cart().isEmpty());
    Record bought;
    for (const js::Value &v : sim_.marketOrders()) {
        const Record o = v.toMap();
        if (js::jsStr(o.value(u"seller_id"_s)) == amal_ && js::jsStr(o.value(u"status"_s)) == u"pending" &&
            js::jsStr(o.value(u"buyer_id"_s)) == demo_)
            bought = o;
    }
    ASSERT_FALSE(bought.isEmpty()) << "no order to the second pharmacy";
    const QString orderId = js::jsStr(bought.value(u"id"_s));
    const QString orderNo = js::jsStr(bought.value(u"order_no"_s));
    EXPECT_EQ(js::jsStr(bought.value(u"buyer_note"_s)), u"التسليم قبل الظهر"_s);
    auto *orders = qobject_cast<MarketOrdersPane *>(screen->pane(u"orders"_s));
    ASSERT_TRUE(orders);
    KvDialogOverlay *pending = openOrder(orders, orderNo);
    ASSERT_TRUE(pending);
    ASSERT_NO_FATAL_FAILURE(shootAndCheck(screen, u"orders_buyer"_s));
    ASSERT_NO_FATAL_FAILURE(shootAndCheck(pending, u"order_pending"_s));
    test::press(Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return !test::topDialog(window_); }, 3000));

    // --- 3. An offer of a drug: linked, its fields locked; paused. ---------
    auto *listings = openTab<MarketListingsPane>(screen, "mylistings");
    ASSERT_TRUE(listings);
    ASSERT_TRUE(test::tabTo(listings->nameInput(), false, 60)) << "the product name is not reached with Tab";
    test::typeHere(u"أموكسيل"_s);
    KvSuggestAnchor *suggestions = listings->suggestions();
    ASSERT_TRUE(test::spinUntil([&] { return suggestions->isListShowing() && !suggestions->items().isEmpty(); },
                                test::kWalkLimitMs))
        << "no catalogue suggestions";
    // They hang under the field, 220 wide, from its start edge.
    const QRect nameBox(listings->nameInput()->mapToGlobal(QPoint()), listings->nameInput()->size());
    const QRect listBox(suggestions->listBox()->mapToGlobal(QPoint()), suggestions->listBox()->size());
    EXPECT_EQ(listBox.width(), px(220));
    // The page runs from right to left, so the start edge is the right one.
    EXPECT_EQ(listBox.right(), nameBox.right());
    // QRect::bottom() is the last row inside the rectangle: a field at y 100 with height 36 has
    // bottom 135, and a list that touches it starts at 136.
    EXPECT_EQ(listBox.top(), nameBox.bottom() + 1);
    ASSERT_NO_FATAL_FAILURE(shootAndCheck(screen, u"listing_suggestions"_s));
    test::clickOn(suggestions->items().first());
    ASSERT_TRUE(test::spinUntil([&] { return listings->nameInput()->isReadOnly(); }, 3000)) << "the drug is not locked";
    EXPECT_TRUE(listings->barcodeInput()->isReadOnly());
    // Only part of a name was typed, so the barcode and the material id can only have come from
    // the chosen suggestion.
    EXPECT_EQ(listings->barcodeInput()->text(), u"6281086010053"_s);
    EXPECT_EQ(listings->form().materialId, u"1005"_s);
    // The expiry from the date picker by the keyboard: three months on.
    ASSERT_TRUE(test::tabTo(listings->expiryInput(), false, 10)) << "the expiry is not reached with Tab";
    test::press(Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return listings->expiryInput()->picker() != nullptr; }, 3000));
    // The page keys below go to the focused widget, so they must wait until the focus is inside
    // the picker and not still on the field.
    ASSERT_TRUE(test::spinUntil(
        [&] { return test::focused() && listings->expiryInput()->picker()->isAncestorOf(test::focused()); }, 3000))
        << "the picker has not the focus";
    for (int i = 0; i < 3; ++i)
        test::press(Qt::Key_PageDown);
    test::press(Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return !listings->form().expiryDate.isEmpty(); }, 3000));
    EXPECT_FALSE(listings->expiryInput()->shownText().isEmpty()) << "the picked day is not shown";
    ASSERT_TRUE(test::tabTo(listings->qtyInput(), false, 5));
    test::typeHere(u"10"_s);
    ASSERT_TRUE(test::tabTo(listings->priceInput(), false, 5));
    test::typeHere(u"5000"_s);
    ASSERT_NO_FATAL_FAILURE(shootAndCheck(screen, u"listing_form"_s));
    const int listingsBefore = int(sim_.marketListings().size());
    // A missing pill reads as an empty string, which toInt() turns into 0, so the count also works
    // when no offer is active yet.
    const auto badge = [&] { return tabCount(screen, "mylistings").toInt(); };
    const int activeBefore = badge();
    test::clickOn(test::buttonIn(listings, u"💾 حفظ العرض"_s));
    ASSERT_TRUE(test::spinUntil([&] { return int(sim_.marketListings().size()) == listingsBefore + 1; },
                                test::kWalkLimitMs));
    const Record published = sim_.marketListings().last().toMap();
    EXPECT_EQ(js::jsStr(published.value(u"material_id"_s)), u"1005"_s);
    EXPECT_EQ(js::jsStr(published.value(u"name"_s)), u"أموكسيل 500 ملغ"_s);
    const QString listingId = js::jsStr(published.value(u"id"_s));
    // The offer's row in the list: paused by its button.
    KvButton *pause = nullptr;
    ASSERT_TRUE(test::spinUntil(
        [&] {
            if (!listings->list())
                return false;
            // The controller's items and the grid's rows share their index, so the item found by
            // id gives the row whose cell in column 4 holds the button.
            const js::List &items = listings->list()->controller()->items();
            for (int r = 0; r < items.size(); ++r)
                if (js::jsStr(items[r].toMap().value(u"id"_s)) == listingId)
                    if (QWidget *cell = listings->list()->grid()->cellWidget(r, 4))
                        pause = test::buttonIn(cell, u"إيقاف"_s);
            return pause != nullptr;
        },
        test::kWalkLimitMs))
        << "the new offer is not in the list";
    EXPECT_TRUE(test::spinUntil([&] { return badge() == activeBefore + 1; }, 3000))
        << tabCount(screen, "mylistings").toStdString();
    ASSERT_NO_FATAL_FAILURE(shootAndCheck(screen, u"listings"_s));
    test::clickOn(pause);
    const auto listingStatus = [&] {
        for (const js::Value &v : sim_.marketListings())
            if (js::jsStr(v.toMap().value(u"id"_s)) == listingId)
                return js::jsStr(v.toMap().value(u"status"_s));
        return QString();
    };
    ASSERT_TRUE(test::spinUntil([&] { return listingStatus() == u"paused"; }, test::kWalkLimitMs));
    // The pill counts active offers only: it rose by one with the new offer and must fall back
    // once that offer is paused.
    EXPECT_TRUE(test::spinUntil([&] { return badge() == activeBefore; }, 3000)) << "the paused offer still counts";

    // --- 4. A wanted request. -----------------------------------------------
    auto *wanted = openTab<MarketWantedPane>(screen, "wanted");
    ASSERT_TRUE(wanted);
    ASSERT_TRUE(test::tabTo(wanted->nameInput(), false, 60)) << "the wanted name is not reached with Tab";
    // This name is the key by which parts 7 and 8 find the request again, so it must stay the same
    // there and differ from other requests.
    test::typeHere(u"مرهم حروق"_s);
    ASSERT_TRUE(test::tabTo(wanted->qtyInput(), false, 3));
    test::typeHere(u"5"_s);
    ASSERT_TRUE(test::tabTo(wanted->maxPriceInput(), false, 3));
    test::typeHere(u"30000"_s);
    test::clickOn(test::buttonIn(wanted, u"📣 نشر الطلب"_s));
    ASSERT_TRUE(test::spinUntil([&] { return rowShowing(wanted, u"مرهم حروق"_s) != nullptr; }, test::kWalkLimitMs))
        << "the request is not listed";
    EXPECT_TRUE(wanted->nameInput()->text().isEmpty());
    ASSERT_NO_FATAL_FAILURE(shootAndCheck(screen, u"wanted"_s));

    // --- 5. A pledge in a group buy. ----------------------------------------
    auto *group = openTab<MarketGroupBuyPane>(screen, "groupbuy");
    ASSERT_TRUE(group);
    ASSERT_TRUE(test::spinUntil([&] { return std::holds_alternative<models::market::BoxData>(group->state()); },
                                test::kWalkLimitMs));
    // Copied, because the pane's state is replaced after the pledge. value(0) gives an empty
    // record when there are no rows, which the next line catches.
    const Record campaign = std::get<models::market::BoxData>(group->state()).rows.value(0);
    ASSERT_FALSE(campaign.isEmpty()) << "no open campaign";
    const double pledgedBefore = js::nb(campaign.value(u"pledged_qty"_s));
    ASSERT_NO_FATAL_FAILURE(shootAndCheck(screen, u"groupbuy"_s));
    test::clickOn(buttonStarting(group, u"🤝 تعهّد بكمية"_s));
    ASSERT_NO_FATAL_FAILURE(answerPrompt(u"12"_s));
    ASSERT_TRUE(test::spinUntil(
        [&] {
            // get_if is used because the state may hold another alternative while the box reloads,
            // where std::get would throw. The sum must be exact: 12 more than before, so a pledge
            // counted twice fails too.
            const auto *data = std::get_if<models::market::BoxData>(&group->state());
            return data && !data->rows.isEmpty() && js::nb(data->rows[0].value(u"pledged_qty"_s)) == pledgedBefore + 12;
        },
        test::kWalkLimitMs))
        << "the pledge is not counted";

    // --- 6. The wishlist: a keyword added and removed, the badge follows. --
    auto *wishes = openTab<MarketWishlistPane>(screen, "wishlist");
    ASSERT_TRUE(wishes);
    // The seeded wish must be counted first, so that the later 2 and the return to 1 measure only
    // the keyword added here.
    ASSERT_TRUE(test::spinUntil([&] { return tabCount(screen, "wishlist") == u"1"; }, test::kWalkLimitMs));
    ASSERT_TRUE(test::tabTo(wishes->keywordInput(), false, 60)) << "the keyword is not reached with Tab";
    test::typeHere(u"فيتامين د"_s);
    test::clickOn(test::buttonIn(wishes, u"➕ إضافة"_s));
    ASSERT_TRUE(test::spinUntil([&] { return tabCount(screen, "wishlist") == u"2"; }, test::kWalkLimitMs));
    ASSERT_NO_FATAL_FAILURE(shootAndCheck(screen, u"wishlist"_s));
    KvGrid *wishGrid = wishes->findChild<KvGrid *>();
    ASSERT_TRUE(wishGrid);
    QWidget *removeCell = nullptr;
    ASSERT_TRUE(test::spinUntil(
        [&] {
            const auto &rows = wishGrid->rows();
            for (int r = 0; r < rows.size(); ++r)
                if (rows[r].value(0).runList().value(0).text == u"فيتامين د")
                    removeCell = wishGrid->cellWidget(r, 2);
            return removeCell != nullptr;
        },
        3000));
    auto *removeButton = qobject_cast<KvButton *>(removeCell);
    if (!removeButton)
        removeButton = removeCell->findChild<KvButton *>();
    test::clickOn(removeButton);
    ASSERT_TRUE(test::spinUntil([&] { return tabCount(screen, "wishlist") == u"1"; }, test::kWalkLimitMs));

    // --- 7. The seller: the order confirmed, prepared and shipped; a bid. --
    ASSERT_NO_FATAL_FAILURE(test::signOut(window_));
    ASSERT_NO_FATAL_FAILURE(test::signInAs(window_, QString::fromLatin1(cloudsim::CloudSim::kMarketSellerUsername),
                                           QString::fromLatin1(cloudsim::CloudSim::kMarketSellerPassword), false));
    // The purchase was picked by its seller, so the steps below make sense only if this account is
    // that very seller.
    ASSERT_EQ(js::jsStr(models::CurrentSession::currentAccPid()), amal_);
    screen = openMarket();
    ASSERT_TRUE(screen) << "Ctrl+K did not open the market";
    EXPECT_TRUE(screen->cart().cart().isEmpty()) << "another pharmacy's cart";
    orders = openTab<MarketOrdersPane>(screen, "orders");
    ASSERT_TRUE(orders);
    // The tab lists purchases as well as sales; without this switch the order would be looked for
    // among the seller's own purchases.
    test::clickOn(test::buttonIn(orders, u"طلبات واردة (كبائع)"_s));
    // Each step starts from the status the one before it left, so their order is fixed. The button
    // texts hold Arabic and are read as UTF-8, while the statuses are plain ASCII.
    const struct
    {
        const char *button;
        const char *status;
    } steps[] = {{"✅ تأكيد الطلبية", "confirmed"}, {"📦 بدء التجهيز", "preparing"}, {"🚚 تم الشحن", "shipped"}};
    for (const auto &step : steps) {
        // Opened again for each step, since act() ends with the dialog closed.
        KvDialogOverlay *dialog = openOrder(orders, orderNo);
        ASSERT_TRUE(dialog) << step.status;
        if (QString::fromLatin1(step.status) == u"confirmed") {
            ASSERT_NO_FATAL_FAILURE(shootAndCheck(screen, u"orders_seller"_s));
            ASSERT_NO_FATAL_FAILURE(shootAndCheck(dialog, u"order_seller"_s));
        }
        ASSERT_NO_FATAL_FAILURE(
            act(dialog, QString::fromUtf8(step.button), orderId, QString::fromLatin1(step.status)));
    }

    wanted = openTab<MarketWantedPane>(screen, "wanted");
    ASSERT_TRUE(wanted);
    QWidget *request = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (request = rowShowing(wanted, u"مرهم حروق"_s)); }, test::kWalkLimitMs));
    // Searched within the row, so that a bid cannot land on another request.
    test::clickOn(test::buttonIn(request, u"💰 قدّم عرض سعر"_s));
    // The bid of 27500 stays below the 30000 set as the highest price, and the 5 that follows
    // equals the quantity asked for.
    ASSERT_NO_FATAL_FAILURE(answerPrompt(u"27500"_s));
    ASSERT_NO_FATAL_FAILURE(answerPrompt(u"5"_s));
    ASSERT_TRUE(test::spinUntil(
        [&] { return (request = rowShowing(wanted, u"مرهم حروق"_s)) && test::buttonIn(request, u"✅ قبول هذا العرض"_s); },
        test::kWalkLimitMs))
        << "the bid is not shown";
    ASSERT_NO_FATAL_FAILURE(shootAndCheck(screen, u"wanted_bid"_s));

    // --- 8. The buyer: received with a problem, paid, reviewed; the bid
    // accepted.
    ASSERT_NO_FATAL_FAILURE(test::signOut(window_));
    ASSERT_NO_FATAL_FAILURE(test::signInAs(window_, QString::fromLatin1(cloudsim::CloudSim::kDemoUsername),
                                           QString::fromLatin1(cloudsim::CloudSim::kDemoPassword), false));
    screen = openMarket();
    ASSERT_TRUE(screen);
    orders = openTab<MarketOrdersPane>(screen, "orders");
    ASSERT_TRUE(orders);
    KvDialogOverlay *shipped = openOrder(orders, orderNo);
    ASSERT_TRUE(shipped);
    test::clickOn(test::buttonIn(shipped, u"⚠️ الإبلاغ عن مشكلة"_s));
    QList<KvCheckLabel *> issues;
    // Only boxes that are showing are gathered, as the press above brings up the report within the
    // same dialog.
    for (KvCheckLabel *check : shipped->findChildren<KvCheckLabel *>())
        if (check->isVisible())
            issues << check;
    // The third box is used by its index below, so at least three must be there.
    ASSERT_GE(issues.size(), 3);
    // Ticked by Tab and Space.
    ASSERT_TRUE(test::tabTo(issues[0], false, 40)) << "the first problem is not reached with Tab";
    test::press(Qt::Key_Space);
    // The walk passes the second box without pressing Space. That it stays unticked shows that a
    // tick reaches only the box with the focus.
    ASSERT_TRUE(test::tabTo(issues[2], false, 3));
    test::press(Qt::Key_Space);
    EXPECT_TRUE(issues[0]->value() && issues[2]->value() && !issues[1]->value()) << "the boxes do not show the ticks";
    auto *details = shipped->findChild<KvTextArea *>();
    ASSERT_TRUE(details);
    ASSERT_TRUE(test::tabTo(details, false, 30)) << "the problem's details are not reached with Tab";
    test::typeHere(u"علبتان مكسورتان"_s);
    ASSERT_NO_FATAL_FAILURE(shootAndCheck(shipped, u"order_problem"_s));
    // A single press sends the report and confirms the receipt, so the order goes straight from
    // shipped to delivered.
    ASSERT_NO_FATAL_FAILURE(act(shipped, u"📨 إرسال البلاغ وتأكيد الاستلام"_s, orderId, u"delivered"_s));
    const Record delivered = order(orderId);
    const js::List reported = delivered.value(u"issue_types"_s).toArray();
    EXPECT_GE(reported.size(), 2) << "the problem's types are not kept";

    // The payment: the remaining amount the field offers.
    KvDialogOverlay *toPay = openOrder(orders, orderNo);
    ASSERT_TRUE(toPay);
    // No amount is typed, so a status of paid also shows that the offered amount covers the whole
    // remainder.
    test::clickOn(test::buttonIn(toPay, u"💳 تسجيل الدفع"_s));
    // act() does not fit here: the payment changes payment_status while the order's status stays
    // delivered.
    ASSERT_TRUE(test::spinUntil([&] { return js::jsStr(order(orderId).value(u"payment_status"_s)) == u"paid"; },
                                test::kWalkLimitMs))
        << js::jsStr(order(orderId).value(u"payment_status"_s)).toStdString();
    ASSERT_TRUE(test::spinUntil([&] { return test::topDialog(window_) != toPay; }, test::kWalkLimitMs));

    // The review: four stars and a comment.
    KvDialogOverlay *toReview = openOrder(orders, orderNo);
    ASSERT_TRUE(toReview);
    QList<KvButton *> stars;
    for (KvButton *b : toReview->findChildren<KvButton *>())
        if (b->text() == u"★" && b->isVisible())
            stars << b;
    ASSERT_EQ(stars.size(), 5);
    // Index 3 is the fourth of the five stars, so the stored rating must be 4. This relies on
    // findChildren() returning the stars from the first to the fifth.
    test::clickOn(stars[3]);
    auto *comment = toReview->findChild<KvTextArea *>();
    ASSERT_TRUE(comment);
    ASSERT_TRUE(test::tabTo(comment, false, 30));
    test::typeHere(u"تعامل ممتاز"_s);
    ASSERT_NO_FATAL_FAILURE(shootAndCheck(toReview, u"order_review"_s));
    test::clickOn(test::buttonIn(toReview, u"⭐ إرسال التقييم"_s));
    // Until the review is stored the field is not a map, so this also guards the reading of the
    // rating below.
    ASSERT_TRUE(test::spinUntil([&] { return order(orderId).value(u"review"_s).isMap(); }, test::kWalkLimitMs));
    EXPECT_EQ(js::nb(order(orderId).value(u"review"_s).toMap().value(u"rating"_s)), 4);
    ASSERT_TRUE(test::spinUntil([&] { return test::topDialog(window_) != toReview; }, test::kWalkLimitMs));
    // Opened once more to check the dialog of an order that is delivered, paid and reviewed.
    KvDialogOverlay *reviewed = openOrder(orders, orderNo);
    ASSERT_TRUE(reviewed);
    ASSERT_NO_FATAL_FAILURE(shootAndCheck(reviewed, u"order_delivered"_s));
    test::press(Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return !test::topDialog(window_); }, 3000));

    // The bid accepted, the question answered with Enter.
    wanted = openTab<MarketWantedPane>(screen, "wanted");
    ASSERT_TRUE(wanted);
    ASSERT_TRUE(test::spinUntil(
        [&] { return (request = rowShowing(wanted, u"مرهم حروق"_s)) && test::buttonIn(request, u"✅ قبول هذا العرض"_s); },
        test::kWalkLimitMs));
    test::clickOn(test::buttonIn(request, u"✅ قبول هذا العرض"_s));
    KvDialogOverlay *question = dialogShown();
    ASSERT_TRUE(question);
    // Enter must reach the question; sent too early it would go to whatever had the focus before.
    ASSERT_TRUE(test::spinUntil([&] { return test::focused() && question->isAncestorOf(test::focused()); }, 3000));
    test::press(Qt::Key_Return);
    // An accepted request closes and leaves the open requests.
    ASSERT_TRUE(test::spinUntil([&] { return !test::topDialog(window_) && !rowShowing(wanted, u"مرهم حروق"_s); },
                                test::kWalkLimitMs))
        << "the request is still open";
    ASSERT_NO_FATAL_FAILURE(shootAndCheck(screen, u"wanted_accepted"_s));
}

} // namespace
