/*
 * Gives the endpoint tests a common way to write JSON input and to compare what was sent or
 * returned. Literals are parsed into the types the API wrappers take, and a recorded request is
 * split into plain fields that keep their percent-encoding. Results are written back as JSON text,
 * so one string comparison covers keys, order and values.
 */
#pragma once

#include "core/api/http_transport.h"
#include "core/js/json.h"
#include "support/api_test_base.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace vamlor::test {

// The shape tests expect the literal header "Bearer tok-1", so a change here needs one there.
inline const QString kToken = QStringLiteral("tok-1");

// What reached the network seam, in the form the server sees it.
struct SentRequest
{
    QByteArray method;
    QString path;  // percent-encoded, after the base URL's path
    QString query; // percent-encoded; empty when there is none
    bool hasQuery = false;
    bool hasFragment = false;
    QByteArray body;
    QByteArray authorization;
    int totalTimeoutMs = 0;
};

inline SentRequest sentRequest(const api::HttpRequest &request)
{
    SentRequest out;
    out.method = request.method;
    // Cuts the base path: "/api/materials/5" becomes "/materials/5".
    out.path = request.url.path(QUrl::FullyEncoded).mid(int(qstrlen("/api")));
    out.query = request.url.query(QUrl::FullyEncoded);
    out.hasQuery = request.url.hasQuery();
    out.hasFragment = request.url.hasFragment();
    out.body = request.body;
    out.authorization = FakeHttpTransport::header(request, "Authorization");
    out.totalTimeoutMs = request.totalTimeoutMs;
    return out;
}

inline js::Record record(const char *text)
{
    const js::JsonParseResult parsed = js::parseJson(QByteArrayView(text, qstrlen(text)));
    // A non-fatal check, since gtest's ASSERT macros cannot be used in a function that returns a
    // value; the caller still gets a record.
    EXPECT_TRUE(parsed.ok() && parsed.value.isMap()) << "bad JSON object in the test: " << text;
    return parsed.value.toMap();
}

inline js::List list(const char *text)
{
    const js::JsonParseResult parsed = js::parseJson(QByteArrayView(text, qstrlen(text)));
    EXPECT_TRUE(parsed.ok() && parsed.value.isArray()) << "bad JSON list in the test: " << text;
    return parsed.value.toArray();
}

inline QString jsonText(const js::Value &value)
{
    return QString::fromUtf8(js::toJson(value));
}

} // namespace vamlor::test
