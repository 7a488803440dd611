/*
 * Holds the cart as a list of records and turns it into stored text, totals and the item list of a
 * checkout. Both ways of putting items in look up the item id first and append a line when none
 * has it, but typed additions overwrite the quantity while a past order's quantities are summed.
 * Prices serve display and totals; a checkout sends ids and quantities. The list that was sent is
 * later handed back, so that what was ordered comes off the lines.
 */
#include "models/warehouse/wh_cart.h"

#include "core/js/js_dates.h"
#include "core/js/json.h"
#include "core/js/js_values.h"
#include "models/kit/cart_checkout.h"
#include "models/kit/number_reader.h"
#include "models/kit/reply_values.h"
#include "models/warehouse/wh_values.h"

#include <QLatin1StringView>

#include <cmath>

namespace vamlor::models {

namespace {

using L = QLatin1StringView;

const L kItemId("item_id");
const L kName("name");
const L kUnit("unit");
const L kUnitPrice("unit_price");
const L kMaterialId("material_id");
const L kQty("qty");

// Keeps an unreadable stored quantity from turning a sum into NaN: NaN + 4 would stay NaN, whereas
// 0 + 4 gives 4.
double zeroIfNan(double x)
{
    return std::isnan(x) ? 0 : x;
}

// The first line of the item id (compared by value), or -1.
qsizetype lineOf(const QList<js::Record> &lines, const js::Value &itemId)
{
    for (qsizetype i = 0; i < lines.size(); ++i)
        if (lines[i].value(kItemId) == itemId)
            return i;
    return -1;
}

// An undefined field becomes an explicit null, so the record still carries the key with a definite
// value; other values pass unchanged.
js::Value orNull(const js::Value &v)
{
    return v.isUndefined() ? js::Value(nullptr) : v;
}

} // namespace

QString WhCart::prefKey(const QString &pharmacyId)
{
    return QStringLiteral("zr_wh_cart_") + pharmacyId;
}

WhCart WhCart::fromStored(const std::optional<QString> &stored)
{
    WhCart cart;
    // A missing preference is read as the JSON text "null", which parses but is no array, so it
    // ends in the same empty cart as broken text.
    const js::JsonParseResult parsed = js::parseJson(stored.value_or(QStringLiteral("null")).toUtf8());
    if (!parsed.ok() || !parsed.value.isArray())
        return cart;
    // Elements that are not records are dropped; the fields of a kept line are not checked here,
    // which is why the readers below tolerate missing or odd values.
    for (const js::Value &line : parsed.value.toArray())
        if (line.isMap())
            cart.lines_.append(line.toMap());
    return cart;
}

QString WhCart::storedText() const
{
    js::List list;
    for (const js::Record &line : lines_)
        list.append(line);
    return QString::fromUtf8(js::toJson(list));
}

// The refusals come before the first change to lines_, so a refused item leaves the cart as it
// was. Accepting "3" for an item already at 5 leaves 3, not 8.
acc::OpResult<> WhCart::add(const js::Record &item, const QString &quantityText, std::optional<double> tierPrice)
{
    // parseFloat of the text; not a number reads 0, an infinity or a number
    // past the books' limit is no quantity either.
    const std::optional<double> qty = NumberReader::leading(quantityText, 0);
    if (!qty || *qty <= 0)
        return acc::OpResult<>::refused(QStringLiteral("أدخل كمية صحيحة"));
    // An item without a stock figure counts as having 0, so a quantity above 0 is refused for it.
    const js::Value availableValue = item.value(L("qty_available"));
    const double available = availableValue.isUndefined() ? 0 : js::numberJs(availableValue);
    if (*qty > available)
        return acc::OpResult<>::refused(QStringLiteral("الكمية المطلوبة أكبر من المتاح في المستودع"));
    // The server prices the order; a price that is no number is shown so.
    const double price = tierPrice ? *tierPrice : whEffectivePrice(item);
    const js::Value material = item.value(kMaterialId);
    const js::Value materialId = js::present(material) ? material : js::Value(nullptr);
    const js::Value itemId = orNull(item.value(L("id")));

    const qsizetype at = lineOf(lines_, itemId);
    if (at >= 0) {
        // The line keeps its place, name and unit; quantity, price and material are taken afresh,
        // since the tier price may differ with the new quantity.
        js::Record &line = lines_[at];
        line.insert(kQty, _num(*qty));
        line.insert(kUnitPrice, _num(price));
        line.insert(kMaterialId, materialId);
    } else {
        js::Record line;
        line.insert(kItemId, itemId);
        line.insert(kName, orNull(item.value(kName)));
        line.insert(kUnit, orNull(item.value(kUnit)));
        line.insert(kUnitPrice, _num(price));
        line.insert(kMaterialId, materialId);
        line.insert(kQty, _num(*qty));
        lines_.append(line);
    }
    return acc::OpResult<>::ok();
}

QString WhCart::addedMessage()
{
    return QStringLiteral("تمت الإضافة للسلة");
}

void WhCart::reorder(const QList<js::Record> &orderItems)
{
    for (const js::Record &item : orderItems) {
        // A past order names the item under "warehouse_item_id", while cart lines use "item_id";
        // the value is matched against the latter.
        const js::Value id = item.value(L("warehouse_item_id"));
        if (!js::present(id))
            continue;
        const double qty = js::numberJs(item.value(kQty));
        if (!std::isfinite(qty))
            continue;
        const qsizetype at = lineOf(lines_, id);
        if (at >= 0) {
            js::Record &line = lines_[at];
            // Adds to what is there and leaves the line's price alone: 3 in the cart and 2 in the
            // past order make 5.
            line.insert(kQty, _num(zeroIfNan(js::numberJs(line.value(kQty))) + qty));
            continue;
        }
        // The server prices the order: a past price that is no number is
        // shown so, and the item is ordered all the same.
        const double price = js::numberJs(item.value(kUnitPrice));
        js::Record line;
        line.insert(kItemId, id);
        line.insert(kName, orNull(item.value(kName)));
        line.insert(kUnit, orNull(item.value(kUnit)));
        line.insert(kUnitPrice, _num(price));
        line.insert(kQty, _num(qty));
        lines_.append(line);
    }
}

QString WhCart::reorderedMessage()
{
    return QStringLiteral("أُضيفت أصناف الطلبية السابقة إلى السلة");
}

void WhCart::removeAt(int index)
{
    if (index >= 0 && index < lines_.size())
        lines_.removeAt(index);
}

void WhCart::clear()
{
    lines_.clear();
}

// Lines without a material, such as those appended by reorder, are passed over. Materials 7, none,
// 7, 9 give [7, 9], so the caller can count distinct materials by the size of the list.
js::List WhCart::interactionIds() const
{
    js::List ids;
    for (const js::Record &line : lines_) {
        const js::Value id = line.value(kMaterialId);
        if (!js::present(id) || ids.contains(id))
            continue;
        ids.append(id);
    }
    return ids;
}

QString WhCart::unitPriceText(const js::Record &line)
{
    return js::arNum(js::numberJs(line.value(kUnitPrice)), 2);
}

// Recomputed from the line on every call, with no stored total to keep in step: 3 at 2.5 gives
// 7.5.
double WhCart::lineTotal(const js::Record &line)
{
    return js::nb(line.value(kQty)) * js::nb(line.value(kUnitPrice));
}

double WhCart::total() const
{
    double sum = 0;
    for (const js::Record &line : lines_)
        sum += lineTotal(line);
    return sum;
}

js::List WhCart::checkoutItems() const
{
    js::List items;
    for (const js::Record &line : lines_) {
        js::Record item;
        // The id and quantity are sent as the line holds them, without the price, because the
        // server sets it.
        item.insert(kItemId, orNull(line.value(kItemId)));
        item.insert(kQty, orNull(line.value(kQty)));
        items.append(item);
    }
    return items;
}

void WhCart::takeOffSent(const js::List &items)
{
    // The key is passed twice because cart lines and sent items both name the item "item_id". With
    // 3 sent and the line raised to 5 meanwhile, 2 stay.
    lines_ = linesLeftAfter(lines_, items, kItemId, kItemId);
}

std::optional<QString> WhCart::checkoutRefusal(bool hasToken) const
{
    // Emptiness is tested before the login, so an empty cart without a token gets the message
    // about the empty cart.
    if (lines_.isEmpty())
        return QStringLiteral("السلة فارغة");
    if (!hasToken)
        return QStringLiteral("يجب تسجيل الدخول كصيدلية لإرسال طلبية");
    return std::nullopt;
}

QString WhCart::checkoutDoneMessage(const js::Record &order)
{
    // Any slot other than "morning" is worded as the evening period.
    const bool morning = js::escStr(order.value(L("delivery_slot"))) == u"morning";
    return QStringLiteral("تم إرسال الطلبية رقم ") + whStr(order.value(L("order_no")))
           + QStringLiteral(". موعد التوصيل المتوقَّع: ") + whStr(order.value(L("delivery_date")))
           + QStringLiteral(" (") + (morning ? QStringLiteral("الفترة الصباحية") : QStringLiteral("الفترة المسائية"))
           + u')';
}

} // namespace vamlor::models
