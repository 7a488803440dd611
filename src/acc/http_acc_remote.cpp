/*
 * Serves the store's remote calls, each by awaiting the session token and then making one request
 * with it. Pharmacy data, the device code, counters and the till password are asked of
 * PharmacyDataApi, while customers are listed and changed through ApiClient under /customers. No
 * state is kept between calls, so the token is fetched anew each time, and an exception from
 * either await reaches the caller unhandled.
 */
#include "acc/http_acc_remote.h"

#include "core/api/api_client.h"
#include "core/api/path_segment.h"
#include "core/api/pharmacy_data_api.h"
#include "core/auth/pharmacy_auth.h"
#include "core/js/js_values.h"

namespace vamlor::acc {

// An absent token becomes an empty string, so the calls below still make their request instead of
// stopping here.
QCoro::Task<QString> HttpAccRemote::token()
{
    const std::optional<QString> token = co_await auth::PharmacyAuth::instance().token();
    co_return token.value_or(QString());
}

QCoro::Task<js::Record> HttpAccRemote::changes(qint64 since)
{
    const QString t = co_await token();
    co_return co_await api::PharmacyDataApi::instance().changes(since, t);
}

QCoro::Task<QList<js::Record>> HttpAccRemote::pharmacyDataList(QString entity)
{
    const QString t = co_await token();
    co_return co_await api::PharmacyDataApi::instance().list(entity, t);
}

// The reader and the group are taken by value, so the coroutine holds them while the token is
// awaited; they are moved on afterwards because nothing here uses them again.
QCoro::Task<> HttpAccRemote::readPharmacyDataList(QString entity, std::shared_ptr<api::RecordReader> records,
                                                   std::shared_ptr<api::RequestGroup> group)
{
    const QString t = co_await token();
    co_await api::PharmacyDataApi::instance().readList(entity, t, std::move(records), std::move(group));
}

QCoro::Task<std::pair<QList<js::Record>, int>> HttpAccRemote::listCustomersPage(int page)
{
    const QString t = co_await token();
    js::Record query;
    query.insert(QLatin1StringView("q"), QString());
    query.insert(QLatin1StringView("per_page"), 100);
    query.insert(QLatin1StringView("page"), page);
    const js::Value answer =
        co_await api::ApiClient::instance().get(QStringLiteral("/customers"), t, query, /*offlineCache=*/false);
    QList<js::Record> results;
    const js::Value list = js::jget(answer, QLatin1StringView("results"));
    if (list.isArray()) {
        // An item that is not a map becomes an empty record instead of being skipped, so the list
        // stays as long as the page the server sent.
        for (const js::Value &item : list.toArray())
            results.append(item.isMap() ? item.toMap() : js::Record());
    }
    // 1 when the answer has no meta, or no number in it.
    int lastPage = 1;
    const js::Value meta = answer.isMap() ? js::jget(answer, QLatin1StringView("meta")) : js::Value();
    const js::Value last = meta.isMap() ? js::jget(meta, QLatin1StringView("last_page")) : js::Value();
    // A number 7 gives 7, while the text "7" fails this test and leaves 1.
    if (last.isInteger() || last.isDouble())
        lastPage = int(js::pi(last));
    co_return std::pair<QList<js::Record>, int>(results, lastPage);
}

QCoro::Task<std::optional<QString>> HttpAccRemote::deviceCode(QString deviceId)
{
    const QString t = co_await token();
    co_return co_await api::PharmacyDataApi::instance().deviceCode(deviceId, t);
}

QCoro::Task<std::optional<qint64>> HttpAccRemote::nextCounter(QString key, qint64 min)
{
    const QString t = co_await token();
    co_return co_await api::PharmacyDataApi::instance().nextCounter(key, min, t);
}

QCoro::Task<bool> HttpAccRemote::verifyTillPassword(QString password)
{
    const QString t = co_await token();
    co_return co_await api::PharmacyDataApi::instance().verifyTillPassword(password, t);
}

// Hands back the answer to the post as it came; updateCustomer and deleteCustomer drop theirs.
QCoro::Task<js::Value> HttpAccRemote::createCustomer(js::Record body)
{
    const QString t = co_await token();
    co_return co_await api::ApiClient::instance().post(QStringLiteral("/customers"), body, t);
}

QCoro::Task<> HttpAccRemote::updateCustomer(QString id, js::Record changes)
{
    const QString t = co_await token();
    // Joined raw, an id such as "a/b" would name a deeper path, so it goes through pathSegment
    // first.
    co_await api::ApiClient::instance().patch(QStringLiteral("/customers/") + api::pathSegment(id), changes, t);
}

QCoro::Task<> HttpAccRemote::deleteCustomer(QString id)
{
    const QString t = co_await token();
    co_await api::ApiClient::instance().remove(QStringLiteral("/customers/") + api::pathSegment(id), t);
}

} // namespace vamlor::acc
