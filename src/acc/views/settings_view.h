#pragma once

#include "acc/views/record_view.h"

namespace vamlor::acc {

// A typed view over a pharmacy's settings record (the pharmacy's name as
// receipts print it, the loyalty programme's figures).
class SettingsView : public RecordView
{
public:
    static constexpr QLatin1StringView kName{"name"};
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
