// The drug warehouse as a pharmacy sees it: the catalogue with its offers and
// promotions, delivery settings, favourites, orders, drug-interaction checks
// go to the catalogue's handler, returns, the account ledger, payments and
// invoices. Writes are remembered by their Idempotency-Key like every write
// of the stand-in (CloudSim::handle).

#include "cloud_sim.h"
#include "sim_fields.h"
#include "sim_warehouse_data.h"

#include <QDateTime>
#include <QFile>

#include <cmath>

namespace vamlor::cloudsim {

using js::List;
using js::Record;
using js::Value;
using namespace warehouse;

// Answers every path under "warehouse", and nullopt is only for other paths. The order of the
// blocks matters: media, items, manufacturers, banners and delivery settings come before the
// session check, and everything after it may rely on pid and on the pharmacy's seeded data.
std::optional<CloudSim::Reply> CloudSim::routeWarehouse(Call &call)
{
    const QStringList &seg = call.segments;
    if (seg.isEmpty() || seg[0] != u"warehouse")
        return std::nullopt;
    const QByteArray &m = call.method;
    const bool get = m == "GET";
    const bool post = m == "POST";
    const Reply wrongMethod = message(405, QStringLiteral("Method not allowed."));
    WarehouseSim &wh = state_.warehouse;
    // Runs on each warehouse request, ahead of every branch, because even those without a session
    // read the catalogue in wh.
    seedWarehouse();

    // Pictures of the banners need no session.
    if (seg.size() == 3 && seg[1] == u"media") {
        // The last path segment is not looked at: every media name gets this one picture, read
        // from the program's built-in resources.
        QFile file(QStringLiteral(":/cloud_sim/media/login_popup.png"));
        // A wrong method gives 404 here, not 405 as in the other branches, and the file is then
        // not opened at all.
        if (!get || !file.open(QIODevice::ReadOnly))
            return notFound();
        Reply r;
        r.body = file.readAll();
        r.contentType = "image/png";
        return r;
    }

    // The catalogue and its promotions answer without a session too.
    if (seg.size() >= 2 && seg[1] == u"items") {
        if (!get)
            return wrongMethod;
        if (seg.size() == 2)
            return json(200, results(searchItems(wh, call.query.value(QStringLiteral("q")),
                                                 call.query.value(QStringLiteral("manufacturer")))));
        // A fixed choice of catalogue ids, not worked out from the orders placed; "recent" below
        // works the same way.
        if (seg.size() == 3 && seg[2] == u"best-selling")
            return json(200, results(pickItems(wh, {501, 511, 502, 505})));
        if (seg.size() == 3 && seg[2] == u"recent")
            return json(200, results(pickItems(wh, {512, 510, 509})));
        return notFound();
    }
    if (seg.size() == 2 && seg[1] == u"manufacturers") {
        if (!get)
            return wrongMethod;
        List names;
        for (const Record &item : wh.items) {
            const Value name = item.value(QStringLiteral("manufacturer"));
            // Keeps each manufacturer once, in the order of first appearance in the catalogue.
            if (!names.contains(name))
                names.append(name);
        }
        Record answer;
        answer.insert(QStringLiteral("results"), names);
        return json(200, answer);
    }
    if (seg.size() == 2 && seg[1] == u"banners") {
        if (!get)
            return wrongMethod;
        List banners;
        // Each banner is taken by value on purpose. With a reference into wh.banners, the base
        // address would be put in front of the stored image_url again on every request.
        for (Record b : wh.banners) {
            b.insert(QStringLiteral("image_url"), QString(baseUrl() + fields::text(b, QStringLiteral("image_url"))));
            banners.append(b);
        }
        Record answer;
        answer.insert(QStringLiteral("results"), banners);
        return json(200, answer);
    }
    if (seg.size() == 2 && seg[1] == u"delivery-settings") {
        if (!get)
            return wrongMethod;
        Record answer;
        answer.insert(QStringLiteral("settings"), wh.settings);
        return json(200, answer);
    }

    // From here on a pharmacy session is required. An unknown warehouse path therefore answers as
    // unauthenticated without one, and reaches the 404 at the end only with one.
    const SimState::Session *session = pharmacySessionOf(call);
    if (!session)
        return unauthenticated();
    const QString pid = session->pharmacyId;
    // Must come before the branches below, which read this pharmacy's orders, ledger, payments and
    // invoices.
    seedPharmacyWarehouse(wh, pid, pharmacy(pid)->profile);
    const Record body = call.json.toMap();

    if (seg[1] == u"favorites") {
        // A reference into the state, so the append and removal below change the stored list
        // directly. A pharmacy without favourites starts with an empty list.
        QList<Value> &favs = wh.favorites[pid];
        if (seg.size() == 2 && get) {
            List out;
            // Only ids are stored, and the items are looked up at each request, so the answer
            // shows current catalogue data. An id without an item is skipped.
            for (const Value &id : favs)
                if (const Record *item = findItem(wh, fields::idText(id)))
                    out.append(*item);
            Record answer;
            answer.insert(QStringLiteral("results"), out);
            return json(200, answer);
        }
        if (seg.size() == 2 && post) {
            const Record *item = findItem(wh, fields::idText(body.value(QStringLiteral("warehouse_item_id"))));
            if (!item)
                return invalid(QStringLiteral("warehouse_item_id"), QStringLiteral("الصنف غير موجود."));
            // Stores the catalogue's own id, not the value from the body. Were 501 and "501" both
            // stored as sent, contains() could miss the duplicate.
            const Value id = item->value(QStringLiteral("id"));
            // Adding the same item twice leaves one entry and still answers 201.
            if (!favs.contains(id))
                favs.append(id);
            return json(201, okAnswer());
        }
        if (seg.size() == 3 && m == "DELETE") {
            // Removing an item that is not a favourite changes nothing and still answers 200.
            favs.removeIf([&](const Value &v) { return fields::idText(v) == seg[2]; });
            return json(200, okAnswer());
        }
        return wrongMethod;
    }

    if (seg[1] == u"orders") {
        if (seg.size() == 2 && post) {
            const auto made = placeOrder(wh, pid, pharmacy(pid)->profile, body, QDateTime::currentDateTime());
            if (!made.error.isEmpty())
                return invalid(QStringLiteral("items"), made.error);
            Record answer;
            answer.insert(QStringLiteral("order"), pharmacyView(made.order));
            return json(201, answer);
        }
        if (seg.size() == 2 && get) {
            QList<Record> mine;
            const QString status = call.query.value(QStringLiteral("status"));
            const QString q = call.query.value(QStringLiteral("q")).trimmed();
            // Walks from the end of the list, so the orders stored last come first. Status must
            // match exactly, while q may be any part of the order number in any letter case.
            for (auto it = wh.orders.crbegin(); it != wh.orders.crend(); ++it) {
                if (fields::text(*it, QStringLiteral("pharmacy_id")) != pid)
                    continue;
                if (!status.isEmpty() && fields::text(*it, QStringLiteral("status")) != status)
                    continue;
                if (!q.isEmpty() && !fields::text(*it, QStringLiteral("order_no")).contains(q, Qt::CaseInsensitive))
                    continue;
                mine.append(pharmacyView(*it));
            }
            // Paging comes after the filters, so pages are cut from the matching orders only.
            return json(200, paged(mine, QStringLiteral("orders"), call.query));
        }
        // The size test protects seg[2]. With two segments and a method other than GET or POST,
        // order stays null and the answer is 404.
        Record *order = seg.size() >= 3 ? findOrder(wh, seg[2]) : nullptr;
        // Another pharmacy's order gets the same 404 as a missing one, so its existence is not
        // revealed. Every step below may rely on order being set and belonging to pid.
        if (!order || fields::text(*order, QStringLiteral("pharmacy_id")) != pid)
            return notFound();
        if (seg.size() == 3 && get) {
            Record answer;
            answer.insert(QStringLiteral("order"), pharmacyView(*order));
            return json(200, answer);
        }
        if (seg.size() == 4 && seg[3] == u"status" && post) {
            // Cancelling is the only status change a pharmacy may ask for here.
            if (fields::text(body, QStringLiteral("status")) != u"cancelled")
                return invalid(QStringLiteral("status"), QStringLiteral("الحالة غير مسموحة."));
            if (!cancelOrder(wh, *order, body.value(QStringLiteral("note"))))
                return invalid(QStringLiteral("status"), QStringLiteral("لا يمكن إلغاء الطلبية بعد خروجها للتوصيل."));
            Record answer;
            // Built after cancelOrder, so the view is taken from the order as it stands after the
            // change.
            answer.insert(QStringLiteral("order"), pharmacyView(*order));
            return json(200, answer);
        }
        return wrongMethod;
    }

    if (seg.size() == 2 && seg[1] == u"returns") {
        if (post) {
            const auto made = submitReturn(wh, pid, body);
            if (!made.error.isEmpty())
                return invalid(QStringLiteral("items"), made.error);
            Record answer;
            answer.insert(QStringLiteral("return"), made.record);
            return json(201, answer);
        }
        if (!get)
            return wrongMethod;
        // The same filtered and paged pair serves returns, payments, ledger and invoices; the
        // calls differ in the list, the field to filter by, the fields to search and the key of
        // the answer.
        return json(200, paged(filtered(wh.returns, pid, call.query, QStringLiteral("status"),
                                        {QStringLiteral("return_no")}),
                               QStringLiteral("results"), call.query));
    }
    if (seg.size() == 2 && seg[1] == u"payments") {
        if (post) {
            const auto made = submitPayment(wh, pid, body);
            if (!made.error.isEmpty())
                return invalid(QStringLiteral("amount"), made.error);
            Record answer;
            answer.insert(QStringLiteral("payment"), made.record);
            return json(201, answer);
        }
        if (!get)
            return wrongMethod;
        return json(200, paged(filtered(wh.payments, pid, call.query, QStringLiteral("status"),
                                        {QStringLiteral("payment_no"), QStringLiteral("method")}),
                               QStringLiteral("results"), call.query));
    }
    if (seg.size() == 2 && seg[1] == u"ledger") {
        if (!get)
            return wrongMethod;
        // The page is built first, and the balance and totals are then added beside its entries.
        Record answer = paged(filtered(wh.ledger, pid, call.query, QStringLiteral("type"),
                                       {QStringLiteral("description")}),
                              QStringLiteral("entries"), call.query);
        answer.insert(QStringLiteral("balance"), balanceOf(wh, pid));
        // The totals cover the whole account, whatever page or filter was asked.
        const LedgerTotals totals = ledgerTotalsOf(wh, pid);
        answer.insert(QStringLiteral("total_debit"), totals.debit);
        answer.insert(QStringLiteral("total_credit"), totals.credit);
        return json(200, answer);
    }
    if (seg[1] == u"invoices") {
        if (!get)
            return wrongMethod;
        if (seg.size() == 2)
            return json(200, paged(filtered(wh.invoices, pid, call.query, {},
                                            {QStringLiteral("invoice_no"), QStringLiteral("order_no")}),
                                   QStringLiteral("results"), call.query));
        for (const Record &inv : wh.invoices) {
            // The owner is part of the match, so an invoice of another pharmacy ends in 404 like
            // an unknown id. The size test sits here too, so longer paths also fall through to
            // that 404.
            if (seg.size() == 3 && fields::idText(inv.value(QStringLiteral("id"))) == seg[2]
                && fields::text(inv, QStringLiteral("pharmacy_id")) == pid) {
                Record answer;
                answer.insert(QStringLiteral("invoice"), inv);
                return json(200, answer);
            }
        }
        return notFound();
    }
    return notFound();
}

void CloudSim::seedWarehouse()
{
    seedWarehouseCatalogue(state_.warehouse);
}

// Depends on the day alone, so the same date gives the same code with nothing stored.
QString CloudSim::warehouseGateCode(const QDate &day)
{
    // The remainder lies between 0 and 899999, so adding 100000 always gives six digits from
    // there. For 1 January 2000 the Julian day is 2451545; times 7919 that is 19413784855, the
    // remainder is 784855 and the code 884855. The Julian day is a 64-bit number, which the
    // product needs, as it exceeds 32 bits.
    return QString::number(100000 + (day.toJulianDay() * 7919) % 900000);
}

} // namespace vamlor::cloudsim
