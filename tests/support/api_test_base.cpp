/*
 * Starts the program over a fake transport with short time limits, and lets tests fill and read
 * its outbox directly. SetUp starts the program, a test queues items and drives the engine, and
 * waitIdle lets the resulting traffic finish. The outbox readers ask the current outbox on each
 * call, so they show its state at that moment.
 */
#include "api_test_base.h"

#include "core/js/json.h"
#include "core/sync/outbox.h"
#include "core/sync/outbox_store.h"

namespace vamlor::test {

void ApiTestBase::SetUp()
{
    // Set before startProgram, so the address is already in the environment when the program
    // starts.
    qputenv("VAMLOR_API_BASE_URL", kBaseUrl);
    Start start;
    start.limits.connectMs = 1000;
    start.limits.receiveMs = 1000;
    start.limits.queueWaitMs = 1000;
    start.limits.bytesReceiveMs = 1000;
    start.sendTimeoutMs = kSendTimeoutMs;
    start.http = &http_;
    startProgram(start);
}

void ApiTestBase::TearDown()
{
    // waitIdle dereferences engine_, so a test without an engine must skip it.
    if (engine_)
        waitIdle();
    ProgramFixture::TearDown();
    qunsetenv("VAMLOR_API_BASE_URL");
}

void ApiTestBase::waitIdle()
{
    // Work posted to the event loop (the store's upload pass) runs first,
    // and again after every turn that sent something: answers post the
    // next pass.
    for (;;) {
        const qsizetype sent = http_.requests().size();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        // Held answers would keep the drain waiting for ever.
        while (engine_->isDraining()) {
            http_.release();
            // Also wakes when another answer is held, so the loop can release that one too.
            if (!spinUntil([this] { return !engine_->isDraining() || http_.heldCount() > 0; })) {
                ADD_FAILURE() << "the drain did not end";
                return;
            }
        }
        // With 2 requests before the turn and 3 after it, another turn runs; 3 and 3 ends the
        // wait.
        if (http_.requests().size() == sent)
            return;
    }
}

QString ApiTestBase::queueItem(const QString &path, const std::optional<QString> &token, const char *body,
                               bool authFailed, const QString &baseUrl, const QString &method)
{
    // Without a body the item carries a JSON null.
    return sync::OutboxStore::instance().add(method, path, body ? json(body) : js::Value(nullptr), token,
                                             std::nullopt, std::nullopt, baseUrl, authFailed);
}

QStringList ApiTestBase::outbox()
{
    QStringList out;
    for (const js::Record &item : sync::Outbox::current().queue())
        out << item.value(QLatin1StringView("method")).toString() + QLatin1Char(' ') +
                   item.value(QLatin1StringView("path")).toString();
    return out;
}

QStringList ApiTestBase::outboxIds()
{
    QStringList out;
    for (const js::Record &item : sync::Outbox::current().queue())
        out << item.value(QLatin1StringView("id")).toString();
    return out;
}

js::Record ApiTestBase::outboxItem(const QString &id)
{
    for (const js::Record &item : sync::Outbox::current().queue()) {
        if (item.value(QLatin1StringView("id")).toString() == id)
            return item;
    }
    // An unknown id gives an empty record, not a failure.
    return {};
}

js::Value ApiTestBase::json(const char *text)
{
    const js::JsonParseResult parsed = js::parseJson(QByteArrayView(text, qstrlen(text)));
    EXPECT_TRUE(parsed.ok()) << "bad JSON in the test: " << text;
    return parsed.value;
}

} // namespace vamlor::test
