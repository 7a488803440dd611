// The till password: checked here when this computer holds its hash, by the
// server during a staff session (only over a secure channel), refused when
// neither is possible.

#include "admin_fixture.h"

#include "acc/acc_remote.h"
#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/js/js_values.h"
#include "support/pool_hold.h"
#include "support/settle.h"

#include <stdexcept>

using namespace vamlor;
using namespace vamlor::test;
using js::Record;
using js::Value;

namespace {

const Value kTillPid(1);

// Only the till check is used; every other call is a test error.
class FakeRemote final : public acc::AccRemote
{
public:
    // Offline ends the call with an exception instead of an answer, so callers can be tested for
    // telling "the server said no" apart from "the server could not be asked".
    enum class Mode { Yes, No, Offline };
    Mode mode = Mode::Yes;
    QStringList asked;

    QCoro::Task<bool> verifyTillPassword(QString password) override
    {
        // The input is recorded before the mode is looked at, so a call that ends in the offline
        // error is still counted in asked.
        asked.append(password);
        // The co_return below makes this function a coroutine, so the exception is kept in the
        // task and reaches the caller when it awaits, as a failed request would.
        if (mode == Mode::Offline)
            throw api::ApiException(QStringLiteral("offline"), std::nullopt, js::jsUndefined(), true);
        co_return mode == Mode::Yes;
    }
    // Without a co_ keyword this is a plain function that throws at the call itself, before any
    // task exists. The other stubs below work the same way.
    QCoro::Task<js::Record> changes(qint64) override { throw std::logic_error("unused"); }
    QCoro::Task<QList<js::Record>> pharmacyDataList(QString) override { throw std::logic_error("unused"); }
    QCoro::Task<std::pair<QList<js::Record>, int>> listCustomersPage(int) override
    {
        throw std::logic_error("unused");
    }
    QCoro::Task<std::optional<QString>> deviceCode(QString) override { throw std::logic_error("unused"); }
    QCoro::Task<std::optional<qint64>> nextCounter(QString, qint64) override
    {
        throw std::logic_error("unused");
    }
    QCoro::Task<js::Value> createCustomer(js::Record) override { throw std::logic_error("unused"); }
    QCoro::Task<> updateCustomer(QString, js::Record) override { throw std::logic_error("unused"); }
    QCoro::Task<> deleteCustomer(QString) override { throw std::logic_error("unused"); }
};

class TillPassword : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        // An https base address lets the channel check pass by default, so tests that bind the
        // remote reach it unless they change the address.
        qputenv("VAMLOR_API_BASE_URL", "https://api.test/api");
        api::ApiClient::setInstance(&client_);
    }
    void TearDown() override
    {
        // The global instance pointer refers to a member of this fixture, so it must be cleared
        // before the fixture is destroyed.
        api::ApiClient::setInstance(nullptr);
        qunsetenv("VAMLOR_API_BASE_URL");
        StoreTest::TearDown();
    }
    // The variable must be set before the reset, because the client keeps the address it was built
    // with and does not follow later changes to the environment.
    void useBaseUrl(const char *url)
    {
        qputenv("VAMLOR_API_BASE_URL", url);
        client_.resetClient();
    }
    // A staff session: the hash is held back from this computer.
    void holdBack()
    {
        Record s;
        s.insert(QLatin1StringView("tillPasswordHash"), QString());
        // This flag is what still says that a password exists once the hash is empty. Without it
        // the settings would look like those of a till that has no password, where every input
        // passes.
        s.insert(QLatin1StringView("tillPasswordSet"), true);
        db().saveSettings(kTillPid, s);
    }
    // Goes through the plain tillPassword key, so saveSettings does the hashing. Tests that need a
    // particular stored form write tillPasswordHash directly instead.
    void setPassword(const QString &password)
    {
        Record s;
        s.insert(QLatin1StringView("tillPassword"), password);
        db().saveSettings(kTillPid, s);
    }
    QString storedHash()
    {
        return db().getSettings(kTillPid).value(QLatin1StringView("tillPasswordHash")).toString();
    }

    // Takes its wiring from the instance in place while the fixture is being constructed, which is
    // before SetUp puts this client in its place.
    api::ApiClient client_{api::ApiClient::instance().wiring()};
    // SetUp does not bind this to the database. A test that wants the server asked points
    // db().remote at it.
    FakeRemote remote_;
};

