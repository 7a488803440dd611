#pragma once

#include "core/api/api_client.h"
#include "core/js/value.h"
#include "core/sync/sync_engine.h"
#include "support/fake_http_transport.h"
#include "support/program_fixture.h"
#include "support/settle.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <optional>

namespace vamlor::test {

// The network services over a fake network: the program started over a fresh
// data folder (database, outbox, preferences) with its API client on a
// FakeHttpTransport at kBaseUrl and fake connectivity. Time limits are short;
// the periodic timer is off unless a test starts the engine.
class ApiTestBase : public ProgramFixture
{
public:
    static constexpr const char *kBaseUrl = "https://api.test/api";
    static constexpr int kSendTimeoutMs = 300;

protected:
    void SetUp() override;
    void TearDown() override;

    api::ApiClient &client() { return *client_; }
    sync::SyncEngine &engine() { return *engine_; }

    // Queues an item directly in the outbox (as if queued earlier). baseUrl:
    // empty leaves the address out.
    QString queueItem(const QString &path, const std::optional<QString> &token, const char *body = nullptr,
                      bool authFailed = false, const QString &baseUrl = QString::fromLatin1(kBaseUrl),
                      const QString &method = QStringLiteral("POST"));
    // "METHOD path" of each outbox item, in queue order.
    static QStringList outbox();
    static QStringList outboxIds();
    static js::Record outboxItem(const QString &id);

    static js::Value json(const char *text);
    // Waits for the drain that runs now, if any.
    void waitIdle();

    FakeHttpTransport http_;
};

} // namespace vamlor::test
