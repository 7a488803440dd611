// Warehouse ordering and the staff portal on the real network stack against
// the cloud stand-in: writes are sent now or never, so no connection leaves
// the cart or form as it was and nothing in the outbox; a write whose answer
// was lost is applied once when sent again (the cart's also from another
// visit after a restart), one refused goes through once its cause is gone,
// and what is added to the cart while its checkout is out stays; codes are
// read in Arabic-Indic digits; and one order goes the whole way from the
// pharmacy's cart through the staff side to its invoice.

#include "core/api/api_client.h"
#include "core/api/materials_api.h"
#include "core/api/warehouse_staff_api.h"
#include "core/auth/warehouse_staff_auth.h"
#include "core/js/js_values.h"
#include "core/js/json.h"
#include "core/settings/local_prefs.h"
#include "core/sync/outbox.h"
#include "models/warehouse/wh_account.h"
#include "models/warehouse/wh_cart_model.h"
#include "models/warehouse/wh_writes.h"
#include "models/warehouse_staff/staff_portal_model.h"
#include "models/warehouse_staff/staff_portal_rules.h"
#include "support/cloud_program_fixture.h"
#include "support/settle.h"

#include <gtest/gtest.h>

#include <memory>

using namespace vamlor;
using namespace vamlor::test;
using cloudsim::CloudSim;
using cloudsim::FaultRule;
using models::StaffPortalModel;
using models::WhCartModel;

namespace {

// The parse result is not checked for an error, so a literal passed here has to be a well-formed
// JSON object.
js::Record item(const char *json)
{
    return js::parseJson(QByteArray(json)).value.toMap();
}

// Catalogue entries as the tests hand them to the cart. The ids matter: 504 is what one test
// expects to find left in the cart, and 503 with 504 is the pair that raises an interaction
// warning.
const char *kPanadol = R"({"id":501,"name":"بنادول 500 ملغ","unit":"علبة","material_id":1001,"qty_available":300,
                           "effective_unit_price":4500})";
const char *kAspirin = R"({"id":503,"name":"أسبرين 100 ملغ","unit":"علبة","material_id":1003,"qty_available":8,
                           "effective_unit_price":2500})";
const char *kWarfarin = R"({"id":504,"name":"وارفارين 5 ملغ","unit":"علبة","material_id":1004,"qty_available":40,
                            "effective_unit_price":7000})";

class WarehouseNetwork : public CloudProgramFixture
{
protected:
    void SetUp() override
    {
        CloudProgramFixture::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so without this
        // check the program would be started on a half-built fixture.
        if (HasFatalFailure())
            return;
        Start start;
        // Takes the queue wait from a default-built Timeouts, so these tests run with the client's
        // own default whatever Start carries.
        start.limits.queueWaitMs = api::ApiClient::Timeouts().queueWaitMs;
        startProgram(start);
        sim_.seedDemo();
        pharmacy_ = sim_.addPharmacy(QStringLiteral("wh-owner"), QStringLiteral("secret123"));
        token_ = sim_.issueToken(pharmacy_);
    }

    // The pharmacy's orders on the server, newest first.
    js::List orders()
    {
        const auto got = settle(api::MaterialsApi::instance().listWarehouseOrders({}, token_));
        EXPECT_TRUE(got.ok());
        return got.value ? got.value->value(QStringLiteral("orders")).toArray() : js::List();
    }

    // Logs in with a plain request and returns the token to the caller, leaving the
    // WarehouseStaffAuth session alone. A failed login gives an empty string.
    QString staffToken()
    {
        const js::Record body{{QStringLiteral("username"), QString::fromLatin1(CloudSim::kDemoCourierUsername)},
                              {QStringLiteral("password"), QString::fromLatin1(CloudSim::kDemoCourierPassword)}};
        const auto got = settle(client_->direct(QStringLiteral("POST"), QStringLiteral("/warehouse-staff/login"), body));
        EXPECT_TRUE(got.ok());
        return got.value ? got.value->toMap().value(QStringLiteral("token")).toString() : QString();
    }

