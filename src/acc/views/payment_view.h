#pragma once

#include "acc/views/record_view.h"

namespace vamlor::acc {

// A typed view over a record of the CUSTOMER_PAYMENTS collection.
class PaymentView : public RecordView
{
public:
    static constexpr QLatin1StringView kId{"id"};
    static constexpr QLatin1StringView kPharmacyId{"pharmacyId"};
    static constexpr QLatin1StringView kCustomerId{"customerId"};
    static constexpr QLatin1StringView kDate{"date"};
    static constexpr QLatin1StringView kMethod{"method"};
    static constexpr QLatin1StringView kAmount{"amount"};

    explicit PaymentView(js::Record record) : RecordView(std::move(record)) {}

    QString id() const { return text(kId); }
    js::Value idValue() const { return raw(kId); }
    js::Value pharmacyIdValue() const { return raw(kPharmacyId); }
    js::Value customerIdValue() const { return raw(kCustomerId); }
    js::Value date() const { return raw(kDate); }
    // The method as text when given (0 and "" are none), else "".
    QString method() const { return given(kMethod); }
    double amount() const { return number(kAmount); }
};

} // namespace vamlor::acc
