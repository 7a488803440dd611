#pragma once

#include "acc/acc_persistence.h"
#include "acc/accounting_db.h"

#include <stdexcept>
#include <utility>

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

// The store's own persistence, whose disk fails at one commit: the first
// `commitsTaken` operations that write records commit as usual, the one
// after them fails (the persistence under it rolls it back), the
// ones after that commit again. Installed for the life of the object.
class CommitFailsAt final : public acc::AccPersistence
{
public:
    explicit CommitFailsAt(int commitsTaken)
        : inner_(*acc::AccountingDB::instance().persistence), taken_(commitsTaken)
    {
        acc::AccountingDB::instance().persistence = this;
    }
    ~CommitFailsAt() override { acc::AccountingDB::instance().persistence = &inner_; }
    CommitFailsAt(const CommitFailsAt &) = delete;
    CommitFailsAt &operator=(const CommitFailsAt &) = delete;

    void commitOperation() override
    {
        if (std::exchange(wrote_, false) && taken_-- == 0) {
            // As the local database does with a failed commit: the
            // transaction is ended, nothing of it kept.
            inner_.rollbackOperation();
            throw std::runtime_error("no space left on device");
        }
        inner_.commitOperation();
    }
    void listWritten(const acc::CollectionChange &c) override
    {
        wrote_ = true;
        inner_.listWritten(c);
    }
    void mapWritten(const QString &key, const js::Record &map) override { inner_.mapWritten(key, map); }
    void beginOperation() override
    {
        wrote_ = false;
        inner_.beginOperation();
    }
    void rollbackOperation() override { inner_.rollbackOperation(); }
    std::optional<js::List> storedList(const QString &key) override { return inner_.storedList(key); }
    std::optional<js::Record> storedMap(const QString &key) override { return inner_.storedMap(key); }
    QCoro::Task<std::optional<qint64>> stageRows(acc::StagedRows rows) override
    {
        return inner_.stageRows(std::move(rows));
    }
    void dropStaged(qint64 stage) override { inner_.dropStaged(stage); }
    void markWritten(const acc::UploadMark &mark, qint64 replacedMade) override
    {
        inner_.markWritten(mark, replacedMade);
    }
    void markCleared(const acc::UploadMark &mark) override { inner_.markCleared(mark); }
    QList<acc::UploadMark> storedMarks() override { return inner_.storedMarks(); }
    QFuture<QList<acc::UploadMark>> storedMarksAside() override { return inner_.storedMarksAside(); }
    void requestUpload(std::function<void()> pass) override { inner_.requestUpload(std::move(pass)); }
    bool keepsSetAside() const override { return inner_.keepsSetAside(); }
    void setAside(const QString &key, const js::List &records, qint64 atMs) override
    {
        inner_.setAside(key, records, atMs);
    }
    QList<SetAsideRecord> setAsideRecords(const QString &pid) override { return inner_.setAsideRecords(pid); }
    void dropSetAside(const QString &key, const QStringList &ids) override { inner_.dropSetAside(key, ids); }
    SendResult sendDelta(const QString &entity, const QList<SyncUpsert> &upserts, const QStringList &deletes,
                         DeltaDone onDone, DeltaRejected onRejected) override
    {
        return inner_.sendDelta(entity, upserts, deletes, std::move(onDone), std::move(onRejected));
    }
    void reconnect(const QueuedBatch &batch, DeltaDone onDone, DeltaRejected onRejected) override
    {
        inner_.reconnect(batch, std::move(onDone), std::move(onRejected));
    }
    std::optional<QList<std::pair<QString, QueuedBatch>>> queuedBatches(const QString &pid) const override
    {
        return inner_.queuedBatches(pid);
    }
    std::optional<QSet<QString>> queuedItemIds() const override { return inner_.queuedItemIds(); }
    std::optional<QSet<QString>> queuedDeltaEntities(const QString &pid) const override
    {
        return inner_.queuedDeltaEntities(pid);
    }
    bool hasInFlight() const override { return inner_.hasInFlight(); }
    bool hasQueuedWrites() const override { return inner_.hasQueuedWrites(); }
    QSet<QString> queuedEntities(const QString &pid) const override { return inner_.queuedEntities(pid); }

private:
    acc::AccPersistence &inner_;
    int taken_;
    bool wrote_ = false;
};

} // namespace vamlor::test