    // Not a coroutine itself: it hands on the task it is given. The arguments are references,
    // often to temporaries, so callers wrap the call in settle within the same expression, which
    // keeps them alive until the task has finished.
    QCoro::Task<js::Value> act(const QString &path, const js::Value &body, const QString &token)
    {
        return api::WarehouseStaffApi::instance().act(path, body, token, {});
    }

    // The id also names the stored cart through WhCart::prefKey, so two models built with it one
    // after the other read the same saved cart.
    QString pharmacy_;
    QString token_;
};

// Checks three writes without a connection: a checkout, a payment and an order's cancellation.
// Each has to come back as a refusal while the cart, the outbox and the server's orders stay as
// they were.
TEST_F(WarehouseNetwork, OfflineCheckoutKeepsTheCartAndQueuesNothing)
{
    WhCartModel model(pharmacy_, token_);
    settle(model.load());
    ASSERT_TRUE(model.add(item(kPanadol), QStringLiteral("12"), 3750.0));
    ASSERT_TRUE(model.add(item(kWarfarin), QStringLiteral("2"), std::nullopt));
    // Counted before the connection goes, because orders() itself needs the server.
    const int before = int(orders().size());
    sim_.setOffline(true);
    const auto got = settle(model.checkout(QStringLiteral("بعد الظهر")));
    // There are two layers of result here: the outer ok says the task ran to its end, the inner
    // isOk says whether the checkout went through. Offline, the first holds and the second does
    // not.
    ASSERT_TRUE(got.ok());
    EXPECT_FALSE(got.value->isOk());
    EXPECT_TRUE(got.value->msg().startsWith(QStringLiteral("خطأ: "))) << got.value->msg().toStdString();
    // The size counts lines, not packs: 12 of one item and 2 of another make 2.
    EXPECT_EQ(model.cart().size(), 2);
    EXPECT_TRUE(sync::Outbox::current().queue().isEmpty());

    // The return and the payment forms behave alike.
    models::WhWrites writes(token_);
    const auto payment = settle(writes.submitPayment(models::whPaymentBody(QStringLiteral("500"), QStringLiteral("نقدًا"), {}).value()));
    ASSERT_TRUE(payment.ok());
    EXPECT_FALSE(payment.value->isOk());
    const auto cancel = settle(writes.cancelOrder(QStringLiteral("1")));
    ASSERT_TRUE(cancel.ok());
    EXPECT_FALSE(cancel.value->isOk());
    EXPECT_TRUE(sync::Outbox::current().queue().isEmpty());

    // The connection has to be back before the orders are counted again. An unchanged count shows
    // that nothing was sent late once the server could be reached.
    sim_.setOffline(false);
    EXPECT_EQ(orders().size(), before);
    // The stored cart is the one on screen.
    settle(settings::LocalPrefs::instance().flush());
    EXPECT_EQ(models::WhCart::fromStored(settings::LocalPrefs::instance().readNow(models::WhCart::prefKey(pharmacy_))).size(), 2);
}

// The first checkout is applied but looks failed, the second gets the answer. With N orders at the
// start the server holds N + 1 after the first and still N + 1 after the second, because both
// carry the same idempotency key.
TEST_F(WarehouseNetwork, CheckoutSentAgainAfterALostAnswerLeavesOneOrder)
{
    WhCartModel model(pharmacy_, token_);
    settle(model.load());
    ASSERT_TRUE(model.add(item(kPanadol), QStringLiteral("3"), std::nullopt));
    const int before = int(orders().size());

    FaultRule lost;
    // The server carries the order out and only then drops the answer, which the client cannot
    // tell from an order that never arrived. With a count of 1 the resend would be answered and
    // the first checkout would succeed, so the case would not arise.
    lost.action = FaultRule::Action::DropAfterApply;
    lost.method = "POST";
    lost.pathPrefix = QStringLiteral("/warehouse/orders");
    lost.remaining = 2; // the send and the network stack's own resend
    sim_.addFault(lost);
    const auto first = settle(model.checkout({}));
    ASSERT_TRUE(first.ok());
    ASSERT_FALSE(first.value->isOk());
    // The cart has to survive the failure, since it is what the second checkout sends.
    EXPECT_EQ(model.cart().size(), 1);
    EXPECT_EQ(orders().size(), before + 1); // applied although the answer was lost

    const auto again = settle(model.checkout({}));
    ASSERT_TRUE(again.ok());
    ASSERT_TRUE(again.value->isOk()) << again.value->msg().toStdString();
    EXPECT_TRUE(again.value->value().startsWith(QStringLiteral("تم إرسال الطلبية رقم WO-")));
    EXPECT_TRUE(model.cart().isEmpty());
    EXPECT_EQ(orders().size(), before + 1);
    EXPECT_GE(sim_.idempotentReplays(), 1);
    const QList<cloudsim::LoggedRequest> sends = sim_.requestsTo("POST", QStringLiteral("/warehouse/orders"));
    ASSERT_GE(sends.size(), 2);
    // The first request belongs to the failed checkout and the last to the repeated one. Equal
    // keys are what let the server replay its answer instead of making a second order.
    EXPECT_EQ(sends.first().header("Idempotency-Key"), sends.last().header("Idempotency-Key"));
}

