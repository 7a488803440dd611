#include "core/sync/outbox_store.h"

#include "core/js/json.h"
#include "core/platform/atomic_file.h"
#include "core/platform/clock.h"
#include "core/settings/local_prefs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThreadPool>
#include <QPromise>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <stdexcept>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <unistd.h>
#endif

namespace vamlor::sync {
namespace {

Q_LOGGING_CATEGORY(lcOutbox, "vamlor.sync")

OutboxStore *g_outboxStoreOverride = nullptr;

std::unique_ptr<OutboxStore> &defaultStore()
{
    static std::unique_ptr<OutboxStore> store = std::make_unique<OutboxStore>();
    return store;
}

const QString kJson = QStringLiteral(".json");
const QString kTmp = QStringLiteral(".tmp");
const QString kBad = QStringLiteral(".bad");
const QString kPharmacyDataPath = QStringLiteral("/pharmacy-data/");

// Only names this store writes take part in loading and repair; anything else
// in the folder (set-aside ".bad" files, stray files) is left alone.
const QRegularExpression &itemName()
{
    static const QRegularExpression re(QStringLiteral("^\\d+\\.json$"));
    return re;
}

const QRegularExpression &itemTmpName()
{
    static const QRegularExpression re(QStringLiteral("^\\d+\\.json\\.tmp$"));
    return re;
}

// Renames over an existing target on every system (QFile::rename refuses to).
bool renameOver(const QString &from, const QString &to)
{
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(from.toStdU16String()),
                            std::filesystem::path(to.toStdU16String()), ec);
    return !ec;
}

// Makes a deletion in the folder durable, so that an item the server already
// took does not come back after a power cut and get sent twice. Windows keeps
// folder entries durable on its own.
void syncFolder(const QString &folder)
{
#ifndef Q_OS_WIN
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(folder);
#endif
}

// Work on the files' thread; the future tells its result.
template <typename Work>
QFuture<std::invoke_result_t<Work>> runOn(QThreadPool *pool, Work work)
{
    using Result = std::invoke_result_t<Work>;
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    pool->start([promise, work = std::move(work)]() mutable {
        if constexpr (std::is_void_v<Result>)
            work();
        else
            promise->addResult(work());
        promise->finish();
    });
    return future;
}

js::Value textOrNull(const std::optional<QString> &text)
{
    return text ? js::Value(*text) : js::Value(nullptr);
}

} // namespace

OutboxStore::OutboxStore() : files_(std::make_unique<QThreadPool>())
{
    files_->setMaxThreadCount(1);
}

OutboxStore::~OutboxStore()
{
    waitForFiles();
}

void OutboxStore::waitForFiles() const
{
    files_->waitForDone();
}

OutboxStore &OutboxStore::instance()
{
    return g_outboxStoreOverride ? *g_outboxStoreOverride : *defaultStore();
}

void OutboxStore::setInstance(OutboxStore *store)
{
    g_outboxStoreOverride = store;
}

void OutboxStore::resetForTests()
{
    defaultStore() = std::make_unique<OutboxStore>();
}

QString OutboxStore::fileOf(qint64 seq) const
{
    return QDir(directory_).filePath(QStringLiteral("%1").arg(seq, 17, 10, QLatin1Char('0')) + kJson);
}

void OutboxStore::open(const QString &folder)
{
    // The folder is read as the work handed off left it.
    waitForFiles();
    writing_.clear();
    if (!QDir().mkpath(folder))
        throw std::runtime_error("cannot create the outbox folder " + folder.toStdString());
    const QDir dir(folder);
    directory_ = dir.absolutePath();
    items_.clear();

    QStringList names;
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QString &name : entries) {
        if (itemTmpName().match(name).hasMatch()) {
            // A write stopped before its rename. When the item file exists the
            // write was an update whose old version is still whole; otherwise it
            // was an add, which is kept only when it was written completely.
            const QString tmp = dir.filePath(name);
            const QString targetName = name.chopped(kTmp.size());
            const QString target = dir.filePath(targetName);
            if (QFileInfo::exists(target)) {
                QFile::remove(tmp);
            } else if (!parse(tmp)) {
                qCWarning(lcOutbox) << "outbox: dropped an unfinished write" << name;
                QFile::remove(tmp);
            } else if (renameOver(tmp, target)) {
                names.append(targetName);
            }
        } else if (itemName().match(name).hasMatch()) {
            names.append(name);
        }
    }
    // The 17-digit padding makes text order the numeric order.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());

    for (const QString &name : std::as_const(names)) {
        const QString file = dir.filePath(name);
        std::optional<js::Record> item = parse(file);
        if (!item) {
            qCWarning(lcOutbox) << "outbox: set aside an unreadable item file" << name;
            renameOver(file, file + kBad);
            continue;
        }
        const js::Value token = item->value(QLatin1StringView("token"));
        if (token.isString()) {
            if (const auto clear = settings::LocalPrefs::unprotectValue(token.toString())) {
                item->insert(QLatin1StringView("token"), *clear);
            } else {
                // Protected under another user or a lost key: the request is
                // kept, but waits for a new sign-in to give it a usable token.
                qCWarning(lcOutbox) << "outbox: the token of" << name
                                    << "cannot be read; the item waits for a sign-in";
                item->insert(QLatin1StringView("auth_failed"), 1);
            }
        }
        seq_ = std::max(seq_, item->value(QLatin1StringView("seq")).toInteger());
        items_.append(*item);
    }
    syncFolder(directory_);
}

