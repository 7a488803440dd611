/*
 * Keeps a pharmacy's cart as a list of records and stores it as JSON text in the local
 * preferences. add() checks a listing and turns it into a line, which carries its own copy of the
 * price and quantity limits, so later edits and totals work without the listing. Changing the cart
 * does not save it; the caller has to call save(). For a checkout, checkoutItems() reduces the
 * lines to ids and quantities, and takeOffSent() later removes that same list from whatever the
 * cart then holds.
 */
#include "models/market/market_cart.h"

#include "core/async/detach.h"
#include "core/js/js_values.h"
#include "core/js/json.h"
#include "core/settings/local_prefs.h"
#include "models/kit/cart_checkout.h"
#include "models/kit/number_reader.h"
#include "models/kit/reply_values.h"

#include <algorithm>
#include <cmath>

namespace vamlor::models::market {

using namespace vamlor::js;

namespace {

// A missing field becomes null, so the lines and checkout items built from it hold a definite
// value under each key.
Value field(const Record &r, const char *key)
{
    const Value v = r.value(QLatin1StringView(key));
    return v.isUndefined() ? Value(nullptr) : v;
}

// A listing or line without a minimum order has a minimum of 1.
double minimumOf(const Value &minQty)
{
    return present(minQty) ? nb(minQty) : 1.0;
}

} // namespace

QString MarketCart::prefKey(const Value &pharmacyId)
{
    return QLatin1StringView(kPrefPrefix) + jsStr(pharmacyId);
}

// A preference that was never written counts as an empty array. Text that does not parse, or is
// not an array, gives an empty cart, and a damaged element is skipped without losing the other
// lines.
QList<Record> MarketCart::decode(const std::optional<QString> &text)
{
    QList<Record> lines;
    const auto parsed = parseJson(text.value_or(QStringLiteral("[]")).toUtf8());
    if (!parsed.ok() || !parsed.value.isArray())
        return lines;
    for (const Value &element : parsed.value.toArray())
        if (const auto line = asMap(element))
            lines.append(*line);
    return lines;
}

QString MarketCart::encode(const QList<Record> &lines)
{
    List array;
    for (const Record &line : lines)
        array.append(line);
    return QString::fromUtf8(toJson(array));
}

MarketCart MarketCart::load(const Value &pharmacyId)
{
    return MarketCart(decode(settings::LocalPrefs::instance().readNow(prefKey(pharmacyId))));
}

// The lines are encoded before the write is handed over, so changes made to the cart afterwards do
// not affect what this call stores.
void MarketCart::save(const Value &pharmacyId) const
{
    // Not awaited: the store writes in call order, so the last cart wins.
    async::detach(settings::LocalPrefs::instance().write(prefKey(pharmacyId), encode(lines_)));
}

// Copies what the cart needs from the listing at this moment. The keys written here are the ones
// that typeQuantity(), lineTotal() and checkoutItems() read back, also from carts saved earlier,
// so renaming one would orphan stored lines.
Record MarketCart::lineOf(const Record &listing, double qty)
{
    Record line;
    line.insert(QStringLiteral("listingId"), field(listing, "id"));
    line.insert(QStringLiteral("name"), field(listing, "name"));
    for (const char *key : {"manufacturer", "strength", "form", "barcode"})
        line.insert(QLatin1StringView(key), escStr(listing.value(QLatin1StringView(key))));
    line.insert(QStringLiteral("unitPrice"), _num(nb(listing.value(QStringLiteral("unit_price")))));
    line.insert(QStringLiteral("unit"), field(listing, "unit"));
    line.insert(QStringLiteral("qty"), _num(qty));
    line.insert(QStringLiteral("sellerId"), field(listing, "pharmacy_id"));
    Value sellerName(QStringLiteral("—"));
    if (const auto seller = asMap(listing.value(QStringLiteral("pharmacy"))))
        sellerName = field(*seller, "name");
    line.insert(QStringLiteral("sellerName"), sellerName);
    // Together with minQty, this is the range typeQuantity() clamps to later on.
    line.insert(QStringLiteral("maxQty"), _num(nb(listing.value(QStringLiteral("qty_available")))));
    const Value minQty = listing.value(QStringLiteral("min_order_qty"));
    line.insert(QStringLiteral("minQty"), present(minQty) ? minQty : Value(1));
    return line;
}

Feedback MarketCart::add(const Record &listing, double qty)
{
    // A quantity that is no finite number can be neither compared nor stored.
    if (!std::isfinite(qty))
        return {Feedback::Kind::Error, NumberReader::notANumberMessage()};
    // Both limits are tested against the added quantity alone, before any line already in the cart
    // is considered.
    const double min = minimumOf(listing.value(QStringLiteral("min_order_qty")));
    if (qty < min)
        return {Feedback::Kind::Error, QStringLiteral("الحد الأدنى للطلب: ") + jsStr(Value(min))};
    const double available = nb(listing.value(QStringLiteral("qty_available")));
    if (qty > available)
        return {Feedback::Kind::Error, QStringLiteral("الكمية المطلوبة أكبر من المتاح")};

    const Value id = field(listing, "id");
    // One listing has at most one line: adding it again raises the quantity of the line it already
    // has.
    auto found = std::find_if(lines_.begin(), lines_.end(),
                              [&](const Record &line) { return line.value(QStringLiteral("listingId")) == id; });
    if (found == lines_.end()) {
        lines_.append(lineOf(listing, qty));
    } else {
        // The sum is capped at what is available instead of being refused: 4 in the cart plus 5
        // more with 7 available gives 7, still reported as added.
        const double merged = std::min(nb(found->value(QStringLiteral("qty"))) + qty, available);
        found->insert(QStringLiteral("qty"), _num(merged));
    }
    return {Feedback::Kind::Ok, QStringLiteral("أُضيف للسلة")};
}

// Clamps instead of refusing, so the field always ends on a usable quantity. With limits 2 and 10,
// "12" becomes 10, "1" becomes 2 and blank text becomes 0 and then 2.
void MarketCart::typeQuantity(int index, const QString &text)
{
    if (index < 0 || index >= lines_.size())
        return;
    Record &line = lines_[index];
    const double min = minimumOf(line.value(QStringLiteral("minQty")));
    const double max = nb(line.value(QStringLiteral("maxQty")));
    // Nothing readable counts as 0; a number too large to keep counts as above
    // the maximum, which is where it would be clamped to anyway.
    const auto read = NumberReader::read(text, 0);
    double v = read ? *read : max;
    if (v > max)
        v = max;
    // Applied after the maximum, so the minimum wins if a line's limits contradict each other:
    // with minimum 5 and maximum 3, any typed quantity ends as 5.
    if (v < min)
        v = min;
    if (!std::isfinite(v))
        v = 1; // a damaged stored line with no usable bounds
    line.insert(QStringLiteral("qty"), _num(v));
}

// Returns the stored quantity after clamping, which may differ from what was typed.
QString MarketCart::quantityText(int index) const
{
    if (index < 0 || index >= lines_.size())
        return {};
    return jsStr(lines_[index].value(QStringLiteral("qty")));
}

void MarketCart::remove(int index)
{
    if (index < 0 || index >= lines_.size())
        return;
    lines_.removeAt(index);
}

void MarketCart::clear()
{
    lines_.clear();
}

void MarketCart::setLines(QList<Record> lines)
{
    lines_ = std::move(lines);
}

double MarketCart::lineTotal(const Record &line)
{
    return nb(line.value(QStringLiteral("unitPrice"))) * nb(line.value(QStringLiteral("qty")));
}

double MarketCart::total() const
{
    double sum = 0;
    for (const Record &line : lines_)
        sum += lineTotal(line);
    return sum;
}

// No prices or names are included; an item only identifies the listing and the amount. A missing
// field goes out as null.
List MarketCart::checkoutItems() const
{
    List items;
    for (const Record &line : lines_) {
        Record item;
        item.insert(QStringLiteral("listing_id"), field(line, "listingId"));
        item.insert(QStringLiteral("qty"), field(line, "qty"));
        items.append(item);
    }
    return items;
}

void MarketCart::takeOffSent(const List &items)
{
    // The two names are the same id's key on each side: lines use "listingId", while the items
    // made by checkoutItems() use "listing_id".
    lines_ = linesLeftAfter(lines_, items, QLatin1StringView("listingId"), QLatin1StringView("listing_id"));
}

QString MarketCart::createdText(const Record &reply)
{
    const Value orders = reply.value(QStringLiteral("orders"));
    // Counts the orders in the reply, not the cart lines that were sent; a reply without an orders
    // array reads as 0.
    const qsizetype n = orders.isArray() ? orders.toArray().size() : 0;
    return QStringLiteral("تم إنشاء ") + QString::number(n) + QStringLiteral(" طلبية بنجاح");
}

} // namespace vamlor::models::market
