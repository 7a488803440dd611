#pragma once

#include "acc/views/record_view.h"

namespace vamlor::acc {

// Typed views over a record of the STOCK COUNTS collection (a count session)
// and one of its scanned lines. The records are shared, not copied.

// One scanned line: a barcode, the item it found, the quantity counted and
// the expiry seen on the shelf.
class CountLineView : public RecordView
{
public:
    static constexpr QLatin1StringView kBarcode{"barcode"};
    static constexpr QLatin1StringView kStockId{"stockId"};
    static constexpr QLatin1StringView kName{"name"};
    static constexpr QLatin1StringView kQty{"qty"};
    static constexpr QLatin1StringView kExpiry{"expiry"};
    // Present (as kLooseUnit) on lines that count loose units, not packs.
    static constexpr QLatin1StringView kUnit{"unit"};
    static constexpr QLatin1StringView kLooseUnit{"loose"};

    explicit CountLineView(js::Record record) : RecordView(std::move(record)) {}

    QString barcode() const { return text(kBarcode); }
    QString givenBarcode() const { return given(kBarcode); }
    // Whether the line was scanned under exactly this barcode text.
    bool scannedAs(const QString &barcode) const;
    js::Value stockIdValue() const { return raw(kStockId); }
    // Whether the line found an item of the stock (a falsy id is none).
    bool hasStockId() const { return flag(kStockId); }
    QString name() const { return text(kName); }
    QString givenName() const { return given(kName); }
    // The counted quantity as stored (a number, or what an older version
    // wrote), and as a number.
    js::Value qtyValue() const { return raw(kQty); }
    double qty() const { return number(kQty); }
    QString qtyText() const { return text(kQty); }
    QString expiry() const { return text(kExpiry); }
    QString givenExpiry() const { return given(kExpiry); }
    bool isLoose() const;
};

class CountView : public RecordView
{
public:
    static constexpr QLatin1StringView kId{"id"};
    static constexpr QLatin1StringView kStartDate{"startDate"};
    static constexpr QLatin1StringView kScanned{"scanned"};
    static constexpr QLatin1StringView kScopeItemIds{"scopeItemIds"};
    static constexpr QLatin1StringView kZeroUnscanned{"zeroUnscanned"};
    static constexpr QLatin1StringView kStatus{"status"};
    static constexpr QLatin1StringView kUpdatedAt{"updatedAt"};
    static constexpr QLatin1StringView kDraftStatus{"draft"};
    static constexpr QLatin1StringView kApprovedStatus{"approved"};

    explicit CountView(js::Record record) : RecordView(std::move(record)) {}

    js::Value idValue() const { return raw(kId); }
    // Whether the count has been stored (it holds an id).
    bool isStored() const { return flag(kId); }
    // The first day as stored (a yyyy-MM-dd text), the absent marker when
    // missing.
    js::Value startDateValue() const { return raw(kStartDate); }
    bool hasStartDate() const { return flag(kStartDate); }
    // The scanned lines, empty when none or no list.
    js::List scanned() const { return list(kScanned); }
    // The ids of the items the count covers; empty means the whole stock.
    js::List scopeItemIds() const { return list(kScopeItemIds); }
    bool zeroUnscanned() const { return flag(kZeroUnscanned); }
    // The status as stored, "draft" when none is given.
    js::Value status() const;
    bool isApproved() const;
    // When the count was last saved, as stored (for the date texts).
    js::Value updatedAt() const { return raw(kUpdatedAt); }
};

} // namespace vamlor::acc