// The key of a checkout whose answer was lost is kept with the stored cart:
// another visit of the page, after a restart, sends the same cart with it.
TEST_F(WarehouseNetwork, ALostCheckoutSentFromANewVisitAfterARestartMakesOneOrder)
{
    const qsizetype before = orders().size();
    {
        // The inner scope destroys this model before the restart, so the later visit can only take
        // the cart and its key from storage.
        WhCartModel visit(pharmacy_, token_);
        settle(visit.load());
        ASSERT_TRUE(visit.add(item(kPanadol), QStringLiteral("3"), std::nullopt));
        sim_.addFault(FaultRule::dropAfterApply().on("POST", QStringLiteral("/warehouse/orders")).times(2));
        const auto lost = settle(visit.checkout(QStringLiteral("بعد الظهر")));
        ASSERT_TRUE(lost.ok());
        EXPECT_FALSE(lost.value->isOk());
    }
    EXPECT_EQ(orders().size(), before + 1);
    restartProgram();

    WhCartModel later(pharmacy_, token_);
    settle(later.load());
    ASSERT_EQ(later.cart().size(), 1);
    // The note is repeated word for word, so that the second visit sends the same order as the
    // first.
    const auto again = settle(later.checkout(QStringLiteral("بعد الظهر")));
    ASSERT_TRUE(again.ok());
    EXPECT_TRUE(again.value->isOk()) << again.value->msg().toStdString();
    EXPECT_EQ(orders().size(), before + 1);
    EXPECT_TRUE(later.cart().isEmpty());
}

// While the checkout is out the cart is still the pharmacy's: a line added
// meanwhile is neither ordered nor lost, and a second checkout sends nothing.
TEST_F(WarehouseNetwork, WhatIsAddedWhileACheckoutIsOutStaysInTheCart)
{
    WhCartModel model(pharmacy_, token_);
    settle(model.load());
    ASSERT_TRUE(model.add(item(kPanadol), QStringLiteral("3"), std::nullopt));
    sim_.addFault(FaultRule::hold().on("POST", QStringLiteral("/warehouse/orders")));
    // Started without waiting for its end, as the held request would otherwise block the test
    // here. The spin below makes sure the request has reached the server before anything else is
    // tried.
    const auto out = startSettling(model.checkout({}));
    ASSERT_TRUE(spinUntil([&] { return sim_.requestCount("POST", QStringLiteral("/warehouse/orders")) == 1; }));
    const auto second = settle(model.checkout({}));
    ASSERT_TRUE(second.ok());
    EXPECT_FALSE(second.value->isOk());
    // The empty message sets this refusal apart from a failed send, which has a text to show.
    EXPECT_TRUE(second.value->msg().isEmpty());

    // Added after the request has left with the first item only. Once the hold opens, the checkout
    // may clear just the line it sent: 501 goes, 504 stays.
    ASSERT_TRUE(model.add(item(kWarfarin), QStringLiteral("2"), std::nullopt));
    sim_.openHolds();
    ASSERT_TRUE(spinUntil([&] { return out->finished; }));
    ASSERT_TRUE(out->ok());
    EXPECT_TRUE(out->value->isOk()) << out->value->msg().toStdString();
    EXPECT_EQ(sim_.requestCount("POST", QStringLiteral("/warehouse/orders")), 1);
    ASSERT_EQ(model.cart().size(), 1);
    EXPECT_EQ(model.cart().lines().first().value(QStringLiteral("item_id")).toInteger(), 504);
}

