#pragma once

#include "core/async/shared_task.h"

#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace vamlor::catalogue {

// The drug monograph pack kept on this computer for offline reading. refresh
// brings it up to date at most once per throttle period: a refresh within
// that period of the last successful check does nothing, and calls while one
// runs share it. The check itself (ask the server for the pack's version,
// download and store a newer pack) is the check hook; while it is unset a
// refresh does nothing and counts as no check.
//
// UI thread only.
class MonographPack : public QObject
{
    Q_OBJECT

public:
    // Milliseconds between successful checks.
    static constexpr qint64 kThrottleMs = 21600LL * 1000;

    explicit MonographPack(QObject *parent = nullptr);
    ~MonographPack() override;

    static MonographPack &instance();
    // Replaces the process instance; nullptr restores the default. Not owned.
    static void setInstance(MonographPack *pack);

    // One check of the pack; throws when it did not succeed. Must be a named
    // function or a lambda without captures that calls one.
    void setCheckHook(std::function<QCoro::Task<>()> hook) { checkHook_ = std::move(hook); }

    // Never throws into the caller; a failed check is tried again by the
    // next call.
    QCoro::Task<> refresh();

    // Epoch milliseconds of the last successful check, none before one.
    std::optional<qint64> lastCheckMs() const { return lastCheckMs_; }

private:
    static QCoro::Task<> runCheck(QPointer<MonographPack> pack, std::function<QCoro::Task<>()> hook);

    std::function<QCoro::Task<>()> checkHook_;
    async::SharedTask<> running_;
    std::optional<qint64> lastCheckMs_;
};

} // namespace vamlor::catalogue
