// The pure rules of the updater: which release counts as newer, what a
// release answer must hold, the installer's file name, and the command line
// the installer receives.

#include "core/js/json.h"
#include "core/platform/installer_launcher.h"
#include "core/update/app_updater.h"
#include "core/update/desktop_release.h"
#include "core/update/update_exception.h"
#include "support/settle.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace vamlor;
using update::AppUpdater;
using update::DesktopRelease;

namespace {

// Googletest builds test names from this text, so each name must be unique within its suite and
// hold only letters, digits and underscores.
template <typename Case> std::string caseName(const ::testing::TestParamInfo<Case> &info)
{
    return std::string(info.param.name);
}

// --- version comparison ---------------------------------------------------------

struct VersionCase
{
    const char *name;
    const char *a;
    const char *b;
    // 1 when a is newer, -1 when it is older, 0 when both count as the same version.
    int expected;
};

class VersionOrder : public ::testing::TestWithParam<VersionCase>
{
};

TEST_P(VersionOrder, ComparesPartsAsNumbers)
{
    const VersionCase &c = GetParam();
    const QString a = QString::fromUtf8(c.a);
    const QString b = QString::fromUtf8(c.b);
    // The result is compared exactly, so compareVersions has to return -1, 0 or 1 and not just a
    // number of the right sign.
    EXPECT_EQ(update::compareVersions(a, b), c.expected);
    EXPECT_EQ(update::compareVersions(b, a), -c.expected) << "the order must be antisymmetric";
}

// Parts are compared from the left as numbers: in 1.2.19 against 1.2.9 the third part decides, 19
// over 9, where text order would say the opposite. The number after a plus acts as one more part,
// so 1.2.19+5 beats 1.2.19, whose missing part is zero. A part that is not all digits counts as
// zero as a whole: 3beta is 0, not 3.
INSTANTIATE_TEST_SUITE_P(Versions, VersionOrder,
                         ::testing::Values(VersionCase{"same", "1.2.19", "1.2.19", 0},
                                           VersionCase{"numbers_not_text", "1.2.19", "1.2.9", 1},
                                           VersionCase{"last_part_newer", "1.2.20", "1.2.19", 1},
                                           VersionCase{"missing_part_is_zero", "1.2", "1.2.0", 0},
                                           VersionCase{"longer_with_nonzero_part", "1.2.0.1", "1.2", 1},
                                           VersionCase{"build_number_after_plus", "1.2.19+5", "1.2.19", 1},
                                           VersionCase{"build_numbers_compared", "1.2.19+10", "1.2.19+9", 1},
                                           VersionCase{"first_part_decides", "2.0", "1.99.99", 1},
                                           VersionCase{"letters_after_digits_count_zero", "1.2.3beta",
                                                       "1.2.0", 0},
                                           VersionCase{"empty_part_counts_zero", "1..2", "1.0.2", 0},
                                           VersionCase{"word_counts_zero", "1.x", "1.0", 0},
                                           VersionCase{"initial_version", "0", "1.2.19", -1},
                                           VersionCase{"empty_text", "", "0.0", 0},
                                           VersionCase{"leading_zeros", "1.02", "1.2", 0}),
                         caseName<VersionCase>);

// --- release answers --------------------------------------------------------------

struct ReleaseCase
{
    const char *name;
    const char *json;
    bool valid;
    // Unset when the answer has no usable value. An unusable size or digest does not make the
    // release invalid.
    std::optional<qint64> size;
    std::optional<QString> sha256;
};

class ReleaseAnswer : public ::testing::TestWithParam<ReleaseCase>
{
};

TEST_P(ReleaseAnswer, IsReadByItsRules)
{
    const ReleaseCase &c = GetParam();
    const js::JsonParseResult parsed = js::parseJson(QByteArrayView(c.json, qstrlen(c.json)));
    // Every case is well-formed JSON, so a refusal below comes from the rules of fromJson and not
    // from the parser.
    ASSERT_TRUE(parsed.ok());
    const std::optional<DesktopRelease> release = DesktopRelease::fromJson(parsed.value);
    ASSERT_EQ(release.has_value(), c.valid);
    if (!release)
        return;
    // The valid cases are all built on REL_BASE, so version and address are the same for each of
    // them.
    EXPECT_EQ(release->version, QStringLiteral("1.2.20"));
    EXPECT_EQ(release->url, QStringLiteral("https://dl.test/setup.exe"));
    EXPECT_EQ(release->size, c.size);
    EXPECT_EQ(release->sha256, c.sha256);
}

#define REL_BASE R"("version":"1.2.20","url":"https://dl.test/setup.exe")"

// Version and url are required: a missing or empty url, or a version given as a number, rejects
// the whole answer. Size and digest are optional: 1024.9 is cut to 1024, the text "1024" is
// ignored, and the digest AbCd is stored as abcd.
INSTANTIATE_TEST_SUITE_P(
    Answers, ReleaseAnswer,
    ::testing::Values(
        ReleaseCase{"full", "{" REL_BASE R"(,"size":1024,"sha256":"AbCd"})", true, 1024,
                    QStringLiteral("abcd")},
        ReleaseCase{"size_fraction_cut", "{" REL_BASE R"(,"size":1024.9})", true, 1024, std::nullopt},
        ReleaseCase{"size_as_text_ignored", "{" REL_BASE R"(,"size":"1024"})", true, std::nullopt,
                    std::nullopt},
        ReleaseCase{"empty_digest_ignored", "{" REL_BASE R"(,"sha256":""})", true, std::nullopt,
                    std::nullopt},
        ReleaseCase{"numeric_digest_ignored", "{" REL_BASE R"(,"sha256":12})", true, std::nullopt,
                    std::nullopt},
        ReleaseCase{"url_missing", R"({"version":"1.2.20"})", false, {}, {}},
        ReleaseCase{"url_empty", R"({"version":"1.2.20","url":""})", false, {}, {}},
        ReleaseCase{
            "version_a_number", R"({"version":1.2,"url":"https://dl.test/setup.exe"})", false, {}, {}},
        ReleaseCase{"not_an_object", R"(["1.2.20"])", false, {}, {}}),
    caseName<ReleaseCase>);

// --- installer file name ------------------------------------------------------------

struct NameCase
{
    const char *name;
    const char *version;
    const char *fileName;
};

class InstallerName : public ::testing::TestWithParam<NameCase>
{
};

TEST_P(InstallerName, StaysOneFileInTheDownloadFolder)
{
    const QString name = AppUpdater::installerFileName(QString::fromUtf8(GetParam().version));
    EXPECT_EQ(name, QString::fromUtf8(GetParam().fileName));
    const QString folder = QDir::cleanPath(QStringLiteral("/tmp/vamlor-update"));
    // Nothing is created on disk; the path is only worked out. A name with a separator or a parent
    // step in it would give another folder than the one expected below.
    const QFileInfo placed(QDir(folder).filePath(name));
    EXPECT_EQ(QDir::cleanPath(placed.absolutePath()), folder);
    EXPECT_FALSE(name.contains(QLatin1String("..")));
}

// Characters outside the kept set become underscores, and so does a dot that follows a dot or ends
// the version. So ../../ turns into .__.__ and "1." into "1_", which keeps ".." from forming with
// the dot of .exe. Digits outside ASCII are replaced too, and the 70-character version is cut to
// 64 before the extension is added.
INSTANTIATE_TEST_SUITE_P(
    Versions, InstallerName,
    ::testing::Values(
        NameCase{"plain", "1.2.20", "vamlor-setup-1.2.20.exe"},
        NameCase{"build_number_kept", "1.2.20+7_rc-1", "vamlor-setup-1.2.20+7_rc-1.exe"},
        NameCase{"slashes", "1/2\\3", "vamlor-setup-1_2_3.exe"},
        NameCase{"parent_folder", "../../Windows/evil", "vamlor-setup-.__.__Windows_evil.exe"},
        NameCase{"trailing_dot", "1.", "vamlor-setup-1_.exe"},
        NameCase{"drive_and_quote", "C:'x", "vamlor-setup-C__x.exe"},
        NameCase{"arabic_digits", "١.٢", "vamlor-setup-_._.exe"},
        NameCase{"long_text_cut", "1234567890123456789012345678901234567890123456789012345678901234567890",
                 "vamlor-setup-1234567890123456789012345678901234567890123456789012345678901234.exe"}),
    caseName<NameCase>);

// --- command line of the installer -----------------------------------------------------

struct CommandLineCase
{
    const char *name;
    QStringList arguments;
    const char *text;
};

class InstallerCommandLine : public ::testing::TestWithParam<CommandLineCase>
{
};

TEST_P(InstallerCommandLine, SplitsBackIntoTheSameArguments)
{
    // The text is compared exactly, so a different quoting fails here even if it would split into
    // the same arguments.
    EXPECT_EQ(platform::InstallerLauncher::windowsCommandLine(GetParam().arguments),
              QString::fromUtf8(GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, InstallerCommandLine,
    ::testing::Values(
        CommandLineCase{"switches", AppUpdater::installerArguments(),
                        "/SILENT /SUPPRESSMSGBOXES /NORESTART /CLOSEAPPLICATIONS"},
        CommandLineCase{"blank_quoted",
                        {QStringLiteral("/DIR=C:\\Program Files\\Vamlor")},
                        R"("/DIR=C:\Program Files\Vamlor")"},
        CommandLineCase{"empty_argument_kept", {QString(), QStringLiteral("x")}, R"("" x)"},
        CommandLineCase{"quote_escaped", {QStringLiteral("a\"b c")}, R"("a\"b c")"},
        CommandLineCase{"backslashes_before_quote_doubled", {QStringLiteral("a\\\"b")}, R"("a\\\"b")"},
        CommandLineCase{
            "trailing_backslash_in_quotes_doubled", {QStringLiteral("C:\\x y\\")}, R"("C:\x y\\")"},
        CommandLineCase{"backslashes_without_quotes_untouched", {QStringLiteral("C:\\a\\\\b")}, R"(C:\a\\b)"},
        CommandLineCase{"shell_characters_are_plain_text", {QStringLiteral("'&|;$(x)")}, R"('&|;$(x))"}),
    caseName<CommandLineCase>);

#ifndef Q_OS_WIN
TEST(InstallerLauncherLinux, ReportsThatInstallingIsNotSupported)
{
    const auto launcher = platform::InstallerLauncher::createSystem();
    const auto got = test::settle(launcher->launchElevated(QStringLiteral("/tmp/vamlor-setup-1.exe"), {}));
    // Unlike a failed download, which answers with a text, an unsupported system is reported by an
    // exception.
    const auto error = got.errorAs<update::UpdateException>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), QStringLiteral("التحديث التلقائي غير مدعوم على هذا النظام"));
}
#endif

} // namespace
