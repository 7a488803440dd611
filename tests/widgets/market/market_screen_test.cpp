// The market page over the cloud stand-in: tabs made at their first visit,
// the cart and its checkout, the browse pane's groups, the offers' barcodes.

#include "core/js/js_values.h"
#include "core/sync/outbox_store.h"
#include "support/empty_box.h"
#include "support/market_cloud_fixture.h"
#include "support/settle.h"
#include "ui/kit/barcode_text.h"
#include "ui/kit/item_details_with_barcode.h"
#include "ui/kit/kv_badge.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_grid.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_list_toolbar.h"
#include "ui/kit/kv_suggest_anchor.h"
#include "ui/screens/market/market_browse_pane.h"
#include "ui/screens/market/market_listings_pane.h"
#include "ui/screens/market/market_screen.h"
#include "ui/screens/market/market_side_panes.h"
#include "ui/theme/ui_scale.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace vamlor;
using namespace vamlor::ui;
using vamlor::test::spinUntil;
namespace mk = models::market;

namespace {

// Drives the market page against the simulated cloud that the fixture supplies as sim_. Most tests
// show a page, select a tab, then fetch its pane by key and cast it, so a tab made at its first
// visit has to be selected before its pane is used. Replies arrive through the event loop:
// spinUntil() polls for a state, while test::settle() waits for an operation the test itself
// started. Outcomes are checked on both sides, in the widgets and in the simulator's request
// counts and orders.
class MarketPage : public test::MarketCloudFixture
{
protected:
    // The browse pane's groups once loaded.
    static const QList<mk::MarketGroup> &loadedGroups(MarketScreen &page)
    {
        auto *browse = static_cast<MarketBrowsePane *>(page.pane(QStringLiteral("browse")));
        // Both conditions are needed, because the message holds the loading text while a load
        // runs. This is EXPECT because ASSERT cannot be used in a function that returns a value:
        // on a timeout the failure is recorded and the list, perhaps empty, is still returned.
        EXPECT_TRUE(spinUntil([browse] { return !browse->groups().isEmpty() && browse->message().isEmpty(); }));
        // The reference leads into the pane, so it lives no longer than the page; tests that go on
        // working with the groups take a copy.
        return browse->groups();
    }