// The cart goes from one line to two and back to one, with a check after each change. Only the
// pair gives a warning.
TEST_F(WarehouseNetwork, CartWarnsOfInteractingMaterials)
{
    WhCartModel model(pharmacy_, token_);
    settle(model.load());
    ASSERT_TRUE(model.add(item(kAspirin), QStringLiteral("1"), std::nullopt));
    settle(model.checkInteractions());
    EXPECT_FALSE(model.warnings().has_value());
    // A single material has nothing to interact with, so the check ends without asking the server.
    EXPECT_EQ(sim_.requestCount("POST", QStringLiteral("/drug-interactions/check")), 0);
    ASSERT_TRUE(model.add(item(kWarfarin), QStringLiteral("1"), std::nullopt));
    settle(model.checkInteractions());
    ASSERT_TRUE(model.warnings().has_value());
    EXPECT_TRUE(WhCartModel::warningLine(model.warnings()->first()).startsWith(QStringLiteral("•  (شديد) ")));
    // Index 0 is the aspirin, added first. The check that follows has to drop the earlier warning,
    // not merely skip the request.
    model.removeAt(0);
    settle(model.checkInteractions());
    EXPECT_FALSE(model.warnings().has_value());
}

// The steps depend on each other: the order is prepared before its route starts, the delivery code
// exists only once the route is under way, and the route can be completed only when no stop is
// pending.
TEST_F(WarehouseNetwork, AnOrderGoesFromTheCartThroughTheStaffToItsInvoice)
{
    WhCartModel model(pharmacy_, token_);
    settle(model.load());
    ASSERT_TRUE(model.add(item(kPanadol), QStringLiteral("12"), 3750.0));
    ASSERT_TRUE(settle(model.checkout({})).value->isOk());
    const js::Record mine = orders().first().toMap();
    const QString id = js::jsStr(mine.value(QStringLiteral("id")));
    EXPECT_EQ(mine.value(QStringLiteral("status")).toString(), QStringLiteral("confirmed"));
    EXPECT_TRUE(mine.value(QStringLiteral("delivery_code")).isNull()); // not yet on its way

    const QString staff = staffToken();
    ASSERT_FALSE(staff.isEmpty());
    // Attendance against the day's gate code; a wrong code is refused.
    EXPECT_TRUE(settle(api::WarehouseStaffApi::instance().scan(QStringLiteral("000"), staff, {})).apiError());
    const auto in = settle(api::WarehouseStaffApi::instance().scan(CloudSim::warehouseGateCode(QDate::currentDate()), staff, {}));
    ASSERT_TRUE(in.ok());
    EXPECT_EQ(models::staffScanToast(*in.value), QStringLiteral("تم تسجيل حضورك ✅"));

    ASSERT_TRUE(settle(act(api::WarehouseStaffApi::startPrepPath(id), {}, staff)).ok());
    ASSERT_TRUE(settle(act(api::WarehouseStaffApi::completePrepPath(id), {}, staff)).ok());
    const auto routes = settle(api::WarehouseStaffApi::instance().routes(staff));
    ASSERT_TRUE(routes.ok());
    const js::Record route = routes.value->toMap().value(QStringLiteral("results")).toArray().first().toMap();
    const QString routeId = js::jsStr(route.value(QStringLiteral("id")));
    // The route has not been started yet, so its button must not offer completion.
    EXPECT_FALSE(models::routeButton(route).action == models::RouteAction::complete);
    ASSERT_TRUE(settle(act(api::WarehouseStaffApi::startRoutePath(routeId), {}, staff)).ok());

    // The pharmacy sees the code while the order is out for delivery.
    const js::Record out = settle(api::MaterialsApi::instance().getWarehouseOrder(id, token_))
                               .value->value(QStringLiteral("order")).toMap();
    const auto code = models::whOrderDeliveryCode(out);
    ASSERT_TRUE(code.has_value());

    // The route record is a copy of one reply, so it is read again after each change on the
    // server. Now started with stops pending, its button is disabled.
    js::Record routeNow = settle(api::WarehouseStaffApi::instance().routes(staff)).value->toMap()
                              .value(QStringLiteral("results")).toArray().first().toMap();
    EXPECT_FALSE(models::routeButton(routeNow).enabled);
    // The route may hold stops of other orders too. This order is delivered, after a wrong code
    // was refused, and the others are skipped, so that no stop is left pending.
    for (const js::Record &stop : models::routeStops(routeNow)) {
        const js::Record order = stop.value(QStringLiteral("order")).toMap();
        if (js::jsStr(order.value(QStringLiteral("id"))) == id) {
            EXPECT_TRUE(settle(act(api::WarehouseStaffApi::deliverPath(id),
                                   models::deliverBody(QStringLiteral("0000"), {}).value(), staff)).apiError());
            ASSERT_TRUE(settle(act(api::WarehouseStaffApi::deliverPath(id),
                                   models::deliverBody(*code, QStringLiteral("أحمد")).value(), staff)).ok());
        } else {
            ASSERT_TRUE(settle(act(api::WarehouseStaffApi::skipStopPath(js::jsStr(stop.value(QStringLiteral("id")))),
                                   *models::skipBody(QString()), staff)).ok());
        }
    }
    routeNow = settle(api::WarehouseStaffApi::instance().routes(staff)).value->toMap()
                   .value(QStringLiteral("results")).toArray().first().toMap();
    EXPECT_TRUE(models::routeButton(routeNow).enabled);
    ASSERT_TRUE(settle(act(api::WarehouseStaffApi::completeRoutePath(routeId), {}, staff)).ok());

    EXPECT_EQ(orders().first().toMap().value(QStringLiteral("status")).toString(), QStringLiteral("delivered"));
    const auto invoices = settle(api::MaterialsApi::instance().myWarehouseInvoices({}, token_));
    ASSERT_TRUE(invoices.ok());
    EXPECT_EQ(invoices.value->value(QStringLiteral("results")).toArray().size(), 2); // the seeded one and this
    const auto ledger = settle(api::MaterialsApi::instance().myLedger({}, token_));
    EXPECT_EQ(models::whBalanceOf(js::Value(*ledger.value)).tone, models::WhTone::red);

    // The delivered order comes back into the cart with its quantities.
    ASSERT_TRUE(settle(model.reorder(id)).value->isOk());
    // The checkout had emptied the cart, so the 12 comes from the order as the server recorded it.
    EXPECT_EQ(model.cart().lines().first().value(QStringLiteral("qty")).toInteger(), 12);
}

