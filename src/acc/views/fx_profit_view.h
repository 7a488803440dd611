/*
 * Gives typed access to a finished profit record, reading the amounts through number() and the
 * fallback mark through flag(). No getter computes or cross-checks a figure, so gross, net and
 * exchange results are whatever the record holds under their own keys.
 */
#pragma once

#include "acc/views/record_view.h"

namespace vamlor::acc {

// The result of JournalBook::fxAwareProfitReport: the period's profit in
// pounds and in dollars (each document at its own rate) and the realised
// exchange differences.
class FxProfitView : public RecordView
{
public:
    // These spellings are the lookup keys themselves: changing one without the code that fills the
    // record cuts its getter off from the figure.
    static constexpr QLatin1StringView kNetSalesSYP{"netSalesSYP"};
    static constexpr QLatin1StringView kNetSalesUSD{"netSalesUSD"};
    static constexpr QLatin1StringView kCogsSYP{"cogsSYP"};
    static constexpr QLatin1StringView kCogsUSD{"cogsUSD"};
    static constexpr QLatin1StringView kGrossSYP{"grossSYP"};
    static constexpr QLatin1StringView kGrossUSD{"grossUSD"};
    static constexpr QLatin1StringView kExpSYP{"expSYP"};
    static constexpr QLatin1StringView kExpUSD{"expUSD"};
    static constexpr QLatin1StringView kNetSYP{"netSYP"};
    static constexpr QLatin1StringView kNetUSD{"netUSD"};
    static constexpr QLatin1StringView kFxGain{"fxGain"};
    static constexpr QLatin1StringView kFxLoss{"fxLoss"};
    static constexpr QLatin1StringView kFxNet{"fxNet"};
    static constexpr QLatin1StringView kCurrentRate{"currentRate"};
    static constexpr QLatin1StringView kUsedFallbackRate{"usedFallbackRate"};

    explicit FxProfitView(js::Record record) : RecordView(std::move(record)) {}

    // Converting a pound figure at currentRate() need not give its dollar twin, because documents
    // carry their own rates.
    double netSalesSYP() const { return number(kNetSalesSYP); }
    double netSalesUSD() const { return number(kNetSalesUSD); }
    double cogsSYP() const { return number(kCogsSYP); }
    double cogsUSD() const { return number(kCogsUSD); }
    double grossSYP() const { return number(kGrossSYP); }
    double grossUSD() const { return number(kGrossUSD); }
    double expSYP() const { return number(kExpSYP); }
    double expUSD() const { return number(kExpUSD); }
    double netSYP() const { return number(kNetSYP); }
    double netUSD() const { return number(kNetUSD); }
    double fxGain() const { return number(kFxGain); }
    double fxLoss() const { return number(kFxLoss); }
    // Read from its own key, not worked out here from fxGain() and fxLoss().
    double fxNet() const { return number(kFxNet); }
    double currentRate() const { return number(kCurrentRate); }
    // Read by truthiness, so a record without the key counts as false.
    bool usedFallbackRate() const { return flag(kUsedFallbackRate); }
};

} // namespace vamlor::acc
