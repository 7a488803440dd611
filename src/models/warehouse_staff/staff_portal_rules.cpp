/*
 * Holds the decisions and texts of the warehouse staff portal as functions of the server's
 * records, without any network access. Roles decide which tabs and lists apply, the answer to the
 * session check decides between signing in, forgetting and retrying, and statuses decide labels,
 * buttons and stop marks. Other functions build the bodies to send, with codes first reduced to
 * trimmed text in Latin digits. StaffToast alone keeps state, and it takes the time from its
 * caller.
 */
#include "models/warehouse_staff/staff_portal_rules.h"

#include "core/api/api_exception.h"
#include "core/js/arabic_digits.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "models/kit/reply_values.h"

#include <QLatin1StringView>
#include <QStringList>

namespace vamlor::models {

namespace {

using L = QLatin1StringView;

QString timeOf(const js::Value &v)
{
    return js::present(v) ? js::arTimeHM(v) : QStringLiteral("—");
}

std::optional<js::Record> pharmacyOf(const js::Record &order)
{
    return asMap(order.value(L("pharmacy")));
}

QString pharmacyName(const js::Record &order)
{
    const auto pharmacy = pharmacyOf(order);
    // No pharmacy record and a name that js::present rejects end in the same dash.
    const js::Value name = pharmacy ? pharmacy->value(L("name")) : js::Value(nullptr);
    return js::present(name) ? js::jsStr(name) : QStringLiteral("—");
}

// The address, and "· 📞 " with the phone when there is one.
QString addressAndPhone(const js::Record &order)
{
    const auto pharmacy = pharmacyOf(order);
    // This equals what the code below gives for an empty address without a phone, so both cases
    // look alike.
    if (!pharmacy)
        return QStringLiteral(" ");
    QString line = js::escStr(pharmacy->value(L("address"))) + u' ';
    const js::Value phone = pharmacy->value(L("phone"));
    if (js::present(phone))
        line += QStringLiteral("· 📞 ") + js::jsStr(phone);
    return line;
}

} // namespace

QString staffRole(const js::Record &staff)
{
    const js::Value role = staff.value(L("role"));
    // An absent role is turned into null first, so the result is the text null and matches none of
    // the known roles.
    return js::jsStr(role.isUndefined() ? js::Value(nullptr) : role);
}

QString staffRoleLabel(const QString &role)
{
    if (role == u"picker")
        return QStringLiteral("موظف تحضير");
    if (role == u"courier")
        return QStringLiteral("موظف توصيل");
    if (role == u"both")
        return QStringLiteral("تحضير وتوصيل");
    // An unknown role is shown as the server wrote it.
    return role;
}

bool staffIsPicker(const QString &role)
{
    return role == u"picker" || role == u"both";
}

bool staffIsCourier(const QString &role)
{
    return role == u"courier" || role == u"both";
}

bool staffShowsRoleTabs(const QString &role)
{
    // Only both passes the two tests, so staff with a single role get no tabs.
    return staffIsPicker(role) && staffIsCourier(role);
}

QString staffStartTab(const QString &role)
{
    // Picking comes first for the role both. A role that does not pick, an unknown one included,
    // starts on the courier tab.
    return staffIsPicker(role) ? QStringLiteral("picker") : QStringLiteral("courier");
}

std::optional<js::Record> staffOfMe(const js::Value &reply)
{
    return reply.isMap() ? asMap(reply.toMap().value(L("staff"))) : std::nullopt;
}

StaffMeOutcome staffMeOutcome(const js::Value &reply)
{
    // A reply without a staff record means no session, even though the request itself succeeded.
    return staffOfMe(reply) ? StaffMeOutcome::signedIn : StaffMeOutcome::forget;
}

StaffMeOutcome staffMeOutcome(const std::exception_ptr &error)
{
    try {
        // Rethrowing is how the type inside an exception_ptr is found out; the handlers below then
        // sort it.
        std::rethrow_exception(error);
    } catch (const api::ApiException &e) {
        // An exception without a status counts as 0 and ends in retry. Only a 401 or 403 gives up
        // the session, since other failures say nothing about whether it is still valid.
        const int status = e.statusCode().value_or(0);
        return status == 401 || status == 403 ? StaffMeOutcome::forget : StaffMeOutcome::retry;
    } catch (...) {
        return StaffMeOutcome::retry;
    }
}

QString staffRetryText()
{
    return QStringLiteral("تعذّر الوصول إلى الخادم — حاول مجددًا");
}

StaffAttendance staffAttendanceOf(const js::Value &reply)
{
    const std::optional<js::Record> att = reply.isMap() ? asMap(reply.toMap().value(L("attendance"))) : std::nullopt;
    const js::Value in = att ? att->value(L("check_in")) : js::Value(nullptr);
    const js::Value out = att ? att->value(L("check_out")) : js::Value(nullptr);
    // The leading number tells how far the day has come: 2 with both times, 1 with a check-in
    // only, 0 otherwise. A check-out without a check-in therefore gives 0.
    if (att && js::present(in) && js::present(out))
        return {2, QStringLiteral("حضور ") + timeOf(in) + QStringLiteral(" — انصراف ") + timeOf(out)};
    if (att && js::present(in))
        return {1, QStringLiteral("حاضر منذ ") + timeOf(in)};
    return {0, QStringLiteral("لم يُسجَّل حضورك اليوم بعد")};
}

QString staffScanToast(const js::Value &reply)
{
    // Only check_in is looked for; another action, or a reply that is not an object, gets the
    // departure text.
    const bool checkIn = reply.isMap() && js::escStr(reply.toMap().value(L("action"))) == u"check_in";
    return checkIn ? QStringLiteral("تم تسجيل حضورك ✅") : QStringLiteral("تم تسجيل انصرافك ✅");
}

// A new message replaces the current one and restarts its time, so messages do not queue.
void StaffToast::show(const QString &message, qint64 nowMs)
{
    message_ = message;
    shownMs_ = nowMs;
}

std::optional<QString> StaffToast::visibleAt(qint64 nowMs) const
{
    // The end is exclusive: exactly kShowMs after show the message is gone. It stays stored and is
    // merely hidden by this test, so nowMs must come from the same clock as the value given to
    // show.
    if (!message_ || nowMs - shownMs_ >= kShowMs)
        return std::nullopt;
    return message_;
}

QString pickerStatusLabel(const QString &status)
{
    if (status == u"confirmed")
        return QStringLiteral("بانتظار البدء");
    if (status == u"preparing")
        return QStringLiteral("قيد التحضير");
    // A status without a wording of its own is passed on unchanged.
    return status;
}

bool pickerIsUrgent(const js::Record &order)
{
    return js::escStr(order.value(L("priority"))) == u"urgent";
}

QString pickerDetailText(const js::Record &order)
{
    const auto pharmacy = pharmacyOf(order);
    QString text = QStringLiteral("🏥 ") + (pharmacy ? js::jsStr(pharmacy->value(L("name"))) : QStringLiteral("—"));
    const js::Value items = order.value(L("items"));
    // This counts the order's lines and not their quantities: two lines of 10 units each give 2. A
    // value that is not a list counts as 0.
    text += QStringLiteral("\n📦 ") + QString::number(items.isArray() ? items.toArray().size() : 0)
            + QStringLiteral(" صنف");
    const js::Value note = order.value(L("pharmacy_note"));
    if (js::present(note))
        text += QStringLiteral("\n📝 ") + js::jsStr(note);
    return text;
}

bool pickerStarts(const js::Record &order)
{
    // confirmed is the status labelled as waiting to start, so an order already in preparation
    // gives false.
    return js::escStr(order.value(L("status"))) == u"confirmed";
}

QString pickingPharmacyLine(const js::Value &reply)
{
    const auto pharmacy = reply.isMap() ? asMap(reply.toMap().value(L("pharmacy"))) : std::nullopt;
    const js::Value name = pharmacy ? pharmacy->value(L("name")) : js::Value(nullptr);
    const js::Value address = pharmacy ? pharmacy->value(L("address")) : js::Value(nullptr);
    // The space after the name stays without an address, while the second dash appears only with
    // one.
    return QStringLiteral("🏥 ") + (js::present(name) ? js::jsStr(name) : QStringLiteral("—")) + u' '
           + (js::present(address) ? QStringLiteral("— ") + js::jsStr(address) : QString());
}

QList<PickingItem> pickingItems(const js::Value &reply)
{
    QList<PickingItem> out;
    const js::Value items = reply.isMap() ? reply.toMap().value(L("items")) : js::Value();
    if (!items.isArray())
        return out;
    for (const js::Value &v : items.toArray()) {
        // An entry that is not a record is left out and the rest of the list is still shown,
        // unlike in _rows, which throws.
        if (!v.isMap())
            continue;
        const js::Record item = v.toMap();
        PickingItem p;
        const js::Value shelf = item.value(L("shelf_code"));
        // Without a shelf code, p.shelf keeps the default of PickingItem.
        if (js::present(shelf))
            p.shelf = js::jsStr(shelf);
        p.name = js::jsStr(item.value(L("name")));
        QStringList details;
        const js::Value barcode = item.value(L("barcode"));
        if (js::present(barcode))
            details << u'#' + js::jsStr(barcode);
        for (const L key : {L("manufacturer"), L("strength"), L("form")}) {
            const js::Value v2 = item.value(key);
            if (js::present(v2))
                details << js::jsStr(v2);
        }
        // Only values that are present were added, so no separator stands beside a gap: barcode
        // 123 and strength 5mg with nothing else give #123 · 5mg.
        p.details = details.join(QStringLiteral(" · "));
        p.qty = js::jsStr(item.value(L("qty"))) + u' ' + js::escStr(item.value(L("unit")));
        out.append(p);
    }
    return out;
}

QList<js::Record> routeStops(const js::Record &route)
{
    QList<js::Record> out;
    const js::Value stops = route.value(L("stops"));
    // Stops keep the order in which the server lists them, and entries that are not records are
    // left out.
    if (stops.isArray())
        for (const js::Value &v : stops.toArray())
            if (v.isMap())
                out.append(v.toMap());
    return out;
}

RouteButton routeButton(const js::Record &route)
{
    const QString status = js::escStr(route.value(L("status")));
    if (status == u"planned")
        return {RouteAction::start, true};
    // A status other than planned and in_progress gives the default button.
    if (status != u"in_progress")
        return {};
    // A single pending stop is enough to hold completion back with false. Once each stop has
    // another status, or the route has no stops at all, the loop falls through to true.
    for (const js::Record &stop : routeStops(route))
        if (js::escStr(stop.value(L("status"))) == u"pending")
            return {RouteAction::complete, false};
    return {RouteAction::complete, true};
}

QString routeSubtitle(const js::Record &route)
{
    const js::Value date = route.value(L("route_date"));
    // The first ten characters of an ISO timestamp are its date, so a time that follows is cut
    // off.
    QString text = js::present(date) ? js::jsStr(date).left(10) : QString();
    text += u' ';
    if (const auto vehicle = asMap(route.value(L("vehicle"))))
        text += QStringLiteral("· 🚗 ") + js::jsStr(vehicle->value(L("plate_number")));
    return text;
}

StopMark stopMark(const js::Record &stop)
{
    const QString status = js::escStr(stop.value(L("status")));
    if (status == u"visited")
        return {QStringLiteral("✔"), WhTone::green};
    if (status == u"skipped")
        return {QStringLiteral("⏭"), WhTone::orange};
    // A stop that is neither visited nor skipped shows its place in the route.
    return {js::jsStr(stop.value(L("sequence"))), WhTone::plain};
}

QString stopTitle(const js::Record &stop)
{
    // An order that is not a record is replaced by an empty one, so the title comes out as the
    // dash of pharmacyName.
    return pharmacyName(asMap(stop.value(L("order"))).value_or(js::Record()));
}

QString stopOrderNo(const js::Record &stop)
{
    const auto order = asMap(stop.value(L("order")));
    // The brackets stay, with nothing between them, when the stop has no order record.
    return u'(' + (order ? js::escStr(order->value(L("order_no"))) : QString()) + u')';
}

QString stopAddressLine(const js::Record &stop)
{
    return addressAndPhone(asMap(stop.value(L("order"))).value_or(js::Record()));
}

bool stopOffersActions(const js::Record &route, const js::Record &stop)
{
    // Both conditions must hold: a pending stop offers nothing while its route is still planned,
    // and neither does a visited stop on a running route.
    return js::escStr(route.value(L("status"))) == u"in_progress"
           && js::escStr(stop.value(L("status"))) == u"pending";
}

QString directOrderText(const js::Record &order)
{
    return QStringLiteral("🏥 ") + pharmacyName(order) + u'\n' + addressAndPhone(order);
}

std::optional<js::Record> skipBody(const std::optional<QString> &promptAnswer)
{
    if (!promptAnswer)
        return std::nullopt;
    js::Record body;
    // The reason key is in the body either way, as null for an empty answer. The text is not
    // trimmed, so an answer of spaces goes out as typed.
    body.insert(L("reason"), promptAnswer->isEmpty() ? js::Value(nullptr) : js::Value(*promptAnswer));
    return body;
}

QString staffCodeOf(const QString &typed)
{
    // Trimming and digit conversion let a code typed on an Arabic keyboard match one in Latin
    // digits: ١٢٣ with a space after it becomes 123.
    return js::latinDigits(js::jsTrim(typed));
}

acc::OpResult<js::Record> deliverBody(const QString &code, const QString &recipient)
{
    const QString c = staffCodeOf(code);
    // The test comes after trimming, so a code made only of spaces is refused too.
    if (c.isEmpty())
        return acc::OpResult<js::Record>::refused(QStringLiteral("أدخل رمز التوصيل أولًا"));
    const QString name = js::jsTrim(recipient);
    js::Record body;
    body.insert(L("code"), c);
    // The recipient is optional: a blank name is sent as null and does not refuse the delivery.
    body.insert(L("pod_recipient_name"), name.isEmpty() ? js::Value(nullptr) : js::Value(name));
    return acc::OpResult<js::Record>::ok(body);
}

} // namespace vamlor::models