// The portal of the demo employee who picks and delivers.
class StaffPortalNetwork : public WarehouseNetwork
{
protected:
    void SetUp() override
    {
        WarehouseNetwork::SetUp();
        if (HasFatalFailure())
            return;
        // portal_ is given no token, so the login goes through the shared WarehouseStaffAuth
        // instance.
        ASSERT_TRUE(settle(auth::WarehouseStaffAuth::instance().login(QString::fromLatin1(CloudSim::kDemoCourierUsername),
                                                                      QString::fromLatin1(CloudSim::kDemoCourierPassword)))
                        .ok());
        QObject::connect(&portal_, &StaffPortalModel::toast, &portal_, [this](const QString &t) { toasts_ << t; });
    }

    void TearDown() override
    {
        // The session lives in a shared instance that outlasts the fixture. It is reset last so
        // that the next test does not start logged in.
        WarehouseNetwork::TearDown();
        auth::WarehouseStaffAuth::resetForTests();
    }

    // Loads the routes afresh and returns a copy of the first, or an empty record if there is
    // none. The copy does not follow later changes on the server.
    js::Record firstRoute()
    {
        settle(portal_.loadRoutes());
        EXPECT_TRUE(portal_.routes() && !portal_.routes()->isEmpty());
        return portal_.routes() ? portal_.routes()->value(0) : js::Record();
    }