TEST_F(TillPassword, WithoutAPasswordEveryInputPasses)
{
    EXPECT_FALSE(db().hasTillPassword(kTillPid));
    EXPECT_TRUE(db().verifyTillPassword(kTillPid, QStringLiteral("anything")));
    EXPECT_TRUE(db().verifyTillPassword(kTillPid, QString()));
}

TEST_F(TillPassword, StoredHashDecidesLocally)
{
    setPassword(QStringLiteral("1234"));
    EXPECT_TRUE(db().hasTillPassword(kTillPid));
    EXPECT_TRUE(db().verifyTillPassword(kTillPid, QStringLiteral("1234")));
    EXPECT_FALSE(db().verifyTillPassword(kTillPid, QStringLiteral("4321")));
    // The result has two layers: got.ok() tells whether the task itself finished, and the OpResult
    // inside carries the outcome of the check. Both are read before the answer is trusted.
    const auto got = settle(db().verifyTillPasswordAsync(kTillPid, QStringLiteral("1234")));
    ASSERT_TRUE(got.ok());
    EXPECT_TRUE(got.value->value());
    EXPECT_TRUE(remote_.asked.isEmpty());
}

TEST_F(TillPassword, OldFormHashIsReplacedAfterAGoodCheckOnly)
{
    const QString old = legacyHash(QStringLiteral("1234"));
    Record s;
    s.insert(QLatin1StringView("tillPasswordHash"), old);
    db().saveSettings(kTillPid, s);

    // The wrong input has to come first. Once a good check has replaced the hash, the old form is
    // gone and a failed check could no longer be shown to leave it alone.
    EXPECT_FALSE(db().verifyTillPassword(kTillPid, QStringLiteral("0000")));
    EXPECT_EQ(storedHash(), old);
    EXPECT_TRUE(db().verifyTillPassword(kTillPid, QStringLiteral("1234")));
    EXPECT_NE(storedHash(), old);
    EXPECT_FALSE(security::secretNeedsUpgrade(storedHash()));
    // This second good check runs against the replacement hash, which proves that the upgrade
    // stored a hash of the same password.
    EXPECT_TRUE(db().verifyTillPassword(kTillPid, QStringLiteral("1234")));
}

// The interface thread awaits the check; the key derivation runs on a pool
// thread, so the check cannot be over before the pool has done its work.
struct AsyncLocalCase
{
    const char *name;
    bool oldForm; // the stored hash is the single-round form of "1234"
    const char *input;
    bool expected;
    bool upgraded; // the stored hash is replaced
};

class TillLocalAsync : public TillPassword, public ::testing::WithParamInterface<AsyncLocalCase>
{
};

