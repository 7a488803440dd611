/*
 * Gives the sign-in tests a clean process state and a few helpers. SetUp clears the static hooks,
 * the address book and the shared form texts, then installs new session objects as the process
 * instances. TearDown waits for background work, uninstalls and destroys those objects, and puts
 * the globals back. The helpers write tokens to the local preferences, build a login reply and
 * decode a recorded request body.
 */
#include "auth_models_test_base.h"

#include "core/auth/token_address_book.h"
#include "core/format/money.h"
#include "core/js/json.h"
#include "core/security/secret_hash.h"
#include "core/settings/local_prefs.h"
#include "core/sync/session_sync.h"
#include "models/auth/pharmacy_login_form_model.h"
#include "models/auth/session_start.h"

namespace vamlor::test {

void AuthModelsTest::SetUp()
{
    ApiTestBase::SetUp();
    // The count is process-wide and low to keep secret hashing cheap, so TearDown has to set it
    // again.
    security::setSecretHashIterationsForTests(1000);
    auth::TokenAddressBook::clearForTests();
    sync::SessionSync::syncSession = nullptr;
    sync::SessionSync::pullChanges = nullptr;
    sync::SessionSync::hydrateFromServer = nullptr;
    models::SessionStart::currencySymbolFor = nullptr;
    format::setCurrentCurrencySymbol(QStringLiteral("ل.س"));
    models::PharmacyLoginFormModel::setUsername(QString());
    models::PharmacyLoginFormModel::setPassword(QString());
    pharmacyAuth_ = std::make_unique<auth::PharmacyAuth>();
    auth::PharmacyAuth::setInstance(pharmacyAuth_.get());
    staffAuth_ = std::make_unique<auth::WarehouseStaffAuth>();
    auth::WarehouseStaffAuth::setInstance(staffAuth_.get());
}

void AuthModelsTest::TearDown()
{
    // The wait comes first, so that no background task is still running when the session objects
    // are uninstalled and destroyed.
    EXPECT_TRUE(spinUntil([] { return auth::PharmacyAuth::backgroundTasks() == 0; }));
    // setInstance holds a raw pointer to an object the fixture owns. Clearing it before reset()
    // keeps the process instance from dangling.
    auth::PharmacyAuth::setInstance(nullptr);
    auth::WarehouseStaffAuth::setInstance(nullptr);
    pharmacyAuth_.reset();
    staffAuth_.reset();
    sync::SessionSync::hydrateFromServer = nullptr;
    models::SessionStart::currencySymbolFor = nullptr;
    format::setCurrentCurrencySymbol(QStringLiteral("ل.س"));
    auth::TokenAddressBook::clearForTests();
    security::setSecretHashIterationsForTests(0);
    ApiTestBase::TearDown();
}

void AuthModelsTest::setPref(const QString &key, const QString &value)
{
    settle(settings::LocalPrefs::instance().write(key, value));
}

std::optional<QString> AuthModelsTest::pref(const QString &key)
{
    return settings::LocalPrefs::instance().readNow(key);
}

void AuthModelsTest::storePharmacyToken(const QString &token)
{
    setPref(QStringLiteral("pharmacy_api_token_base_url"), QString::fromLatin1(kBaseUrl));
    setPref(QStringLiteral("pharmacy_api_token"), token);
}

void AuthModelsTest::storeStaffToken(const QString &token)
{
    setPref(QStringLiteral("warehouse_staff_api_token_base_url"), QString::fromLatin1(kBaseUrl));
    setPref(QStringLiteral("warehouse_staff_api_token"), token);
}

FakeReply AuthModelsTest::loginAnswer(const QString &token)
{
    // The token is pasted into the JSON without escaping, so it must not contain quotes or
    // backslashes.
    return FakeReply::json(200, QByteArray(R"({"token":")") + token.toUtf8() +
                                    R"(","pharmacy":{"id":7,"name":"صيدلية النور"}})");
}

js::Record AuthModelsTest::bodyOf(int n) const
{
    // n counts from zero and must be below the number of recorded requests. The local copy keeps
    // the bytes alive for the view, which does not own them.
    const QByteArray body = http_.requests().at(n).body;
    return js::parseJson(QByteArrayView(body)).value.toMap();
}

} // namespace vamlor::test
