#pragma once

#include "acc/acc_remote.h"

namespace vamlor::acc {

// The store's remote over the cloud REST API: the data-plane calls go
// through PharmacyDataApi, the customer calls through the API client's
// normal writes (queued in the outbox when they cannot be sent now).
class HttpAccRemote final : public AccRemote
{
public:
    QCoro::Task<js::Record> changes(qint64 since) override;
    QCoro::Task<QList<js::Record>> pharmacyDataList(QString entity) override;
    QCoro::Task<> readPharmacyDataList(QString entity, std::shared_ptr<api::RecordReader> records,
                                       std::shared_ptr<api::RequestGroup> group) override;
    QCoro::Task<std::pair<QList<js::Record>, int>> listCustomersPage(int page) override;
    QCoro::Task<std::optional<QString>> deviceCode(QString deviceId) override;
    QCoro::Task<std::optional<qint64>> nextCounter(QString key, qint64 min) override;
    QCoro::Task<bool> verifyTillPassword(QString password) override;
    QCoro::Task<js::Value> createCustomer(js::Record body) override;
    QCoro::Task<> updateCustomer(QString id, js::Record changes) override;
    QCoro::Task<> deleteCustomer(QString id) override;

private:
    // The pharmacy session token, "" when there is none.
    static QCoro::Task<QString> token();
};

} // namespace vamlor::acc
