// The warehouse's own staff: the picker queue, the picking lists, delivery
// routes and direct deliveries, and attendance against the day's gate code.
// A pharmacy's order moves here from confirmed to delivered.

#include "cloud_sim.h"
#include "sim_fields.h"
#include "sim_warehouse_data.h"

namespace vamlor::cloudsim {

using js::List;
using js::Record;
using js::Value;
using namespace warehouse;

// Answers requests whose first path segment is warehouse-staff and returns nullopt for other
// paths, which leaves them unclaimed. It first requires a session of the warehouse staff kind,
// then has the warehouse seeded, then picks a branch by the number of segments, their text and the
// method. The branches share state_.warehouse and change it in place, so a step taken in one
// request is what the next one checks. Order and route steps test the stored status before they
// write, and a step out of turn gets a 422 with an Arabic message.
std::optional<CloudSim::Reply> CloudSim::routeWarehouseStaff(Call &call)
{
    const QStringList &seg = call.segments;
    if (seg.isEmpty() || seg[0] != u"warehouse-staff")
        return std::nullopt;
    const SimState::Session *session = sessionOf(call);
    if (!session || session->kind != SimState::Session::Kind::WarehouseStaff)
        return unauthenticated();
    // Comes before anything below reads wh, and runs on every request that passes the session
    // check.
    seedWarehouse();
    WarehouseSim &wh = state_.warehouse;
    const bool get = call.method == "GET";
    const bool post = call.method == "POST";
    const Record body = call.json.toMap();
    // Local calendar day as yyyy-MM-dd. It forms part of the attendance key and is compared as
    // text with prepared_at.
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    const auto ok = [&] { return json(200, okAnswer()); };
    const auto refused = [&](const QString &text) { return message(422, text); };

    if (seg.size() == 3 && seg[1] == u"attendance") {
        // operator[] creates an empty record on first use, even for a GET or a refused scan. An
        // empty record therefore means "not checked in yet", and a new date starts a new one.
        Record &day = wh.attendance[session->staffId + u'|' + today];
        if (seg[2] == u"today" && get) {
            Record answer;
            answer.insert(QStringLiteral("attendance"), day.isEmpty() ? Value(nullptr) : Value(day));
            return json(200, answer);
        }
        if (seg[2] == u"scan" && post) {
            // Checked before the record is touched, so a wrong code changes nothing. Spaces around
            // the code are ignored, and fields::text also accepts a code sent as a number.
            if (fields::text(body, QStringLiteral("code")).trimmed() != warehouseGateCode(QDate::currentDate()))
                return refused(QStringLiteral("كود البوابة غير صحيح."));
            Record answer;
            // The record itself tells which scan this is: no check_in key means arrival, a null
            // check_out means departure, and both filled means a third scan, which is refused.
            if (day.value(QStringLiteral("check_in")).isUndefined()) {
                day.insert(QStringLiteral("check_in"), isoNow());
                // The explicit null marks the shift as open; the next scan looks for it to record
                // the departure.
                day.insert(QStringLiteral("check_out"), nullptr);
                answer.insert(QStringLiteral("action"), QStringLiteral("check_in"));
            } else if (day.value(QStringLiteral("check_out")).isNull()) {
                day.insert(QStringLiteral("check_out"), isoNow());
                answer.insert(QStringLiteral("action"), QStringLiteral("check_out"));
            } else {
                return refused(QStringLiteral("سجّلت حضورك وانصرافك اليوم."));
            }
            return json(200, answer);
        }
        return notFound();
    }

    if (seg[1] == u"orders") {
        if (seg.size() == 2 && get) {
            List queue;
            int doneToday = 0;
            for (const Record &order : wh.orders) {
                const QString status = fields::text(order, QStringLiteral("status"));
                if (status == u"confirmed" || status == u"preparing")
                    queue.append(staffOrderView(order));
                // Counted whatever the status is now, so an order prepared today still counts
                // after it has left the queue.
                if (fields::text(order, QStringLiteral("prepared_at")) == today)
                    ++doneToday;
            }
            Record answer;
            answer.insert(QStringLiteral("results"), queue);
            answer.insert(QStringLiteral("completed_today"), doneToday);
            return json(200, answer);
        }
        // Only orders/<id>/<action> looks an order up; any other length ends in the same 404 as an
        // unknown id.
        Record *order = seg.size() == 4 ? findOrder(wh, seg[2]) : nullptr;
        if (!order)
            return notFound();
        const QString status = fields::text(*order, QStringLiteral("status"));
        const QString action = seg[3];
        if (action == u"picking-list" && get) {
            Record answer;
            answer.insert(QStringLiteral("pharmacy"), order->value(QStringLiteral("pharmacy")));
            List items;
            for (const Value &v : order->value(QStringLiteral("items")).toArray()) {
                // A local line that is enriched for the answer only; the stored order keeps its
                // own fields.
                Record line = v.toMap();
                // A line whose item is not found still goes out, just without these extra fields.
                if (const Record *item = findItem(wh, fields::idText(line.value(QStringLiteral("warehouse_item_id"))))) {
                    for (const char *key : {"barcode", "manufacturer", "strength", "form"})
                        line.insert(QString::fromLatin1(key), item->value(QString::fromLatin1(key)));
                    const int n = fields::idText(item->value(QStringLiteral("id"))).toInt();
                    // Shelf codes are derived from the item id, and every fourth id has none, so
                    // clients also meet a null. Id 52 gives A-2 (52 % 50), while id 7 gives null
                    // (7 % 4 is 3).
                    line.insert(QStringLiteral("shelf_code"), n % 4 == 3 ? Value(nullptr)
                                                                         : Value(QStringLiteral("A-%1").arg(n % 50)));
                }
                items.append(line);
            }
            answer.insert(QStringLiteral("items"), items);
            return json(200, answer);
        }
        // The picking list is the only GET here, so any other action that isn't a POST gets 405,
        // even an unknown one.
        if (!post)
            return message(405, QStringLiteral("Method not allowed."));
        if (action == u"start-prep") {
            if (status != u"confirmed")
                return refused(QStringLiteral("الطلبية ليست بانتظار التحضير."));
            moveOrder(*order, QStringLiteral("preparing"));
            return ok();
        }
        if (action == u"complete-prep") {
            // A confirmed order is accepted too, so start-prep may be skipped.
            if (status != u"preparing" && status != u"confirmed")
                return refused(QStringLiteral("الطلبية ليست قيد التحضير."));
            orderReady(wh, *order);
            return ok();
        }
        if (action == u"deliver") {
            // The status is not tested here; deliverOrder reports a refusal as text, and an empty
            // text means success.
            const QString error = deliverOrder(wh, *order, fields::text(body, QStringLiteral("code")),
                                               body.value(QStringLiteral("pod_recipient_name")));
            return error.isEmpty() ? ok() : refused(error);
        }
        return notFound();
    }

    if (seg.size() == 2 && seg[1] == u"routes" && get) {
        List routes;
        for (const Record &route : wh.routes)
            routes.append(routeView(wh, route));
        Record answer;
        answer.insert(QStringLiteral("results"), routes);
        return json(200, answer);
    }
    if (seg.size() == 4 && seg[1] == u"routes" && post) {
        for (Record &route : wh.routes) {
            // idText turns the stored id into text, so a numeric 7 matches "7" from the path.
            if (fields::idText(route.value(QStringLiteral("id"))) != seg[2])
                continue;
            const QString status = fields::text(route, QStringLiteral("status"));
            if (seg[3] == u"start") {
                if (status != u"planned")
                    return refused(QStringLiteral("خط السير بدأ مسبقًا."));
                route.insert(QStringLiteral("status"), QStringLiteral("in_progress"));
                for (const Value &s : route.value(QStringLiteral("stops")).toArray()) {
                    Record *order = findOrder(wh, fields::idText(s.toMap().value(QStringLiteral("order_id"))));
                    // Only orders that are ready leave with the route. An order in another status,
                    // or a stop whose order isn't found, is passed over without failing the start.
                    if (order && fields::text(*order, QStringLiteral("status")) == u"ready")
                        moveOrder(*order, QStringLiteral("out_for_delivery"));
                }
                return ok();
            }
            if (seg[3] == u"complete") {
                if (status != u"in_progress")
                    return refused(QStringLiteral("خط السير ليس قيد التنفيذ."));
                // Every stop must be settled first. One skipped stop and one pending stop still
                // refuse the request, and the route stays in_progress.
                for (const Value &s : route.value(QStringLiteral("stops")).toArray())
                    if (fields::text(s.toMap(), QStringLiteral("status")) == u"pending")
                        return refused(QStringLiteral("بقيت توقّفات لم تُنجز."));
                route.insert(QStringLiteral("status"), QStringLiteral("completed"));
                return ok();
            }
            return notFound();
        }
        return notFound();
    }
    if (seg.size() == 4 && seg[1] == u"route-stops" && seg[3] == u"skip" && post) {
        // The path names the stop but not its route, so all routes are searched for the first stop
        // with that id.
        for (Record &route : wh.routes) {
            List stops = route.value(QStringLiteral("stops")).toArray();
            for (qsizetype i = 0; i < stops.size(); ++i) {
                Record stop = stops.at(i).toMap();
                if (fields::idText(stop.value(QStringLiteral("id"))) != seg[2])
                    continue;
                if (fields::text(stop, QStringLiteral("status")) != u"pending")
                    return refused(QStringLiteral("التوقّف أُنجز مسبقًا."));
                stop.insert(QStringLiteral("status"), QStringLiteral("skipped"));
                stop.insert(QStringLiteral("skip_reason"), body.value(QStringLiteral("reason")));
                // stop and stops are local values, so the change reaches the route only through
                // these two write-backs; without either, the skip would be lost. The order behind
                // the stop keeps its status.
                stops[i] = stop;
                route.insert(QStringLiteral("stops"), stops);
                return ok();
            }
        }
        return notFound();
    }
    if (seg.size() == 2 && seg[1] == u"delivery-orders" && get) {
        List direct;
        for (const Record &order : wh.orders) {
            const QString status = fields::text(order, QStringLiteral("status"));
            // Deliveries made outside any route: orders that are prepared or on their way and that
            // onRoute does not find on one.
            if ((status == u"ready" || status == u"out_for_delivery")
                && !onRoute(wh, fields::idText(order.value(QStringLiteral("id")))))
                direct.append(staffOrderView(order));
        }
        Record answer;
        answer.insert(QStringLiteral("results"), direct);
        return json(200, answer);
    }
    // A 404 rather than nullopt, because the prefix belongs to this handler. A known path with the
    // wrong method, such as a POST to delivery-orders, also ends here.
    return notFound();
}

} // namespace vamlor::cloudsim
