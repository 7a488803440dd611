#pragma once

#include "core/js/value.h"

#include <QList>
#include <QString>
#include <QtGlobal>

#include <QCoro/QCoroTask>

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
