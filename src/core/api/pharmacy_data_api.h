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

namespace vamlor::api {

// The data-plane endpoints the accounting store's remote uses: whole
// collections, the change feed, the shared document counters, the device code
// and the till password check. Every call takes the pharmacy session token
// last. Errors of the client (ApiException, TransportError) reach the caller
// unchanged; all calls but list() go out through ApiClient::direct, so they
// are never queued nor answered from the offline cache.
//
// Holds no state: each call goes to ApiClient::instance() as it is at the time
// of the call. UI thread only.
class PharmacyDataApi
{
public:
    static PharmacyDataApi &instance();

    // Time limits of the direct calls, in milliseconds.
    static constexpr int kChangesTimeoutMs = 20000;
    static constexpr int kNextCounterTimeoutMs = 2500;
    static constexpr int kDeviceCodeTimeoutMs = 8000;
    static constexpr int kVerifyTillPasswordTimeoutMs = 10000;
    // The largest record a collection download takes. A collection's answer
    // has no cap of its own: it is read record by record as it streams, so
    // its size is the books' size, which must never decide whether the books
    // can be downloaded. One record is a document: a sale of a thousand
    // lines takes about 300 KB.
    static constexpr qsizetype kMaxRecordBytes = qsizetype(8) << 20;

    // Every record of a collection, fetched now, handed to `records` one by
    // one as the answer streams in (on a worker thread, see ListReply); a
    // record over kMaxRecordBytes goes to its tooLong(). Without a connection
    // this fails offline rather than answering from the cache, since a stale
    // copy would overwrite newer local books. Missing or null `results` is an
    // empty list. Throws std::invalid_argument when the answer is not an
    // object or `results` is not a list of objects; what the record reader
    // throws ends the download with that error. With a group, the request
    // takes part in it (ApiClient::getStreamed).
    QCoro::Task<> readList(QString entity, QString token, std::shared_ptr<RecordReader> records,
                           std::shared_ptr<RequestGroup> group = {});
    // The same, the records gathered into a list (GatheredRecords).
    QCoro::Task<QList<js::Record>> list(QString entity, QString token);

    // The changes after the integer cursor `since`; an empty map when the
    // answer is not an object.
    QCoro::Task<js::Record> changes(qint64 since, QString token);

    // The next number of a shared counter, at least `min`: a numeric `value`
    // cut to its integer part, a text holding a whole decimal number read as
    // one; anything else none.
    QCoro::Task<std::optional<qint64>> nextCounter(QString key, qint64 min, QString token);

    // The short code the server gives this device; none when the answer has
    // no usable `code`.
    QCoro::Task<std::optional<QString>> deviceCode(QString deviceId, QString token);

    // True only when the server answers an object whose `ok` is the boolean
    // true (the text "true" is not enough).
    QCoro::Task<bool> verifyTillPassword(QString password, QString token);
};

} // namespace vamlor::api
