// The sign-in form against the cloud stand-in on the real network stack:
// after one on-line sign-in the owner can sign in with the stand-in stopped.

#include "cloud_sim.h"
#include "core/api/api_client.h"
#include "core/auth/pharmacy_auth.h"
#include "core/auth/token_address_book.h"
#include "core/db/local_db.h"
#include "core/security/device_identity.h"
#include "core/security/secret_hash.h"
#include "core/settings/local_prefs.h"
#include "core/sync/outbox.h"
#include "core/sync/outbox_store.h"
#include "core/sync/session_sync.h"
#include "core/sync/sync_engine.h"
#include "models/auth/pharmacy_login_form_model.h"
#include "models/auth/pharmacy_login_model.h"
#include "support/fake_connectivity.h"
#include "support/settle.h"
#include "support/temp_data_folder.h"

#include <gtest/gtest.h>

#include <memory>

using namespace vamlor;
using namespace vamlor::test;
using cloudsim::CloudSim;
using models::PharmacyLoginFormModel;
using models::PharmacyLoginModel;

namespace {

class SignInOnCloud : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_GT(sim_.start(0), 0);
        sim_.seedDemo();
        qputenv("VAMLOR_API_BASE_URL", sim_.baseUrl().toUtf8());
        security::setSecretHashIterationsForTests(1000);
        resetStorage();
        sync::SessionSync::syncSession = nullptr;
        sync::SessionSync::pullChanges = nullptr;
        sync::SessionSync::hydrateFromServer = nullptr;
        client_ = std::make_unique<api::ApiClient>(api::ApiClient::instance().wiring());
        api::ApiClient::Timeouts limits;
        limits.connectMs = 2000;
        limits.receiveMs = 2000;
        limits.queueWaitMs = 2000;
        client_->setTimeouts(limits);
        api::ApiClient::setInstance(client_.get());
        engine_ = std::make_unique<sync::SyncEngine>();
        engine_->setConnectivity(&connectivity_);
        sync::SyncEngine::setInstance(engine_.get());
        sync::Outbox::current().open();
        auth_ = std::make_unique<auth::PharmacyAuth>();
        auth::PharmacyAuth::setInstance(auth_.get());
        PharmacyLoginFormModel::setUsername(QString());
        PharmacyLoginFormModel::setPassword(QString());
    }

    void TearDown() override
    {
        EXPECT_TRUE(spinUntil([] { return auth::PharmacyAuth::backgroundTasks() == 0; }));
        EXPECT_TRUE(spinUntil([this] { return !engine_->isDraining(); }));
        engine_->stop();
        auth::PharmacyAuth::setInstance(nullptr);
        sync::SyncEngine::setInstance(nullptr);
        api::ApiClient::setInstance(nullptr);
        api::ApiClient::tokenBaseUrl = nullptr;
        auth::TokenAddressBook::clearForTests();
        settle(settings::LocalPrefs::instance().flush());
        auth_.reset();
        engine_.reset();
        client_.reset();
        resetStorage();
        sim_.stop();
        security::setSecretHashIterationsForTests(0);
        qunsetenv("VAMLOR_API_BASE_URL");
    }

    static void resetStorage()
    {
        db::LocalDb::resetForTests();
        sync::OutboxStore::resetForTests();
        settings::LocalPrefs::resetForTests();
        security::DeviceIdentity::resetForTests();
    }

    // Types into a fresh form of a fresh page and submits; the locations the
    // page asked for.
    QStringList signIn(const QString &username, const QString &password, std::optional<QString> &error)
    {
        PharmacyLoginModel page;
        QStringList went;
        QObject::connect(&page, &PharmacyLoginModel::navigateTo, [&went](const QString &l) { went << l; });
        std::unique_ptr<PharmacyLoginFormModel> form(page.makeLoginForm(nullptr));
        PharmacyLoginFormModel::setUsername(username);
        PharmacyLoginFormModel::setPassword(password);
        EXPECT_TRUE(settle(form->submit()).ok());
        error = form->error();
        return went;
    }

    TempDataFolder folder_;
    CloudSim sim_;
    FakeConnectivity connectivity_;
    std::unique_ptr<api::ApiClient> client_;
    std::unique_ptr<sync::SyncEngine> engine_;
    std::unique_ptr<auth::PharmacyAuth> auth_;
};

TEST_F(SignInOnCloud, AfterOneOnlineSignInTheOwnerSignsInWithTheCloudStopped)
{
    std::optional<QString> error;
    EXPECT_EQ(signIn(QStringLiteral("demo"), QStringLiteral("demo1234"), error),
              QStringList{QStringLiteral("/app/dashboard")});
    EXPECT_EQ(error, std::nullopt);

    sim_.stop();
    EXPECT_TRUE(signIn(QStringLiteral("demo"), QStringLiteral("wrong-pass"), error).isEmpty());
    EXPECT_EQ(error, QStringLiteral("اسم المستخدم أو كلمة المرور غير صحيحة."));

    // The password is taken exactly as typed: a trailing blank makes another
    // password. The name is trimmed.
    EXPECT_TRUE(signIn(QStringLiteral("demo"), QStringLiteral("demo1234 "), error).isEmpty());
    EXPECT_EQ(error, QStringLiteral("اسم المستخدم أو كلمة المرور غير صحيحة."));
    EXPECT_EQ(signIn(QStringLiteral(" demo "), QStringLiteral("demo1234"), error),
              QStringList{QStringLiteral("/app/dashboard")});
    EXPECT_EQ(error, std::nullopt);
    ASSERT_TRUE(auth::PharmacyAuth::instance().pharmacy());
}

TEST_F(SignInOnCloud, TheFirstSignInOnThisComputerNeedsTheCloud)
{
    sim_.stop();
    std::optional<QString> error;
    EXPECT_TRUE(signIn(QStringLiteral("demo"), QStringLiteral("demo1234"), error).isEmpty());
    EXPECT_EQ(error, QStringLiteral("لا يوجد اتصال بالخادم — أول تسجيل دخول لهذه الصيدلية على هذا الجهاز يحتاج "
                                    "اتصالاً بالإنترنت، وبعدها يعمل التطبيق بدونه."));
}

} // namespace
