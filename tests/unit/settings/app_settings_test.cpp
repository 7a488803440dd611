/*
 * Pins which server address AppSettings uses: the environment override if acceptable, then the
 * stored preference if acceptable, then the built-in default. The sources have different rules. An
 * override may use plain http for loopback hosts, while a stored address must be https and must
 * not be loopback. Typed addresses are trimmed and checked before they are stored, and a refused
 * one leaves the earlier value in place. The fixture clears the environment variable before each
 * test and puts it back afterwards.
 */
#include "core/settings/app_settings.h"

#include "core/settings/invalid_api_base_url.h"
#include "core/settings/local_prefs.h"
#include "support/temp_data_folder.h"

#include <QCoro/QCoroTask>
#include <gtest/gtest.h>

namespace vamlor::settings {
namespace {

const QString kDefault = QStringLiteral("https://api.vamlor.app/api");
const QString kRefusal = QStringLiteral("عنوان الخادم غير صالح: يجب أن يبدأ بـ https:// ويتضمن اسم الخادم");

// Runs every test without the environment override, whatever the shell has.
class AppSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        savedOverride_ = qgetenv("VAMLOR_API_BASE_URL");
        // Kept apart from the value because qgetenv returns an empty array both for an unset
        // variable and for an empty one.
        hadOverride_ = qEnvironmentVariableIsSet("VAMLOR_API_BASE_URL");
        qunsetenv("VAMLOR_API_BASE_URL");
    }
    // Runs after each test, including those that set the variable themselves, so no override leaks
    // into the next one.
    void TearDown() override
    {
        if (hadOverride_)
            qputenv("VAMLOR_API_BASE_URL", savedOverride_);
        else
            qunsetenv("VAMLOR_API_BASE_URL");
    }

    // The order of these three members matters: prefs_ takes its path from folder_, and settings_
    // keeps a pointer to prefs_.
    test::TempDataFolder folder_;
    LocalPrefs prefs_{folder_.filePath(QStringLiteral("prefs.json"))};
    AppSettings settings_{&prefs_};

private:
    QByteArray savedOverride_;
    bool hadOverride_ = false;
};

struct LoopbackCase
{
    const char *name;
    QString url;
    bool loopback;
};

// No fixture is needed, since isLoopback is static and judges nothing but the text it gets.
class LoopbackTest : public ::testing::TestWithParam<LoopbackCase>
{
};

TEST_P(LoopbackTest, HostIsExactlyALoopbackName)
{
    EXPECT_EQ(AppSettings::isLoopback(GetParam().url), GetParam().loopback);
}

INSTANTIATE_TEST_SUITE_P(
    Urls, LoopbackTest,
    ::testing::Values(LoopbackCase{"Localhost", "http://localhost:8080/api", true},
                      LoopbackCase{"LocalhostUpperCase", "https://LOCALHOST/api", true},
                      LoopbackCase{"Ipv4", "https://127.0.0.1/api", true},
                      LoopbackCase{"Ipv6WithPortAndPath", "http://[::1]:3000/api/v1", true},
                      LoopbackCase{"Ipv6Bare", "https://[::1]", true},
                      LoopbackCase{"OtherLoopbackAddress", "http://127.0.0.2/api", false},
                      LoopbackCase{"Ipv6Other", "http://[::2]/api", false},
                      LoopbackCase{"LocalhostAsSubdomain", "https://localhost.example.com", false},
                      LoopbackCase{"BareWord", "localhost", false},
                      LoopbackCase{"Public", "https://api.example.com/api", false},
                      LoopbackCase{"Empty", "", false}),
    vamlor::test::CaseName());

struct StoredUrlCase
{
    const char *name;
    // With no value the preference is never written, unlike the case that stores only spaces.
    std::optional<QString> stored;
    QString used;
};

class StoredUrlTest : public AppSettingsTest, public ::testing::WithParamInterface<StoredUrlCase>
{
};

TEST_P(StoredUrlTest, UsesTheStoredHttpsAddressElseTheBuiltInOne)
{
    if (GetParam().stored)
        prefs_.write(QStringLiteral("app_api_base_url"), *GetParam().stored);
    EXPECT_EQ(settings_.apiBaseUrl(), GetParam().used);
}

// Loopback addresses give way to the default even with https, so a leftover development address is
// not used. Blanks and a line break around a good address are removed, but nothing else is
// changed: the address without a path gets none added.
INSTANTIATE_TEST_SUITE_P(
    Stored, StoredUrlTest,
    ::testing::Values(
        StoredUrlCase{"Nothing", std::nullopt, kDefault}, StoredUrlCase{"OnlySpaces", "   ", kDefault},
        StoredUrlCase{"Localhost", "http://localhost:8080/api", kDefault},
        StoredUrlCase{"LoopbackHttps", "https://127.0.0.1:8443/api", kDefault},
        StoredUrlCase{"Ipv6Loopback", "https://[::1]:9000/x/y", kDefault},
        StoredUrlCase{"SpacesAround", "  https://pharm.example.com/api \n", "https://pharm.example.com/api"},
        StoredUrlCase{"KeptAsTyped", "https://pharm.example.com:8443", "https://pharm.example.com:8443"},
        // Older versions stored any text; tokens must not follow it.
        StoredUrlCase{"PlainHttp", "http://pharm.example.com/api", kDefault},
        StoredUrlCase{"NoScheme", "pharm.example.com/api", kDefault},
        StoredUrlCase{"NoHost", "https:///api", kDefault}),
    vamlor::test::CaseName());

struct TypedUrlCase
{
    const char *name;
    QString typed;
    std::optional<QString> stored; // none: refused
};

class SetUrlTest : public AppSettingsTest, public ::testing::WithParamInterface<TypedUrlCase>
{
};

