// Pharmacy sign-in and session restore on the real network stack against the
// cloud stand-in: once the owner has signed in on line, the books stay open
// when the cloud cannot be reached or answers only that it is in trouble.

#include "core/api/api_client.h"
#include "core/auth/pharmacy_auth.h"
#include "core/sync/sync_engine.h"
#include "support/cloud_program_fixture.h"
#include "support/settle.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace vamlor;
using namespace vamlor::test;
using cloudsim::CloudSim;
using cloudsim::FaultRule;

namespace {

// The tests compare these messages whole, so a refused password cannot pass for a missing first
// sign-in: both come back as an API error and differ in the text.
const QString kWrongCredentials = QStringLiteral("اسم المستخدم أو كلمة المرور غير صحيحة.");
const QString kFirstLogin = QStringLiteral(
    "لا يوجد اتصال بالخادم — أول تسجيل دخول لهذه الصيدلية على هذا الجهاز يحتاج اتصالاً بالإنترنت، وبعدها يعمل "
    "التطبيق بدونه.");
const QString kUser = QStringLiteral("noor");
const QString kPassword = QStringLiteral("secret123");

// Ids handed to notePurge, in call order. The list outlives a single test, so a test that reads it
// clears it first.
QStringList g_purged;

// Takes the id by value, so the coroutine frame holds its own copy.
QCoro::Task<> notePurge(QString pharmacyId)
{
    g_purged << pharmacyId;
    co_return;
}

// One way for the cloud to be out of reach.
struct Outage
{
    const char *name;
    // Runs when the test chooses, after whatever had to succeed on line.
    std::function<void(CloudSim &)> begin;
};

class AuthOnCloud : public CloudProgramFixture
{
protected:
    void SetUp() override
    {
        CloudProgramFixture::SetUp();
        // A fatal assertion in the base SetUp leaves only that function, so without this check the
        // program would be started on a half-built fixture.
        if (HasFatalFailure())
            return;
        Start start;
        start.auth = true;
        startProgram(start);
        js::Record profile;
        profile.insert(QStringLiteral("name"), QStringLiteral("صيدلية النور"));
        profile.insert(QStringLiteral("city"), QStringLiteral("حلب"));
        pharmacy_ = sim_.addPharmacy(kUser, kPassword, profile);
    }

    // Uses EXPECT because ASSERT needs a function returning void. After a failed sign-in the
    // caller gets a default Pharmacy and runs on.
    auth::Pharmacy signInOnline()
    {
        const auto signedIn = settle(auth_->login(kUser, kPassword));
        EXPECT_TRUE(signedIn.ok()) << (signedIn.apiError() ? signedIn.apiError()->message().toStdString()
                                                           : "");
        return signedIn.value.value_or(auth::Pharmacy{});
    }