    // Built with the fixture, before SetUp has started the program.
    StaffPortalModel portal_;
    QStringList toasts_;
};

// The server replays its first answer under a key, refusals included: the
// route refused while a stop was pending is completed once it was skipped.
TEST_F(StaffPortalNetwork, ARouteRefusedWhileAStopWasPendingIsCompletedOnceItIsSkipped)
{
    const js::Record route = firstRoute();
    const QString routeId = js::jsStr(route.value(QStringLiteral("id")));
    settle(portal_.startRoute(routeId));
    settle(portal_.completeRoute(routeId));
    // With no toast at all, value(-1) gives an empty string, so the comparison fails cleanly
    // instead of reading out of range.
    EXPECT_EQ(toasts_.value(toasts_.size() - 1), QStringLiteral("خطأ: بقيت توقّفات لم تُنجز."));
    const QList<js::Record> stops = models::routeStops(route);
    ASSERT_FALSE(stops.isEmpty());
    for (const js::Record &stop : stops)
        settle(portal_.skipStop(js::jsStr(stop.value(QStringLiteral("id"))), QString()));
    settle(portal_.completeRoute(routeId));
    EXPECT_EQ(toasts_.value(toasts_.size() - 1), QStringLiteral("تم إنهاء خط السير ✅"));
}

// The gate and delivery codes as an Arabic keyboard types them.
TEST_F(StaffPortalNetwork, CodesTypedInArabicIndicDigitsAreAccepted)
{
    // Shifts each digit to the block that begins at U+0660, so 7 becomes U+0667. Other characters
    // pass unchanged.
    const auto arabicIndic = [](const QString &latin) {
        QString typed;
        for (const QChar c : latin)
            typed += c.isDigit() ? QChar(0x0660 + c.digitValue()) : c;
        return typed;
    };
    const auto in = settle(portal_.scan(arabicIndic(CloudSim::warehouseGateCode(QDate::currentDate()))));
    ASSERT_TRUE(in.ok());
    EXPECT_TRUE(*in.value);
    EXPECT_EQ(toasts_.value(toasts_.size() - 1), QStringLiteral("تم تسجيل حضورك ✅"));

    WhCartModel cart(pharmacy_, token_);
    settle(cart.load());
    ASSERT_TRUE(cart.add(item(kPanadol), QStringLiteral("2"), std::nullopt));
    ASSERT_TRUE(settle(cart.checkout({})).value->isOk());
    const QString id = js::jsStr(orders().first().toMap().value(QStringLiteral("id")));
    settle(portal_.startPrep(id));
    settle(portal_.completePrep(id));
    // The route is fetched after the preparation is complete and started before the order is read,
    // because the order shows its delivery code only once it is on its way.
    settle(portal_.startRoute(js::jsStr(firstRoute().value(QStringLiteral("id")))));
    const js::Record out = settle(api::MaterialsApi::instance().getWarehouseOrder(id, token_))
                               .value->value(QStringLiteral("order")).toMap();
    const auto code = models::whOrderDeliveryCode(out);
    ASSERT_TRUE(code.has_value());
    const auto delivered = settle(portal_.deliver(id, arabicIndic(*code), QStringLiteral("أحمد")));
    ASSERT_TRUE(delivered.ok());
    EXPECT_TRUE(*delivered.value) << toasts_.value(toasts_.size() - 1).toStdString();
    EXPECT_EQ(toasts_.value(toasts_.size() - 1), QStringLiteral("تم تأكيد التسليم ✅"));
}

// The staff token is fetched while the server can still be reached. Offline, the scan has to end
// in an error at once, neither reported as queued nor left in the outbox.
TEST_F(WarehouseNetwork, AnAttendanceScanIsNeverQueued)
{
    const QString staff = staffToken();
    sim_.setOffline(true);
    const auto scan = settle(api::WarehouseStaffApi::instance().scan(CloudSim::warehouseGateCode(QDate::currentDate()), staff, QStringLiteral("k1")));
    EXPECT_TRUE(scan.apiError().has_value());
    EXPECT_FALSE(scan.queued().has_value());
    EXPECT_TRUE(sync::Outbox::current().queue().isEmpty());
}

} // namespace
