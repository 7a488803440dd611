#pragma once

#include "acc/op_result.h"
#include "core/async/shared_task.h"
#include "core/js/value.h"
#include "core/sync/sync_status.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vamlor::models {

// The sync-status section of the settings page without widgets: whether the
// computer is online, this pharmacy's writes still queued for the server (the
// outbox holds every pharmacy's and session's; another pharmacy's are not
// shown here) and "مزامنة الآن", which says so when the drain fails or the
// server could not be reached.
class SyncSection
{
public:
    // Where the section reads from; tests give their own.
    struct Ports
    {
        // The connection kinds now; throws when the platform cannot tell.
        std::function<QStringList()> connectivity;
        // Every queued item in queue order; throws when it cannot be read.
        std::function<QList<js::Record>()> queue;
        // Starts a drain (or one more pass of the running one).
        std::function<async::SharedTask<>()> trySync;
        // The sync engine's last status, none before its first.
        std::function<std::optional<sync::SyncStatus>()> lastStatus;
        // Calls the function at every status the sync engine publishes, as
        // long as context lives (unset: nothing to follow).
        std::function<void(QObject *context, std::function<void()>)> followStatus;
    };
    static Ports systemPorts();

    using StaffAtControls = std::function<bool()>;
    explicit SyncSection(js::Value pharmacyId, Ports ports = systemPorts(), StaffAtControls staffAtControls = {});

    // Reads the connectivity and the queue again; a read that fails keeps
    // what was shown.
    void refresh();

    struct Row
    {
        QString operation; // the description, else the request's path
        QString savedAt;   // local date and time, "—" when unknown
    };
    bool online() const { return online_; }
    const QList<Row> &rows() const { return rows_; }
    QString statusText() const { return statusText(online_, int(rows_.size())); }

    static QString statusText(bool online, int pending);
    static Row rowOf(const js::Record &item);
    // The pharmacy's items of a queue, in queue order.
    static QList<js::Record> itemsOf(const js::Value &pharmacyId, const QList<js::Record> &queue);

    // Whether "مزامنة الآن" may start: refused while offline (and while a staff
    // member is at the controls).
    acc::OpResult<> canSync() const;
    static QString offlineMessage();
    static QString startedMessage();
    // Drains the outbox; the done message, or why the drain failed. Needs no
    // section (the page may be gone when the drain ends): the caller reads
    // the section again with refresh().
    static QCoro::Task<acc::OpResult<QString>> syncNow(Ports ports);
    const Ports &ports() const { return ports_; }
    static QString unreachableMessage();

private:
    js::Value pid_;
    Ports ports_;
    StaffAtControls staffAtControls_;
    bool online_ = true;
    QList<Row> rows_;
};

} // namespace vamlor::models
