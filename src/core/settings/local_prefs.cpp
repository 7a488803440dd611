#include "core/settings/local_prefs.h"

#include "core/js/json.h"
#include "core/js/number_text.h"
#include "core/platform/atomic_file.h"
#include "core/platform/data_folder.h"
#include "core/platform/secret_protector.h"
#include "core/platform/set_aside_file.h"

#include <exception>

#include <QCoro/QCoroFuture>
#include <QDebug>
#include <QFile>
#include <QPromise>

#include <memory>

namespace vamlor::settings {
namespace {

const QString kFileName = QStringLiteral("prefs.json");
// Marks a value as protected; a value without it predates protection.
const QString kProtectedMarker = QStringLiteral("enc1:");

LocalPrefs *g_localPrefsOverride = nullptr;
std::unique_ptr<LocalPrefs> g_default;

// The text a value of a hand-edited or older file reads as. The file normally
// holds only strings; a nested list or object keeps its JSON text.
QString textOf(const js::Value &value)
{
    if (value.isString())
        return value.toString();
    if (value.isInteger())
        return QString::number(value.toInteger());
    if (value.isDouble())
        return js::jsNumberText(value.toDouble());
    if (value.isBool())
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    if (value.isArray() || value.isMap())
        return QString::fromUtf8(js::toJson(value));
    return QStringLiteral("null");
}

// Takes the future by value: the coroutine outlives the caller's frame.
QCoro::Task<> awaitWrite(QFuture<void> written)
{
    co_await qCoro(written).waitForFinished();
}

} // namespace

LocalPrefs::LocalPrefs(QString filePath) : filePath_(std::move(filePath)), tail_(QtFuture::makeReadyFuture())
{
    // One writer thread: snapshots reach the disk one at a time, in call order.
    writer_.setMaxThreadCount(1);
}

LocalPrefs::~LocalPrefs()
{
    waitForWrites();
}

LocalPrefs &LocalPrefs::instance()
{
    if (g_localPrefsOverride)
        return *g_localPrefsOverride;
    if (!g_default)
        g_default = std::make_unique<LocalPrefs>();
    return *g_default;
}

void LocalPrefs::setInstance(LocalPrefs *prefs)
{
    g_localPrefsOverride = prefs;
}

void LocalPrefs::resetForTests()
{
    g_default.reset();
}

QString LocalPrefs::prefsFile()
{
    if (filePath_.isEmpty())
        filePath_ = platform::DataFolder::filePath(kFileName);
    return filePath_;
}

js::Record &LocalPrefs::load()
{
    if (map_)
        return *map_;
    js::Record loaded;
    bool damaged = false;
    try {
        QFile file(prefsFile());
        if (file.open(QIODevice::ReadOnly)) {
            const js::JsonParseResult parsed = js::parseJson(file.readAll());
            if (parsed.ok() && parsed.value.isMap()) {
                const js::Record object = parsed.value.toMap();
                for (auto it = object.cbegin(); it != object.cend(); ++it)
                    loaded.insert(it.key().toString(), textOf(it.value()));
            } else {
                damaged = true;
            }
        }
    } catch (...) {
        loaded = js::Record();
        damaged = true;
    }
    if (damaged) {
        // The sessions, the device identity and the drafts were in there: keep
        // the file for a person to look at, and let the first write start a
        // new one beside it instead of over it.
        const QString kept = platform::SetAsideFile::move(prefsFile());
        if (kept.isEmpty())
            qWarning().noquote() << "PREFS DAMAGED: " + prefsFile() +
                                        " cannot be read and could not be moved aside; starting without it";
        else
            qWarning().noquote() << "PREFS DAMAGED: " + prefsFile() + " cannot be read; kept as " + kept +
                                        ", starting without it";
    }
    // Tokens stored before protection existed: protect them in memory now, so
    // the next write of the file no longer holds them in the clear.
    for (auto it = loaded.begin(); it != loaded.end(); ++it) {
        const QString key = it.key().toString();
        const QString value = it.value().toString();
        if (isProtectedKey(key) && !value.startsWith(kProtectedMarker)) {
            if (const auto stored = protectedValue(value))
                it.value() = *stored;
        }
    }
    map_ = std::move(loaded);
    return *map_;
}

std::optional<QString> LocalPrefs::readNow(const QString &key)
{
    const js::Record &map = load();
    if (const auto it = unprotectable_.constFind(key); it != unprotectable_.constEnd())
        return *it;
    const js::Value value = map.value(key);
    if (!value.isString())
        return std::nullopt;
    if (isProtectedKey(key))
        return unprotectValue(value.toString());
    return value.toString();
}

QCoro::Task<std::optional<QString>> LocalPrefs::read(const QString &key)
{
    // Nothing to wait for once loaded; a task keeps callers' shape.
    const std::optional<QString> value = readNow(key);
    co_return value;
}

QCoro::Task<> LocalPrefs::write(const QString &key, const QString &value)
{
    js::Record &map = load();
    unprotectable_.remove(key);
    if (!isProtectedKey(key)) {
        map.insert(key, value);
    } else if (const auto stored = protectedValue(value)) {
        map.insert(key, *stored);
    } else {
        // Never write a token in the clear; this session still has it, and the
        // stale one on disk must not come back at the next start.
        map.remove(key);
        unprotectable_.insert(key, value);
    }
    return awaitWrite(persist());
}

QCoro::Task<> LocalPrefs::remove(const QString &key)
{
    load().remove(key);
    unprotectable_.remove(key);
    return awaitWrite(persist());
}

QCoro::Task<> LocalPrefs::flush()
{
    return awaitWrite(tail_);
}

void LocalPrefs::waitForWrites()
{
    writer_.waitForDone();
}

QFuture<void> LocalPrefs::persist()
{
    // The snapshot is taken now: later changes ride on their own writes.
    const QByteArray snapshot = js::toJson(map_ ? *map_ : js::Record());
    const QString path = prefsFile();
    auto done = std::make_shared<QPromise<void>>();
    done->start();
    QFuture<void> written = done->future();
    writer_.start([done, path, snapshot] {
        try {
            platform::AtomicFile::write(path, snapshot);
        } catch (const std::exception &e) {
            // A failed write keeps the chain going; the next write stores the map.
            qWarning() << "preferences not written:" << e.what();
        } catch (...) {
            qWarning() << "preferences not written: unknown error";
        }
        done->finish();
    });
    tail_ = written;
    return written;
}

bool LocalPrefs::isProtectedKey(const QString &key)
{
    return key == QLatin1String("pharmacy_api_token") || key == QLatin1String("warehouse_staff_api_token");
}

std::optional<QString> LocalPrefs::protectedValue(const QString &plain)
{
    const QByteArray sealed = platform::SecretProtector::instance().protect(plain.toUtf8());
    if (sealed.isEmpty())
        return std::nullopt;
    return kProtectedMarker + QString::fromLatin1(sealed.toBase64());
}

std::optional<QString> LocalPrefs::unprotectValue(const QString &stored)
{
    if (!stored.startsWith(kProtectedMarker))
        return stored;
    const auto decoded = QByteArray::fromBase64Encoding(stored.mid(kProtectedMarker.size()).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const auto plain = platform::SecretProtector::instance().unprotect(*decoded);
    if (!plain)
        return std::nullopt;
    return QString::fromUtf8(*plain);
}

} // namespace vamlor::settings
