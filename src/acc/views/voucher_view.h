/*
 * One view serves both receipt and payment vouchers, with a customer and a supplier field side by
 * side. It does not tell which collection a record came from, so the caller has to know. Each
 * getter picks a RecordView reader that decides how absent or falsy values come out.
 */
#pragma once

#include "acc/views/record_view.h"

namespace vamlor::acc {

// A typed view over a record of the RECEIPT_VOUCHERS or PAYMENT_VOUCHERS
// collection.
class VoucherView : public RecordView
{
public:
    static constexpr QLatin1StringView kId{"id"};
    static constexpr QLatin1StringView kPharmacyId{"pharmacyId"};
    static constexpr QLatin1StringView kVoucherNo{"voucherNo"};
    static constexpr QLatin1StringView kDate{"date"};
    static constexpr QLatin1StringView kAmountSYP{"amountSYP"};
    static constexpr QLatin1StringView kExchangeRate{"exchangeRate"};
    static constexpr QLatin1StringView kAccount{"account"};
    static constexpr QLatin1StringView kSupplierId{"supplierId"};
    static constexpr QLatin1StringView kCustomerId{"customerId"};
    static constexpr QLatin1StringView kPartyName{"partyName"};
    static constexpr QLatin1StringView kMethod{"method"};
    static constexpr QLatin1StringView kNote{"note"};

    explicit VoucherView(js::Record record) : RecordView(std::move(record)) {}

    QString id() const { return text(kId); }
    // Keeps the stored type: an id stored as the number 5 stays a number here, while id() gives
    // the text "5".
    js::Value idValue() const { return raw(kId); }
    QString voucherNo() const { return text(kVoucherNo); }
    // Differs from voucherNo() for falsy values: a stored number 0 reads "0" there and "" here.
    QString givenVoucherNo() const { return given(kVoucherNo); }
    js::Value date() const { return raw(kDate); }
    double amountSYP() const { return money(kAmountSYP); }
    double exchangeRate() const { return number(kExchangeRate); }
    QString account() const { return text(kAccount); }
    QString customerId() const { return text(kCustomerId); }
    QString supplierId() const { return text(kSupplierId); }
    QString givenPartyName() const { return given(kPartyName); }
    QString method() const { return text(kMethod); }
    QString givenNote() const { return given(kNote); }
};

} // namespace vamlor::acc
