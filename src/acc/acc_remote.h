#pragma once

#include "core/api/list_reply.h"
#include "core/api/request_group.h"
#include "core/js/value.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>
#include <utility>

namespace vamlor::acc {

// The store's reach to the cloud. Every call uses the current pharmacy
// session's token; server and network failures reach the caller as the API
// client throws them.
class AccRemote
{
public:
    virtual ~AccRemote() = default;

    // The changes after the cursor; an empty map when the answer is not an object.
    virtual QCoro::Task<js::Record> changes(qint64 since) = 0;
    // Every record of an entity, fetched now (never from the offline cache).
    virtual QCoro::Task<QList<js::Record>> pharmacyDataList(QString entity) = 0;
    // The same, each record handed to `records` in the server's order; with
    // a group, the request takes part in it (api::RequestGroup). The HTTP
    // remote reads the answer as it streams, off the interface thread.
    virtual QCoro::Task<> readPharmacyDataList(QString entity, std::shared_ptr<api::RecordReader> records,
                                               std::shared_ptr<api::RequestGroup> /*group*/)
    {
        const QList<js::Record> all = co_await pharmacyDataList(entity);
        for (const js::Record &r : all)
            records->take(r);
    }
    // One page of 100 server customers and the last page number.
    virtual QCoro::Task<std::pair<QList<js::Record>, int>> listCustomersPage(int page) = 0;
    virtual QCoro::Task<std::optional<QString>> deviceCode(QString deviceId) = 0;
    virtual QCoro::Task<std::optional<qint64>> nextCounter(QString key, qint64 min) = 0;
    virtual QCoro::Task<bool> verifyTillPassword(QString password) = 0;
    // The whole answer; the new customer is under "customer".
    virtual QCoro::Task<js::Value> createCustomer(js::Record body) = 0;
    virtual QCoro::Task<> updateCustomer(QString id, js::Record changes) = 0;
    virtual QCoro::Task<> deleteCustomer(QString id) = 0;
};

} // namespace vamlor::acc
