#pragma once

#include "acc/views/sale_view.h"

namespace vamlor::acc {

// A typed view over one line of a point-of-sale cart: the sale line it will
// become, the stock it was added against, the amounts the counter computed
// for it (in cents) and the dosage texts printed on its label.
class CartLineView : public SaleLineView
{
public:
    static constexpr QLatin1StringView kStock{"stock"};
    static constexpr QLatin1StringView kManufacturer{"manufacturer"};
    static constexpr QLatin1StringView kStrength{"strength"};
    static constexpr QLatin1StringView kForm{"form"};
    static constexpr QLatin1StringView kDosageText{"dosageText"};
    static constexpr QLatin1StringView kDosageWarning{"dosageWarning"};
    // Computed by the counter on every refresh, never typed.
    static constexpr QLatin1StringView kComputedDiscount{"_disc"};
    static constexpr QLatin1StringView kComputedVat{"_vat"};
    static constexpr QLatin1StringView kComputedTotal{"_total"};

    explicit CartLineView(js::Record record) : SaleLineView(std::move(record)) {}

    // What the line's numbers read as, the way the cart has always read
    // them: the leading number of a value (parseFloat), 0 when none.
    double typedQty() const { return leadingNumber(kQty); }
    double typedUnitPrice() const { return leadingNumber(kUnitPrice); }
    double discountPct() const { return leadingNumber(kDiscount); }
    double vatPct() const { return leadingNumber(kVatPct); }
    // The stock the line was added against (packs, or units when loose).
    double stock() const { return number(kStock); }
    double computedDiscount() const { return leadingNumber(kComputedDiscount); }
    double computedVat() const { return leadingNumber(kComputedVat); }
    double computedTotal() const { return leadingNumber(kComputedTotal); }
    // The item's manufacturer, strength and form that are given, in that
    // order: what the cart shows under the name.
    QStringList itemDetails() const;
    // Whether a dosage text or warning is stored (even an empty one).
    bool hasDosageText() const { return has(kDosageText); }
    bool hasDosageWarning() const { return has(kDosageWarning); }
    QString dosageText() const { return text(kDosageText); }
    QString dosageWarning() const { return text(kDosageWarning); }
};

// A typed view over an open ticket of the point of sale (kept in the
// preferences, not in the books): its label, cart and the texts the cashier
// chose for the sale it becomes.
class PosTicketView : public RecordView
{
public:
    static constexpr QLatin1StringView kLabel{"label"};
    static constexpr QLatin1StringView kCart{"cart"};
    static constexpr QLatin1StringView kCustomerId{"customerId"};
    static constexpr QLatin1StringView kNotes{"notes"};
    static constexpr QLatin1StringView kPayMethod{"payMethod"};
    static constexpr QLatin1StringView kTicketToken{"ticketToken"};
    static constexpr QLatin1StringView kSaleType{"saleType"};
    static constexpr QLatin1StringView kRxDoctor{"rxDoctor"};
    static constexpr QLatin1StringView kRxNumber{"rxNumber"};
    static constexpr QLatin1StringView kRxType{"rxType"};

    explicit PosTicketView(js::Record record) : RecordView(std::move(record)) {}

    QString label() const { return text(kLabel); }
    // The lines; none when the cart is no list.
    js::List cart() const { return list(kCart); }
    // The token when it is a non-empty text, else "" (a ticket that needs one).
    QString ticketToken() const;
};

} // namespace vamlor::acc
