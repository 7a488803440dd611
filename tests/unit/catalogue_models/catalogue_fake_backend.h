/*
 * Plays the server for the catalogue page in unit tests. backend() builds a CatalogueBackend whose
 * callbacks note requests in lists, then return coroutines that wait on a timer and hand back a
 * canned record or throw. The callbacks keep a pointer to the FakeCatalogue, so it must stay alive
 * and in place while the backend is in use. Replies are read when a call is made, so a test sets
 * them before the page asks.
 */
#pragma once

#include "core/api/api_exception.h"
#include "core/js/json.h"
#include "models/catalogue/catalogue_browser.h"

#include <QList>
#include <QTimer>

#include <memory>
#include <QString>

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

namespace vamlor::test::catalogue {

inline js::Record cjson(const char *text)
{
    const js::JsonParseResult r = js::parseJson(QByteArrayView(text));
    EXPECT_TRUE(r.ok()) << text;
    return r.value.toMap();
}

// What the page asked of the catalogue, and the answers it gets: each call
// waits a moment (the given delay) and then answers or fails.
struct FakeCatalogue
{
    struct SearchCall
    {
        QString q;
        int perPage;
        api::MaterialsApi::MaterialSearch search;
    };
    QList<SearchCall> searches;
    QStringList alternativesAsked;
    QStringList childrenAsked;
    QStringList monographsAsked;
    QList<js::Record> writes;
    js::Record searchReply;
    js::Record treeReply;
    js::Record childrenReply;
    QHash<QString, js::Record> alternatives;
    // Delays in milliseconds by id; an id not listed waits 1 ms. A longer delay on the first id
    // lets a test have its answer arrive after that of a later one.
    QHash<QString, int> alternativesDelay;
    QHash<QString, int> monographDelay;
    js::Record monographReply;
    std::optional<api::ApiException> writeFailure;
    // Writes go to the outbox instead (offline): they answer with this note.
    std::optional<QString> writeQueued;
    QString token = QStringLiteral("tok");
    int writeDelayMs = 20;

    // Answers that have arrived (the counter outlives every call).
    std::shared_ptr<int> answered = std::make_shared<int>(0);

    // Static, with its arguments taken by value: they live in the coroutine frame, so they stay
    // valid after the wait without the FakeCatalogue. The counter goes up before the throw, so a
    // failure counts as an answer too.
    static QCoro::Task<js::Record> later(js::Record r, int ms, std::optional<api::ApiException> fail = {},
                                         std::shared_ptr<int> count = {})
    {
        QTimer t;
        t.setSingleShot(true);
        t.start(ms);
        co_await t;
        if (count)
            ++*count;
        if (fail)
            throw *fail;
        co_return r;
    }

    static QCoro::Task<js::Record> queued(QString note, int ms)
    {
        QTimer t;
        t.setSingleShot(true);
        t.start(ms);
        co_await t;
        throw api::QueuedException(note);
    }

    models::CatalogueBackend backend()
    {
        models::CatalogueBackend b;
        b.searchMaterials = [this](QString q, int perPage, api::MaterialsApi::MaterialSearch s) {
            searches.append({q, perPage, s});
            return later(searchReply, 1);
        };
        b.getAlternatives = [this](QString id) {
            alternativesAsked << id;
            return later(alternatives.value(id), alternativesDelay.value(id, 1), {}, answered);
        };
        b.loadTree = [this] { return later(treeReply, 1); };
        b.searchAtc = [this](QString) { return later(childrenReply, 1); };
        b.atcChildren = [this](QString code) {
            childrenAsked << code;
            return later(childrenReply, 1);
        };
        b.monograph = [this](QString code, QString) {
            monographsAsked << code;
            return later(monographReply, monographDelay.value(code, 1), {}, answered);
        };
        auto write = [this](js::Record body, QString) {
            writes.append(body);
            // The queue note is checked first, so with both set a write ends in QueuedException
            // and writeFailure goes unused.
            if (writeQueued)
                return queued(*writeQueued, writeDelayMs);
            return later(js::Record(), writeDelayMs, writeFailure);
        };
        b.createMaterial = write;
        b.createCategory = write;
        b.submitRequest = write;
        b.myRequests = [](QString) { return later(cjson(R"({"requests":[{"name":"x","status":"approved"}]})"), 1); };
        b.token = [this] { return token; };
        return b;
    }
};

} // namespace vamlor::test::catalogue
