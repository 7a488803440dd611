#pragma once

#include "acc/views/record_view.h"

#include <optional>

namespace vamlor::acc {

// The readers the sales documents (sales, their lines, returns) share.
class DocumentView : public RecordView
{
public:
    static constexpr QLatin1StringView kItems{"items"};

    explicit DocumentView(js::Record record) : RecordView(std::move(record)) {}

    // The lines; none when "items" is no list.
    js::List items() const { return list(kItems); }

protected:
    // JavaScript Number() of the value when one is stored and it is finite;
    // none for absent, null, junk text and the infinities.
    std::optional<double> givenFinite(QLatin1StringView key) const;
};

// A typed view over one line of a sale (an element of its "items"); the
// lines of a sales return have the same shape and read through it too.
// Amounts read as finite numbers: a value that is no number, or not finite,
// reads 0, so no junk reaches a refund or a total.
class SaleLineView : public DocumentView
{
public:
    static constexpr QLatin1StringView kStockId{"stockId"};
    static constexpr QLatin1StringView kName{"name"};
    static constexpr QLatin1StringView kBarcode{"barcode"};
    static constexpr QLatin1StringView kQty{"qty"};
    static constexpr QLatin1StringView kUnitPrice{"unitPrice"};
    static constexpr QLatin1StringView kUnitCost{"unitCost"};
    static constexpr QLatin1StringView kUnit{"unit"};
    static constexpr QLatin1StringView kDiscount{"discount"};
    static constexpr QLatin1StringView kLineTotal{"lineTotal"};
    static constexpr QLatin1StringView kDurationDays{"durationDays"};
    static constexpr QLatin1StringView kVatPct{"vatPct"};
    static constexpr QLatin1StringView kVatAmount{"vatAmount"};
    // The unit a line sold by the piece carries; any other value is a pack.
    static QString looseUnit() { return QStringLiteral("loose"); }
    static QString packUnit() { return QStringLiteral("pack"); }

    explicit SaleLineView(js::Record record) : DocumentView(std::move(record)) {}

    // The stock id as stored, for handing to the store and comparing ids.
    js::Value stockIdValue() const { return raw(kStockId); }
    // Whether the line names a stock item (a truthy id).
    bool hasStockId() const { return flag(kStockId); }
    // The stock id as text when given, else "".
    QString stockId() const { return given(kStockId); }
    QString name() const { return text(kName); }
    QString barcode() const { return text(kBarcode); }
    double qty() const;
    // The quantity as stored, as text ("" when absent or null).
    QString qtyText() const { return text(kQty); }
    double unitPrice() const;
    double unitCost() const { return finite(kUnitCost); }
    double lineTotal() const;
    // The line total when one is stored and reads as a finite number.
    std::optional<double> givenLineTotal() const { return givenFinite(kLineTotal); }
    // The unit when given, else a pack.
    QString unit() const;
    bool isLoose() const { return text(kUnit) == looseUnit(); }
    double durationDays() const { return leadingNumber(kDurationDays); }

private:
    double finite(QLatin1StringView key) const { return givenFinite(key).value_or(0.0); }
};

// A typed view over a record of the SALES collection.
class SaleView : public DocumentView
{
public:
    static constexpr QLatin1StringView kId{"id"};
    static constexpr QLatin1StringView kPharmacyId{"pharmacyId"};
    static constexpr QLatin1StringView kInvoiceNo{"invoiceNo"};
    static constexpr QLatin1StringView kDate{"date"};
    static constexpr QLatin1StringView kCustomerId{"customerId"};
    static constexpr QLatin1StringView kCustomerName{"customerName"};
    static constexpr QLatin1StringView kUserName{"userName"};
    static constexpr QLatin1StringView kTotalAmount{"totalAmount"};
    static constexpr QLatin1StringView kTaxTotal{"taxTotal"};
    static constexpr QLatin1StringView kPaidAmount{"paidAmount"};
    static constexpr QLatin1StringView kPaymentMethod{"paymentMethod"};
    static constexpr QLatin1StringView kNote{"note"};
    static constexpr QLatin1StringView kSaleType{"saleType"};
    static constexpr QLatin1StringView kAllowOutOfStock{"allowOutOfStock"};
    static constexpr QLatin1StringView kTicketToken{"ticketToken"};
    static constexpr QLatin1StringView kDoctorName{"doctorName"};
    static constexpr QLatin1StringView kPrescriptionType{"prescriptionType"};
    static constexpr QLatin1StringView kPrescriptionNumber{"prescriptionNumber"};

    explicit SaleView(js::Record record) : DocumentView(std::move(record)) {}

    QString id() const { return text(kId); }
    js::Value idValue() const { return raw(kId); }
    js::Value pharmacyIdValue() const { return raw(kPharmacyId); }
    // The invoice number as text when given (0 and "" are none), else "".
    QString invoiceNo() const { return given(kInvoiceNo); }
    // The number a sale is shown by: its invoice number when given, else
    // the last 4 characters of its id.
    QString shownNumber() const;
    // The instant as stored (ISO text or epoch ms), for the date functions.
    js::Value date() const { return raw(kDate); }
    js::Value customerIdValue() const { return raw(kCustomerId); }
    bool hasCustomerId() const { return flag(kCustomerId); }
    QString customerName() const { return text(kCustomerName); }
    QString userName() const { return text(kUserName); }
    QString note() const { return text(kNote); }
    // The payment method as stored when given, else "".
    QString paymentMethod() const { return given(kPaymentMethod); }
    double totalAmount() const { return number(kTotalAmount); }
    // The total as stored, as text ("" when absent or null).
    QString totalAmountText() const { return text(kTotalAmount); }
    // The total when one is stored and reads as a finite number.
    std::optional<double> givenTotalAmount() const { return givenFinite(kTotalAmount); }
    double paidAmount() const { return number(kPaidAmount); }
    // The paid amount as text when given (0 and "" are none), else "".
    QString paidAmountText() const { return given(kPaidAmount); }
};

} // namespace vamlor::acc