QString OutboxStore::add(const QString &method, const QString &path, const js::Value &body,
                         const std::optional<QString> &token, const std::optional<QString> &description,
                         const std::optional<QString> &pharmacyId, const QString &baseUrl, bool authFailed,
                         Write how)
{
    if (!isOpen())
        throw std::logic_error("OutboxStore is not open");

    const QString id = newId();
    const qint64 now = platform::Clock::instance().nowUs();
    // Strictly increasing even when two adds share a microsecond or the clock
    // is set back: the number is the item's place in the queue.
    const qint64 seq = std::max(seq_ + 1, now);
    seq_ = seq;

    js::Value stored = body;
    if (body.isMap() && path.startsWith(kPharmacyDataPath)) {
        js::Record withOpId = body.toMap();
        withOpId.insert(QLatin1StringView("op_id"), id);
        stored = withOpId;
    }

    js::Record item;
    item.insert(QLatin1StringView("id"), id);
    item.insert(QLatin1StringView("seq"), seq);
    item.insert(QLatin1StringView("method"), method);
    item.insert(QLatin1StringView("path"), path);
    item.insert(QLatin1StringView("body"), stored.isNull() || stored.isUndefined()
                                               ? js::Value(nullptr)
                                               : js::Value(QString::fromUtf8(js::toJson(stored))));
    item.insert(QLatin1StringView("token"), textOrNull(token));
    item.insert(QLatin1StringView("description"), textOrNull(description));
    item.insert(QLatin1StringView("queued_at"), now / 1000);
    item.insert(QLatin1StringView("pharmacy_id"), textOrNull(pharmacyId));
    item.insert(QLatin1StringView("auth_failed"), authFailed ? 1 : 0);
    if (!baseUrl.isEmpty())
        item.insert(QLatin1StringView("base_url"), baseUrl);

    if (how == Write::Now) {
        write(item);
        items_.append(item);
        return id;
    }
    // The text (and the token's protection) is made here; only the file's
    // writing and its flushes wait for the disk, on the files' thread.
    const QString target = fileOf(seq);
    const QByteArray text = fileText(item);
    items_.append(item);
    writing_.insert(id, runOn(files_.get(), [target, text] {
        if (platform::AtomicFile::write(target, text))
            return true;
        QFile::remove(target + kTmp);
        return false;
    }));
    return id;
}

QFuture<bool> OutboxStore::written(const QString &id) const
{
    const auto it = writing_.constFind(id);
    if (it != writing_.cend())
        return *it;
    const bool queued = std::any_of(items_.cbegin(), items_.cend(), [&](const js::Record &item) {
        const js::Value v = item.value(QLatin1StringView("id"));
        return v.isString() && v.toString() == id;
    });
    return QtFuture::makeReadyFuture(queued);
}

int OutboxStore::update(const ItemTest &test, const ItemPatch &patch)
{
    int changed = 0;
    for (qsizetype i = 0; i < items_.size(); ++i) {
        if (!test(items_.at(i)))
            continue;
        // A file being written aside is finished first: two writes of one
        // file would share its temporary file.
        const QString id = items_.at(i).value(QLatin1StringView("id")).toString();
        if (const auto w = writing_.constFind(id); w != writing_.cend()) {
            QFuture<bool> pending = *w;
            pending.waitForFinished();
            writing_.remove(id);
        }
        js::Record copy = items_.at(i);
        const js::Record entries = patch(items_.at(i));
        for (auto it = entries.cbegin(); it != entries.cend(); ++it)
            copy.insert(it.key(), it.value());
        write(copy);
        items_[i] = copy;
        ++changed;
    }
    return changed;
}

