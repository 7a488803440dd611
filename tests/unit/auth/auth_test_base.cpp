/*
 * Puts a fresh PharmacyAuth in place as the process instance for each test, and gives the tests
 * helpers to plant stored state, script the server's sign-in answer and read back what was sent.
 * The hooks, the address book, the key derivation setting and the instance pointer are
 * process-wide, so they are set on the way in and reset on the way out. Background session work is
 * waited for before the session object is replaced or destroyed.
 */
#include "auth_test_base.h"

#include "core/auth/token_address_book.h"
#include "core/js/json.h"
#include "core/security/secret_hash.h"
#include "core/settings/local_prefs.h"
#include "core/sync/outbox_store.h"
#include "core/sync/session_sync.h"

namespace vamlor::test {

void AuthTestBase::SetUp()
{
    ApiTestBase::SetUp();
    security::setSecretHashIterationsForTests(1000);
    auth::PharmacyAuth::beforeStaffSession = nullptr;
    auth::PharmacyAuth::onStaffSession = nullptr;
    auth::PharmacyAuth::purgeLocalPharmacy = nullptr;
    auth::TokenAddressBook::clearForTests();
    auth_ = std::make_unique<auth::PharmacyAuth>();
    auth::PharmacyAuth::setInstance(auth_.get());
}

void AuthTestBase::TearDown()
{
    // Tasks are drained while the session object still exists; the instance pointer is then
    // cleared before the object goes, so it does not dangle.
    waitForBackground();
    auth::PharmacyAuth::setInstance(nullptr);
    auth_.reset();
    auth::PharmacyAuth::beforeStaffSession = nullptr;
    auth::PharmacyAuth::onStaffSession = nullptr;
    auth::PharmacyAuth::purgeLocalPharmacy = nullptr;
    auth::TokenAddressBook::clearForTests();
    security::setSecretHashIterationsForTests(0);
    ApiTestBase::TearDown();
}

void AuthTestBase::restart()
{
    waitForBackground();
    auth::PharmacyAuth::setInstance(nullptr);
    // The new object is built before the assignment destroys the old one; the instance pointer is
    // null meanwhile, so neither is reachable through it.
    auth_ = std::make_unique<auth::PharmacyAuth>();
    auth::PharmacyAuth::setInstance(auth_.get());
}

void AuthTestBase::waitForBackground()
{
    // A wait that fails is reported without ending the function, so TearDown still goes on to
    // reset the process-wide state.
    if (!spinUntil([] { return auth::PharmacyAuth::backgroundTasks() == 0; }))
        ADD_FAILURE() << "background session work did not end";
    waitIdle();
}

std::optional<QString> AuthTestBase::pref(const QString &key)
{
    return settings::LocalPrefs::instance().readNow(key);
}

void AuthTestBase::setPref(const QString &key, const QString &value)
{
    settle(settings::LocalPrefs::instance().write(key, value));
}

js::Record AuthTestBase::offlineRecord()
{
    const std::optional<QString> text = pref(QStringLiteral("zr_offline_login"));
    if (!text)
        return {};
    return js::parseJson(text->toUtf8()).value.toMap();
}

void AuthTestBase::writeOfflineRecord(const QString &username, const QString &hash, const char *pharmacyJson,
                                      const std::optional<QString> &parkedToken, const QString &parkedBaseUrl)
{
    js::Record record;
    record.insert(QStringLiteral("username"), username);
    record.insert(QStringLiteral("hash"), hash);
    record.insert(QStringLiteral("pharmacy"), json(pharmacyJson));
    // Without a parked token both keys stay out of the record and parkedBaseUrl is ignored. The
    // token is stored protected, the address as plain text.
    if (parkedToken) {
        record.insert(QStringLiteral("token"), *settings::LocalPrefs::protectedValue(*parkedToken));
        record.insert(QStringLiteral("base_url"), parkedBaseUrl);
    }
    setPref(QStringLiteral("zr_offline_login"), QString::fromUtf8(js::toJson(record)));
}

void AuthTestBase::storeToken(const QString &token, const QString &baseUrl)
{
    setPref(QStringLiteral("pharmacy_api_token_base_url"), baseUrl);
    setPref(QStringLiteral("pharmacy_api_token"), token);
}

void AuthTestBase::switchAddress(const QString &baseUrl)
{
    qputenv("VAMLOR_API_BASE_URL", baseUrl.toUtf8());
    client().resetClient();
    // The fake transport is set again after the reset so that requests to the new address still
    // land in http_.
    client().setTransport(&http_);
}

FakeReply AuthTestBase::loginAnswer(const QString &token, const char *pharmacyJson)
{
    // The JSON is joined as text without escaping, so the token must hold no quotes or
    // backslashes: T-new with {"id":9} gives {"token":"T-new","pharmacy":{"id":9}}.
    return FakeReply::json(200, QByteArray(R"({"token":")") + token.toUtf8() + R"(","pharmacy":)" +
                                    pharmacyJson + "}");
}

void AuthTestBase::signInOnline(const QString &token, const char *pharmacyJson)
{
    http_.script("POST", QStringLiteral("/pharmacy/login"), loginAnswer(token, pharmacyJson));
    const auto signedIn = settle(auth().login(QStringLiteral("noor"), QStringLiteral("secret1")));
    // A failed ASSERT leaves this helper only; the calling test runs on, so later failures there
    // may just follow from this one.
    ASSERT_TRUE(signedIn.ok());
    waitForBackground();
}

QString AuthTestBase::queueWrite(const QString &path, const std::optional<QString> &token,
                                 const std::optional<QString> &pharmacyId, bool authFailed)
{
    // The write is stamped with kBaseUrl whatever address is in force, so after switchAddress it
    // still belongs to the first server.
    return sync::OutboxStore::instance().add(QStringLiteral("POST"), path, json(R"({"n":1})"), token,
                                             std::nullopt, pharmacyId, QString::fromLatin1(kBaseUrl),
                                             authFailed);
}

js::Record AuthTestBase::bodyOf(const api::HttpRequest &request)
{
    return js::parseJson(request.body).value.toMap();
}

QStringList AuthTestBase::keysOf(const js::Record &record)
{
    QStringList keys;
    for (auto it = record.cbegin(); it != record.cend(); ++it)
        keys << it.key().toString();
    return keys;
}

QStringList AuthTestBase::tokensSentTo(const QString &path) const
{
    QStringList tokens;
    for (const api::HttpRequest &r : http_.requests()) {
        // Skips the seven characters of "Bearer ".
        if (http_.pathOf(r) == path)
            tokens << QString::fromUtf8(FakeHttpTransport::header(r, "Authorization").mid(7));
    }
    return tokens;
}

} // namespace vamlor::test
