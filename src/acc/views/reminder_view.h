#pragma once

#include "acc/views/record_view.h"

namespace vamlor::acc {

// A typed view over a refill reminder (the REFILL collection): the keys in
// one place and each field's reader. Dates and the duration are handed out
// as stored, for the shared day texts that read them.
class ReminderView : public RecordView
{
public:
    static constexpr QLatin1StringView kId{"id"};
    static constexpr QLatin1StringView kPharmacyId{"pharmacyId"};
    static constexpr QLatin1StringView kStatus{"status"};
    static constexpr QLatin1StringView kCustomerId{"customerId"};
    static constexpr QLatin1StringView kCustomerName{"customerName"};
    static constexpr QLatin1StringView kCustomerPhone{"customerPhone"};
    static constexpr QLatin1StringView kStockId{"stockId"};
    static constexpr QLatin1StringView kMaterialId{"materialId"};
    static constexpr QLatin1StringView kBarcode{"barcode"};
    static constexpr QLatin1StringView kManufacturer{"manufacturer"};
    static constexpr QLatin1StringView kStrength{"strength"};
    static constexpr QLatin1StringView kForm{"form"};
    static constexpr QLatin1StringView kItemName{"itemName"};
    static constexpr QLatin1StringView kSaleId{"saleId"};
    static constexpr QLatin1StringView kSaleDate{"saleDate"};
    static constexpr QLatin1StringView kDurationDays{"durationDays"};
    static constexpr QLatin1StringView kEndDate{"endDate"};
    static constexpr QLatin1StringView kReminderDate{"reminderDate"};

    explicit ReminderView(js::Record record) : RecordView(std::move(record)) {}

    // The stored id untouched, for handing back to the store.
    js::Value idValue() const { return raw(kId); }
    js::Value pharmacyId() const { return raw(kPharmacyId); }
    // The status as stored: only the texts "pending", "sent" and
    // "dismissed" name a state.
    js::Value status() const { return raw(kStatus); }
    bool hasStatus(const QString &wanted) const { return raw(kStatus) == js::Value(wanted); }
    bool isPending() const;
    js::Value customerId() const { return raw(kCustomerId); }
    // Names, phone and item details when given, else "".
    QString customerName() const { return given(kCustomerName); }
    QString customerPhone() const { return given(kCustomerPhone); }
    // The phone as stored, for the chat link's digits.
    js::Value customerPhoneValue() const { return raw(kCustomerPhone); }
    QString itemName() const { return given(kItemName); }
    QString manufacturer() const { return given(kManufacturer); }
    QString strength() const { return given(kStrength); }
    QString form() const { return given(kForm); }
    js::Value stockId() const { return raw(kStockId); }
    bool hasStockId() const { return flag(kStockId); }
    // The sale that scheduled the reminder, as stored, for comparing ids.
    js::Value saleIdValue() const { return raw(kSaleId); }
    js::Value saleDate() const { return raw(kSaleDate); }
    js::Value endDate() const { return raw(kEndDate); }
    js::Value reminderDate() const { return raw(kReminderDate); }
    js::Value durationDays() const { return raw(kDurationDays); }
};

} // namespace vamlor::acc
