#pragma once

#include "core/js/value.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace vamlor::acc {

// The live USD rate from the cloud ("/exchange-rate", which relays an outside
// rate source) and its periodic refresh into the books. Holds no state; the
// rate itself lives in the store (history and the pharmacy's settings).
// UI thread only.
class ExchangeRateService
{
public:
    static ExchangeRateService &instance();

    // Least age of the stored rate before a refresh fetches again, in ms.
    static constexpr qint64 kRefreshAfterMs = 1800000;

    // The live rate, SYP per USD, above 0. Never answered from the offline
    // cache: an old rate must not pass for today's. Throws AccError ("Failed
    // to fetch" without a connection, the server's message on a refusal, the
    // unavailable message for an unusable answer).
    QCoro::Task<double> fetchLiveUSDRate();

    // Fetches and records the rate when automatic refresh is on and the
    // stored rate is at least kRefreshAfterMs old; the rate recorded, or none.
    // Never fails: the next call simply tries again.
    QCoro::Task<std::optional<double>> refreshRateIfNeeded(js::Value pharmacyId);

    // Shown when the source gives no usable rate.
    static QString unavailableMessage();
};

} // namespace vamlor::acc
