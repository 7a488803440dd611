#pragma once

#include "acc/acc_persistence.h"
#include "acc/accounting_db.h"

#include <stdexcept>

namespace vamlor::test {

// A disk that takes nothing: every operation of the store fails to begin its
// write, as a full or vanished disk makes it, and the store reports it with
// its "could not be saved" message. Installed for the life of the object.
// `operationsTaken` operations still begin before the disk is full (what
// they write is kept in memory only): the one after them fails.
class FullDisk final : public acc::AccPersistence
{
public:
    explicit FullDisk(int operationsTaken = 0)
        : previous_(acc::AccountingDB::instance().persistence), taken_(operationsTaken)
    {
        acc::AccountingDB::instance().persistence = this;
    }
    ~FullDisk() override { acc::AccountingDB::instance().persistence = previous_; }
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

    void beginOperation() override
    {
        if (taken_ > 0) {
            --taken_;
            return;
        }
        throw std::runtime_error("no space left on device");
    }
    void listWritten(const acc::CollectionChange &) override {}
    void mapWritten(const QString &, const js::Record &) override {}
    void requestUpload(std::function<void()>) override {}
    SendResult sendDelta(const QString &, const QList<SyncUpsert> &, const QStringList &, DeltaDone,
                         DeltaRejected) override
    {
        SendResult r;
        r.all = false;
        return r;
    }
    bool hasInFlight() const override { return false; }
    bool hasQueuedWrites() const override { return false; }
    QSet<QString> queuedEntities(const QString &) const override { return {}; }

private:
    acc::AccPersistence *previous_;
    int taken_;
};

} // namespace vamlor::test
