#pragma once

#include "acc/views/record_view.h"

namespace vamlor::acc {

// A typed view over the purchase invoice's draft, kept on disk while the
// form is being filled: the header's texts and the lines (read through
// PurchaseDraftLineView). Texts read "" when absent or null.
class PurchaseDraftView : public RecordView
{
public:
    static constexpr QLatin1StringView kSupplierId{"supplierId"};
    static constexpr QLatin1StringView kInvoiceNo{"invoiceNo"};
    static constexpr QLatin1StringView kDate{"date"};
    static constexpr QLatin1StringView kMethod{"method"};
    static constexpr QLatin1StringView kLines{"lines"};

    explicit PurchaseDraftView(js::Record record) : RecordView(std::move(record)) {}

    QString supplierId() const { return text(kSupplierId); }
    QString invoiceNo() const { return text(kInvoiceNo); }
    QString date() const { return text(kDate); }
    QString method() const { return text(kMethod); }
    // The lines as stored (absent when none), for checking their shape.
    js::Value linesValue() const { return raw(kLines); }
};

// One line of the purchase draft: the texts typed and the picked item's data.
class PurchaseDraftLineView : public RecordView
{
public:
    static constexpr QLatin1StringView kName{"name"};
    static constexpr QLatin1StringView kQty{"qty"};
    static constexpr QLatin1StringView kGift{"gift"};
    static constexpr QLatin1StringView kCost{"cost"};
    static constexpr QLatin1StringView kExpiry{"expiry"};
    static constexpr QLatin1StringView kBatch{"batch"};
    static constexpr QLatin1StringView kData{"data"};

    explicit PurchaseDraftLineView(js::Record record) : RecordView(std::move(record)) {}

    // The typed texts; a line without them starts as a new line would.
    QString qty() const { return textOr(kQty, QStringLiteral("1")); }
    QString gift() const { return textOr(kGift, QStringLiteral("0")); }
    QString cost() const { return textOr(kCost, QStringLiteral("0.00")); }
    QString name() const { return text(kName); }
    QString expiry() const { return text(kExpiry); }
    QString batch() const { return text(kBatch); }
    // The data as stored (absent when none), for checking its shape.
    js::Value dataValue() const { return raw(kData); }
    // The data when it is a map, else empty.
    js::Record data() const { return map(kData); }
};

} // namespace vamlor::acc
