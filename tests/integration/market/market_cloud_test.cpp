// The market's writes against the cloud stand-in on the real network stack:
// they are sent now or never (never into the outbox), a write sent again
// after its answer was lost is applied once (also from another visit of the
// page or after a restart), one sent again after a refusal whose cause is
// gone goes through, and the cart keeps what was added while its checkout
// was out.

#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/api/materials_api.h"
#include "core/js/js_values.h"
#include "core/js/json.h"
#include "core/sync/outbox_store.h"
#include "models/market/listing_form.h"
#include "models/market/market_actions.h"
#include "models/market/market_browse.h"
#include "support/market_cloud_fixture.h"
#include "support/settle.h"

#include <gtest/gtest.h>


using namespace vamlor;
using namespace vamlor::test;
using namespace vamlor::models::market;
using cloudsim::CloudSim;
using cloudsim::FaultRule;
using js::Record;

namespace {

// The value of a task that must end without an exception.
template<typename T>
T finished(QCoro::Task<T> task)
{
    auto s = settle(std::move(task));
    EXPECT_TRUE(s.ok());
    return s.value.value_or(T{});
}

class MarketOnCloud : public MarketCloudFixture
{
protected:
    // The first active offer of another pharmacy, as the browse pane sees it.
    Record someOffer(const QString &barcode)
    {
        const Record reply = finished(api::MaterialsApi::instance().browseMarket(60, token_, {barcode, {}, {}, {}}));
        const QList<Record> rows = replyResults(reply);
        EXPECT_FALSE(rows.isEmpty());
        return rows.value(0);
    }

