/*
 * Turns order records from the server into the texts, tones and flags that the orders pane shows.
 * The status table is the base: the lookup by key reads it, and the event history takes its labels
 * through that lookup. Missing fields get a dash, an empty text or no value, depending on the
 * place. Nothing is kept between calls except the constant table.
 */
#include "models/warehouse/wh_orders.h"

#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "models/warehouse/wh_values.h"

#include <QLatin1StringView>

namespace vamlor::models {

namespace {

using L = QLatin1StringView;

// Cuts a clock time to hours and minutes: "08:30:00" gives "08:30", and a shorter text comes back
// whole.
QString first5(const QString &text)
{
    return text.left(5);
}

// A value that is no array gives an empty list and elements that are no records are skipped, so
// callers can loop without checks of their own.
QList<js::Record> records(const js::Value &list)
{
    QList<js::Record> out;
    if (list.isArray())
        for (const js::Value &v : list.toArray())
            if (v.isMap())
                out.append(v.toMap());
    return out;
}

} // namespace

const QList<WhStatus> &whOrderStatuses()
{
    // Built on the first call and shared by reference afterwards. An order can be cancelled up to
    // "ready"; from "out_for_delivery" on the flag is false.
    static const QList<WhStatus> statuses{
        {QStringLiteral("pending"), QStringLiteral("بانتظار التأكيد"), WhTone::orange, true},
        {QStringLiteral("confirmed"), QStringLiteral("مؤكَّدة"), WhTone::blue, true},
        {QStringLiteral("preparing"), QStringLiteral("قيد التجهيز"), WhTone::blue, true},
        {QStringLiteral("ready"), QStringLiteral("جاهزة للتوصيل"), WhTone::blue, true},
        {QStringLiteral("out_for_delivery"), QStringLiteral("خرجت للتوصيل"), WhTone::blue, false},
        {QStringLiteral("delivered"), QStringLiteral("تم التسليم"), WhTone::green, false},
        {QStringLiteral("cancelled"), QStringLiteral("ملغاة"), WhTone::red, false},
    };
    return statuses;
}

WhStatus whOrderStatus(const QString &key)
{
    for (const WhStatus &s : whOrderStatuses())
        if (s.key == key)
            return s;
    // Returns a value, not a reference into the table, because an unknown key has no entry:
    // "on_hold" would show as "on_hold" in the plain tone.
    return {key, key, WhTone::plain, false};
}

QString whOrderListDelivery(const js::Record &order)
{
    const js::Value date = order.value(L("delivery_date"));
    if (!js::present(date))
        return QStringLiteral("—");
    // With a date but no slot this column reads as evening, unlike whOrderDeliveryLine, which
    // leaves the slot out.
    const bool morning = js::escStr(order.value(L("delivery_slot"))) == u"morning";
    return js::jsStr(date) + QStringLiteral(" — ") + (morning ? QStringLiteral("صباحًا") : QStringLiteral("مساءً"));
}

QList<WhOrderItemText> whOrderItems(const js::Record &order)
{
    QList<WhOrderItemText> out;
    for (const js::Record &item : records(order.value(L("items")))) {
        WhOrderItemText t;
        t.text = js::escStr(item.value(L("name"))) + QStringLiteral(" × ") + js::escStr(item.value(L("qty")));
        const js::Value later = item.value(L("qty_backordered"));
        // The number test hides the badge for 0 and for text that is no number, since NaN > 0 is
        // false. With 2 still to come the badge names 2.
        if (js::present(later) && js::numberJs(later) > 0)
            t.badge = QStringLiteral("⏳ سيُورَّد ") + js::jsStr(later) + QStringLiteral(" لاحقًا");
        // The separator is put on the previous item once another follows, so of three items the
        // first two carry it and the last has none.
        if (!out.isEmpty())
            out.last().separator = QStringLiteral("، ");
        out.append(t);
    }
    return out;
}

QString whOrderDeliveryLine(const js::Record &order)
{
    const js::Value date = order.value(L("delivery_date"));
    QString line = QStringLiteral("موعد التوصيل: ")
                   + (js::present(date) ? js::jsStr(date) : QStringLiteral("—")) + u' ';
    const js::Value slot = order.value(L("delivery_slot"));
    if (js::present(slot))
        line += QStringLiteral("— ")
                + (js::jsStr(slot) == u"morning" ? QStringLiteral("صباحًا") : QStringLiteral("مساءً"));
    line += u' ';
    const QString start = js::escStr(order.value(L("delivery_window_start")));
    // The start decides whether the window is shown at all: "08:00:00" and "12:00:00" give
    // "(08:00–12:00)", and an end without a start is left out.
    if (!start.isEmpty())
        line += u'(' + first5(start) + u'–' + first5(js::escStr(order.value(L("delivery_window_end")))) + u')';
    return line;
}

std::optional<QString> whOrderDeliveryCode(const js::Record &order)
{
    const js::Value code = order.value(L("delivery_code"));
    // Both conditions are needed: a code that arrives with any other status is held back, so it
    // does not appear before the order is on its way.
    if (js::escStr(order.value(L("status"))) != u"out_for_delivery" || !js::present(code))
        return std::nullopt;
    return js::jsStr(code);
}

QString whOrderCodeHeading()
{
    return QStringLiteral("🔑 رمز التوصيل — أعطِ هذا الرمز للمندوب عند استلام الطلبية فعليًا فقط");
}

QList<WhOrderEventText> whOrderEvents(const js::Record &order)
{
    QList<WhOrderEventText> out;
    for (const js::Record &event : records(order.value(L("events")))) {
        const QString key = js::escStr(event.value(L("event")));
        // Event names share the status keys, so "ready" gets its Arabic label; a name outside the
        // table is shown as it came.
        QString text = whOrderStatus(key).label;
        const js::Value note = event.value(L("note"));
        if (js::present(note))
            text += QStringLiteral(" — ") + js::jsStr(note);
        out.append({text, js::arDateTime(event.value(L("created_at")))});
    }
    return out;
}

QString whBackorderBadge()
{
    return QStringLiteral("⏳ توريد جزئي");
}

QString whBackorderTooltip()
{
    return QStringLiteral("تحتوي أصنافًا سيُورَّد باقيها لاحقًا");
}

} // namespace vamlor::models
