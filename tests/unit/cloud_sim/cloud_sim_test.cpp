/*
 * Gives each test its own simulated cloud and talks to it over real HTTP on loopback. SetUp starts
 * sim_ and requests go to the port it then reports, so a test can send only after that. send turns
 * a value into JSON text and passes it to sendText, which builds the client, adds the headers and
 * folds the outcome into an Answer. The remaining helpers prepare pharmacies, tokens, query
 * strings and delta bodies.
 */
#include "cloud_sim_test.h"

#include "core/js/json.h"

#include <QUrl>

#include <httplib.h>

namespace vamlor::cloudsim::test {

using js::List;
using js::Record;
using js::Value;

// Reads errors[field][0]: for {"errors":{"name":["required"]}} the field "name" gives "required".
QString CloudSimTest::Answer::fieldError(const QString &field) const
{
    return map().value(QStringLiteral("errors")).toMap().value(field).toArray().at(0).toString();
}

// A fatal failure here makes GoogleTest skip the test body, so no test runs against a server that
// did not start.
void CloudSimTest::SetUp() { ASSERT_GT(sim_.start(), 0); }

void CloudSimTest::TearDown() { sim_.stop(); }

CloudSimTest::Answer CloudSimTest::send(const QByteArray &method, const QString &path, const Value &body,
                                        const QString &token, const Headers &headers, int timeoutMs)
{
    return sendText(method, path, body.isUndefined() ? QByteArray() : js::toJson(body), token, headers, timeoutMs);
}

CloudSimTest::Answer CloudSimTest::sendText(const QByteArray &method, const QString &path, const QByteArray &body,
                                            const QString &token, const Headers &headers, int timeoutMs)
{
    // Each call has its own client, so one request can wait on another thread while the test sends
    // more.
    httplib::Client client("127.0.0.1", sim_.port());
    // withQuery has already percent-encoded the query, so the client must not encode the target
    // again.
    client.set_url_encode(false);
    // The limit applies to connecting, reading and writing separately, so a whole call may last
    // longer than timeoutMs.
    client.set_connection_timeout(std::chrono::milliseconds(timeoutMs));
    client.set_read_timeout(std::chrono::milliseconds(timeoutMs));
    client.set_write_timeout(std::chrono::milliseconds(timeoutMs));

    httplib::Headers h;
    if (!token.isEmpty())
        h.emplace("Authorization", "Bearer " + token.toStdString());
    for (const auto &[name, value] : headers)
        h.emplace(name.toStdString(), value.toStdString());
    const std::string target = "/api" + path.toStdString();
    const std::string text = body.toStdString();
    const char *type = "application/json";

    // A GET leaves the body out, and a method not named here goes out as DELETE.
    httplib::Result result = [&] {
        if (method == "GET")
            return client.Get(target, h);
        if (method == "POST")
            return client.Post(target, h, text, type);
        if (method == "PATCH")
            return client.Patch(target, h, text, type);
        if (method == "PUT")
            return client.Put(target, h, text, type);
        return client.Delete(target, h, text, type);
    }();

    Answer a;
    // An HTTP error status still counts as a result; only a request without a response ends here.
    if (!result) {
        a.error = QString::fromStdString(httplib::to_string(result.error()));
        return a;
    }
    a.answered = true;
    a.status = result->status;
    a.body = QByteArray::fromStdString(result->body);
    const js::JsonParseResult parsed = js::parseJson(a.body);
    a.json = parsed.ok() ? parsed.value : js::jsUndefined();
    return a;
}

QString CloudSimTest::withQuery(const QString &path, const QList<QPair<QString, QString>> &query)
{
    QString out = path;
    // An empty query returns the path unchanged. Keys are encoded as well as values: q = "a b" on
    // /materials gives /materials?q=a%20b.
    for (qsizetype i = 0; i < query.size(); ++i) {
        out += i == 0 ? u'?' : u'&';
        out += QString::fromLatin1(QUrl::toPercentEncoding(query[i].first)) + u'='
               + QString::fromLatin1(QUrl::toPercentEncoding(query[i].second));
    }
    return out;
}

Record CloudSimTest::obj(std::initializer_list<std::pair<const char *, Value>> entries)
{
    Record r;
    for (const auto &[key, value] : entries)
        r.insert(QString::fromUtf8(key), value);
    return r;
}

QString CloudSimTest::makePharmacy(const QString &username, const QString &password)
{
    return sim_.addPharmacy(username, password, obj({{"name", QStringLiteral("صيدلية الاختبار")}}));
}

QString CloudSimTest::login(const QString &username, const QString &password)
{
    const Answer a = post(QStringLiteral("/pharmacy/login"),
                          obj({{"username", username}, {"password", password}, {"device_id", QStringLiteral("dev-1")}}));
    // ASSERT cannot be used in a function that returns a value, so a refused login is reported
    // with its body and the test goes on.
    EXPECT_EQ(a.status, 200) << a.body.toStdString();
    return a.at(QStringLiteral("token")).toString();
}

Record CloudSimTest::delta(const QList<Record> &records, const QStringList &deletes, const QString &opId)
{
    List upserts;
    for (const Record &r : records)
        upserts.append(obj({{"record", r}, {"base", nullptr}}));
    List del;
    for (const QString &id : deletes)
        del.append(id);
    Record body = obj({{"upserts", upserts}, {"deletes", del}});
    // Without an id the key is left out altogether, not sent as an empty string.
    if (!opId.isEmpty())
        body.insert(QStringLiteral("op_id"), opId);
    return body;
}

} // namespace vamlor::cloudsim::test
