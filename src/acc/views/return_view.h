#pragma once

#include "acc/views/sale_view.h"

namespace vamlor::acc {

// A line of a sales return: a sale line's fields and the position of the
// sale's line it returns.
class ReturnLineView : public SaleLineView
{
public:
    static constexpr QLatin1StringView kSaleLine{"saleLine"};

    explicit ReturnLineView(js::Record record) : SaleLineView(std::move(record)) {}

    // The position of the sale's line as stored (a whole number from 0), or
    // -1 when the return is older than positions or the value is no number.
    // A fraction comes back as it is, for the caller to refuse.
    double saleLinePosition() const;
};

// A typed view over a record of the SALES_RETURNS collection.
class ReturnView : public DocumentView
{
public:
    static constexpr QLatin1StringView kId{"id"};
    static constexpr QLatin1StringView kPharmacyId{"pharmacyId"};
    static constexpr QLatin1StringView kSaleId{"saleId"};
    static constexpr QLatin1StringView kInvoiceNo{"invoiceNo"};
    static constexpr QLatin1StringView kCustomerId{"customerId"};
    static constexpr QLatin1StringView kCustomerName{"customerName"};
    static constexpr QLatin1StringView kTotalAmount{"totalAmount"};
    static constexpr QLatin1StringView kReason{"reason"};
    static constexpr QLatin1StringView kDate{"date"};
    static constexpr QLatin1StringView kUpdatedAt{"updatedAt"};

    explicit ReturnView(js::Record record) : DocumentView(std::move(record)) {}

    QString id() const { return text(kId); }
    js::Value idValue() const { return raw(kId); }
    js::Value pharmacyIdValue() const { return raw(kPharmacyId); }
    js::Value saleIdValue() const { return raw(kSaleId); }
    // Whether the return names the sale it undoes (a truthy id).
    bool hasSale() const { return flag(kSaleId); }
    // The sale's id as text when given, else "".
    QString saleId() const { return given(kSaleId); }
    // The sale's invoice number as text when given (0 and "" are none).
    QString invoiceNo() const { return given(kInvoiceNo); }
    QString customerName() const { return text(kCustomerName); }
    js::Value date() const { return raw(kDate); }
    double totalAmount() const { return number(kTotalAmount); }
    std::optional<double> givenTotalAmount() const { return givenFinite(kTotalAmount); }
    // Edited after it was made: the time of the last change is given.
    bool isEdited() const { return flag(kUpdatedAt); }
    js::Value updatedAt() const { return raw(kUpdatedAt); }
};

} // namespace vamlor::acc
