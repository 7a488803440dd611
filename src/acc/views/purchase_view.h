#pragma once

#include "acc/views/record_view.h"

#include <optional>

namespace vamlor::acc {

// Typed views over the PURCHASES and PURCHASE RETURNS collections and their
// lines. The records are shared, not copied.
//
// Readers named "...Value" hand the stored value on untouched (ids compared
// or passed back to the store, moments for the date texts). Texts read as
// display text (absent and null ""); "given" texts read "" for every falsy
// value. Totals read as money (to the cent); unit costs as Number().

// One line (item) of a purchase.
class PurchaseLineView : public RecordView
{
public:
    static constexpr QLatin1StringView kName{"name"};
    static constexpr QLatin1StringView kBarcode{"barcode"};
    static constexpr QLatin1StringView kStockId{"stockId"};
    static constexpr QLatin1StringView kMaterialId{"materialId"};
    static constexpr QLatin1StringView kMaterialType{"materialType"};
    static constexpr QLatin1StringView kManufacturer{"manufacturer"};
    static constexpr QLatin1StringView kStrength{"strength"};
    static constexpr QLatin1StringView kForm{"form"};
    static constexpr QLatin1StringView kQty{"qty"};
    static constexpr QLatin1StringView kGiftQty{"giftQty"};
    static constexpr QLatin1StringView kUnitCost{"unitCost"};
    // Lines written by older versions kept the cost under this key.
    static constexpr QLatin1StringView kUnitPrice{"unitPrice"};
    static constexpr QLatin1StringView kUnitSale{"unitSale"};
    static constexpr QLatin1StringView kExpiryDate{"expiryDate"};
    static constexpr QLatin1StringView kBatchNo{"batchNo"};
    static constexpr QLatin1StringView kLineTotal{"lineTotal"};

    explicit PurchaseLineView(js::Record record) : RecordView(std::move(record)) {}

    QString name() const { return text(kName); }
    QString givenName() const { return given(kName); }
    QString barcode() const { return text(kBarcode); }
    QString givenBarcode() const { return given(kBarcode); }
    // The stock item the line was booked to; the absent marker when none.
    js::Value stockIdValue() const { return raw(kStockId); }
    // Whether the line names its stock item (a falsy id names none).
    bool hasStockId() const { return flag(kStockId); }
    // The quantity as stored, as text ("" when absent).
    QString qtyText() const { return text(kQty); }
    double qty() const { return number(kQty); }
    // The gift quantity as text when one is given, else "".
    QString givenGiftQty() const { return given(kGiftQty); }
    // The cost of one unit: unitCost, or unitPrice on lines that have none
    // (null counts as none).
    double unitCost() const;
    // The stored unitCost alone, as the two-decimal text of its leading
    // number (what the purchase's own view shows).
    QString unitCostShown() const;
    // The line total as the two-decimal text of its leading number.
    QString lineTotalShown() const;
};

class PurchaseView : public RecordView
{
public:
    static constexpr QLatin1StringView kId{"id"};
    static constexpr QLatin1StringView kPharmacyId{"pharmacyId"};
    static constexpr QLatin1StringView kDate{"date"};
    static constexpr QLatin1StringView kSupplierId{"supplierId"};
    static constexpr QLatin1StringView kSupplierName{"supplierName"};
    static constexpr QLatin1StringView kInvoiceNo{"invoiceNo"};
    static constexpr QLatin1StringView kItems{"items"};
    static constexpr QLatin1StringView kTotalAmount{"totalAmount"};
    static constexpr QLatin1StringView kPaidAmount{"paidAmount"};
    static constexpr QLatin1StringView kPaymentStatus{"paymentStatus"};
    static constexpr QLatin1StringView kPaymentMethod{"paymentMethod"};
    static constexpr QLatin1StringView kExchangeRate{"exchangeRate"};

    explicit PurchaseView(js::Record record) : RecordView(std::move(record)) {}

