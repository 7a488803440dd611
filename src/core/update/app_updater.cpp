/*
 * Finds, downloads, verifies and starts a newer installer. Timer ticks and direct calls lead to
 * check(), which compares the server's answer with the running version and publishes the result.
 * install() guards runInstall(), which goes strictly in order: address and digest checks,
 * download, length and digest of the file, local work saved, digest again, launch, exit. A failed
 * step throws, so no later one runs. The coroutines use members after their waits, so the updater
 * must outlive them.
 */
#include "core/update/app_updater.h"

#include "core/api/api_client.h"
#include "core/async/detach.h"
#include "core/platform/installer_launcher.h"
#include "core/update/update_downloader.h"
#include "core/update/update_exception.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <stdexcept>

namespace vamlor::update {
namespace {

Q_LOGGING_CATEGORY(lcUpdate, "vamlor.update")

const QString kDownloadFailed = QStringLiteral("تعذّر تنزيل التحديث — تحقّق من الاتصال بالإنترنت وحاول مجددًا");
const QString kIncomplete = QStringLiteral("ملف التحديث لم يكتمل تنزيله — حاول مجددًا");
const QString kNotMatching = QStringLiteral("ملف التحديث تالف أو غير مطابق — لم يُشغَّل. حاول مجددًا");
const QString kNotStarted = QStringLiteral("لم يبدأ التثبيت — يجب الموافقة على صلاحيات المسؤول (UAC)");
// Our own text: an installer that could be swapped on its way is not fetched.
const QString kInsecureUrl = QStringLiteral("رابط التحديث غير آمن — لم يُنزَّل الملف");

constexpr qsizetype kMaxVersionChars = 64;

// Not owned: whoever sets it must reset it to nullptr before destroying the object, or instance()
// hands out a dangling reference.
AppUpdater *g_appUpdaterOverride = nullptr;

qint64 versionPart(const QString &part)
{
    bool ok = false;
    const qint64 value = part.toLongLong(&ok, 10);
    return ok ? value : 0;
}

// Lower case only, the form fileSha256() produces and DesktopRelease::fromJson() stores; an
// upper-case digest is refused here, before the download, instead of failing the comparison after
// it.
bool isSha256Hex(const QString &text)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    return hex.match(text).hasMatch();
}

// Only an https address with a host: over anything else the installer could
// be replaced on the way, digest included.
bool isSecureDownload(const QUrl &url)
{
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

// Lower-case hex SHA-256 of the file, read as a stream; none when it cannot be read.
std::optional<QString> fileSha256(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return std::nullopt;
    return QString::fromLatin1(hash.result().toHex());
}

} // namespace

int compareVersions(const QString &a, const QString &b)
{
    static const QRegularExpression separators(QStringLiteral("[.+]"));
    const QStringList left = a.split(separators);
    const QStringList right = b.split(separators);
    const qsizetype positions = std::max(left.size(), right.size());
    // The first differing position decides: for 1.2.9 and 1.10 the parts 2 and 10 differ at index
    // 1, which gives -1, and the 9 is not looked at.
    for (qsizetype i = 0; i < positions; ++i) {
        const qint64 x = i < left.size() ? versionPart(left.at(i)) : 0;
        const qint64 y = i < right.size() ? versionPart(right.at(i)) : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

AppUpdater::AppUpdater(QObject *parent) : QObject(parent) {}

AppUpdater::~AppUpdater() = default;

AppUpdater &AppUpdater::instance()
{
    if (g_appUpdaterOverride)
        return *g_appUpdaterOverride;
    static AppUpdater updater;
    return updater;
}

void AppUpdater::setInstance(AppUpdater *updater)
{
    g_appUpdaterOverride = updater;
}

void AppUpdater::setTiming(const Timing &timing)
{
    timing_ = timing;
    if (timer_)
        timer_->setInterval(timing_.periodMs);
}

void AppUpdater::setDownloader(UpdateDownloader *downloader)
{
    downloader_ = downloader;
}

UpdateDownloader &AppUpdater::downloader()
{
    if (downloader_)
        return *downloader_;
    if (!networkDownloader_)
        networkDownloader_ = UpdateDownloader::createNetwork();
    return *networkDownloader_;
}

void AppUpdater::start()
{
    if (timer_)
        return;
    async::detach(checkInBackground());
    timer_ = new QTimer(this);
    timer_->setInterval(timing_.periodMs);
    connect(timer_, &QTimer::timeout, this, [this] { async::detach(checkInBackground()); });
    timer_->start();
}

QCoro::Task<> AppUpdater::checkInBackground()
{
    // Nobody awaits the outcome of this task, so a failed request has to end inside check(); the
    // next timer tick asks again.
    co_await check(false);
}

QCoro::Task<std::optional<DesktopRelease>> AppUpdater::check(bool throwOnError)
{
    std::optional<DesktopRelease> newer;
    try {
        const js::Value answer = co_await api::ApiClient::instance().direct(
            QStringLiteral("GET"), QStringLiteral("/desktop/latest"), {}, {}, {}, timing_.checkTimeoutMs);
        const std::optional<DesktopRelease> release = DesktopRelease::fromJson(answer);
        // A malformed answer, or a release that is not newer, leaves this empty without being an
        // error: it withdraws a release published earlier, unlike the failure path below.
        if (release && compareVersions(release->version, currentVersion_) == 1)
            newer = release;
    } catch (...) {
        if (throwOnError)
            throw;
        co_return std::nullopt;
    }
    setAvailable(newer);
    co_return newer;
}

QCoro::Task<> AppUpdater::install(DesktopRelease release)
{
    if (installing_)
        co_return;
    // Set before the first wait, so that a second call made while this one is suspended returns at
    // once. After a successful launch nothing clears it.
    setInstalling(true);
    setProgress(0.0);
    try {
        co_await runInstall(std::move(release));
    } catch (...) {
        setInstalling(false);
        setProgress(std::nullopt);
        throw;
    }
}

QCoro::Task<> AppUpdater::runInstall(DesktopRelease release)
{
    const QUrl url(release.url, QUrl::StrictMode);
    if (!isSecureDownload(url))
        throw UpdateException(kInsecureUrl);
    // Without a digest to compare, nothing tells the installer is the one
    // released: it is not even fetched.
    if (!release.sha256 || !isSha256Hex(*release.sha256))
        throw UpdateException(kNotMatching);

    const QString target = QDir(prepareFolder()).filePath(installerFileName(release.version));
    const std::optional<qint64> size = release.size;
    // Named before it is awaited: g++ 12 destroys a temporary of a co_await
    // expression twice.
    QCoro::Task<QString> downloading =
        downloader().download(url, target, [this, size](qint64 received, qint64 total) {
            onDownloadProgress(received, total, size);
        });
    const QString failure = co_await std::move(downloading);
    if (!failure.isEmpty()) {
        qCWarning(lcUpdate).noquote() << "download failed:" << failure;
        throw UpdateException(kDownloadFailed);
    }
    // Cheaper than hashing, and it gives a cut-off download its own message; when the release
    // names no size, the digest alone has to catch it.
    if (size && QFileInfo(target).size() != *size)
        throw UpdateException(kIncomplete);
    // fileSha256() answers none for an unreadable file, and none differs from the digest known to
    // be present here, so a file that cannot be read is refused too.
    if (fileSha256(target) != release.sha256)
        throw UpdateException(kNotMatching);

    // Runs once a matching installer is on disk, but before the launch, because the installer may
    // close this program. An exception from the hook cancels the installation through install().
    if (flushHook_)
        co_await flushHook_();

    // The file sat in a folder the user can write to while the work was
    // saved; what is started must still be what was verified.
    if (fileSha256(target) != release.sha256)
        throw UpdateException(kNotMatching);

    const bool started =
        co_await platform::InstallerLauncher::instance().launchElevated(target, installerArguments());
    if (!started)
        throw UpdateException(kNotStarted);

    // Reached only after the installer has started, so a declined or failed launch leaves the
    // program running.
    if (quitHook_)
        quitHook_(0);
    else
        QCoreApplication::exit(0);
}

// A fresh, empty "vamlor-update" folder: a broken earlier download never
// survives into a new attempt.
QString AppUpdater::prepareFolder() const
{
    const QString base = tempFolder_.isEmpty() ? QDir::tempPath() : tempFolder_;
    const QString folder = QDir(base).filePath(QStringLiteral("vamlor-update"));
    // isFile() and exists() describe a link's target, hence the separate link test: a dangling
    // link does not "exist", yet would still be in the way of mkpath().
    const QFileInfo info(folder);
    // A link is removed itself, never followed into what it points at.
    if (info.isSymLink() || info.isFile())
        QFile::remove(folder);
    else if (info.exists())
        QDir(folder).removeRecursively();
    if (!QDir().mkpath(folder))
        throw std::runtime_error("cannot create the update folder");
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return folder;
}

void AppUpdater::onDownloadProgress(qint64 received, qint64 total, std::optional<qint64> size)
{
    // The total is below 1 when the server does not announce a length; the release's size then
    // stands in. With total -1, size 200 and 50 bytes received, progress is 0.25. With neither
    // known it stays at the 0 set by install(), and the clamp holds it at 1 if more arrives than
    // promised.
    const qint64 whole = total >= 1 ? total : size.value_or(0);
    if (whole > 0)
        setProgress(std::clamp(double(received) / double(whole), 0.0, 1.0));
}

QString AppUpdater::installerFileName(const QString &version)
{
    QString safe;
    safe.reserve(version.size());
    for (const QChar c : version) {
        const char16_t u = c.unicode();
        const bool keep = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') ||
                          u == u'.' || u == u'-' || u == u'_' || u == u'+';
        safe += keep ? c : QLatin1Char('_');
    }
    // Cut before the dot rules below, since the cut itself may leave a dot at the end.
    safe.truncate(kMaxVersionChars);
    // Each replacement is already visible to the next step: "1...2" becomes "1._.2", not "1.__2".
    for (qsizetype i = 1; i < safe.size(); ++i) {
        if (safe.at(i) == QLatin1Char('.') && safe.at(i - 1) == QLatin1Char('.'))
            safe[i] = QLatin1Char('_');
    }
    // The ".exe" appended below would otherwise make two dots in a row: "1.2." gives "1.2_.exe".
    if (safe.endsWith(QLatin1Char('.')))
        safe[safe.size() - 1] = QLatin1Char('_');
    return QStringLiteral("vamlor-setup-") + safe + QStringLiteral(".exe");
}

QStringList AppUpdater::installerArguments()
{
    return {QStringLiteral("/SILENT"), QStringLiteral("/SUPPRESSMSGBOXES"), QStringLiteral("/NORESTART"),
            QStringLiteral("/CLOSEAPPLICATIONS")};
}

void AppUpdater::setAvailable(const std::optional<DesktopRelease> &release)
{
    // The comparison covers all fields, so a periodic check that finds the same release stays
    // silent, while the same version with a new address or digest is published again.
    if (available_ == release)
        return;
    available_ = release;
    Q_EMIT availableChanged();
}

void AppUpdater::setProgress(std::optional<double> progress)
{
    if (progress_ == progress)
        return;
    progress_ = progress;
    Q_EMIT progressChanged();
}

void AppUpdater::setInstalling(bool installing)
{
    if (installing_ == installing)
        return;
    installing_ = installing;
    Q_EMIT installingChanged();
}

} // namespace vamlor::update
