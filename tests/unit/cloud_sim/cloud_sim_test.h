#pragma once

#include "cloud_sim.h"
#include "core/js/value.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <gtest/gtest.h>

namespace vamlor::cloudsim {

inline void PrintTo(LoggedRequest::Outcome o, std::ostream *os)
{
    *os << (o == LoggedRequest::Outcome::Answered ? "Answered"
            : o == LoggedRequest::Outcome::Dropped ? "Dropped"
                                                   : "Pending");
}

} // namespace vamlor::cloudsim

namespace vamlor::cloudsim::test {

// A stand-in server on a free loopback port for each test, and a plain
// synchronous client to talk to it.
class CloudSimTest : public ::testing::Test
{
public:
    // An object from keys and values, in order.
    static js::Record obj(std::initializer_list<std::pair<const char *, js::Value>> entries);

protected:
    struct Answer {
        bool answered = false; // false: the connection failed or ended without an answer
        int status = 0;
        QByteArray body;
        js::Value json;        // the parsed body; undefined when it is not JSON
        QString error;         // the client's reason when nothing was answered

        js::Record map() const { return json.toMap(); }
        js::Value at(const QString &key) const { return json.toMap().value(key); }
        // The first message of a validation error of the field.
        QString fieldError(const QString &field) const;
    };
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    void SetUp() override;
    void TearDown() override;

    // Sends method path (under the API root, query already encoded) with a
    // JSON body unless the body is undefined.
    Answer send(const QByteArray &method, const QString &path, const js::Value &body = js::jsUndefined(),
                const QString &token = {}, const Headers &headers = {}, int timeoutMs = 5000);
    // As send, with the body text as it is (empty: no body).
    Answer sendText(const QByteArray &method, const QString &path, const QByteArray &text, const QString &token = {},
                    const Headers &headers = {}, int timeoutMs = 5000);
    Answer get(const QString &path, const QString &token = {}) { return send("GET", path, js::jsUndefined(), token); }
    Answer post(const QString &path, const js::Value &body, const QString &token = {})
    {
        return send("POST", path, body, token);
    }
    Answer patch(const QString &path, const js::Value &body, const QString &token = {})
    {
        return send("PATCH", path, body, token);
    }

    // "path?k=v&..." with the values percent-encoded.
    static QString withQuery(const QString &path, const QList<QPair<QString, QString>> &query);

    // A pharmacy with an owner; answers its id.
    QString makePharmacy(const QString &username = QStringLiteral("owner"),
                         const QString &password = QStringLiteral("secret123"));
    // Signs the owner in through the API; answers the token.
    QString login(const QString &username, const QString &password);
    // A delta body of whole records, none with a base.
    static js::Record delta(const QList<js::Record> &records, const QStringList &deletes = {},
                            const QString &opId = {});

    CloudSim sim_;
};

} // namespace vamlor::cloudsim::test
