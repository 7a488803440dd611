#pragma once

#include "acc/views/record_view.h"

#include <optional>

namespace vamlor::acc {

// A typed view over a pharmacy's settings record (the pharmacy's name as
// receipts print it, the loyalty programme's figures, the settings page's
// identity fields and the dollar rate).
class SettingsView : public RecordView
{
public:
    static constexpr QLatin1StringView kName{"name"};
    static constexpr QLatin1StringView kTaxNo{"taxNo"};
    static constexpr QLatin1StringView kAddress{"address"};
    static constexpr QLatin1StringView kLicense{"license"};
    static constexpr QLatin1StringView kPhone{"phone"};
    static constexpr QLatin1StringView kEmail{"email"};
    static constexpr QLatin1StringView kCurrency{"currency"};
    static constexpr QLatin1StringView kTaxRate{"taxRate"};
    static constexpr QLatin1StringView kUsdRate{"usdRate"};
    static constexpr QLatin1StringView kRateUpdatedAt{"rateUpdatedAt"};
    static constexpr QLatin1StringView kRateSource{"rateSource"};
    static constexpr QLatin1StringView kRateAutoFetch{"rateAutoFetch"};
    // Given only in a patch; the store keeps a hash, never the text.
    static constexpr QLatin1StringView kTillPassword{"tillPassword"};
    static constexpr QLatin1StringView kLoyaltyEnabled{"loyaltyEnabled"};
    static constexpr QLatin1StringView kLoyaltyPointsPerRiyal{"loyaltyPointsPerRiyal"};
    static constexpr QLatin1StringView kLoyaltyRedemptionValue{"loyaltyRedemptionValue"};

    explicit SettingsView(js::Record record) : RecordView(std::move(record)) {}

    // The pharmacy's name as stored (absent when never set).
    js::Value nameValue() const { return raw(kName); }
    // The programme is on unless it was switched off (stored false).
    bool loyaltyEnabled() const { return raw(kLoyaltyEnabled) != js::Value(false); }
    // The figures as stored, as text; the fallback when absent or null.
    QString pointsPerRiyalText(const QString &fallback) const { return textOr(kLoyaltyPointsPerRiyal, fallback); }
    QString redemptionValueText(const QString &fallback) const { return textOr(kLoyaltyRedemptionValue, fallback); }
    // The value of one point: the stored figure's leading number, 0 when
    // none is readable.
    double redemptionValue() const { return leadingNumber(kLoyaltyRedemptionValue); }

    // A field as text, none when absent or null (a form keeps what it shows).
    std::optional<QString> textIfGiven(QLatin1StringView key) const
    {
        return has(key) ? std::optional<QString>(text(key)) : std::nullopt;
    }
    // The stored rate as text, "" when none is set (0, absent or null).
    QString usdRateText() const { return given(kUsdRate); }
    // The value added tax rate in percent: the stored figure's leading
    // number, 0 when none is readable.
    double taxRate() const { return leadingNumber(kTaxRate); }
    // The time of the last rate as stored (for the date text), the absent marker when none.
    js::Value rateUpdatedAt() const { return raw(kRateUpdatedAt); }
    bool rateIsAutomatic() const { return text(kRateSource) == QLatin1StringView("auto"); }
    // Automatic refresh is on unless it was switched off (stored false).
    bool rateAutoFetch() const { return raw(kRateAutoFetch) != js::Value(false); }
};

// A typed view over what redeeming loyalty points gave: the points taken and
// their value.
class LoyaltyRedemptionView : public RecordView
{
public:
    static constexpr QLatin1StringView kPoints{"points"};
    static constexpr QLatin1StringView kValue{"value"};

    explicit LoyaltyRedemptionView(js::Record record) : RecordView(std::move(record)) {}

    js::Value points() const { return raw(kPoints); }
    js::Value value() const { return raw(kValue); }
};

} // namespace vamlor::acc