    QString id() const { return text(kId); }
    js::Value idValue() const { return raw(kId); }
    js::Value pharmacyIdValue() const { return raw(kPharmacyId); }
    // The moment as stored, for the date texts and ranges.
    js::Value date() const { return raw(kDate); }
    QString supplierId() const { return text(kSupplierId); }
    js::Value supplierIdValue() const { return raw(kSupplierId); }
    QString supplierName() const { return text(kSupplierName); }
    QString givenSupplierName() const { return given(kSupplierName); }
    QString invoiceNo() const { return text(kInvoiceNo); }
    QString givenInvoiceNo() const { return given(kInvoiceNo); }
    bool hasInvoiceNo() const { return flag(kInvoiceNo); }
    js::Value invoiceNoValue() const { return raw(kInvoiceNo); }
    // Whether a supplier is named (a falsy id names none).
    bool hasSupplierId() const { return flag(kSupplierId); }
    bool hasSupplierName() const { return flag(kSupplierName); }
    js::Value supplierNameValue() const { return raw(kSupplierName); }
    // The number a purchase goes by: the supplier's invoice number when
    // given, else the last four characters of its id.
    QString shortNo() const;
    js::List items() const { return list(kItems); }
    double totalAmount() const { return money(kTotalAmount); }
    js::Value totalAmountValue() const { return raw(kTotalAmount); }
    // The total as stored, as text (what the edit form starts from).
    QString totalAmountText() const { return text(kTotalAmount); }
    double paidAmount() const { return money(kPaidAmount); }
    // The paid amount as stored when given, else "" (0 included).
    QString givenPaidAmount() const { return given(kPaidAmount); }
    QString paymentStatus() const { return text(kPaymentStatus); }
    QString givenPaymentMethod() const { return given(kPaymentMethod); }
    // The exchange rate stored with the purchase (parseFloat), none when
    // absent or null.
    std::optional<double> exchangeRate() const;
};

// One item of a purchase return.
class PurchaseReturnItemView : public RecordView
{
public:
    static constexpr QLatin1StringView kStockId{"stockId"};
    static constexpr QLatin1StringView kName{"name"};
    static constexpr QLatin1StringView kQty{"qty"};
    static constexpr QLatin1StringView kUnitCost{"unitCost"};
    static constexpr QLatin1StringView kLineTotal{"lineTotal"};
    static constexpr QLatin1StringView kPurchaseId{"purchaseId"};
    static constexpr QLatin1StringView kPurchaseLine{"purchaseLine"};
    static constexpr QLatin1StringView kInvoiceNo{"invoiceNo"};

    explicit PurchaseReturnItemView(js::Record record) : RecordView(std::move(record)) {}

    QString name() const { return text(kName); }
    js::Value stockIdValue() const { return raw(kStockId); }
    bool hasStockId() const { return flag(kStockId); }
    double qty() const { return number(kQty); }
    // Whether the item names the purchase it came from (a falsy value names
    // none: the return's own purchase counts).
    bool hasPurchaseId() const { return flag(kPurchaseId); }
    js::Value purchaseIdValue() const { return raw(kPurchaseId); }
    // The place of the purchase line it returns: a whole number from 0;
    // none for older items (and anything else).
    std::optional<int> purchaseLine() const;
};

class PurchaseReturnView : public RecordView
{
public:
    static constexpr QLatin1StringView kId{"id"};
    static constexpr QLatin1StringView kPharmacyId{"pharmacyId"};
    static constexpr QLatin1StringView kPurchaseId{"purchaseId"};
    static constexpr QLatin1StringView kInvoiceNo{"invoiceNo"};
    static constexpr QLatin1StringView kSupplierId{"supplierId"};
    static constexpr QLatin1StringView kSupplierName{"supplierName"};
    static constexpr QLatin1StringView kItems{"items"};
    static constexpr QLatin1StringView kTotalAmount{"totalAmount"};
    static constexpr QLatin1StringView kReason{"reason"};
    static constexpr QLatin1StringView kDate{"date"};

    explicit PurchaseReturnView(js::Record record) : RecordView(std::move(record)) {}

    js::Value pharmacyIdValue() const { return raw(kPharmacyId); }
    js::Value purchaseIdValue() const { return raw(kPurchaseId); }
    QString purchaseId() const { return text(kPurchaseId); }
    js::Value supplierIdValue() const { return raw(kSupplierId); }
    // Whether the return names no supplier of its own (absent, null or "")
    // and counts for its purchase's.
    bool countsThroughPurchase() const;
    QString supplierName() const { return text(kSupplierName); }
    QString givenSupplierName() const { return given(kSupplierName); }
    // The invoice number(s) the return was made against.
    QString invoiceNo() const { return text(kInvoiceNo); }
    QString givenInvoiceNo() const { return given(kInvoiceNo); }
    bool hasInvoiceNo() const { return flag(kInvoiceNo); }
    js::List items() const { return list(kItems); }
    double totalAmount() const { return money(kTotalAmount); }
    QString reason() const { return text(kReason); }
    js::Value date() const { return raw(kDate); }
};

} // namespace vamlor::acc
