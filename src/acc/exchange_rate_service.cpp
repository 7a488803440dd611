/*
 * Fetches the live rate and records it in the books when the stored one has aged.
 * fetchLiveUSDRate() reports trouble by throwing; refreshRateIfNeeded() reads the settings, calls
 * it when due, and turns any exception into a logged warning and an empty result.
 */
#include "acc/exchange_rate_service.h"

#include "acc/acc_error.h"
#include "acc/accounting_db.h"
#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "core/platform/clock.h"
#include "core/async/detach.h"
#include <QDebug>

#include <cmath>

namespace vamlor::acc {

using js::Value;

ExchangeRateService &ExchangeRateService::instance()
{
    static ExchangeRateService service;
    return service;
}

QString ExchangeRateService::unavailableMessage()
{
    return QStringLiteral("سعر الصرف غير متوفر حاليًا من ") + QStringLiteral("مصدر أسعار الصرف") +
           QStringLiteral(" — أدخل السعر يدويًا");
}

QCoro::Task<double> ExchangeRateService::fetchLiveUSDRate()
{
    Value answer;
    try {
        answer = co_await api::ApiClient::instance().get(QStringLiteral("/exchange-rate"), QString(),
                                                         js::Record(), false);
    } catch (const api::ApiException &e) {
        if (e.offline())
            throw AccError(QStringLiteral("Failed to fetch"));
        throw AccError(e.message());
    }
    // An answer that is not a map becomes NaN, so it fails the same test below as a missing, zero,
    // negative or infinite rate.
    const double rate =
        answer.isMap() ? js::parseFloatJs(js::jget(answer.toMap(), QLatin1StringView("rate"))) : std::nan("");
    if (std::isfinite(rate) && rate > 0)
        co_return rate;
    throw AccError(unavailableMessage());
}

QCoro::Task<std::optional<double>> ExchangeRateService::refreshRateIfNeeded(Value pharmacyId)
{
    try {
        const js::Record settings = AccountingDB::instance().getSettings(pharmacyId);
        const Value autoFetch = js::jget(settings, QLatin1StringView("rateAutoFetch"));
        // Only a stored false switches the refresh off; a pharmacy without this setting is
        // refreshed.
        if (autoFetch.isFalse())
            co_return std::nullopt;
        const Value updatedAt = js::jget(settings, QLatin1StringView("rateUpdatedAt"));
        // With no stored time, last is 0, the start of 1970, so the age is far above the limit and
        // the rate is fetched.
        const double last = !updatedAt.isUndefined() && js::truthy(updatedAt) ? js::jsTime(updatedAt) : 0.0;
        const double age = double(platform::Clock::instance().nowMs()) - last;
        // An unreadable time gives NaN, which is never "recent": fetch.
        if (age < double(kRefreshAfterMs))
            co_return std::nullopt;

        const double rate = co_await fetchLiveUSDRate();
        // An age of 1799999 ms returns above, while 1800000 reaches this line. The rate is
        // recorded before it is returned, so if recording throws, the caller gets none.
        AccountingDB::instance().recordExchangeRate(pharmacyId, QStringLiteral("auto"), Value(rate));
        co_return rate;
    } catch (...) {
        // The stored rate stays; the shell asks again later.
        qWarning().noquote() << "exchange rate not refreshed:" << async::describe(std::current_exception());
        co_return std::nullopt;
    }
}

} // namespace vamlor::acc