TEST_P(TillLocalAsync, DerivesTheKeyOffTheCallingThread)
{
    const AsyncLocalCase &c = GetParam();
    if (c.oldForm) {
        Record s;
        s.insert(QLatin1StringView("tillPasswordHash"), legacyHash(QStringLiteral("1234")));
        db().saveSettings(kPid, s);
    } else {
        setPassword(QStringLiteral("1234"));
    }
    // Read before the check starts, because the comparison at the end tells an upgraded hash from
    // an untouched one only by the text having changed.
    const QString before = storedHash();

    // The pool is held before the task is created. Otherwise a fast derivation could finish before
    // isReady() is read, and the test would pass or fail by timing.
    PoolHold hold;
    QCoro::Task<acc::OpResult<bool>> check = db().verifyTillPasswordAsync(kPid, QString::fromUtf8(c.input));
    EXPECT_FALSE(check.isReady());
    hold.release();
    const auto got = settle(std::move(check));
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(got.value->value(), c.expected);
    // Only old_form_right expects a change: the input is right and the stored form is old. A right
    // input on a current hash and a wrong input on either form leave the text as it was.
    EXPECT_EQ(storedHash() != before, c.upgraded);
    EXPECT_TRUE(remote_.asked.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, TillLocalAsync,
                         ::testing::Values(AsyncLocalCase{"right", false, "1234", true, false},
                                           AsyncLocalCase{"wrong", false, "4321", false, false},
                                           AsyncLocalCase{"old_form_right", true, "1234", true, true},
                                           AsyncLocalCase{"old_form_wrong", true, "0000", false, false}),
                         vamlor::test::CaseName());

TEST_F(TillPassword, PasswordChangedDuringTheCheckIsNotOverwrittenByTheUpgrade)
{
    Record s;
    s.insert(QLatin1StringView("tillPasswordHash"), legacyHash(QStringLiteral("1234")));
    db().saveSettings(kPid, s);

    PoolHold hold;
    QCoro::Task<acc::OpResult<bool>> check = db().verifyTillPasswordAsync(kPid, QStringLiteral("1234"));
    // The check has already started against the hash of "1234" and is waiting for the pool, so
    // this save lands between its start and its upgrade step.
    setPassword(QStringLiteral("5678"));
    hold.release();
    ASSERT_TRUE(settle(std::move(check)).ok());
    // The upgrade may write only if the hash it checked is still the stored one. Were it to write
    // blindly, the hash of "1234" would return, and both of these expectations would fail.
    EXPECT_TRUE(db().verifyTillPassword(kPid, QStringLiteral("5678")));
    EXPECT_FALSE(db().verifyTillPassword(kPid, QStringLiteral("1234")));
}

TEST_F(TillPassword, HeldBackHashRefusesEveryLocalInput)
{
    // The set flag without a hash must count as "cannot tell here" and be refused. The synchronous
    // check has no way to ask the server, so even the right password fails.
    holdBack();
    EXPECT_TRUE(db().hasTillPassword(kTillPid));
    EXPECT_FALSE(db().verifyTillPassword(kTillPid, QStringLiteral("1234")));
    EXPECT_FALSE(db().verifyTillPassword(kTillPid, QString()));
}

// When error is set the test compares only the message and returns, so expected has no effect in
// those rows.
struct ServerCase
{
    const char *name;
    bool bound;
    FakeRemote::Mode mode;
    bool expected;
    const char *error; // nullptr: no error
};

class TillServerCheck : public TillPassword, public ::testing::WithParamInterface<ServerCase>
{
};

TEST_P(TillServerCheck, AsksTheServerDuringAStaffSession)
{
    holdBack();
    remote_.mode = GetParam().mode;
    // A null remote stands for a computer with no server binding. It must give the same message as
    // an unreachable server, not a plain "wrong password".
    db().remote = GetParam().bound ? &remote_ : nullptr;
    const auto got = settle(db().verifyTillPasswordAsync(kTillPid, QStringLiteral("1234")));
    if (GetParam().error) {
        // Even with the remote throwing, the task must end normally: verifyTillPasswordAsync turns
        // the exception into an error message inside the OpResult.
        ASSERT_TRUE(got.ok());
        EXPECT_EQ(got.value->msg(), QString::fromUtf8(GetParam().error));
        return;
    }
    ASSERT_TRUE(got.ok());
    ASSERT_TRUE(got.value->isOk()) << got.value->msg().toStdString();
    EXPECT_EQ(got.value->value(), GetParam().expected);
    // Comparing the whole list shows that the server was asked exactly once and was given the
    // input unchanged.
    EXPECT_EQ(remote_.asked, QStringList{QStringLiteral("1234")});
}

INSTANTIATE_TEST_SUITE_P(
    Staff, TillServerCheck,
    ::testing::Values(ServerCase{"server_accepts", true, FakeRemote::Mode::Yes, true, nullptr},
                      ServerCase{"server_refuses", true, FakeRemote::Mode::No, false, nullptr},
                      ServerCase{"server_unreachable", true, FakeRemote::Mode::Offline, false,
                                 "تعذّر التحقق من كلمة المرور — يلزم اتصال بالإنترنت"},
                      ServerCase{"no_remote_binding", false, FakeRemote::Mode::Yes, false,
                                 "تعذّر التحقق من كلمة المرور — يلزم اتصال بالإنترنت"}),
    vamlor::test::CaseName());

TEST_F(TillPassword, PasswordIsNeverSentOverPlainHttp)
{
    holdBack();
    // The remote is bound and would answer yes, so an empty asked list at the end means that the
    // channel check stopped the call.
    db().remote = &remote_;
    // A plain http override of a remote host is not even used as the address.
    useBaseUrl("http://api.example.com/api");
    EXPECT_TRUE(client_.baseUrl().startsWith(QStringLiteral("https://"))) << client_.baseUrl().toStdString();
    // Should an http address reach the client all the same, the check refuses it.
    ASSERT_FALSE(acc::AccountingDB::tillPasswordChannelSecure(QStringLiteral("http://api.example.com/api")));
    remote_.asked.clear();
    api::ApiClient plain{api::ApiClient::instance().wiring()};
    api::ApiClient::setInstance(&plain);
    qputenv("VAMLOR_API_BASE_URL", "http://127.0.0.1:18080/api");
    plain.resetClient();
    // The client keeps the address it was built with; the override moved on.
    ASSERT_EQ(plain.baseUrl(), QStringLiteral("http://127.0.0.1:18080/api"));
    qputenv("VAMLOR_API_BASE_URL", "http://127.0.0.2:18080/api");
    const auto got = settle(db().verifyTillPasswordAsync(kTillPid, QStringLiteral("1234")));
    // The instance is put back before the assertions, since a failing ASSERT returns at once and
    // plain is destroyed when the test body ends.
    api::ApiClient::setInstance(&client_);
    ASSERT_TRUE(got.ok());
    EXPECT_EQ(got.value->msg(),
              QStringLiteral("تعذّر التحقق من كلمة المرور — الاتصال بالخادم غير آمن (يلزم https)"));
    EXPECT_TRUE(remote_.asked.isEmpty());
}

TEST_F(TillPassword, LoopbackStandInIsAskedOverHttp)
{
    holdBack();
    db().remote = &remote_;
    useBaseUrl("http://127.0.0.1:18080/api");
    const auto got = settle(db().verifyTillPasswordAsync(kTillPid, QStringLiteral("1234")));
    ASSERT_TRUE(got.ok());
    // The held-back hash refuses every local input, so a true result can only have come from the
    // remote.
    EXPECT_TRUE(got.value->value());
}

struct ChannelCase
{
    const char *name;
    const char *env; // nullptr: unset
    const char *url;
    bool secure;
};

// Needs no store: the function under test is static and is given the address, so the environment
// variable is the only state to set and clean up.
class TillChannel : public ::testing::TestWithParam<ChannelCase>
{
protected:
    void TearDown() override { qunsetenv("VAMLOR_API_BASE_URL"); }
};

TEST_P(TillChannel, OnlySecureOrOverriddenLoopback)
{
    if (GetParam().env)
        qputenv("VAMLOR_API_BASE_URL", GetParam().env);
    else
        qunsetenv("VAMLOR_API_BASE_URL");
    EXPECT_EQ(acc::AccountingDB::tillPasswordChannelSecure(QString::fromUtf8(GetParam().url)),
              GetParam().secure);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, TillChannel,
    ::testing::Values(
        ChannelCase{"https", nullptr, "https://cloud.example.com/api", true},
        ChannelCase{"https_upper_scheme", nullptr, "HTTPS://cloud.example.com/api", true},
        ChannelCase{"http_remote", nullptr, "http://cloud.example.com/api", false},
        ChannelCase{"http_remote_even_when_overridden", "http://cloud.example.com/api",
                    "http://cloud.example.com/api", false},
        ChannelCase{"loopback_without_override", nullptr, "http://127.0.0.1:8080/api", false},
        ChannelCase{"loopback_override", "http://127.0.0.1:8080/api", "http://127.0.0.1:8080/api", true},
        ChannelCase{"localhost_override", "http://localhost:8080", "http://localhost:8080", true},
        ChannelCase{"loopback_other_than_override", "http://127.0.0.1:1/api", "http://127.0.0.1:8080/api",
                    false},
        ChannelCase{"no_host", nullptr, "https:///api", false}, ChannelCase{"empty", nullptr, "", false}),
    vamlor::test::CaseName());

} // namespace
