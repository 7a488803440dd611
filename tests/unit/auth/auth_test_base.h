#pragma once

#include "core/auth/pharmacy_auth.h"
#include "core/js/value.h"
#include "support/api_test_base.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace vamlor::test {

// The session services over the fake network of ApiTestBase: a fresh
// PharmacyAuth as the process instance, hooks unset, and a fast key
// derivation so that each sign-in does not cost a real one.
class AuthTestBase : public ApiTestBase
{
public:
    static constexpr const char *kOtherBaseUrl = "https://other.example/api";

protected:
    void SetUp() override;
    void TearDown() override;

    auth::PharmacyAuth &auth() { return *auth_; }
    // A new session object over the same preferences, as after a restart.
    void restart();

    static std::optional<QString> pref(const QString &key);
    static void setPref(const QString &key, const QString &value);
    // The offline-login record as stored; empty when there is none.
    static js::Record offlineRecord();
    // An offline-login record: user name, the password's stored form, the
    // pharmacy object, and optionally a parked token with its address.
    static void writeOfflineRecord(const QString &username, const QString &hash, const char *pharmacyJson,
                                   const std::optional<QString> &parkedToken = std::nullopt,
                                   const QString &parkedBaseUrl = QString::fromLatin1(kBaseUrl));
    // A stored session token with the address it was issued for.
    static void storeToken(const QString &token, const QString &baseUrl = QString::fromLatin1(kBaseUrl));
    // Points the program at another server address (or back).
    void switchAddress(const QString &baseUrl);

    // A sign-in answer of the server.
    static FakeReply loginAnswer(const QString &token,
                                 const char *pharmacyJson = R"({"id":7,"name":"النور"})");
    // Signs the owner in on line; fails the test when it does not succeed.
    void signInOnline(const QString &token, const char *pharmacyJson = R"({"id":7,"name":"النور"})");

    // Queues a write in the outbox as an earlier session left it.
    static QString queueWrite(const QString &path, const std::optional<QString> &token,
                              const std::optional<QString> &pharmacyId, bool authFailed = false);
    // The body of a request as JSON.
    static js::Record bodyOf(const api::HttpRequest &request);
    static QStringList keysOf(const js::Record &record);
    // Bearer tokens of the requests to a path, in order.
    QStringList tokensSentTo(const QString &path) const;
    // Waits until the work started without waiting has ended.
    void waitForBackground();

    std::unique_ptr<auth::PharmacyAuth> auth_;
};

} // namespace vamlor::test
