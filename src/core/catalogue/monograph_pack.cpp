/*
 * Serves drug monographs from a map in memory, backed by a pack file that is renewed from the
 * server. The first lookup fills the map from disk; a refresh asks for the version, downloads,
 * parses on a worker, writes both files and then swaps the map. Disk and download go through the
 * same parse, so both obey the same inflation bound. The object may be destroyed while a coroutine
 * is suspended, so each holds a QPointer, or copies of what it needs, and tests the pointer before
 * touching the object again.
 */
#include "core/catalogue/monograph_pack.h"

#include "core/api/api_client.h"
#include "core/async/detach.h"
#include "core/async/off_thread.h"
#include "core/files/gzip.h"
#include "core/js/js_values.h"
#include "core/js/json.h"
#include "core/platform/atomic_file.h"
#include "core/platform/clock.h"
#include "core/platform/data_folder.h"

#include <QCoro/QCoroFuture>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <memory>

namespace vamlor::catalogue {
namespace {

Q_LOGGING_CATEGORY(lcMonographs, "vamlor.monographs")

MonographPack *g_monographPack = nullptr;

// The work runs on another thread while the coroutine is suspended, so it must capture its inputs
// by value and must not touch the pack object.
template<typename Work>
QFuture<MonographPack::Monographs> offThread(Work work)
{
    return async::offThread([work = std::move(work)] {
        try {
            return work();
        } catch (...) {
            // A pack that cannot be read is no pack (bad_alloc of a huge one
            // included): the interface thread gets an empty map.
            return MonographPack::Monographs();
        }
    });
}

// An unreadable file gives empty text, which cannot equal the non-empty version it is compared
// with, so the pack is downloaded again.
QString versionOnDisk(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A version is a short text; anything longer is not ours.
    return QString::fromUtf8(file.read(4096)).trimmed();
}

} // namespace

MonographPack::MonographPack(QObject *parent) : QObject(parent) {}

MonographPack::~MonographPack() = default;

MonographPack &MonographPack::instance()
{
    if (g_monographPack)
        return *g_monographPack;
    // Created on first use and never deleted, so no QObject destructor runs during static
    // destruction at exit.
    static auto *pack = new MonographPack;
    return *pack;
}

void MonographPack::setInstance(MonographPack *pack)
{
    g_monographPack = pack;
}

QString MonographPack::folder() const
{
    return folder_.isEmpty() ? platform::DataFolder::path() : folder_;
}

QString MonographPack::packPath() const
{
    return QDir(folder()).filePath(packFileName());
}

QString MonographPack::versionPath() const
{
    return QDir(folder()).filePath(versionFileName());
}

QCoro::Task<> MonographPack::refresh()
{
    // While a run is in progress the throttle is not consulted; the call goes straight on to wait
    // for that run.
    if (!running_.isValid() || running_.isDone()) {
        const qint64 now = platform::Clock::instance().nowMs();
        // A last check that lies ahead of the clock (the clock was set back)
        // does not hold the next one off.
        if (lastCheckMs_ && now >= *lastCheckMs_ && now - *lastCheckMs_ < kThrottleMs)
            co_return;
        running_ = async::SharedTask<>(runCheck(QPointer<MonographPack>(this), checkHook_));
    }
    // The wait is on a local copy, as the member may be replaced or destroyed before this
    // coroutine resumes.
    const async::SharedTask<> run = running_;
    co_await run;
}

// Static, with the hook passed by value, so a run can outlive the pack that started it. Every
// exception ends here as a debug line, which is what lets refresh promise its callers that it does
// not throw.
QCoro::Task<> MonographPack::runCheck(QPointer<MonographPack> pack, std::function<QCoro::Task<>()> hook)
{
    try {
        if (!hook) {
            co_await doRefresh(pack);
            co_return;
        }
        co_await hook();
        if (pack)
            pack->lastCheckMs_ = platform::Clock::instance().nowMs();
    } catch (...) {
        qCDebug(lcMonographs).noquote() << "monograph pack check failed:"
                                        << async::describe(std::current_exception());
    }
}

QCoro::Task<> MonographPack::doRefresh(QPointer<MonographPack> pack)
{
    const js::Value answer = co_await api::ApiClient::instance().direct(
        QStringLiteral("GET"), QStringLiteral("/drug-monographs/pack-info"), {}, {}, {}, kInfoTimeoutMs);
    if (!pack)
        co_return;
    // Stamped once the question is answered, before the download. A question that throws leaves
    // the old stamp, so the next refresh asks again; a download that fails afterwards waits out
    // the throttle.
    pack->lastCheckMs_ = platform::Clock::instance().nowMs();

    QString version;
    if (answer.isMap()) {
        const js::Value v = js::jget(answer.toMap(), QLatin1StringView("version"));
        if (!v.isNull() && !v.isUndefined())
            version = js::jsStr(v);
    }
    // Without a version there is nothing to compare or store, so the check ends with the old pack
    // in place.
    if (version.isEmpty())
        co_return;
    const QString packPath = pack->packPath();
    const QString versionPath = pack->versionPath();
    // All three conditions are needed to skip the download: with the pack file deleted, a version
    // file that still matches must not pass for a current pack.
    if (QFileInfo::exists(packPath) && QFileInfo::exists(versionPath) && versionOnDisk(versionPath) == version)
        co_return;

    // Copied before the next suspension, because the pack may be gone when the bytes arrive. The
    // download is then still written to this folder, and only the swap in memory is left out.
    const Limits limits = pack->limits_;
    const QString folder = pack->folder();
    const QByteArray bytes = co_await api::ApiClient::instance().getBytes(limits.maxPackBytes);
    Monographs parsed = co_await parseOffThread(bytes, limits.maxInflatedBytes);
    if (parsed.isEmpty()) {
        qCDebug(lcMonographs).noquote() << "monograph pack version" << version << "holds no monographs; kept the old one";
        co_return;
    }
    if (!writePack(folder, bytes, version)) {
        qWarning().noquote() << "monograph pack could not be stored in" << folder;
        co_return;
    }
    if (!pack)
        co_return;
    // The map is assigned before the signal, so a directly connected slot that reads monographs()
    // sees the new texts.
    pack->monographs_ = std::move(parsed);
    emit pack->packReplaced();
}

QCoro::Task<js::Value> MonographPack::lookup(QString code)
{
    const QPointer<MonographPack> self(this);
    // An empty map also counts as loaded, so a missing pack file is read once and not on each
    // lookup.
    if (!monographs_) {
        Monographs loaded = co_await loadOffThread(packPath(), limits_);
        if (!self)
            co_return js::Value(nullptr);
        // A pack file that reads as nothing is damaged (cut short, not ours):
        // its version file must not make the next check take it for current.
        if (loaded.isEmpty() && QFileInfo::exists(packPath()))
            QFile::remove(versionPath());
        // Two lookups may both load; the later load stays, as both read the
        // same file.
        monographs_ = std::move(loaded);
    }
    // Keys are stored in upper case by parse, so "ab1" finds the entry "AB1".
    const auto it = monographs_->constFind(code.toUpper());
    if (it == monographs_->cend())
        co_return js::Value(nullptr);
    co_return js::Value(*it);
}

MonographPack::Monographs MonographPack::parse(const QByteArray &bytes, qint64 maxInflatedBytes)
{
    Monographs out;
    const std::optional<QByteArray> text = files::gunzip(bytes, maxInflatedBytes);
    if (!text)
        return out;
    const js::JsonParseResult parsed = js::parseJson(*text);
    if (!parsed.ok() || !parsed.value.isMap())
        return out;
    const js::Value list = js::jget(parsed.value.toMap(), QLatin1StringView("monographs"));
    if (list.isNull())
        return out;
    if (!list.isArray())
        return out;
    for (const js::Value &element : list.toArray()) {
        // An element that is no map or has no code is skipped alone; the rest of the list still
        // loads.
        if (!element.isMap())
            continue;
        const js::Record monograph = element.toMap();
        const js::Value code = js::jget(monograph, QLatin1StringView("code"));
        if (code.isNull() || code.isUndefined())
            continue;
        // Codes that differ only in case share a key: of "ab1" followed by "AB1" the second stays.
        out.insert(js::jsStr(code).toUpper(), monograph);
    }
    return out;
}

QCoro::Task<MonographPack::Monographs> MonographPack::parseOffThread(QByteArray bytes, qint64 maxInflatedBytes)
{
    QFuture<Monographs> future = offThread([bytes, maxInflatedBytes] { return parse(bytes, maxInflatedBytes); });
    co_return co_await future;
}

QCoro::Task<MonographPack::Monographs> MonographPack::loadOffThread(QString path, Limits limits)
{
    QFuture<Monographs> future = offThread([path, limits] {
        QFile file(path);
        // The size is tested before readAll, so an oversized file is not brought into memory. A
        // file of exactly maxPackBytes is accepted.
        if (!file.open(QIODevice::ReadOnly) || file.size() > limits.maxPackBytes)
            return Monographs();
        return parse(file.readAll(), limits.maxInflatedBytes);
    });
    co_return co_await future;
}

// The second write runs only if the first succeeded, so a failed pack write leaves the version
// file untouched.
bool MonographPack::writePack(const QString &folder, const QByteArray &bytes, const QString &version)
{
    const QDir dir(folder);
    // The pack first: a crash before the version file is written leaves the
    // old version beside the new pack, and the next check downloads again.
    return platform::AtomicFile::write(dir.filePath(packFileName()), bytes)
           && platform::AtomicFile::write(dir.filePath(versionFileName()), version.toUtf8());
}

} // namespace vamlor::catalogue
