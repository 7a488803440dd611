#pragma once

#include "core/api/api_exception.h"
#include "core/async/shared_task.h"
#include "core/js/value.h"
#include "core/sync/sync_status.h"

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace vamlor::platform {
class Connectivity;
}

namespace vamlor::sync {

// Sends the outbox to the server, oldest item first, one at a time, and
// decides from each answer whether the item is done, dropped or kept for a
// later pass. At most one drain runs at a time; it is started by a periodic
// timer, by every change of connectivity and by every newly queued request.
//
// Per pass, once one item of a session has to wait, no later item of that
// session is sent in the same pass (the server must see a session's writes in
// the order they were made), while other sessions' items still go out.
// Items queued for another server address than the client's current one are
// kept and never sent.
//
// Every item goes out with its id as the "Idempotency-Key" header: an item
// whose answer was lost is sent again by a later pass, and the server applies
// it only once. For the same reason an item leaves the outbox only after its
// callbacks were told the answer: a process ended in between sends it again,
// and its callbacks must take a repeated answer calmly.
//
// UI thread only. Destroy an engine only while no drain runs.
class SyncEngine : public QObject
{
    Q_OBJECT

public:
    using OnDone = std::function<void(const js::Value &body)>;
    using OnRejected = std::function<void(const api::ApiException &error)>;

    // Time limits in milliseconds. Tests shorten them.
    struct Timing {
        int periodMs = 20000;   // between timer-started drains
        int sendTimeoutMs = 45000; // per item
    };

    explicit SyncEngine(QObject *parent = nullptr);
    ~SyncEngine() override;

    static SyncEngine &instance();
    // Replaces the process engine; nullptr restores the default. Not owned.
    static void setInstance(SyncEngine *engine);
    // Drops the default engine (only while it is idle).
    static void resetForTests();

    // Connectivity to listen to; null: platform::Connectivity::instance(),
    // read at start(). Not owned.
    void setConnectivity(platform::Connectivity *connectivity);
    void setTiming(const Timing &timing);

    // Starts the periodic timer and listens to connectivity changes (an
    // earlier timer and subscription are replaced), and drains at once.
    void start();
    // Stops the timer and the subscription and publishes no more status.
    void stop();

    // The running drain; starts one when none runs, otherwise asks the
    // running one for one more pass. Completes when that drain ends, with the
    // local error that stopped it, if any.
    async::SharedTask<> trySync();

    // Queues a request in the outbox for the current server address and
    // starts a drain; answers the item's id. With onDone, the pair of
    // callbacks is told the outcome (in this process only).
    QString enqueue(const QString &method, const QString &path, const js::Value &body,
                    const std::optional<QString> &token, const std::optional<QString> &description,
                    const std::optional<QString> &pharmacyId, OnDone onDone = {}, OnRejected onRejected = {});
    // Registers the callbacks of an item queued directly in the outbox.
    void setCallbacks(const QString &itemId, OnDone onDone, OnRejected onRejected = {});
    // Told of every item that left the queue for good, also of items queued
    // before this process started (their callbacks are gone): none when the
    // server took it, else the refusal's message. Unset: nobody listens.
    static inline std::function<void(const js::Record &item, const std::optional<QString> &refusal)> itemSettled;
    // Awaited before a drain sends anything (the books whole, for the
    // answers told to itemSettled). Unset: nothing to wait for.
    static inline std::function<QCoro::Task<>()> beforeDrain;

    // Waits at most timeoutMs for the outbox to be sent; true when nothing is
    // pending afterwards. With a token, pending means an item of that token
    // that may be sent (not refused, queued for the current address);
    // without, any item at all.
    QCoro::Task<bool> drain(int timeoutMs = 8000, std::optional<QString> token = std::nullopt);
    // Whether an item of the token may be sent now: not refused and queued
    // for the current server address.
    static bool hasSendableFor(const QString &token);

    // Whether a drain runs now.
    bool isDraining() const { return running_.isValid(); }

    // The item whose answer its caller is being told; empty at other times.
    // The item is still in the outbox then (it leaves it right after), but
    // the server has it: whoever asks what is still queued leaves it out.
    const QString &answeringItem() const { return answering_; }

    // The last published status, none before the first.
    std::optional<SyncStatus> lastStatus() const { return lastStatus_; }

Q_SIGNALS:
    void statusChanged(const vamlor::sync::SyncStatus &status);

private:
    struct Callbacks {
        OnDone onDone;
        OnRejected onRejected;
    };

    // Takes the item's callbacks and hands them to tell, with the item
    // known as the one being answered meanwhile. tell must not throw.
    void tellAnswer(const QString &itemId, const std::function<void(const Callbacks &)> &tell);
    QCoro::Task<> drainLoop();
    // One pass over the queue; true when it stopped early (no answer from the
    // server, or a failure that is not the server's answer).
    QCoro::Task<bool> drainOnce();
    void emitStatus();
    bool online() const;
    void onConnectivityChanged(const QStringList &kinds);
    void syncInBackground();
    platform::Connectivity &connectivity() const;

    platform::Connectivity *connectivity_ = nullptr;
    platform::Connectivity *subscribed_ = nullptr;
    QMetaObject::Connection subscription_;
    QTimer timer_;
    Timing timing_;
    async::SharedTask<> running_;
    bool morePass_ = false;
    bool serverUnreachable_ = false;
    bool publishing_ = true;
    QHash<QString, Callbacks> callbacks_;
    QString answering_;
    std::optional<SyncStatus> lastStatus_;
};

} // namespace vamlor::sync
