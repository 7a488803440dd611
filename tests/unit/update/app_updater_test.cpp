// The updater end to end over fakes: what a check publishes, and that an
// installer is started only after it was fetched over https, is complete and
// carries the digest the release names, with the local work saved first.

#include "core/update/app_updater.h"
#include "core/update/update_exception.h"
#include "support/api_test_base.h"
#include "update_fakes.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace vamlor;
using namespace vamlor::test;
using update::AppUpdater;
using update::DesktopRelease;
using update::UpdateException;

namespace {

// Release size and digest are derived from these bytes, so the text can change without touching
// other values. It must stay at least 20 bytes long, because the progress test cuts it to 20, and
// must not begin with X, because one refusal case overwrites the first byte with X to spoil the
// digest.
const QByteArray kInstaller = QByteArrayLiteral("MZ installer bytes of the new release");

// Gives the digest as lower-case hex, since toHex writes a to f in lower case.
QString sha256Of(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// --- checking -------------------------------------------------------------------

class AppUpdaterCheck : public ApiTestBase
{
protected:
    // 1.2.19 is the version the updater compares against: an answer of 1.2.20 counts as newer,
    // 1.2.19 itself does not.
    void SetUp() override
    {
        ApiTestBase::SetUp();
        updater_.setCurrentVersion(QStringLiteral("1.2.19"));
        QObject::connect(&updater_, &AppUpdater::availableChanged, [this] { ++availableChanges_; });
    }

    // Call this before the check that is meant to receive the answer.
    void answerLatest(int status, const QByteArray &body)
    {
        http_.script("GET", QStringLiteral("/desktop/latest"), FakeReply::json(status, body));
    }

    AppUpdater updater_;
    int availableChanges_ = 0;
};

TEST_F(AppUpdaterCheck, PublishesANewerReleaseAndClearsItWhenTheServerCatchesUp)
{
    // The digest is sent in upper case and read back below as "ab", so parsing folds the case. Two
    // characters are enough here because a check publishes the digest without judging its length.
    answerLatest(200, R"({"version":"1.2.20","url":"https://dl.test/s.exe","sha256":"AB"})");
    // The result has two layers: ok() says the check ended without an error, and the optional
    // inside says whether there is a newer release.
    const auto newer = settle(updater_.check());
    ASSERT_TRUE(newer.ok());
    ASSERT_TRUE(newer.value->has_value());
    EXPECT_EQ((*newer.value)->version, QStringLiteral("1.2.20"));
    ASSERT_TRUE(updater_.available());
    EXPECT_EQ(updater_.available()->sha256, QStringLiteral("ab"));
    EXPECT_EQ(availableChanges_, 1);

    // The server now names the running version. That is a successful check with an empty value,
    // and it must withdraw 1.2.20 and signal once more, taking the counter from 1 to 2.
    answerLatest(200, R"({"version":"1.2.19","url":"https://dl.test/s.exe"})");
    const auto same = settle(updater_.check());
    ASSERT_TRUE(same.ok());
    EXPECT_FALSE(same.value->has_value());
    EXPECT_FALSE(updater_.available());
    EXPECT_EQ(availableChanges_, 2);
}

TEST_F(AppUpdaterCheck, AsksWithoutASessionAndNeverQueues)
{
    answerLatest(200, R"({"version":"1.2.20","url":"https://dl.test/s.exe"})");
    ASSERT_TRUE(settle(updater_.check()).ok());
    ASSERT_EQ(http_.requests().size(), 1);
    // The single recorded request shows that a check sends no Authorization header, so it does not
    // depend on a signed-in user, and that it gives up after 15 seconds in total.
    const api::HttpRequest request = http_.requests().at(0);
    EXPECT_EQ(request.method, QByteArray("GET"));
    EXPECT_FALSE(FakeHttpTransport::hasHeader(request, "Authorization"));
    EXPECT_EQ(request.totalTimeoutMs, 15000);
}

// One reply to a check that yields no release. The throws flag separates a request that failed
// from an answer that arrived but holds nothing usable.
struct FailedCheckCase
{
    const char *name;
    FakeReply reply;
    bool throws; // with throwOnError: an error reaches the caller
};

class AppUpdaterFailedCheck : public AppUpdaterCheck, public ::testing::WithParamInterface<FailedCheckCase>
{
};

TEST_P(AppUpdaterFailedCheck, KeepsThePublishedReleaseUnlessTheCallerWantsTheError)
{
    // A release must be published first, otherwise keeping it and clearing it would look the same
    // afterwards.
    answerLatest(200, R"({"version":"1.3.0","url":"https://dl.test/s.exe"})");
    ASSERT_TRUE(settle(updater_.check()).ok());
    ASSERT_TRUE(updater_.available());

    http_.script("GET", QStringLiteral("/desktop/latest"), GetParam().reply);
    // Without throwOnError a failure is swallowed and the value is empty, just as when nothing is
    // newer. The difference shows in available(): a failure leaves 1.3.0 published, a usable
    // answer without a release clears it.
    const auto quiet = settle(updater_.check());
    ASSERT_TRUE(quiet.ok());
    EXPECT_FALSE(quiet.value->has_value());
    if (GetParam().throws) {
        EXPECT_TRUE(updater_.available()) << "a failed check must not clear the published release";
        // The same fault is scripted again so that check(true) meets it too, this time passing the
        // error on to the caller.
        http_.script("GET", QStringLiteral("/desktop/latest"), GetParam().reply);
        EXPECT_TRUE(settle(updater_.check(true)).apiError());
    } else {
        // An answer without a usable release is an answer: nothing is newer.
        EXPECT_FALSE(updater_.available());
    }
    // A check that could not be sent must not be kept for later delivery.
    EXPECT_TRUE(outbox().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, AppUpdaterFailedCheck,
    ::testing::Values(FailedCheckCase{"offline", FakeReply::fail(api::HttpResponse::Failure::Connection),
                                      true},
                      FailedCheckCase{"server_error", FakeReply::json(500, "{}"), true},
                      FailedCheckCase{"url_missing", FakeReply::json(200, R"({"version":"1.3.1"})"), false},
                      FailedCheckCase{"version_a_number",
                                      FakeReply::json(200, R"({"version":2,"url":"https://x/s"})"), false}),
    vamlor::test::CaseName());

// No reply is scripted because the test counts requests and does not look at their outcome.
TEST_F(AppUpdaterCheck, StartChecksOnceAndThenEveryPeriod)
{
    AppUpdater::Timing timing;
    // One day is 86,400,000 ms, which fits a 32-bit int. No periodic tick can fall within the
    // test, so the one request counted below comes from start() itself.
    timing.periodMs = 24 * 3600 * 1000;
    updater_.setTiming(timing);
    updater_.start();
    updater_.start();
    ASSERT_TRUE(spinUntil([this] { return http_.count("GET", QStringLiteral("/desktop/latest")) >= 1; }));
    EXPECT_EQ(http_.count("GET", QStringLiteral("/desktop/latest")), 1)
        << "a second start must not check again";

    // A new period must take effect on an updater that is already running, without another
    // start(). Reaching three requests takes two ticks beyond the first check.
    timing.periodMs = 1;
    updater_.setTiming(timing);
    EXPECT_TRUE(spinUntil([this] { return http_.count("GET", QStringLiteral("/desktop/latest")) >= 3; }));
    // No more ticks once the test ends.
    timing.periodMs = 24 * 3600 * 1000;
    updater_.setTiming(timing);
}

// --- installing --------------------------------------------------------------------

class AppUpdaterInstall : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(temp_.isValid());
        // A quote in the folder name must not matter to anything.
        base_ = QDir(temp_.path()).filePath(QStringLiteral("it's temp"));
        ASSERT_TRUE(QDir().mkpath(base_));
        updater_.setTempFolder(base_);
        updater_.setDownloader(&downloader_);
        // The flag and the target path are read when the hook runs, not here. A test can therefore
        // set tamperOnFlush_ after SetUp, and the target is known by then because the download
        // comes before the flush.
        updater_.setFlushHook(
            [this] { return flush(&events_, tamperOnFlush_ ? downloader_.target : QString()); });
        // Quitting is recorded as an event instead of ending the test process.
        updater_.setQuitHook(
            [this](int code) { events_.append(QStringLiteral("quit ") + QString::number(code)); });
        // The launcher instance is shared by the whole process, so TearDown has to take it out
        // again before launcher_ is destroyed with the fixture.
        platform::InstallerLauncher::setInstance(&launcher_);
        downloader_.content = kInstaller;
        downloader_.events = &events_;
        launcher_.events = &events_;
        // Records each progress signal as text: 0.25 becomes "0.25" and an empty progress becomes
        // "none", so tests can compare the whole sequence.
        QObject::connect(&updater_, &AppUpdater::progressChanged, [this] {
            progress_.append(updater_.progress() ? QString::number(*updater_.progress())
                                                 : QStringLiteral("none"));
        });
    }

    void TearDown() override { platform::InstallerLauncher::setInstance(nullptr); }

    // Stands in for saving the local work. The arguments are taken by value or as a pointer
    // because a coroutine keeps its own copies of them, while a reference to a temporary could
    // dangle. With a path given, it appends bytes to the downloaded file to imitate a change made
    // between download and launch.
    static QCoro::Task<> flush(QStringList *events, QString tamperWith)
    {
        events->append(QStringLiteral("flush"));
        if (!tamperWith.isEmpty()) {
            QFile file(tamperWith);
            if (file.open(QIODevice::Append))
                file.write("+payload");
        }
        co_return;
    }

    // A release that passes each check: https with a host, and the size and digest of kInstaller.
    // Refusal cases start from it and break one thing.
    DesktopRelease release(const QString &version = QStringLiteral("1.2.20")) const
    {
        DesktopRelease r;
        r.version = version;
        r.url = QStringLiteral("https://dl.test/vamlor/setup.exe");
        r.size = kInstaller.size();
        r.sha256 = sha256Of(kInstaller);
        return r;
    }

    // The subfolder the updater creates below its temp folder. The name must match the one the
    // updater uses, or the path checks fail.
    QString folder() const { return QDir(base_).filePath(QStringLiteral("vamlor-update")); }

    // Declared first so that it is destroyed last, after the members that work with files inside
    // it.
    QTemporaryDir temp_;
    QString base_;
    AppUpdater updater_;
    FakeDownloader downloader_;
    FakeLauncher launcher_;
    QStringList events_;
    QStringList progress_;
    bool tamperOnFlush_ = false;
};

TEST_F(AppUpdaterInstall, SavesTheWorkThenStartsTheVerifiedInstallerThenQuits)
{
    const QString stale = QDir(folder()).filePath(QStringLiteral("vamlor-setup-1.0.exe"));
    ASSERT_TRUE(QDir().mkpath(folder()));
    // The unnamed QFile is destroyed at the end of the statement, which closes it and leaves an
    // empty file for the install to remove.
    QFile(stale).open(QIODevice::WriteOnly);

    const auto got = settle(updater_.install(release()));
    ASSERT_TRUE(got.ok());
    // The order is the point: work is saved after the download succeeded but before the installer
    // starts, and the application quits last.
    EXPECT_EQ(events_, (QStringList{QStringLiteral("download"), QStringLiteral("flush"),
                                    QStringLiteral("launch"), QStringLiteral("quit 0")}));
    EXPECT_EQ(downloader_.url, QUrl(QStringLiteral("https://dl.test/vamlor/setup.exe")));
    EXPECT_EQ(launcher_.program, QDir(folder()).filePath(QStringLiteral("vamlor-setup-1.2.20.exe")));
    EXPECT_EQ(launcher_.arguments, AppUpdater::installerArguments());
    // The bytes are compared as they were at the moment of launch, not as they were downloaded.
    EXPECT_EQ(launcher_.contentAtLaunch, kInstaller);
    EXPECT_FALSE(QFile::exists(stale)) << "an earlier download must not survive";
}

TEST_F(AppUpdaterInstall, VersionWithPathCharactersStaysInTheDownloadFolder)
{
    // The version becomes part of the file name, so separators and double dots in it could lead
    // out of the folder. Here "..\" turns into ".__" twice and "/" into "_", while the single dot
    // in 2.0 stays.
    ASSERT_TRUE(settle(updater_.install(release(QStringLiteral("..\\..\\2.0/evil")))).ok());
    ASSERT_EQ(launcher_.calls, 1);
    EXPECT_EQ(QFileInfo(launcher_.program).absolutePath(), QFileInfo(folder()).absoluteFilePath());
    EXPECT_EQ(QFileInfo(launcher_.program).fileName(), QStringLiteral("vamlor-setup-.__.__2.0_evil.exe"));
}

TEST_F(AppUpdaterInstall, UpperCaseDigestOfTheReleaseMatches)
{
    DesktopRelease r = release();
    r.sha256 = r.sha256->toUpper();
    // The release goes through fromJson because that is where the digest is folded to lower case.
    // The map has no size, so this install relies on the digest alone.
    const auto parsed = DesktopRelease::fromJson(QCborMap{{QStringLiteral("version"), r.version},
                                                          {QStringLiteral("url"), r.url},
                                                          {QStringLiteral("sha256"), *r.sha256}});
    ASSERT_TRUE(parsed);
    ASSERT_TRUE(settle(updater_.install(*parsed)).ok());
    EXPECT_EQ(launcher_.calls, 1);
}

TEST_F(AppUpdaterInstall, ProgressFollowsTheReportsWithTheReleaseSizeAsFallback)
{
    DesktopRelease r = release();
    r.size = std::nullopt;
    // Without a size of the release, reports without a total say nothing.
    downloader_.reports = {{10, 0}, {25, 100}, {300, 100}};
    ASSERT_TRUE(settle(updater_.install(r)).ok());
    EXPECT_EQ(progress_, (QStringList{QStringLiteral("0"), QStringLiteral("0.25"), QStringLiteral("1")}));

    AppUpdater second;
    FakeDownloader downloader;
    downloader.content = kInstaller;
    // Totals of -1 and 0 both mean unknown, so the release size of 20 is used: 5, 10 and 20 bytes
    // give 0.25, 0.5 and 1.
    downloader.reports = {{5, -1}, {10, 0}, {20, -1}};
    second.setTempFolder(base_);
    second.setDownloader(&downloader);
    second.setQuitHook([](int) {});
    QStringList seen;
    // Progress is dereferenced without a test, which holds as long as a successful install never
    // signals an empty progress.
    QObject::connect(&second, &AppUpdater::progressChanged,
                     [&] { seen.append(QString::number(*second.progress())); });
    DesktopRelease sized = release();
    sized.size = 20;
    // The content is cut to the 20 bytes the release promises and the digest is computed anew,
    // since the install must pass both checks to reach the end.
    downloader.content = kInstaller.left(20);
    sized.sha256 = sha256Of(downloader.content);
    ASSERT_TRUE(settle(second.install(sized)).ok());
    EXPECT_EQ(seen, (QStringList{QStringLiteral("0"), QStringLiteral("0.25"), QStringLiteral("0.5"),
                                 QStringLiteral("1")}));
}

// One way an install must be refused. The prepare function receives a good release and willing
// fakes and breaks one of them; it is a plain function pointer, so its lambdas cannot capture
// anything.
struct RefusedCase
{
    const char *name;
    void (*prepare)(DesktopRelease &release, FakeDownloader &downloader, FakeLauncher &launcher,
                    bool &tamper);
    const char *message;
    bool downloads; // whether the installer is fetched at all
};

class AppUpdaterRefusal : public AppUpdaterInstall, public ::testing::WithParamInterface<RefusedCase>
{
};

TEST_P(AppUpdaterRefusal, NeverStartsTheInstallerAndLetsTheUserTryAgain)
{
    DesktopRelease r = release();
    bool tamper = false;
    GetParam().prepare(r, downloader_, launcher_, tamper);
    tamperOnFlush_ = tamper;

    const auto got = settle(updater_.install(r));
    const auto error = got.errorAs<UpdateException>();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), QString::fromUtf8(GetParam().message));
    EXPECT_EQ(downloader_.calls, GetParam().downloads ? 1 : 0);
    // When the launcher itself refuses, an attempt to start was made and the call count is not
    // zero, so this holds just for the other cases.
    if (launcher_.starts) {
        EXPECT_EQ(launcher_.calls, 0) << "the installer must never be started";
    }
    // Quitting after a refusal would close the application with no installer running. The busy
    // flag and the progress must be reset as well, or the next attempt would be ignored as a
    // second install.
    EXPECT_FALSE(events_.contains(QStringLiteral("quit 0")));
    EXPECT_FALSE(updater_.installing());
    EXPECT_FALSE(updater_.progress());

    // A new attempt with a good release and a willing user goes through.
    launcher_.starts = true;
    // Undoes what prepare may have changed in the fakes. The release needs no repair because
    // release() builds a new one.
    downloader_.content = kInstaller;
    downloader_.failure.clear();
    tamperOnFlush_ = false;
    ASSERT_TRUE(settle(updater_.install(release())).ok());
    EXPECT_TRUE(events_.contains(QStringLiteral("quit 0")));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, AppUpdaterRefusal,
    ::testing::Values(
        RefusedCase{"download_failed",
                    [](DesktopRelease &, FakeDownloader &d, FakeLauncher &, bool &) {
                        // The downloader's own text does not reach the user, who sees the general
                        // message about the connection instead.
                        d.failure = QStringLiteral("reset");
                    },
                    "تعذّر تنزيل التحديث — تحقّق من الاتصال بالإنترنت وحاول مجددًا", true},
        RefusedCase{"one_byte_short",
                    [](DesktopRelease &, FakeDownloader &d, FakeLauncher &, bool &) { d.content.chop(1); },
                    "ملف التحديث لم يكتمل تنزيله — حاول مجددًا", true},
        RefusedCase{"digest_differs",
                    [](DesktopRelease &, FakeDownloader &d, FakeLauncher &, bool &) { d.content[0] = 'X'; },
                    "ملف التحديث تالف أو غير مطابق — لم يُشغَّل. حاول مجددًا", true},
        RefusedCase{
            "digest_missing",
            [](DesktopRelease &r, FakeDownloader &, FakeLauncher &, bool &) { r.sha256 = std::nullopt; },
            "ملف التحديث تالف أو غير مطابق — لم يُشغَّل. حاول مجددًا", false},
        RefusedCase{"digest_not_hex",
                    [](DesktopRelease &r, FakeDownloader &, FakeLauncher &, bool &) {
                        // A digest that could never match is refused before anything is fetched,
                        // hence no download in this case and the one above.
                        r.sha256 = QStringLiteral("yes");
                    },
                    "ملف التحديث تالف أو غير مطابق — لم يُشغَّل. حاول مجددًا", false},
        RefusedCase{"file_changed_while_work_was_saved",
                    [](DesktopRelease &r, FakeDownloader &, FakeLauncher &, bool &tamper) {
                        // Without a size the eight appended bytes can be noticed by the digest
                        // alone. The file was correct when downloaded, so this case passes only if
                        // the digest is checked again after the flush.
                        r.size = std::nullopt;
                        tamper = true;
                    },
                    "ملف التحديث تالف أو غير مطابق — لم يُشغَّل. حاول مجددًا", true},
        RefusedCase{"plain_http",
                    [](DesktopRelease &r, FakeDownloader &, FakeLauncher &, bool &) {
                        r.url = QStringLiteral("http://dl.test/vamlor/setup.exe");
                    },
                    "رابط التحديث غير آمن — لم يُنزَّل الملف", false},
        RefusedCase{"file_url",
                    [](DesktopRelease &r, FakeDownloader &, FakeLauncher &, bool &) {
                        r.url = QStringLiteral("file:///tmp/setup.exe");
                    },
                    "رابط التحديث غير آمن — لم يُنزَّل الملف", false},
        RefusedCase{"https_without_host",
                    [](DesktopRelease &r, FakeDownloader &, FakeLauncher &, bool &) {
                        // The scheme alone is not enough: with three slashes the URL is https but
                        // its host is empty.
                        r.url = QStringLiteral("https:///setup.exe");
                    },
                    "رابط التحديث غير آمن — لم يُنزَّل الملف", false},
        RefusedCase{"administrator_prompt_refused",
                    [](DesktopRelease &, FakeDownloader &, FakeLauncher &l, bool &) { l.starts = false; },
                    "لم يبدأ التثبيت — يجب الموافقة على صلاحيات المسؤول (UAC)", true}),
    vamlor::test::CaseName());

TEST_F(AppUpdaterInstall, ASecondInstallDuringOneDoesNothing)
{
    // Holding the download keeps the first install suspended halfway, so the second call arrives
    // while installing() is true.
    downloader_.held = true;
    auto first = updater_.install(release());
    EXPECT_TRUE(updater_.installing());
    // The second call ends at once and without an error, having started no download of its own.
    const auto second = settle(updater_.install(release()));
    EXPECT_TRUE(second.ok());
    EXPECT_EQ(downloader_.calls, 1);

    downloader_.open();
    // The task is moved into settle because a QCoro task cannot be copied. Once released, the
    // first install finishes normally with a single launch.
    EXPECT_TRUE(settle(std::move(first)).ok());
    EXPECT_EQ(launcher_.calls, 1);
}

} // namespace
