/*
 * Pins down how QNetworkAccessManager behaves when the simulated server drops a connection. Each
 * test sets a fault rule, posts a customer through Qt's own HTTP stack, and compares what the
 * caller saw with what the server logged or stored.
 */
#include "cloud_sim_test.h"

#include "core/js/json.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

namespace vamlor::cloudsim::test {
namespace {

class QtClient : public CloudSimTest
{
protected:
    // A status of 0 means that no HTTP answer arrived.
    struct Outcome {
        QNetworkReply::NetworkError error = QNetworkReply::NoError;
        int status = 0;
    };

    // Posts one customer and waits for the end. An empty key leaves the Idempotency-Key header
    // out.
    Outcome postCustomer(QNetworkAccessManager &nam, const QString &token, const QByteArray &idempotencyKey = {})
    {
        QNetworkRequest request(QUrl(sim_.baseUrl() + QStringLiteral("/customers")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
        if (!idempotencyKey.isEmpty())
            request.setRawHeader("Idempotency-Key", idempotencyKey);
        QNetworkReply *reply = nam.post(request, js::toJson(obj({{"name", QStringLiteral("ريم")}})));
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // Ends the wait after ten seconds, so a lost reply leaves status 0 and fails the test
        // instead of hanging it.
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        Outcome o;
        o.error = reply->error();
        o.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
        return o;
    }
};

// What the program's own HTTP stack does with the stand-in's dropped
// connections: tests that script drops depend on it.
TEST_F(QtClient, ResendsOnceWhenTheConnectionClosesUnanswered)
{
    const QString token = sim_.issueToken(makePharmacy());
    QNetworkAccessManager nam;

    sim_.addFault(FaultRule::drop().on("POST", QStringLiteral("/customers")).times(1));
    const Outcome once = postCustomer(nam, token);
    EXPECT_EQ(once.error, QNetworkReply::NoError);
    EXPECT_EQ(once.status, 201);
    // One call, two requests: the first was dropped and Qt's resend was answered.
    EXPECT_EQ(sim_.requestCount("POST", QStringLiteral("/customers")), 2);

    // Restarts the count, so the 2 below belongs to the second call alone. Both attempts are
    // dropped and no third follows.
    sim_.clearRequestLog();
    sim_.addFault(FaultRule::drop().on("POST", QStringLiteral("/customers")).times(2));
    const Outcome twice = postCustomer(nam, token);
    EXPECT_EQ(twice.error, QNetworkReply::RemoteHostClosedError);
    EXPECT_EQ(twice.status, 0);
    EXPECT_EQ(sim_.requestCount("POST", QStringLiteral("/customers")), 2);
}

TEST_F(QtClient, AnAutomaticResendAppliesAWriteWithoutAKeyTwice)
{
    const QString pid = makePharmacy();
    const QString token = sim_.issueToken(pid);
    QNetworkAccessManager nam;

    sim_.addFault(FaultRule::dropAfterApply().on("POST", QStringLiteral("/customers")));
    EXPECT_EQ(postCustomer(nam, token).status, 201);
    // The server stored the customer before dropping the connection, so the resend stored a second
    // one.
    EXPECT_EQ(sim_.customers(pid).size(), 2);

    sim_.addFault(FaultRule::dropAfterApply().on("POST", QStringLiteral("/customers")));
    EXPECT_EQ(postCustomer(nam, token, "customer-3").status, 201);
    // With a key the resend is answered as a replay, and the total grows by one, from 2 to 3.
    EXPECT_EQ(sim_.customers(pid).size(), 3);
    EXPECT_EQ(sim_.idempotentReplays(), 1);
}

} // namespace
} // namespace vamlor::cloudsim::test
