/*
 * Checks the order rules that are plain functions of their arguments: which actions an order
 * offers, the order of issue types, how the cancel prompt and the payment field are read, and the
 * texts and tones shown for statuses and events. The action test compares the full cross product
 * of its inputs with a small table keyed by status. The delivery date test is the one that touches
 * process state: it changes the TZ variable and puts it back at the end.
 */
#include "models/market/market_orders.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <ctime>

using namespace vamlor;
using namespace vamlor::models::market;
using js::Value;

// Runs 7 statuses × 2 roles × 5 payments × 2 review flags, 140 combinations. The table holds one
// row per status, and the checks mask the buyer's columns with the role. Cancelling is the same
// for both roles, while the next step belongs to the seller.
TEST(MarketOrders, ActionMatrixOverStatusRolePaymentAndReview)
{
    const QStringList statuses = {"pending", "confirmed", "preparing", "shipped", "delivered", "cancelled", "odd"};
    const QStringList payments = {"unpaid", "partial", "paid", "refunded", ""};
    struct Expect
    {
        const char *sellerNext; // "" none
        bool cancel;
        bool receipt;          // buyer only
        bool reviewDelivered;  // buyer only
    };
    const QHash<QString, Expect> table = {
        {"pending", {"confirmed", true, false, false}},  {"confirmed", {"preparing", true, false, false}},
        {"preparing", {"shipped", true, false, false}},  {"shipped", {"", false, true, false}},
        {"delivered", {"", false, false, true}},         {"cancelled", {"", false, false, false}},
        {"odd", {"", false, false, false}},
    };
    for (const QString &status : statuses)
        for (const OrderRole role : {OrderRole::Buyer, OrderRole::Seller})
            for (const QString &payment : payments)
                for (const bool review : {false, true}) {
                    const QString trace = status + "/" + (role == OrderRole::Buyer ? "buyer" : "seller") + "/" +
                                          payment + (review ? "/reviewed" : "");
                    SCOPED_TRACE(trace.toStdString());
                    // A status put in the list without a table row yields a zeroed Expect here,
                    // which means no step, no cancel, no receipt and no review.
                    const Expect e = table.value(status);
                    const auto a = orderActions(status, role, payment, review);
                    const bool seller = role == OrderRole::Seller;
                    // An absent next step becomes a null QString, which Qt compares equal to the
                    // table's empty text.
                    EXPECT_EQ(a.nextStatus.value_or(QString()), seller ? QString::fromLatin1(e.sellerNext) : QString());
                    EXPECT_EQ(a.canCancel, e.cancel);
                    EXPECT_EQ(a.receipt, !seller && e.receipt);
                    // Payment depends on the payment status alone: all values here but "paid"
                    // leave it open, the empty one and "refunded" included, whatever the order's
                    // status or the role.
                    EXPECT_EQ(a.payment, payment != QLatin1StringView("paid"));
                    // The form and the finished review exclude each other: a buyer's delivered
                    // order has exactly one of them, chosen by the review flag.
                    EXPECT_EQ(a.reviewForm, !seller && e.reviewDelivered && !review);
                    EXPECT_EQ(a.reviewShown, !seller && e.reviewDelivered && review);
                }
    EXPECT_EQ(orderActions("pending", OrderRole::Seller, "unpaid", false).nextLabel, QStringLiteral("✅ تأكيد الطلبية"));
    EXPECT_EQ(orderActions("preparing", OrderRole::Seller, "unpaid", false).nextLabel, QStringLiteral("🚚 تم الشحن"));
}

// The result follows the fixed table and not the order of picking: the type picked first here
// comes out last.
TEST(MarketOrders, IssueTypesGoInTableOrder)
{
    EXPECT_EQ(issueTypesInOrder({"non_standard_item", "invoice_issue", "wrong_item"}),
              (QStringList{"invoice_issue", "wrong_item", "non_standard_item"}));
    EXPECT_TRUE(issueTypesInOrder({}).isEmpty());
    EXPECT_EQ(issueTypes().size(), 7);
}

// Three inputs are told apart: no value leaves the order alone, an empty text cancels without a
// note, and a text cancels with the note trimmed. Treating the empty text like no value would make
// it impossible to cancel without giving a reason.
TEST(MarketOrders, CancelPromptOnlyCancelsOnOk)
{
    EXPECT_FALSE(cancelDecision(std::nullopt).cancel); // "إلغاء" or a dismissal
    const auto empty = cancelDecision(QString());
    EXPECT_TRUE(empty.cancel);
    EXPECT_FALSE(empty.note.has_value());
    EXPECT_EQ(cancelDecision(QStringLiteral(" نفدت ")).note, QStringLiteral("نفدت"));
}

// Zero is refused, so the bound is exclusive. 1e400 does not fit a double and is refused like the
// word Infinity.
TEST(MarketOrders, PaymentAmountMustBeAFiniteNumberAboveZero)
{
    struct Case
    {
        QString typed;
        std::optional<double> amount;
    };
    for (const Case &c : QList<Case>{{"150.5", 150.5}, {"0", std::nullopt}, {"-3", std::nullopt},
                                     {"", std::nullopt}, {"abc", std::nullopt}, {"Infinity", std::nullopt},
                                     {"1e400", std::nullopt}})
        EXPECT_EQ(paymentAmount(c.typed), c.amount) << c.typed.toStdString();
}

// A value outside the label tables comes back as it was sent, with a gray tone for a status, so a
// status new to the client still shows something.
TEST(MarketOrders, LabelsOfUnknownValuesShowRaw)
{
    EXPECT_EQ(orderStatusLabel("shipped").label, QStringLiteral("تم الشحن"));
    EXPECT_EQ(orderStatusLabel("lost").label, QStringLiteral("lost"));
    EXPECT_EQ(orderStatusLabel("lost").tone, BadgeTone::Gray);
    EXPECT_EQ(paymentStatusLabel("partial").tone, BadgeTone::Orange);
    EXPECT_EQ(orderEventLabel("payment_paid"), QStringLiteral("اكتمل الدفع"));
    EXPECT_EQ(orderEventLabel("delivered"), QStringLiteral("تم التسليم"));
    EXPECT_EQ(orderEventLabel("x"), QStringLiteral("x"));
}

// The expected delivery date is a calendar day: it shows as itself in every
// zone, also west of UTC where midnight UTC is the evening before.
TEST(MarketOrders, ExpectedDeliveryDateIsALocalDay)
{
    // An unset and an empty TZ both read as empty here, and the end of the test unsets the
    // variable in either case.
    const QByteArray oldTz = qgetenv("TZ");
    for (const char *zone : {"America/New_York", "Asia/Damascus", "Pacific/Auckland"}) {
        SCOPED_TRACE(zone);
        qputenv("TZ", zone);
        // The C library keeps its own copy of the zone, so changing the variable takes effect for
        // sure only after this call.
        tzset();
        EXPECT_EQ(expectedDeliveryDate(Value(QStringLiteral("2026-09-06"))), QStringLiteral("06/09/2026"));
        EXPECT_EQ(expectedDeliveryDate(Value(QStringLiteral("x"))), QStringLiteral("Invalid Date"));
    }
    // The loop uses EXPECT and not ASSERT, so a failed zone still reaches this restore; otherwise
    // later tests in the process would run in the last zone of the list.
    if (oldTz.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldTz);
    tzset();
}