    int ordersOfDemoAsBuyer() const
    {
        int n = 0;
        for (const auto &o : sim_.marketOrders())
            if (js::jsStr(o.toMap().value(QStringLiteral("buyer_id"))) == demo_)
                ++n;
        return n;
    }
};

TEST_F(MarketOnCloud, BrowsingExcludesOwnOffersAndGroupsTheRest)
{
    const Record reply = finished(api::MaterialsApi::instance().browseMarket(60, token_, {}));
    const QList<Record> rows = replyResults(reply);
    ASSERT_FALSE(rows.isEmpty());
    for (const Record &r : rows)
        EXPECT_NE(js::jsStr(r.value(QStringLiteral("pharmacy_id"))), demo_);
    const auto groups = groupListings(rows);
    EXPECT_LT(groups.size(), rows.size()); // two sellers of one product share a card
    EXPECT_EQ(replyTotal(reply), QString::number(rows.size()));
}

TEST_F(MarketOnCloud, OfflineNoMarketWriteIsQueuedAndTheCartAndFormStay)
{
    MarketCartModel cart{js::Value(demo_)};
    ASSERT_TRUE(cart.add(someOffer(QStringLiteral("6281086010015")), 5).isOk());
    ListingForm form;
    form.productName = QStringLiteral("كريم واقي شمس");
    form.barcode = QStringLiteral("6290000000001");
    form.expiryDate = QStringLiteral("2027-05-01");
    form.quantity = QStringLiteral("8");
    form.price = QStringLiteral("12000");
    const ListingForm typed = form;

    sim_.setOffline(true);
    MarketWrites writes;
    const SendResult checkout = finished(cart.checkout(QStringLiteral("عاجل"), token_));
    const SendResult listing = finished(sendReported(writes.createListing(form.body(), token_), QStringLiteral("تم الحفظ")));
    const SendResult wish = finished(sendReported(writes.addWish(QStringLiteral("فيتامين"), token_), QString(),
                                                {true, QStringLiteral("تعذّر الإضافة")}));

    for (const SendResult *r : {&checkout, &listing, &wish}) {
        EXPECT_FALSE(r->done);
        EXPECT_FALSE(r->feedback.isOk());
        EXPECT_TRUE(r->feedback.text.contains(QStringLiteral("لا يوجد اتصال"))) << r->feedback.text.toStdString();
    }
    EXPECT_EQ(sync::OutboxStore::instance().count(), 0);
    EXPECT_EQ(cart.cart().size(), 1);
    EXPECT_EQ(MarketCart::load(js::Value(demo_)).size(), 1);
    EXPECT_EQ(QString::fromUtf8(js::toJson(form.body())), QString::fromUtf8(js::toJson(typed.body())));

    // Back on line the same cart goes through and empties.
    sim_.setOffline(false);
    const SendResult again = finished(cart.checkout(QStringLiteral("عاجل"), token_));
    EXPECT_TRUE(again.done);
    EXPECT_EQ(again.feedback.text, QStringLiteral("تم إنشاء 1 طلبية بنجاح"));
    EXPECT_TRUE(cart.cart().isEmpty());
    EXPECT_EQ(sync::OutboxStore::instance().count(), 0);
}

TEST_F(MarketOnCloud, ACheckoutSentAgainAfterALostAnswerLeavesOneSetOfOrders)
{
    MarketCartModel cart{js::Value(demo_)};
    // Two sellers: one order each.
    ASSERT_TRUE(cart.add(someOffer(QStringLiteral("6281086010053")), 2).isOk());
    ASSERT_TRUE(cart.add(someOffer(QStringLiteral("6210004000029")), 3).isOk());
    const int before = ordersOfDemoAsBuyer();

    // Applied, then the connection closes before the answer (twice: Qt sends
    // a request once more by itself when its connection closes unanswered).
    sim_.addFault(FaultRule::dropAfterApply().on("POST", QStringLiteral("/market/orders")).times(2));
    const SendResult lost = finished(cart.checkout(QString(), token_));
    EXPECT_FALSE(lost.done);
    EXPECT_EQ(cart.cart().size(), 2); // kept: the page cannot know the orders exist
    EXPECT_EQ(ordersOfDemoAsBuyer(), before + 2);

    const SendResult again = finished(cart.checkout(QString(), token_));
    EXPECT_TRUE(again.done);
    EXPECT_EQ(again.feedback.text, QStringLiteral("تم إنشاء 2 طلبية بنجاح"));
    EXPECT_EQ(ordersOfDemoAsBuyer(), before + 2);
    EXPECT_GE(sim_.idempotentReplays(), 1);
    EXPECT_TRUE(cart.cart().isEmpty());
}

// The server keeps its first answer under a key, refusals included: the
// checkout sent again once the offer is active again must carry a new key.
TEST_F(MarketOnCloud, ACheckoutRefusedGoesThroughOnceItsCauseIsGone)
{
    MarketCartModel cart{js::Value(demo_)};
    const Record offer = someOffer(QStringLiteral("6281086010053"));
    ASSERT_TRUE(cart.add(offer, 2).isOk());
    const QString listingId = js::jsStr(offer.value(QStringLiteral("id")));
    const QString sellerToken = sim_.issueToken(js::jsStr(offer.value(QStringLiteral("pharmacy_id"))));
    MarketWrites seller;
    auto status = [&](const char *to) {
        Record body;
        body.insert(QStringLiteral("status"), QString::fromLatin1(to));
        return finished(sendReported(seller.updateListing(listingId, body, sellerToken), QString())).done;
    };
    const int before = ordersOfDemoAsBuyer();

    ASSERT_TRUE(status("paused"));
    const SendResult refused = finished(cart.checkout(QString(), token_));
    EXPECT_FALSE(refused.done);
    EXPECT_EQ(refused.feedback.text, QStringLiteral("خطأ: أحد العروض لم يعد متاحًا."));
    EXPECT_EQ(cart.cart().size(), 1);

    ASSERT_TRUE(status("active"));
    const SendResult again = finished(cart.checkout(QString(), token_));
    EXPECT_TRUE(again.done) << again.feedback.text.toStdString();
    EXPECT_EQ(ordersOfDemoAsBuyer(), before + 1);
    EXPECT_TRUE(cart.cart().isEmpty());
}

// The key of a checkout whose answer was lost is kept with the stored cart:
// the page opened again, and the program started again, send the same cart
// with it and the server makes no second set of orders.
TEST_F(MarketOnCloud, ALostCheckoutSentFromANewVisitAfterARestartOrdersOnce)
{
    const int before = ordersOfDemoAsBuyer();
    {
        MarketCartModel visit{js::Value(demo_)};
        ASSERT_TRUE(visit.add(someOffer(QStringLiteral("6281086010053")), 2).isOk());
        ASSERT_TRUE(visit.add(someOffer(QStringLiteral("6210004000029")), 3).isOk());
        sim_.addFault(FaultRule::dropAfterApply().on("POST", QStringLiteral("/market/orders")).times(2));
        EXPECT_FALSE(finished(visit.checkout(QStringLiteral("عاجل"), token_)).done);
    }
    EXPECT_EQ(ordersOfDemoAsBuyer(), before + 2);
    restartProgram();

    MarketCartModel later{js::Value(demo_)};
    ASSERT_EQ(later.cart().size(), 2);
    const SendResult again = finished(later.checkout(QStringLiteral("عاجل"), token_));
    EXPECT_TRUE(again.done) << again.feedback.text.toStdString();
    EXPECT_EQ(ordersOfDemoAsBuyer(), before + 2);
    EXPECT_TRUE(later.cart().isEmpty());
    const QList<cloudsim::LoggedRequest> sends = sim_.requestsTo("POST", QStringLiteral("/market/orders"));
    ASSERT_GE(sends.size(), 2);
    EXPECT_EQ(sends.first().header("Idempotency-Key"), sends.last().header("Idempotency-Key"));
}

// While the checkout is out the cart is still the user's: a line and a
// quantity added meanwhile are neither ordered nor lost, and a second press
// sends nothing.
TEST_F(MarketOnCloud, WhatIsAddedWhileACheckoutIsOutStaysInTheCart)
{
    MarketCartModel cart{js::Value(demo_)};
    const Record sent = someOffer(QStringLiteral("6281086010053"));
    const Record later = someOffer(QStringLiteral("6210004000029"));
    ASSERT_TRUE(cart.add(sent, 2).isOk());
    sim_.addFault(FaultRule::hold().on("POST", QStringLiteral("/market/orders")));
    const auto out = startSettling(cart.checkout(QString(), token_));
    ASSERT_TRUE(spinUntil([&] { return sim_.requestCount("POST", QStringLiteral("/market/orders")) == 1; }));
    EXPECT_TRUE(cart.sending());
    const SendResult second = finished(cart.checkout(QString(), token_));
    EXPECT_FALSE(second.done);
    EXPECT_TRUE(second.feedback.text.isEmpty());

    ASSERT_TRUE(cart.add(sent, 2).isOk());
    ASSERT_TRUE(cart.add(later, 4).isOk());
    sim_.openHolds();
    ASSERT_TRUE(spinUntil([&] { return out->finished; }));
    const SendResult done = out->value.value_or(SendResult{});
    EXPECT_TRUE(done.done) << done.feedback.text.toStdString();
    EXPECT_FALSE(cart.sending());
    EXPECT_EQ(sim_.requestCount("POST", QStringLiteral("/market/orders")), 1);
    ASSERT_EQ(cart.cart().size(), 2);
    EXPECT_EQ(cart.cart().quantityText(0), QStringLiteral("2"));
    EXPECT_EQ(cart.cart().lines().at(1).value(QStringLiteral("listingId")), later.value(QStringLiteral("id")));
    EXPECT_EQ(MarketCart::load(js::Value(demo_)).size(), 2);
}

TEST_F(MarketOnCloud, OrderMovesFromPendingToDeliveredWithPaymentAndReview)
{
    MarketCartModel cart{js::Value(demo_)};
    ASSERT_TRUE(cart.add(someOffer(QStringLiteral("6281086010091")), 2).isOk());
    const SendResult placed = finished(cart.checkout(QString(), token_));
    ASSERT_TRUE(placed.done);
    const QString orderId = js::jsStr(placed.reply.value(QStringLiteral("orders")).toArray().at(0).toMap().value(QStringLiteral("id")));
    const QString sellerToken = sim_.issueToken(amal_);
    MarketWrites writes;
    for (const char *status : {"confirmed", "preparing", "shipped"})
        EXPECT_TRUE(finished(sendReported(writes.updateOrderStatus(orderId, QString::fromLatin1(status), std::nullopt, {},
                                                                 sellerToken), QString())).done);
    // The buyer cannot confirm for the seller; the refusal is the server's.
    const SendResult refused = finished(sendReported(
        writes.updateOrderStatus(orderId, QStringLiteral("shipped"), std::nullopt, {}, token_), QString()));
    EXPECT_FALSE(refused.done);
    EXPECT_TRUE(refused.feedback.text.startsWith(QStringLiteral("خطأ: ")));
    EXPECT_TRUE(finished(sendReported(writes.updateOrderStatus(orderId, QStringLiteral("delivered"),
                                                             QStringLiteral("علبة ناقصة"),
                                                             {QStringLiteral("missing_item")}, token_),
                                    QString())).done);
    EXPECT_TRUE(finished(sendReported(writes.payOrder(orderId, 1000, QStringLiteral("cash"), QString(), sellerToken),
                                    QString())).done);
    EXPECT_TRUE(finished(sendReported(writes.reviewOrder(orderId, 4, QString(), token_), QString())).done);
    const Record order = finished(api::MaterialsApi::instance().getMarketOrder(orderId, token_))
                             .value(QStringLiteral("order")).toMap();
    EXPECT_EQ(order.value(QStringLiteral("status")).toString(), QStringLiteral("delivered"));
    EXPECT_EQ(order.value(QStringLiteral("payment_status")).toString(), QStringLiteral("partial"));
    EXPECT_EQ(order.value(QStringLiteral("review")).toMap().value(QStringLiteral("rating")).toInteger(), 4);
    EXPECT_EQ(order.value(QStringLiteral("events")).toArray().size(), 6);
}

} // namespace
