/*
 * Turns the remote's calls into requests on ApiClient and reduces each answer to a typed result.
 * Collections stream through a ListReply into a record reader; the other calls build a small map,
 * await ApiClient::direct under their own time limit and read the answer. An answer of the wrong
 * shape there becomes an empty map, nullopt or false, while an exception from the client passes on
 * to the awaiting caller.
 */
#include "core/api/pharmacy_data_api.h"

#include "core/api/api_client.h"
#include "core/api/path_segment.h"
#include "core/js/js_values.h"

#include <stdexcept>

namespace vamlor::api {
namespace {

const QString kPost = QStringLiteral("POST");
const QString kGetMethod = QStringLiteral("GET");

js::Record mapOrEmpty(const js::Value &answer)
{
    // A caller cannot tell an answer of the wrong shape from an empty object.
    return answer.isMap() ? answer.toMap() : js::Record();
}

} // namespace

PharmacyDataApi &PharmacyDataApi::instance()
{
    static PharmacyDataApi api;
    return api;
}

QCoro::Task<> PharmacyDataApi::readList(QString entity, QString token, std::shared_ptr<RecordReader> records,
                                        std::shared_ptr<RequestGroup> group)
{
    std::shared_ptr<BodyReader> reader = std::make_shared<ListReply>(std::move(records), kMaxRecordBytes);
    // An entity that pathSegment refuses throws here, before the request is made, and the
    // exception surfaces at the caller's co_await.
    co_await ApiClient::instance().getStreamed(QStringLiteral("/pharmacy-data/") + pathSegment(entity), token,
                                               std::move(reader), std::move(group));
}

QCoro::Task<QList<js::Record>> PharmacyDataApi::list(QString entity, QString token)
{
    // readList gets a copy of this pointer, so the records are still held here once the download
    // has ended and can be moved out.
    const auto gathered = std::make_shared<GatheredRecords>();
    co_await readList(std::move(entity), std::move(token), gathered);
    co_return std::move(gathered->records);
}

QCoro::Task<js::Record> PharmacyDataApi::changes(qint64 since, QString token)
{
    js::Record query;
    query.insert(QLatin1StringView("since"), since);
    const js::Value answer = co_await ApiClient::instance().direct(
        kGetMethod, QStringLiteral("/pharmacy-data-changes"), {}, query, token, kChangesTimeoutMs);
    co_return mapOrEmpty(answer);
}

QCoro::Task<std::optional<qint64>> PharmacyDataApi::nextCounter(QString key, qint64 min, QString token)
{
    js::Record body;
    body.insert(QLatin1StringView("key"), key);
    body.insert(QLatin1StringView("min"), min);
    const js::Value answer = co_await ApiClient::instance().direct(
        kPost, QStringLiteral("/pharmacy-counters/next"), body, {}, token, kNextCounterTimeoutMs);
    if (!answer.isMap())
        co_return std::nullopt;
    const js::Value value = js::jget(answer.toMap(), QLatin1StringView("value"));
    // Integers are returned directly, without a detour through double, which is exact only up to
    // 2^53.
    if (value.isInteger())
        co_return value.toInteger();
    if (value.isDouble())
        co_return js::pi(value);
    if (value.isString()) {
        bool ok = false;
        // " 42 " gives 42; "42.5", "42a", blank text and numbers beyond 64 bits clear ok and end
        // as nullopt.
        const qint64 parsed = value.toString().trimmed().toLongLong(&ok, 10);
        if (ok)
            co_return parsed;
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> PharmacyDataApi::deviceCode(QString deviceId, QString token)
{
    js::Record body;
    body.insert(QLatin1StringView("device_id"), deviceId);
    const js::Value answer = co_await ApiClient::instance().direct(kPost, QStringLiteral("/pharmacy-devices"),
                                                                   body, {}, token, kDeviceCodeTimeoutMs);
    if (!answer.isMap())
        co_return std::nullopt;
    const js::Value code = js::jget(answer.toMap(), QLatin1StringView("code"));
    // A number is a code as well; null, lists and maps are not.
    if (code.isString() || code.isInteger() || code.isDouble())
        co_return js::jsStr(code);
    co_return std::nullopt;
}

QCoro::Task<bool> PharmacyDataApi::verifyTillPassword(QString password, QString token)
{
    js::Record body;
    body.insert(QLatin1StringView("password"), password);
    const js::Value answer =
        co_await ApiClient::instance().direct(kPost, QStringLiteral("/pharmacy/verify-till-password"), body,
                                              {}, token, kVerifyTillPasswordTimeoutMs);
    // A missing ok, the number 1 or a list gives false; a time-out throws instead, so it is not
    // mistaken for a wrong password.
    co_return answer.isMap() && js::jget(answer.toMap(), QLatin1StringView("ok")).isTrue();
}

} // namespace vamlor::api
