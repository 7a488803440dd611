#pragma once

#include "core/async/shared_task.h"
#include "core/js/value.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace vamlor::catalogue {

// The drug monograph pack kept on this computer for offline reading: every
// monograph the server publishes, as one gzip-compressed JSON object
// {"monographs": [ {code, source, lang, sections ...}, ... ]}, in
// "drug_monographs.json.gz" beside "drug_monographs.version" in the data
// folder.
//
// refresh asks the server for the pack's version and downloads the pack when
// the version differs from the stored one. After an answer to that question
// no new one is asked for kThrottleMs; a question that got no answer does not
// count. Calls while a refresh runs share it. A download is parsed off the
// interface thread and replaces the pack on disk (atomically, the version
// file after it) and in memory only when it parses to at least one
// monograph; anything else leaves the old pack as it was.
//
// A pack file that cannot be read or parsed (damaged, cut short, too large)
// is treated as no pack: lookups find nothing until a download replaces it.
//
// UI thread only, apart from the static parse functions.
class MonographPack : public QObject
{
    Q_OBJECT

public:
    // Milliseconds between checks that got an answer.
    static constexpr qint64 kThrottleMs = 21600LL * 1000;
    // Time limit of the version question.
    static constexpr int kInfoTimeoutMs = 20000;

    // Bounds on what a pack may weigh: compressed (the download and the file
    // on disk) and inflated. A pack past either bound is refused whole.
    struct Limits
    {
        qint64 maxPackBytes = qint64(64) << 20;
        qint64 maxInflatedBytes = qint64(256) << 20;
    };

    // Upper-case substance code to monograph.
    using Monographs = QHash<QString, js::Record>;

    explicit MonographPack(QObject *parent = nullptr);
    ~MonographPack() override;

    static MonographPack &instance();
    // Replaces the process instance; nullptr restores the default. Not owned.
    static void setInstance(MonographPack *pack);

    // Replaces the built-in check (tests): one check that throws when it did
    // not succeed; the throttle then counts from its success. Must be a named
    // function or a lambda without captures that calls one.
    void setCheckHook(std::function<QCoro::Task<>()> hook) { checkHook_ = std::move(hook); }

    // The folder of the pack files; empty (the default) is the data folder.
    void setFolder(const QString &folder) { folder_ = folder; }
    QString folder() const;
    QString packPath() const;
    QString versionPath() const;
    static QString packFileName() { return QStringLiteral("drug_monographs.json.gz"); }
    static QString versionFileName() { return QStringLiteral("drug_monographs.version"); }

    void setLimits(const Limits &limits) { limits_ = limits; }
    Limits limits() const { return limits_; }

    // Never throws into the caller.
    QCoro::Task<> refresh();

    // The monograph stored under the code (compared in upper case), null
    // when there is none. The first lookup loads the pack file.
    QCoro::Task<js::Value> lookup(QString code);

    // Epoch milliseconds of the last check that got an answer, none before one.
    std::optional<qint64> lastCheckMs() const { return lastCheckMs_; }
    // The monographs in memory; none before the first lookup or download.
    const std::optional<Monographs> &monographs() const { return monographs_; }

    // The monographs of pack bytes: every map element of "monographs" that
    // has a code, under its upper-cased code (a later one wins). Bytes that
    // are not a gzip stream within the bound, not JSON, not an object, or an
    // object whose "monographs" is neither a list nor null give an empty map.
    // Pure; any thread.
    static Monographs parse(const QByteArray &bytes, qint64 maxInflatedBytes);
    // The same on a worker thread.
    static QCoro::Task<Monographs> parseOffThread(QByteArray bytes, qint64 maxInflatedBytes);
    // Reads and parses a pack file on a worker thread; a missing, unreadable
    // or oversized file gives an empty map.
    static QCoro::Task<Monographs> loadOffThread(QString path, Limits limits);

    // Replaces the pack files in the folder: the pack atomically (written to
    // "<pack>.tmp", flushed, renamed over the pack), then the version file the
    // same way. False when a step failed; a crash at any moment leaves a whole
    // pack, and a version file that never names a pack newer than the one
    // beside it.
    static bool writePack(const QString &folder, const QByteArray &bytes, const QString &version);

signals:
    // A download replaced the monographs in memory.
    void packReplaced();

private:
    static QCoro::Task<> runCheck(QPointer<MonographPack> pack, std::function<QCoro::Task<>()> hook);
    static QCoro::Task<> doRefresh(QPointer<MonographPack> pack);

    std::function<QCoro::Task<>()> checkHook_;
    async::SharedTask<> running_;
    std::optional<qint64> lastCheckMs_;
    std::optional<Monographs> monographs_;
    QString folder_;
    Limits limits_;
};

} // namespace vamlor::catalogue