    // The count in a tab's pill; "" for a tab without one.
    static QString badgeOf(MarketScreen &page, const char *key)
    {
        // The pill is found by its object name; under another name every count would read as ""
        // here.
        const auto *badge = page.tabButton(QString::fromLatin1(key))->findChild<KvBadge *>(QStringLiteral("kvCountBadge"));
        return badge ? badge->text() : QString();
    }
};

TEST_F(MarketPage, PanesAreMadeAtTheirFirstVisitAndRevisitsReload)
{
    MarketScreen page{js::Value(demo_)};
    page.resize(1400, 900);
    page.show();
    for (const char *key : {"browse", "mylistings", "cart"})
        EXPECT_NE(page.pane(QString::fromLatin1(key)), nullptr) << key;
    for (const char *key : {"orders", "wanted", "groupbuy", "wishlist"})
        EXPECT_EQ(page.pane(QString::fromLatin1(key)), nullptr) << key;
    // The counts are pills after their labels, also at 0; the other tabs have none.
    for (const char *key : {"mylistings", "cart", "wishlist"}) {
        KvButton *tab = page.tabButton(QString::fromLatin1(key));
        const auto *badge = tab->findChild<KvBadge *>(QStringLiteral("kvCountBadge"));
        ASSERT_TRUE(badge) << key;
        EXPECT_TRUE(badge->isVisible()) << key;
        // geometry() is in the coordinates of the badge's parent, so this comparison takes the
        // badge to be a direct child of the tab.
        EXPECT_TRUE(tab->rect().contains(badge->geometry())) << key;
        EXPECT_FALSE(tab->accessibleName().contains(u'(')) << key;
    }
    EXPECT_EQ(badgeOf(page, "browse"), QString());
    // Still 0 although the demo data has a keyword: the list is fetched at the tab's first visit,
    // and the count turns to 1 only after the select below.
    EXPECT_EQ(badgeOf(page, "wishlist"), QStringLiteral("0"));
    EXPECT_EQ(page.tabButton(QStringLiteral("cart"))->accessibleName(), QStringLiteral("🧺 السلة 0"));

    page.select(QStringLiteral("wishlist"));
    ASSERT_NE(page.pane(QStringLiteral("wishlist")), nullptr);
    // The demo pharmacy's one seeded keyword reaches the badge.
    EXPECT_TRUE(spinUntil([&] { return badgeOf(page, "wishlist") == QStringLiteral("1"); }));
    // Taken once the badge has changed, when the first load has been answered, so the one further
    // request can only come from selecting the tab again.
    const int lists = sim_.requestCount("GET", QStringLiteral("/market/wishlist"));
    page.select(QStringLiteral("wishlist")); // the tab on show, selected again
    EXPECT_TRUE(spinUntil([&] { return sim_.requestCount("GET", QStringLiteral("/market/wishlist")) == lists + 1; }));

    // Browse must have finished its first load before its tab is selected, or that load's own text
    // could still stand in the message and fail the check.
    loadedGroups(page);
    page.select(QStringLiteral("browse"));
    // A reload would show the loading text at once; browse never reloads so.
    EXPECT_TRUE(static_cast<MarketBrowsePane *>(page.pane(QStringLiteral("browse")))->message().isEmpty());
}

TEST_F(MarketPage, OffersOfTwoSellersAreBoughtInOneCheckout)
{
    MarketScreen page{js::Value(demo_)};
    page.resize(1400, 900);
    page.show();
    const QList<mk::MarketGroup> groups = loadedGroups(page);
    QList<js::Record> picked;
    for (const mk::MarketGroup &g : groups) {
        // Collects the cheapest offers of two different sellers. The first offer is taken because
        // the list is empty, which also keeps picked[0] from being read too early. A later one is
        // taken only if its pharmacy_id differs from the first's, and after two the size check
        // refuses the rest.
        const js::Record &offer = g.cheapest();
        const bool otherSeller = picked.isEmpty() || js::jsStr(picked[0].value(QStringLiteral("pharmacy_id"))) !=
                                                         js::jsStr(offer.value(QStringLiteral("pharmacy_id")));
        if (otherSeller && picked.size() < 2)
            picked.append(offer);
    }
    ASSERT_EQ(picked.size(), 2);
    // The minimum order quantity is used so that the amount itself gives no ground for refusing
    // the offer.
    for (const js::Record &offer : picked)
        page.addToCart(offer, js::nb(offer.value(QStringLiteral("min_order_qty"))));
    EXPECT_EQ(badgeOf(page, "cart"), QStringLiteral("2"));

    page.select(QStringLiteral("cart"));
    auto *cart = static_cast<MarketCartPane *>(page.pane(QStringLiteral("cart")));
    // "الإجمالي: " stands beside the figure, which alone is bold.
    EXPECT_TRUE(cart->totalLabel()->font().bold());
    EXPECT_TRUE(cart->totalLabel()->text().endsWith(QStringLiteral(" ل.س")));
    EXPECT_FALSE(cart->totalLabel()->text().contains(QStringLiteral("الإجمالي")));
    // Counted just before the checkout, so orders already in the simulator do not matter. One
    // checkout over two sellers must split into one order for each, hence before + 2.
    const int before = int(sim_.marketOrders().size());
    test::settle(cart->checkout());
    EXPECT_EQ(int(sim_.marketOrders().size()), before + 2);
    EXPECT_TRUE(page.cart().cart().isEmpty());
    EXPECT_EQ(page.currentTab(), QStringLiteral("orders"));
    // An empty outbox shows that the orders went straight to the cloud and were not left queued
    // for later.
    EXPECT_EQ(sync::OutboxStore::instance().count(), 0);
}

TEST_F(MarketPage, OfflineCheckoutKeepsTheCartAndTheNote)
{
    MarketScreen page{js::Value(demo_)};
    page.resize(1400, 900);
    page.show();
    const QList<mk::MarketGroup> groups = loadedGroups(page);
    const js::Record offer = groups.first().cheapest();
    page.addToCart(offer, js::nb(offer.value(QStringLiteral("min_order_qty"))));
    page.select(QStringLiteral("cart"));
    auto *cart = static_cast<MarketCartPane *>(page.pane(QStringLiteral("cart")));
    cart->noteInput()->setValue(QStringLiteral("يرجى التوصيل صباحًا"));
    // The cloud goes away only now, since the groups had to be loaded from it before an offer
    // could be put in the cart.
    sim_.setOffline(true);
    test::settle(cart->checkout());
    EXPECT_EQ(page.cart().cart().size(), 1);
    EXPECT_EQ(cart->noteInput()->text(), QStringLiteral("يرجى التوصيل صباحًا"));
    EXPECT_EQ(page.currentTab(), QStringLiteral("cart"));
    // Nothing may be queued either: the cart still holds the item, so a queued order going out
    // later and a second checkout would buy it twice.
    EXPECT_EQ(sync::OutboxStore::instance().count(), 0);
}

// The sidebar asks for every category's count at once: with no answer
// coming, all the counts are already asked (one after another, only the
// first would be).
TEST_F(MarketPage, CategoryCountsAreAskedTogether)
{
    cloudsim::FaultRule silence = cloudsim::FaultRule::hang();
    silence.method = "GET";
    silence.pathPrefix = QStringLiteral("/market/listings");
    silence.remaining = -1;
    // The rule has to stand before the pane is built, because the pane starts asking by itself,
    // without being shown or selected. Hung requests are still counted on arrival, which is what
    // the check below reads.
    sim_.addFault(silence);
    MarketBrowsePane pane({});
    // The page's own load, the count of all offers and one per category of
    // the demo's tree (at least two).
    EXPECT_TRUE(spinUntil([&] { return sim_.requestCount("GET", QStringLiteral("/market/listings")) >= 4; }))
        << sim_.requestCount("GET", QStringLiteral("/market/listings"));
    // Lifts the rule while the pane is still alive, so that it does not reach into the teardown.
    sim_.clearFaults();
}

// Between grid and list and back, the old cards and rows go without harm.
TEST_F(MarketPage, TheViewTurnsBetweenGridAndList)
{
    MarketScreen page{js::Value(demo_)};
    page.resize(1400, 900);
    page.show();
    loadedGroups(page);
    auto *browse = static_cast<MarketBrowsePane *>(page.pane(QStringLiteral("browse")));
    // The page starts as a grid, so these four turns build and discard each kind of view twice.
    for (const char *view : {"☰", "⊞", "☰", "⊞"}) {
        // Looked up afresh on every turn, so no pointer is kept across a rebuild that may delete
        // widgets.
        KvButton *button = nullptr;
        for (KvButton *b : browse->findChildren<KvButton *>())
            if (b->text() == QString::fromUtf8(view))
                button = b;
        ASSERT_TRUE(button);
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_TRUE(spinUntil([browse] { return browse->message().isEmpty(); }));
        test::emptyBoxesIn(&page);
        // Running the event loop for a moment lets deferred deletions of the old cards and rows
        // happen here, where a use of a deleted widget would come to light.
        QTest::qWait(50);
    }
    EXPECT_GE(browse->gridColumns(), 2);
}

TEST_F(MarketPage, GridColumnsFollowTheWidth)
{
    MarketScreen page{js::Value(demo_)};
    page.resize(1400, 900);
    page.show();
    loadedGroups(page);
    auto *browse = static_cast<MarketBrowsePane *>(page.pane(QStringLiteral("browse")));
    EXPECT_GE(browse->gridColumns(), 2);
    browse->setView(QStringLiteral("list"));
    // In the list view the column count is 0. The empty message is awaited with it, so the test
    // does not end in the middle of a load.
    EXPECT_TRUE(spinUntil([browse] { return browse->message().isEmpty() && browse->gridColumns() == 0; }));
}

// The browse cards and rows and the own listings show an offer's barcode after
// its manufacturer, strength and form as the barcode widget, not as text.
TEST_F(MarketPage, OffersShowTheirBarcodeAsTheBarcodeWidget)
{
    MarketScreen page{js::Value(demo_)};
    page.resize(1400, 900);
    page.show();
    loadedGroups(page);
    // Finds the visible details line whose barcode widget shows the one known code, or null, which
    // lets callers poll it. The visibility test passes over lines that exist but are not on show,
    // such as those in a hidden pane.
    const auto panadolIn = [](QWidget *root) -> ItemDetailsWithBarcode * {
        for (auto *line : root->findChildren<ItemDetailsWithBarcode *>())
            if (line->isVisible() && line->barcodeText()->shownText() == u"#6281086010015")
                return line;
        return nullptr;
    };
    auto *browse = static_cast<MarketBrowsePane *>(page.pane(QStringLiteral("browse")));
    for (const char *view : {"grid", "list"}) {
        browse->setView(QString::fromLatin1(view));
        ItemDetailsWithBarcode *line = nullptr;
        // The single "=" is meant: each poll stores what it found, so once the wait succeeds line
        // is ready for use below.
        ASSERT_TRUE(spinUntil([&] { return (line = panadolIn(browse)); })) << view;
        // U+200F is the invisible right-to-left mark; it is taken out so that only the readable
        // text is compared. The text ends with the separator, after which the barcode widget
        // follows.
        EXPECT_EQ(line->textLabel()->leadText().remove(QChar(0x200F)), QStringLiteral("🏭 GSK · 500mg · أقراص · ")) << view;
    }
    page.select(QStringLiteral("mylistings"));
    QWidget *listings = page.pane(QStringLiteral("mylistings"));
    ItemDetailsWithBarcode *line = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (line = panadolIn(listings)); }));
    // The digits belong to the barcode widget alone; in the text as well, they would appear twice.
    EXPECT_FALSE(line->textLabel()->leadText().contains(u"6281086010015"));
}

} // namespace

