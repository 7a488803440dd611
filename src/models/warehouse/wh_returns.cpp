/*
 * Collects a return request from two sources, the lines of a chosen past order and lines typed by
 * hand, and builds the request body from both. Choosing an order hands out a ticket, and the lines
 * or the error that arrive later must bring it back, so a late answer for an earlier choice is
 * ignored. Typed quantities stay as text until the body is built, where they are judged. The
 * functions at the end word the returns already sent.
 */
#include "models/warehouse/wh_returns.h"

#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "models/kit/number_reader.h"
#include "models/kit/reply_values.h"
#include "models/warehouse/wh_values.h"

#include <QLatin1StringView>

#include <cmath>

namespace vamlor::models {

namespace {

using L = QLatin1StringView;

js::Value nullIfEmpty(const QString &text)
{
    return text.isEmpty() ? js::Value(nullptr) : js::Value(text);
}

} // namespace

// Clears what belonged to the previous order but keeps the manual lines. An empty id means no
// order: nothing is loading, and the setters below turn any answer away.
quint64 WhReturnForm::chooseOrder(const QString &orderId)
{
    orderId_ = orderId;
    error_.clear();
    loading_ = !orderId.isEmpty();
    orderLines_.clear();
    quantities_.clear();
    return choice_.take();
}

bool WhReturnForm::setOrderLines(quint64 ticket, const QList<js::Record> &lines)
{
    if (!choice_.isLatest(ticket) || orderId_.isEmpty())
        return false;
    loading_ = false;
    orderLines_ = lines;
    // One text per order line, paired by index, so the two lists must be replaced together. Each
    // starts at "0", which body() skips: an untouched line is not returned.
    quantities_ = QStringList(lines.size(), QStringLiteral("0"));
    return true;
}

bool WhReturnForm::setOrderLinesFailed(quint64 ticket, const QString &errorText)
{
    if (!choice_.isLatest(ticket) || orderId_.isEmpty())
        return false;
    // The order lines are already empty from chooseOrder, so only the loading flag and the message
    // change; manual lines can still be sent.
    loading_ = false;
    error_ = errorText;
    return true;
}

void WhReturnForm::setQuantity(int line, const QString &text)
{
    // The text is kept as typed, even when it is no number yet, so half-finished input is not
    // rejected while typing.
    if (line >= 0 && line < quantities_.size())
        quantities_[line] = text;
}

acc::OpResult<> WhReturnForm::addManual(const QString &name, const QString &unit, const QString &priceText,
                                         const QString &qtyText)
{
    const QString trimmedName = js::jsTrim(name);
    const QString trimmedUnit = js::jsTrim(unit);
    // Text that is no number reads as 0. A price of 0 is accepted, while a quantity of 0 is
    // refused below, so a blank price passes and a blank quantity does not.
    const std::optional<double> price = NumberReader::leading(priceText, 0);
    const std::optional<double> qty = NumberReader::leading(qtyText, 0);
    if (trimmedName.isEmpty() || !qty || *qty <= 0 || !price)
        return acc::OpResult<>::refused(QStringLiteral("أدخل اسم الصنف وكمية صحيحة"));
    // A blank unit falls back to the word for "piece", so a manual line always has a unit to show
    // and send.
    manual_.append({trimmedName, trimmedUnit.isEmpty() ? QStringLiteral("قطعة") : trimmedUnit, *price, *qty});
    return acc::OpResult<>::ok();
}

void WhReturnForm::removeManual(int index)
{
    if (index >= 0 && index < manual_.size())
        manual_.removeAt(index);
}

// Shows the line's total, not its unit price: 3 at 2.5 ends in 7.5, formatted with two decimals.
QString WhReturnForm::manualLineText(const ManualLine &line)
{
    return line.name + QStringLiteral(" × ") + js::jsStr(js::Value(line.qty)) + u' ' + line.unit
           + QStringLiteral(" — ") + js::arNum(line.qty * line.unitPrice, 2) + QStringLiteral(" ل.س");
}

acc::OpResult<js::Record> WhReturnForm::body(const QString &reason) const
{
    js::List items;
    for (qsizetype i = 0; i < orderLines_.size(); ++i) {
        // Read twice on purpose. The plain reading sorts out lines not being returned ("", "abc",
        // "0", "-1"), and the stricter one below refuses a number too large to use. So "2" is
        // sent, "abc" is skipped, and "1e999", which reads as infinity, refuses the whole body
        // instead of silently losing the line.
        const double typed = js::parseFloatJs(js::Value(quantities_.value(i)));
        if (std::isnan(typed) || typed <= 0)
            continue;
        const std::optional<double> qty = NumberReader::leading(quantities_.value(i), 0);
        if (!qty)
            return acc::OpResult<js::Record>::refused(NumberReader::notANumberMessage());
        const js::Record &line = orderLines_[i];
        const js::Value itemId = line.value(L("warehouse_item_id"));
        const double price = js::numberJs(line.value(L("unit_price")));
        js::Record out;
        // The id is sent as text whatever type the order held it in, or as null when the line has
        // none.
        out.insert(L("warehouse_item_id"), js::present(itemId) ? js::Value(js::jsStr(itemId)) : js::Value(nullptr));
        out.insert(L("name"), line.value(L("name")).isUndefined() ? js::Value(nullptr) : line.value(L("name")));
        out.insert(L("unit"), line.value(L("unit")).isUndefined() ? js::Value(nullptr) : line.value(L("unit")));
        // A price that is not finite is sent as 0, so one bad price in an old order does not block
        // the return.
        out.insert(L("unit_price"), _num(std::isfinite(price) ? price : 0));
        out.insert(L("qty"), _num(*qty));
        items.append(out);
    }
    for (const ManualLine &m : manual_) {
        js::Record out;
        // Typed lines belong to no warehouse item, so their id is null; their numbers were already
        // checked by addManual.
        out.insert(L("warehouse_item_id"), nullptr);
        out.insert(L("name"), m.name);
        out.insert(L("unit"), m.unit);
        out.insert(L("unit_price"), _num(m.unitPrice));
        out.insert(L("qty"), _num(m.qty));
        items.append(out);
    }
    // Tested after both sources are gathered, so manual lines alone are enough, and so is a single
    // order line with a quantity.
    if (items.isEmpty())
        return acc::OpResult<js::Record>::refused(QStringLiteral("أضف صنفًا واحدًا على الأقل لإرجاعه"));
    js::Record body;
    // Null when no order was chosen, which is how a return made up of manual lines alone goes out.
    body.insert(L("warehouse_order_id"), nullIfEmpty(orderId_));
    body.insert(L("reason"), nullIfEmpty(js::jsTrim(reason)));
    body.insert(L("items"), items);
    return acc::OpResult<js::Record>::ok(body);
}

QString WhReturnForm::noTokenMessage()
{
    return QStringLiteral("يجب تسجيل الدخول كصيدلية لإرسال طلب إرجاع");
}

QString WhReturnForm::doneMessage(const js::Value &reply)
{
    // A reply without a "return" record still gives a message, built from an empty record, because
    // the request has already been accepted by then.
    const js::Record ret = reply.isMap() ? asMap(reply.toMap().value(L("return"))).value_or(js::Record())
                                         : js::Record();
    return QStringLiteral("تم إرسال طلب الإرجاع رقم ") + whStr(ret.value(L("return_no")))
           + QStringLiteral(". بانتظار مراجعة الإدارة.");
}

void WhReturnForm::reset()
{
    // Going through chooseOrder also takes a new ticket, so an answer still on its way cannot fill
    // the emptied form.
    chooseOrder(QString());
    manual_.clear();
}

QString whReturnStatusLabel(const QString &status)
{
    if (status == u"pending")
        return QStringLiteral("بانتظار المراجعة");
    if (status == u"approved")
        return QStringLiteral("مقبول");
    if (status == u"rejected")
        return QStringLiteral("مرفوض");
    // An unknown status is shown by its own key, so a new one stays visible instead of turning
    // blank.
    return status;
}

QString whReturnItemsText(const js::Record &ret)
{
    // What became of an item is added only for approved returns; a pending or rejected one lists
    // names and quantities alone.
    const bool approved = js::escStr(ret.value(L("status"))) == u"approved";
    QStringList parts;
    const js::Value items = ret.value(L("items"));
    if (items.isArray()) {
        for (const js::Value &v : items.toArray()) {
            const js::Record item = v.toMap();
            QString text = js::escStr(item.value(L("name"))) + QStringLiteral(" × ") + js::escStr(item.value(L("qty")));
            if (approved) {
                const QString d = js::escStr(item.value(L("disposition")));
                const QString label = d == u"restock"            ? QStringLiteral("✅ أُعيد للمخزون")
                                      : d == u"damaged_writeoff" ? QStringLiteral("🗑 تالف/أُتلِف")
                                                                 : QString();
                text += QStringLiteral(" (") + label + u')';
            }
            parts << text;
        }
    }
    // A return whose items are missing or no array gives an empty text, and a single item gets no
    // separator.
    return parts.join(QStringLiteral("، "));
}

} // namespace vamlor::models
