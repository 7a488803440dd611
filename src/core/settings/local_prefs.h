#pragma once

#include "core/js/value.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QHash>
#include <QString>
#include <QThreadPool>

#include <optional>

namespace vamlor::settings {

// The program's small key-value store: one flat JSON object of text keys and
// text values in "prefs.json" of the data folder. It is read once; every change
// updates memory at once and then rewrites the whole file atomically, off the
// UI thread, strictly in call order. Session tokens are kept protected on disk.
//
// Call from the UI thread only.
class LocalPrefs
{
public:
    // filePath empty: "prefs.json" of the data folder, resolved on first use.
    explicit LocalPrefs(QString filePath = {});
    // Waits for the writes still queued.
    ~LocalPrefs();
    LocalPrefs(const LocalPrefs &) = delete;
    LocalPrefs &operator=(const LocalPrefs &) = delete;

    static LocalPrefs &instance();
    // Replaces the process store; nullptr restores the default one. Not owned.
    static void setInstance(LocalPrefs *prefs);
    // Drops the default store (after its queued writes), so the next instance()
    // loads afresh from the data folder as it is then.
    static void resetForTests();

    // The value of the key, or none; a token that cannot be unprotected is none.
    std::optional<QString> readNow(const QString &key);
    QCoro::Task<std::optional<QString>> read(const QString &key);

    // Sets (removes) the key in memory now, then queues one write of the whole
    // map as it is at this call. The task completes on the calling thread when
    // that snapshot is on disk or its write has failed; failures are silent.
    // The write happens whether or not the task is awaited.
    QCoro::Task<> write(const QString &key, const QString &value);
    QCoro::Task<> remove(const QString &key);

    // Completes when every write queued so far has finished (shutdown, tests).
    QCoro::Task<> flush();
    // The same, blocking the calling thread.
    void waitForWrites();

    // Keys whose values are stored protected.
    static bool isProtectedKey(const QString &key);
    // The stored form of a secret: a marker and the Base64 of the protected
    // UTF-8 bytes; nullopt when the system's protection failed. Other services
    // keep their tokens in the same form.
    static std::optional<QString> protectedValue(const QString &plain);
    // The secret of a stored form. Text without the marker (stored before
    // protection existed) comes back as it is; a marked text that cannot be
    // unprotected (damaged, another user or key) gives nullopt.
    static std::optional<QString> unprotectValue(const QString &stored);

    // Path of the preferences file (creates the folder on first use).
    QString prefsFile();

private:
    js::Record &load();
    QFuture<void> persist();

    QString filePath_;
    std::optional<js::Record> map_; // values as stored on disk
    // Tokens whose protection failed: kept for this session only, never
    // written in the clear.
    QHash<QString, QString> unprotectable_;
    QThreadPool writer_;
    QFuture<void> tail_;
};

} // namespace vamlor::settings
