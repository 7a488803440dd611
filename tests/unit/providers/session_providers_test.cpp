/*
 * Tests that the session and sync status providers hand a newcomer the current state before later
 * changes. The fixture installs a fresh PharmacyAuth as the global instance for each test, and
 * signIn() fills it through a scripted login reply, so the session can change in the auth object
 * or through provider.set(). The session provider reports even an absent session to a new watcher
 * at once, whereas the sync provider stays silent until the engine has a status to replay.
 */
#include "core/auth/pharmacy_auth.h"
#include "core/auth/token_address_book.h"
#include "core/security/secret_hash.h"
#include "models/providers/pharmacy_session_provider.h"
#include "models/providers/sync_status_provider.h"
#include "support/api_test_base.h"

#include <QList>
#include <QObject>

#include <memory>

namespace vamlor::test {
namespace {

using auth::Pharmacy;
using models::PharmacySessionProvider;
using models::SyncStatusProvider;

class SessionProviders : public ApiTestBase
{
protected:
    void SetUp() override
    {
        ApiTestBase::SetUp();
        security::setSecretHashIterationsForTests(1000);
        auth::TokenAddressBook::clearForTests();
        auth_ = std::make_unique<auth::PharmacyAuth>();
        auth::PharmacyAuth::setInstance(auth_.get());
    }
    void TearDown() override
    {
        // A background task may still use the auth object, so all of them have to end before the
        // global instance is cleared and the object destroyed.
        spinUntil([] { return auth::PharmacyAuth::backgroundTasks() == 0; });
        waitIdle();
        auth::PharmacyAuth::setInstance(nullptr);
        auth_.reset();
        auth::TokenAddressBook::clearForTests();
        security::setSecretHashIterationsForTests(0);
        ApiTestBase::TearDown();
    }

    void signIn()
    {
        http_.script("POST", QStringLiteral("/pharmacy/login"),
                     FakeReply::json(200, R"({"token":"tok-1","pharmacy":{"id":7,"name":"النور"}})"));
        ASSERT_TRUE(settle(auth_->login(QStringLiteral("noor"), QStringLiteral("secret1"))).ok());
    }

    std::unique_ptr<auth::PharmacyAuth> auth_;
    QObject context_;
};

TEST_F(SessionProviders, FirstValueIsTheSessionsPharmacyWhenFirstRead)
{
    signIn();
    // As after the splash page restored a session without touching the provider.
    PharmacySessionProvider provider(*auth_);
    ASSERT_TRUE(provider.value());
    // The login reply carries the id as the number 7; the model holds it as text.
    EXPECT_EQ(provider.value()->id, QStringLiteral("7"));
}

TEST_F(SessionProviders, AWatcherGetsTheCurrentValueFirstThenEveryChange)
{
    PharmacySessionProvider provider(*auth_);
    QList<std::optional<Pharmacy>> seen;
    provider.watch(&context_, [&seen](const std::optional<Pharmacy> &p) { seen.append(p); });
    ASSERT_EQ(seen.size(), 1);
    EXPECT_FALSE(seen.at(0));

    signIn();
    ASSERT_EQ(seen.size(), 2);
    ASSERT_TRUE(seen.at(1));
    EXPECT_EQ(seen.at(1)->name, QStringLiteral("النور"));

    // The frame's sign-out writes none; writing the same value again is no change.
    provider.set(std::nullopt);
    // This second call must leave the count at 3: the initial empty value, the sign-in and the
    // first reset.
    provider.set(std::nullopt);
    ASSERT_EQ(seen.size(), 3);
    EXPECT_FALSE(seen.at(2));
}

TEST_F(SessionProviders, ALateSyncStatusListenerGetsTheLastStatusBeforeAnyNewOne)
{
    SyncStatusProvider provider(engine());
    QList<sync::SyncStatus> early;
    provider.watch(&context_, [&early](const sync::SyncStatus &s) { early.append(s); });
    EXPECT_TRUE(early.isEmpty()) << "nothing is replayed before the engine published a status";

    engine().start();
    waitIdle();
    connectivity_.change({QStringLiteral("none")});
    ASSERT_TRUE(engine().lastStatus());
    ASSERT_FALSE(engine().lastStatus()->online);

    QList<sync::SyncStatus> late;
    provider.watch(&context_, [&late](const sync::SyncStatus &s) { late.append(s); });
    ASSERT_EQ(late.size(), 1);
    EXPECT_FALSE(late.at(0).online);

    connectivity_.change({QStringLiteral("wifi")});
    waitIdle();
    // At least two, since the engine may publish more than one status after the reconnect; only
    // the last one is compared.
    ASSERT_GE(late.size(), 2);
    EXPECT_TRUE(late.last().online);
    EXPECT_EQ(early.last(), late.last());
}

} // namespace
} // namespace vamlor::test
