#include "api_test_base.h"

#include "core/db/local_db.h"
#include "core/js/json.h"
#include "core/security/device_identity.h"
#include "core/settings/local_prefs.h"
#include "core/sync/outbox.h"
#include "core/sync/outbox_store.h"

namespace vamlor::test {
namespace {

void resetStorage()
{
    db::LocalDb::resetForTests();
    sync::OutboxStore::resetForTests();
    settings::LocalPrefs::resetForTests();
    security::DeviceIdentity::resetForTests();
}

} // namespace

void ApiTestBase::SetUp()
{
    qputenv("VAMLOR_API_BASE_URL", kBaseUrl);
    resetStorage();
    api::ApiClient::pharmacyIdForToken = nullptr;
    api::ApiClient::tokenBaseUrl = nullptr;

    client_ = std::make_unique<api::ApiClient>(api::ApiClient::instance().wiring());
    client_->setTransport(&http_);
    api::ApiClient::Timeouts limits;
    limits.connectMs = 1000;
    limits.receiveMs = 1000;
    limits.queueWaitMs = 1000;
    limits.bytesReceiveMs = 1000;
    client_->setTimeouts(limits);
    api::ApiClient::setInstance(client_.get());

    engine_ = std::make_unique<sync::SyncEngine>();
    engine_->setConnectivity(&connectivity_);
    sync::SyncEngine::Timing timing;
    timing.sendTimeoutMs = kSendTimeoutMs;
    engine_->setTiming(timing);
    sync::SyncEngine::setInstance(engine_.get());

    sync::Outbox::current().open();
}

void ApiTestBase::TearDown()
{
    waitIdle();
    engine_->stop();
    sync::SyncEngine::setInstance(nullptr);
    api::ApiClient::setInstance(nullptr);
    api::ApiClient::pharmacyIdForToken = nullptr;
    api::ApiClient::tokenBaseUrl = nullptr;
    settle(settings::LocalPrefs::instance().flush());
    engine_.reset();
    client_.reset();
    resetStorage();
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
            if (!spinUntil([this] { return !engine_->isDraining() || http_.heldCount() > 0; })) {
                ADD_FAILURE() << "the drain did not end";
                return;
            }
        }
        if (http_.requests().size() == sent)
            return;
    }
}

QString ApiTestBase::queueItem(const QString &path, const std::optional<QString> &token, const char *body,
                               bool authFailed, const QString &baseUrl, const QString &method)
{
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
    return {};
}

js::Value ApiTestBase::json(const char *text)
{
    const js::JsonParseResult parsed = js::parseJson(QByteArrayView(text, qstrlen(text)));
    EXPECT_TRUE(parsed.ok()) << "bad JSON in the test: " << text;
    return parsed.value;
}

} // namespace vamlor::test