namespace {

TEST_F(MarketPage, PickingADrugLocksItsFieldsAndTypingUnlinks)
{
    MarketScreen page{js::Value(demo_)};
    page.resize(1400, 900);
    page.show();
    page.select(QStringLiteral("mylistings"));
    auto *pane = static_cast<MarketListingsPane *>(page.pane(QStringLiteral("mylistings")));
    js::Record drug;
    drug.insert(QStringLiteral("id"), 1005);
    drug.insert(QStringLiteral("name"), QStringLiteral("أموكسيل 500 ملغ"));
    drug.insert(QStringLiteral("barcode"), QStringLiteral("6281086010053"));
    drug.insert(QStringLiteral("type"), QStringLiteral("drug"));
    // A catalogue drug fixes what identifies it, the name and barcode, while the price stays the
    // seller's to fill in. The numeric id 1005 is held in the form as the string "1005".
    pane->pick(drug);
    EXPECT_TRUE(pane->nameInput()->isReadOnly());
    EXPECT_TRUE(pane->barcodeInput()->isReadOnly());
    EXPECT_FALSE(pane->priceInput()->isReadOnly());
    EXPECT_EQ(pane->form().materialId, QStringLiteral("1005"));

    // The same record with only its type changed, so the different locking can come from nothing
    // but the type.
    js::Record cream = drug;
    cream.insert(QStringLiteral("type"), QStringLiteral("non_drug"));
    pane->pick(cream);
    EXPECT_FALSE(pane->nameInput()->isReadOnly());
    pane->nameInput()->setFocus();
    // One typed letter is enough to drop the link; otherwise the listing would go on pointing at a
    // catalogue item whose name it no longer carries.
    QTest::keyClick(pane->nameInput()->editor(), Qt::Key_X);
    EXPECT_TRUE(pane->form().materialId.isEmpty());
}

// The catalogue suggestions hang under the product name, 220 wide, over the
// fields below (which stay where they are); a press outside hides them.
TEST_F(MarketPage, MaterialSuggestionsHangUnderTheNameField)
{
    MarketScreen page{js::Value(demo_)};
    page.resize(1400, 900);
    page.show();
    page.select(QStringLiteral("mylistings"));
    auto *pane = static_cast<MarketListingsPane *>(page.pane(QStringLiteral("mylistings")));
    ASSERT_TRUE(spinUntil([&] { return pane->nameInput()->isVisible(); }));
    // Noted before the list opens, to be compared with the position after it has opened.
    const QPoint barcodeAt = pane->barcodeInput()->mapToGlobal(QPoint());
    pane->nameInput()->setFocus();
    // QTest::keyClicks passes its characters through Latin-1 and would lose Arabic letters, so
    // each one is sent as a key event that carries its own text. sendEvent() delivers at once and
    // does not take ownership, so the event can live on the stack.
    for (const QChar c : QStringLiteral("أموكسيل")) {
        QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(pane->nameInput()->editor(), &typed);
    }
    KvSuggestAnchor *suggestions = pane->suggestions();
    ASSERT_TRUE(spinUntil([&] { return suggestions->isListShowing() && !suggestions->items().isEmpty(); }));
    // Both rectangles are put in global coordinates, since the field and the list need not share a
    // parent.
    const QRect name(pane->nameInput()->mapToGlobal(QPoint()), pane->nameInput()->size());
    const QRect list(suggestions->listBox()->mapToGlobal(QPoint()), suggestions->listBox()->size());
    EXPECT_EQ(list.width(), px(220));
    // QRect::bottom() is top + height - 1, so + 1 means touching without a gap: a field at 100
    // with a height of 37 ends at 136 and the list starts at 137.
    EXPECT_EQ(list.top(), name.bottom() + 1);
    // The layout runs from right to left, so the start edge is the right one.
    EXPECT_EQ(list.right(), name.right()) << "the list hangs from the field's start edge";
    EXPECT_EQ(pane->barcodeInput()->mapToGlobal(QPoint()), barcodeAt) << "the fields were pushed down";
    QTest::mouseClick(pane->priceInput(), Qt::LeftButton);
    EXPECT_FALSE(suggestions->isListShowing());
}

// "✎" on a row far down brings the form into view.
TEST_F(MarketPage, EditingAListingScrollsToTheForm)
{
    MarketScreen page{js::Value(demo_)};
    page.resize(1400, 400);
    page.show();
    page.select(QStringLiteral("mylistings"));
    auto *pane = static_cast<MarketListingsPane *>(page.pane(QStringLiteral("mylistings")));
    QScrollArea *area = nullptr;
    // Climbs from the pane to the nearest scroll area around it; the walk ends at the first one
    // found or at the top of the tree.
    for (QWidget *w = pane->parentWidget(); w && !area; w = w->parentWidget())
        area = qobject_cast<QScrollArea *>(w);
    ASSERT_TRUE(area);
    QScrollBar *bar = area->verticalScrollBar();
    // A long list of listings under the form.
    ASSERT_TRUE(pane->list());
    // A forced height makes the page long without seeding dozens of listings.
    pane->list()->setMinimumHeight(2000);
    // Waits for the layout to give the bar its range. The 200 to spare puts the bottom clearly
    // away from the form; without it, the form's position could equal the bar's maximum and the
    // last check would pass with no scrolling at all.
    ASSERT_TRUE(spinUntil([&] { return bar->maximum() > pane->mapTo(area->widget(), QPoint()).y() + 200; }));
    bar->setValue(bar->maximum());
    js::Record listing;
    listing.insert(QStringLiteral("id"), 77);
    listing.insert(QStringLiteral("name"), QStringLiteral("كريم"));
    pane->openListing(listing);
    // The form's top within the scrolled content, which does not depend on where the bar stands.
    // It is clamped because a bar cannot take a value outside its range: a form at 60 in a range
    // of 0 to 1900 gives 60.
    const int formAt = std::clamp(pane->mapTo(area->widget(), QPoint()).y(), bar->minimum(), bar->maximum());
    EXPECT_TRUE(spinUntil([&] { return bar->value() == formAt; }));
}

TEST_F(MarketPage, AWantedRequestWithoutAQuantityIsNotSent)
{
    MarketScreen page{js::Value(demo_)};
    page.resize(1400, 900);
    page.show();
    page.select(QStringLiteral("wanted"));
    auto *pane = static_cast<MarketWantedPane *>(page.pane(QStringLiteral("wanted")));
    pane->nameInput()->setValue(QStringLiteral("أنسولين"));
    // Text that holds no number counts as no quantity. Nothing is sent, and the name stays in its
    // box so the user can correct the quantity and try again.
    pane->qtyInput()->setValue(QStringLiteral("abc"));
    test::settle(pane->publish());
    EXPECT_EQ(sim_.requestCount("POST", QStringLiteral("/market/wanted-requests")), 0);
    EXPECT_EQ(pane->nameInput()->text(), QStringLiteral("أنسولين"));

    pane->qtyInput()->setValue(QStringLiteral("4"));
    test::settle(pane->publish());
    // The count covers the whole test, so exactly 1 also shows that the refused attempt sent
    // nothing late. Only a sent request clears the name.
    EXPECT_EQ(sim_.requestCount("POST", QStringLiteral("/market/wanted-requests")), 1);
    EXPECT_TRUE(pane->nameInput()->text().isEmpty());
}

TEST_F(MarketPage, AddingAndRemovingAWishChangesTheBadge)
{
    MarketScreen page{js::Value(demo_)};
    page.resize(1400, 900);
    page.show();
    page.select(QStringLiteral("wishlist"));
    auto *pane = static_cast<MarketWishlistPane *>(page.pane(QStringLiteral("wishlist")));
    // The first load must be in before anything is added, so that the steps from 1 to 2 and back
    // come from this test's own changes.
    ASSERT_TRUE(spinUntil([&] { return badgeOf(page, "wishlist") == QStringLiteral("1"); }));
    // The spaces around the word must be gone from the stored row below.
    pane->keywordInput()->setValue(QStringLiteral("  فيتامين  "));
    test::settle(pane->add());
    EXPECT_TRUE(spinUntil([&] { return badgeOf(page, "wishlist") == QStringLiteral("2"); }));
    // state() is a variant, and get_if gives null while it holds something other than loaded data.
    // It is read after the badge has reached 2, and the new keyword is expected in the last row.
    const auto *data = std::get_if<mk::BoxData>(&pane->state());
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->rows.last().value(QStringLiteral("keyword")).toString(), QStringLiteral("فيتامين"));
    // The pointer leads into the pane's state, which remove() may replace, so the id is read out
    // first and data is not used after this call.
    test::settle(pane->remove(js::jsStr(data->rows.last().value(QStringLiteral("id")))));
    EXPECT_TRUE(spinUntil([&] { return badgeOf(page, "wishlist") == QStringLiteral("1"); }));
}

} // namespace