TEST_P(SetUrlTest, StoresTrimmedHttpsAddressesAndRefusesTheRest)
{
    // An earlier address is stored first, so that a refusal can be shown to leave it alone.
    prefs_.write(QStringLiteral("app_api_base_url"), QStringLiteral("https://before.example.com"));
    if (GetParam().stored) {
        QCoro::waitFor(settings_.setApiBaseUrl(GetParam().typed));
        EXPECT_EQ(prefs_.readNow(QStringLiteral("app_api_base_url")), GetParam().stored);
        // The validator returns the message to show, so no value means that the address is
        // accepted.
        EXPECT_EQ(AppSettings::validateApiBaseUrl(GetParam().typed), std::nullopt);
    } else {
        // The exception leaves the coroutine through waitFor. Reaching the line after it means
        // that the address was taken, and an exception of another type is not caught here and
        // fails the test.
        try {
            QCoro::waitFor(settings_.setApiBaseUrl(GetParam().typed));
            ADD_FAILURE() << "accepted";
        } catch (const InvalidApiBaseUrl &error) {
            EXPECT_EQ(error.message(), kRefusal);
        }
        EXPECT_EQ(prefs_.readNow(QStringLiteral("app_api_base_url")),
                  QStringLiteral("https://before.example.com"));
        EXPECT_EQ(AppSettings::validateApiBaseUrl(GetParam().typed), kRefusal);
    }
}

// The upper-case scheme is accepted and stored as typed, so the scheme is compared without regard
// to case but not rewritten. An https address with no host is refused, whether or not a path
// follows.
INSTANTIATE_TEST_SUITE_P(
    Typed, SetUrlTest,
    ::testing::Values(
        TypedUrlCase{"Https", "https://pharm.example.com/api", "https://pharm.example.com/api"},
        TypedUrlCase{"HttpsTrimmed", "  https://pharm.example.com/api  ", "https://pharm.example.com/api"},
        TypedUrlCase{"HttpsUpperScheme", "HTTPS://pharm.example.com", "HTTPS://pharm.example.com"},
        TypedUrlCase{"Http", "http://pharm.example.com/api", std::nullopt},
        TypedUrlCase{"Ftp", "ftp://pharm.example.com", std::nullopt},
        TypedUrlCase{"NoScheme", "pharm.example.com", std::nullopt},
        TypedUrlCase{"SchemeOnly", "https://", std::nullopt},
        TypedUrlCase{"NoHost", "https:///api", std::nullopt}, TypedUrlCase{"Empty", "", std::nullopt},
        TypedUrlCase{"Spaces", "   ", std::nullopt}),
    vamlor::test::CaseName());

TEST_F(AppSettingsTest, EnvironmentOverrideWinsAsItIs)
{
    prefs_.write(QStringLiteral("app_api_base_url"), QStringLiteral("https://pharm.example.com/api"));
    // The same settings object is asked again after each change, so the variable must be read on
    // every call and not once at construction.
    qputenv("VAMLOR_API_BASE_URL", "http://127.0.0.1:5555/api");
    EXPECT_EQ(settings_.apiBaseUrl(), QStringLiteral("http://127.0.0.1:5555/api"));
    // A variable that is set but empty counts as no override, and the stored address applies
    // again.
    qputenv("VAMLOR_API_BASE_URL", "");
    EXPECT_EQ(settings_.apiBaseUrl(), QStringLiteral("https://pharm.example.com/api"));
}

struct OverrideCase
{
    const char *name;
    const char *value;
    bool used; // false: the stored address is used instead
};

class OverrideTest : public AppSettingsTest, public ::testing::WithParamInterface<OverrideCase>
{
};

TEST_P(OverrideTest, PlainHttpOnlyForLoopbackHosts)
{
    // A stored address that differs from the default shows that a rejected override falls back to
    // the preference and not straight to the built-in address.
    prefs_.write(QStringLiteral("app_api_base_url"), QStringLiteral("https://pharm.example.com/api"));
    qputenv("VAMLOR_API_BASE_URL", GetParam().value);
    const QString expected = GetParam().used ? QString::fromUtf8(GetParam().value).trimmed()
                                             : QStringLiteral("https://pharm.example.com/api");
    EXPECT_EQ(settings_.apiBaseUrl(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Values, OverrideTest,
    ::testing::Values(OverrideCase{"http_127_0_0_1", "http://127.0.0.1:5555/api", true},
                      OverrideCase{"http_other_loopback_address", "http://127.4.5.6:80/api", true},
                      OverrideCase{"http_ipv6_loopback", "http://[::1]:8080/api", true},
                      OverrideCase{"http_localhost_any_case", "http://LocalHost:8080/api", true},
                      OverrideCase{"https_anywhere", "https://staging.example.com/api", true},
                      OverrideCase{"blanks_around", "  http://127.0.0.1:5555/api ", true},
                      OverrideCase{"http_remote_host", "http://staging.example.com/api", false},
                      OverrideCase{"http_lan_address", "http://192.168.1.5:8080/api", false},
                      OverrideCase{"http_loopback_lookalike", "http://127.0.0.1.example.com/api", false},
                      OverrideCase{"http_localhost_lookalike", "http://localhost.example.com/api", false},
                      OverrideCase{"ftp", "ftp://127.0.0.1/api", false},
                      OverrideCase{"bare_word", "localhost", false}),
    vamlor::test::CaseName());

// Ties the built-in address to the literal above, which the other tests use as their fallback
// value.
TEST(AppSettingsDefault, IsTheProductEndpoint)
{
    EXPECT_EQ(AppSettings::defaultApiBaseUrl(), kDefault);
}

} // namespace
} // namespace vamlor::settings
