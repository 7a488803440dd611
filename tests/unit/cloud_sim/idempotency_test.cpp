/*
 * Checks that a write sent twice is applied once. Deltas carry their key as op_id in the body,
 * other writes in the Idempotency-Key header. The tests repeat a key under changed conditions,
 * such as other content, a new token or another pharmacy, and then look at the stored version and
 * at how many replays the server counted.
 */
#include "cloud_sim_test.h"

namespace vamlor::cloudsim::test {
namespace {

using js::List;
using js::Record;
using js::Value;

class Idempotency : public CloudSimTest
{
protected:
    void SetUp() override
    {
        CloudSimTest::SetUp();
        pid_ = makePharmacy();
        token_ = sim_.issueToken(pid_, QStringLiteral("dev-A"));
    }

    // The sale id is fixed at s1, so its version counts the applied uploads. The token is a
    // parameter because some tests send the same item under another one.
    Answer uploadSale(const QString &opId, double total, const QString &token)
    {
        return patch(QStringLiteral("/pharmacy-data/sales"),
                     delta({obj({{"id", QStringLiteral("s1")}, {"total", total}})}, {}, opId), token);
    }

    QString pid_;
    QString token_;
};

TEST_F(Idempotency, ARepeatedDeltaIsAnsweredButAppliedOnce)
{
    const Answer first = uploadSale(QStringLiteral("q1700000000000000a1b2c"), 100, token_);
    ASSERT_EQ(first.status, 200);
    // Taken after the first write, so that a replay can be shown to add nothing to the change
    // feed.
    const qint64 cursor = sim_.changeCursor();

    // The outbox sends the same item again when it did not hear the answer;
    // meanwhile the record changed locally, which must not be applied twice.
    const Answer again = uploadSale(QStringLiteral("q1700000000000000a1b2c"), 999, token_);
    EXPECT_EQ(again.status, 200);
    // The second upload carries 999, yet the answer is the first one byte for byte and the stored
    // total stays 100: the key decides, not the content.
    EXPECT_EQ(again.body, first.body);
    EXPECT_EQ(sim_.recordVersion(pid_, QStringLiteral("sales"), QStringLiteral("s1")), 1);
    EXPECT_EQ(sim_.record(pid_, QStringLiteral("sales"), QStringLiteral("s1")).toMap().value(QStringLiteral("total")),
              Value(100));
    EXPECT_EQ(sim_.changeCursor(), cursor);
    EXPECT_EQ(sim_.idempotentReplays(), 1);
    const QList<LoggedRequest> log = sim_.requestsTo("PATCH", QStringLiteral("/pharmacy-data/sales"));
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log[0].applied);
    EXPECT_FALSE(log[1].applied);
    EXPECT_TRUE(log[1].replayed);

    // A new item is a new write.
    EXPECT_EQ(uploadSale(QStringLiteral("q1700000000000001ffff0"), 120, token_).status, 200);
    EXPECT_EQ(sim_.recordVersion(pid_, QStringLiteral("sales"), QStringLiteral("s1")), 2);
}

TEST_F(Idempotency, TheKeyOutlivesTheTokenWithinThePharmacy)
{
    ASSERT_EQ(uploadSale(QStringLiteral("q1"), 100, token_).status, 200);
    // The owner signed in again and the queued item moved to the new token.
    sim_.revokeToken(token_);
    // A known key does not get past a revoked token: the request is refused before the remembered
    // answer is used.
    EXPECT_EQ(uploadSale(QStringLiteral("q1"), 100, token_).status, 401);
    const QString renewed = sim_.issueToken(pid_);
    EXPECT_EQ(uploadSale(QStringLiteral("q1"), 100, renewed).status, 200);
    // Three uploads of q1 gave 200, 401 and 200, but only the first one wrote.
    EXPECT_EQ(sim_.recordVersion(pid_, QStringLiteral("sales"), QStringLiteral("s1")), 1);
}

TEST_F(Idempotency, KeysOfAnotherPharmacyAreNotShared)
{
    ASSERT_EQ(uploadSale(QStringLiteral("q1"), 100, token_).status, 200);
    const QString other = sim_.addPharmacy(QStringLiteral("other"), QStringLiteral("secret123"));
    // Both the key q1 and the sale id s1 repeat here, but under another pharmacy they make a new
    // write, so its version is 1 and no replay is counted.
    ASSERT_EQ(uploadSale(QStringLiteral("q1"), 50, sim_.issueToken(other)).status, 200);
    EXPECT_EQ(sim_.recordVersion(other, QStringLiteral("sales"), QStringLiteral("s1")), 1);
    EXPECT_EQ(sim_.idempotentReplays(), 0);
}

TEST_F(Idempotency, TheIdempotencyKeyHeaderGuardsOtherWrites)
{
    const Headers key = {{"Idempotency-Key", "einv-INV-2026-0042"}};
    const Record invoice = obj({{"invoice_ref", QStringLiteral("INV-2026-0042")}, {"total", 12000}, {"lines", List()}});
    const Answer first = send("POST", QStringLiteral("/pharmacy/einvoice"), invoice, token_, key);
    ASSERT_EQ(first.status, 201);
    const Answer again = send("POST", QStringLiteral("/pharmacy/einvoice"), invoice, token_, key);
    EXPECT_EQ(again.status, 201);
    EXPECT_EQ(again.body, first.body);
    // Both requests were answered 201, so only the number of stored invoices shows that the second
    // one added nothing.
    EXPECT_EQ(sim_.einvoices(pid_).size(), 1);

    // Without the header every request counts.
    EXPECT_EQ(post(QStringLiteral("/pharmacy/einvoice"), invoice, token_).status, 201);
    EXPECT_EQ(sim_.einvoices(pid_).size(), 2);

    const QList<LoggedRequest> log = sim_.requestsTo("POST", QStringLiteral("/pharmacy/einvoice"));
    ASSERT_EQ(log.size(), 3);
    EXPECT_EQ(log[0].header("idempotency-key"), QByteArray("einv-INV-2026-0042"));
    EXPECT_EQ(log[0].header("Authorization"), "Bearer " + token_.toUtf8());
}

} // namespace
} // namespace vamlor::cloudsim::test