void OutboxStore::remove(const QString &id)
{
    const auto it = std::find_if(items_.begin(), items_.end(), [&](const js::Record &item) {
        const js::Value v = item.value(QLatin1StringView("id"));
        return v.isString() && v.toString() == id;
    });
    if (it == items_.end())
        return;
    const qint64 seq = it->value(QLatin1StringView("seq")).toInteger();
    items_.erase(it);
    if (writing_.remove(id) > 0) {
        // Its file is on the files' thread: removed there, after it.
        removeFileAfter(seq, QtFuture::makeReadyFuture());
        return;
    }
    if (isOpen() && QFile::remove(fileOf(seq)))
        syncFolder(directory_);
}

void OutboxStore::removeAfter(const QString &id, QFuture<void> after)
{
    const auto it = std::find_if(items_.begin(), items_.end(), [&](const js::Record &item) {
        const js::Value v = item.value(QLatin1StringView("id"));
        return v.isString() && v.toString() == id;
    });
    if (it == items_.end())
        return;
    const qint64 seq = it->value(QLatin1StringView("seq")).toInteger();
    items_.erase(it);
    writing_.remove(id);
    removeFileAfter(seq, std::move(after));
}

void OutboxStore::removeFileAfter(qint64 seq, QFuture<void> after)
{
    if (!isOpen())
        return;
    // Queued behind the item's own write, if it is still being written.
    runOn(files_.get(), [file = fileOf(seq), folder = directory_, after]() mutable {
        after.waitForFinished();
        if (QFile::remove(file))
            syncFolder(folder);
    });
}

void OutboxStore::dropUnwritten(const QString &id)
{
    writing_.remove(id);
    items_.erase(std::remove_if(items_.begin(), items_.end(),
                                [&](const js::Record &item) {
                                    const js::Value v = item.value(QLatin1StringView("id"));
                                    return v.isString() && v.toString() == id;
                                }),
                 items_.end());
}

bool OutboxStore::hasSendableFor(const QString &token) const
{
    return std::any_of(items_.cbegin(), items_.cend(), [&](const js::Record &item) {
        const js::Value t = item.value(QLatin1StringView("token"));
        return t.isString() && t.toString() == token && !isAuthFailed(item);
    });
}

bool OutboxStore::isAuthFailed(const js::Record &item)
{
    const js::Value v = item.value(QLatin1StringView("auth_failed"));
    return (v.isInteger() && v.toInteger() == 1) || (v.isDouble() && v.toDouble() == 1.0);
}

bool OutboxStore::queuedFor(const js::Record &item, const QString &baseUrl)
{
    const js::Value v = item.value(QLatin1StringView("base_url"));
    return !v.isString() || v.toString() == baseUrl;
}

void OutboxStore::write(const js::Record &item) const
{
    if (!isOpen())
        return;
    const QString target = fileOf(item.value(QLatin1StringView("seq")).toInteger());
    if (!platform::AtomicFile::write(target, fileText(item))) {
        // A complete temporary file left behind would be promoted at the next
        // open and send a write the caller was told had failed.
        QFile::remove(target + kTmp);
        throw std::runtime_error("outbox: cannot write " + QFileInfo(target).fileName().toStdString());
    }
}

QByteArray OutboxStore::fileText(const js::Record &item) const
{
    js::Record onDisk = item;
    const js::Value token = item.value(QLatin1StringView("token"));
    if (token.isString()) {
        // Never write a session token in the clear, not even for a moment.
        const auto sealed = settings::LocalPrefs::protectedValue(token.toString());
        if (!sealed)
            throw std::runtime_error("outbox: the session token could not be protected");
        onDisk.insert(QLatin1StringView("token"), *sealed);
    }
    return js::toJson(onDisk);
}

std::optional<js::Record> OutboxStore::parse(const QString &file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const js::JsonParseResult parsed = js::parseJson(f.readAll());
    if (!parsed.ok() || !parsed.value.isMap())
        return std::nullopt;
    js::Record item = parsed.value.toMap();
    if (!item.value(QLatin1StringView("seq")).isInteger() ||
        !item.value(QLatin1StringView("id")).isString() ||
        !item.value(QLatin1StringView("method")).isString() ||
        !item.value(QLatin1StringView("path")).isString())
        return std::nullopt;
    return item;
}

QString OutboxStore::newId()
{
    // The id is also the item's Idempotency-Key and its op_id: the server
    // drops a write whose key it has seen. Two items sharing an id would lose
    // a real write, so uniqueness must not rest on the clock (it may stand
    // still or go back) nor on a generator that tests or a weak seed can
    // repeat: 128 bits straight from the system's secure generator. The time
    // in front only helps a person reading the folder; order comes from seq.
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    const QByteArray random(reinterpret_cast<const char *>(words), sizeof words);
    return QLatin1Char('q') + QString::number(platform::Clock::instance().nowUs()) +
           QString::fromLatin1(random.toHex());
}

} // namespace vamlor::sync
