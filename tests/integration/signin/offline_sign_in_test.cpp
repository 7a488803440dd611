// The sign-in form against the cloud stand-in on the real network stack:
// after one on-line sign-in the owner can sign in with the stand-in stopped.

#include "core/auth/pharmacy_auth.h"
#include "core/sync/session_sync.h"
#include "core/sync/sync_engine.h"
#include "models/auth/pharmacy_login_form_model.h"
#include "models/auth/pharmacy_login_model.h"
#include "support/cloud_program_fixture.h"
#include "support/settle.h"

#include <gtest/gtest.h>

#include <memory>

using namespace vamlor;
using namespace vamlor::test;
using cloudsim::CloudSim;
using models::PharmacyLoginFormModel;
using models::PharmacyLoginModel;

namespace {

class SignInOnCloud : public CloudProgramFixture
{
protected:
    void SetUp() override
    {
        CloudProgramFixture::SetUp();
        if (HasFatalFailure())
            return;
        sim_.seedDemo();
        sync::SessionSync::syncSession = nullptr;
        sync::SessionSync::pullChanges = nullptr;
        sync::SessionSync::hydrateFromServer = nullptr;
        Start start;
        start.auth = true;
        start.sendTimeoutMs = sync::SyncEngine::Timing().sendTimeoutMs;
        startProgram(start);
        PharmacyLoginFormModel::setUsername(QString());
        PharmacyLoginFormModel::setPassword(QString());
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
