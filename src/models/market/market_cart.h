#pragma once

#include "core/js/value.h"
#include "models/market/market_values.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace vamlor::models::market {

// The market cart: the lines a pharmacy means to buy from other pharmacies,
// kept on this computer under a key per pharmacy. Lines are records whose
// keys go to JSON in a fixed order (listingId, name, manufacturer, strength,
// form, barcode, unitPrice, unit, qty, sellerId, sellerName, maxQty, minQty).
// The checkout itself goes out through MarketCartModel, whose key stays the
// same while the same cart is sent again.
class MarketCart
{
public:
    static constexpr auto kPrefPrefix = "zr_market_cart_";
    static QString prefKey(const js::Value &pharmacyId);

    // The stored text as cart lines: a missing, unreadable or non-array text
    // gives an empty cart; elements that are not records are dropped.
    static QList<js::Record> decode(const std::optional<QString> &text);
    // The JSON text of the lines ("[]" for none).
    static QString encode(const QList<js::Record> &lines);
    // A cart line of a listing record with the given quantity.
    static js::Record lineOf(const js::Record &listing, double qty);

    // The cart stored for the pharmacy (never another pharmacy's), and its
    // saving: the whole cart after every change, written off this thread.
    static MarketCart load(const js::Value &pharmacyId);
    void save(const js::Value &pharmacyId) const;

    MarketCart() = default;
    explicit MarketCart(QList<js::Record> lines) : lines_(std::move(lines)) {}

    const QList<js::Record> &lines() const { return lines_; }
    int size() const { return int(lines_.size()); }
    bool isEmpty() const { return lines_.isEmpty(); }

    // Adds qty of the listing: refused below its minimum order, above its
    // available quantity, or when qty is not a finite number; merges into the
    // line of the same listing up to the available quantity. Ok: "أُضيف للسلة".
    Feedback add(const js::Record &listing, double qty);
    // A keystroke in a line's quantity field: the typed number (nothing
    // readable counts as 0) clamped to the line's maximum, then to its
    // minimum, which wins. The field keeps its text until committed.
    void typeQuantity(int index, const QString &text);
    // The field's text after Enter or focus loss: the stored quantity.
    QString quantityText(int index) const;
    void remove(int index);
    void clear();
    void setLines(QList<js::Record> lines);

    // Sum of unit price times quantity over the lines.
    double total() const;
    static double lineTotal(const js::Record &line);
    // The checkout body's items: {listing_id, qty} per line in cart order.
    js::List checkoutItems() const;
    // What a checkout the server took leaves: its items' quantities off
    // their lines, a line with nothing left gone.
    void takeOffSent(const js::List &items);

    // "تم إنشاء N طلبية بنجاح" for a checkout reply.
    static QString createdText(const js::Record &reply);

private:
    QList<js::Record> lines_;
};

} // namespace vamlor::models::market