    QString pharmacy_;
};

class CloudDown : public AuthOnCloud, public ::testing::WithParamInterface<Outage>
{
};

TEST_P(CloudDown, TheOwnerSignsInWithTheRightPasswordOnly)
{
    const QString token = [this] {
        signInOnline();
        return auth_->currentToken().value_or(QString());
    }();
    // A missing token has become an empty string by now; asking the simulator before the outage
    // makes sure the comparison at the end is with a real one.
    ASSERT_TRUE(sim_.isTokenValid(token));
    // Restarting between sign-in and outage makes the later logins depend on what outlived the
    // running program.
    restartProgram();
    GetParam().begin(sim_);

    // One character off the right password. It goes first because a successful login would set the
    // pharmacy that must still be absent here.
    const auto wrong = settle(auth_->login(kUser, QStringLiteral("secret124")));
    ASSERT_TRUE(wrong.apiError());
    EXPECT_EQ(wrong.apiError()->message(), kWrongCredentials);
    EXPECT_EQ(auth_->pharmacy(), std::nullopt);

    // Spaces and capitals must not matter: " NOOR " has to find the sign-in made as "noor".
    const auto right = settle(auth_->login(QStringLiteral(" NOOR "), kPassword));
    ASSERT_TRUE(right.ok()) << (right.apiError() ? right.apiError()->message().toStdString() : "");
    EXPECT_EQ(right.value->id, pharmacy_);
    EXPECT_EQ(right.value->name, QStringLiteral("صيدلية النور"));
    EXPECT_EQ(auth_->currentToken(), token);
}

TEST_P(CloudDown, ALoggedOutOwnerResumesTheParkedSession)
{
    signInOnline();
    // Read before clearSession, since parkSession has to be given the token.
    const QString token = auth_->currentToken().value_or(QString());
    ASSERT_TRUE(settle(auth_->clearSession()).ok());
    const auto parked = settle(auth_->parkSession(pharmacy_, token));
    ASSERT_TRUE(parked.ok() && *parked.value);
    restartProgram();
    GetParam().begin(sim_);

    const auto right = settle(auth_->login(kUser, kPassword));
    ASSERT_TRUE(right.ok()) << (right.apiError() ? right.apiError()->message().toStdString() : "");
    EXPECT_EQ(auth_->currentToken(), token);
}

TEST_P(CloudDown, TheStoredSessionIsRestoredFromTheLastAnswer)
{
    const auth::Pharmacy signedIn = signInOnline();
    // Leaves a successful on-line restore behind for the off-line one to fall back on.
    const auto online = settle(auth_->restoreSession());
    ASSERT_TRUE(online.ok() && online.value->has_value());
    restartProgram();
    GetParam().begin(sim_);

    const auto restored = settle(auth_->restoreSession());
    ASSERT_TRUE(restored.ok());
    // Two levels: the call can succeed and still hold no pharmacy, so this is checked before the
    // value is dereferenced.
    ASSERT_TRUE(restored.value->has_value());
    EXPECT_EQ((*restored.value)->id, signedIn.id);
    EXPECT_EQ((*restored.value)->city, QStringLiteral("حلب"));
    EXPECT_TRUE(auth_->currentToken().has_value());
}

TEST_P(CloudDown, TheFirstSignInOnThisComputerNeedsTheCloud)
{
    GetParam().begin(sim_);
    const auto first = settle(auth_->login(kUser, kPassword));
    ASSERT_TRUE(first.apiError());
    EXPECT_EQ(first.apiError()->message(), kFirstLogin);
    // Holds for the 503 and 502 cases too, where the server did answer.
    EXPECT_TRUE(first.apiError()->offline());
}

// Each outage runs through all four CloudDown tests, twelve cases in all. The faults are set with
// always(), so repeating a request does not get past them.
INSTANTIATE_TEST_SUITE_P(
    Table, CloudDown,
    ::testing::Values(
        Outage{"no_answer", [](CloudSim &sim) { sim.setOffline(true); }},
        Outage{"unavailable_503", [](CloudSim &sim) { sim.addFault(FaultRule::answer(503).always()); }},
        Outage{
            "bad_gateway_502_page",
            [](CloudSim &sim) {
                // An HTML body, so the error has to be recognised without a JSON answer to read.
                sim.addFault(
                    FaultRule::answerRaw(502, "<html><body>Bad Gateway</body></html>", "text/html").always());
            }}),
    vamlor::test::CaseName());

TEST_F(AuthOnCloud, AnOwnerSignInAfterAnotherPharmacyPurgesAndRevokesTheIdleOne)
{
    signInOnline();
    const QString first = auth_->currentToken().value_or(QString());
    const QString other = sim_.addPharmacy(QStringLiteral("shifa"), QStringLiteral("shifa1234"));
    g_purged.clear();
    auth::PharmacyAuth::purgeLocalPharmacy = &notePurge;

    const auto second = settle(auth_->login(QStringLiteral("shifa"), QStringLiteral("shifa1234")));
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(second.value->id, other);
    // Waits for the revocation, which may land after login has returned.
    ASSERT_TRUE(spinUntil([&] { return !sim_.isTokenValid(first); }));
    // Exactly one purge, of the first pharmacy; the one just signed in is not in the list.
    EXPECT_EQ(g_purged, QStringList{pharmacy_});
    EXPECT_TRUE(sim_.isTokenValid(auth_->currentToken().value_or(QString())));
}

} // namespace
