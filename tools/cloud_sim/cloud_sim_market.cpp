// The pharmacy market: offers between pharmacies, their orders with status,
// payments and reviews, wanted requests with bids, group-buy campaigns and
// wishlists. Writes are made idempotent by the common request plumbing.

#include "cloud_sim.h"

#include "sim_fields.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>

namespace vamlor::cloudsim {

using js::List;
using js::Record;
using js::Value;

namespace {

// Ids are compared as text throughout, so a stored id, a path segment and an id taken from a JSON
// body can all be matched with a plain string comparison.
QString idOf(const Record &r) { return fields::idText(r.value(QStringLiteral("id"))); }
QString textOf(const Record &r, const char *key) { return fields::text(r, QString::fromLatin1(key)); }
double numOf(const Record &r, const char *key) { return js::numberJs(r.value(QString::fromLatin1(key))); }

// Integral numbers go out as integers, as a real server's JSON would.
Value numValue(double x)
{
    // The 9.0e15 bound stays below 2^53, up to which a double holds whole numbers exactly, so the
    // cast to qint64 loses nothing. For example 12.0 goes out as 12, while 12.5, NaN and infinity
    // stay doubles; isfinite comes first so that the last two fail before the cast.
    if (std::isfinite(x) && std::trunc(x) == x && std::fabs(x) < 9.0e15)
        return Value(qint64(x));
    return Value(x);
}

// The type test comes before the conversion, so a missing field or a numeric string such as "5" is
// refused rather than converted. Zero fails here but passes the variant below, which serves prices
// and stock that may be nothing.
bool finitePositive(const Value &v) { return (v.isInteger() || v.isDouble()) && std::isfinite(v.toDouble()) && v.toDouble() > 0; }
bool finiteNonNegative(const Value &v) { return (v.isInteger() || v.isDouble()) && std::isfinite(v.toDouble()) && v.toDouble() >= 0; }

// A missing, unparsable, zero or negative parameter yields the fallback. With the positive
// fallbacks used here the result is at least 1, which metaOf needs for its division and pageOf for
// a start index that is not negative.
int intParam(const QHash<QString, QString> &query, const char *key, int fallback)
{
    bool ok = false;
    const int n = query.value(QString::fromLatin1(key)).toInt(&ok);
    return ok && n > 0 ? n : fallback;
}

// The page is echoed as requested, even past the end. The last page rounds up: 41 records at 20
// per page give (41 + 19) / 20 = 3. An empty result would give 0 and is raised to 1.
Record metaOf(qsizetype total, int page, int perPage)
{
    Record meta;
    meta.insert(QStringLiteral("total"), total);
    meta.insert(QStringLiteral("page"), page);
    meta.insert(QStringLiteral("current_page"), page);
    meta.insert(QStringLiteral("per_page"), perPage);
    meta.insert(QStringLiteral("last_page"), std::max<qsizetype>(1, (total + perPage - 1) / perPage));
    return meta;
}

// Pages count from 1, so page 2 at 20 per page takes indexes 20 to 39. A page past the end returns
// an empty list. The widening to qsizetype happens before the multiplication, so on a 64-bit build
// a large page number does not overflow int.
List pageOf(const QList<Record> &all, int page, int perPage)
{
    List out;
    for (qsizetype i = qsizetype(page - 1) * perPage; i < all.size() && i < qsizetype(page) * perPage; ++i)
        out.append(all.at(i));
    return out;
}

// The reasons a listing report may carry; the comparison is exact, so case matters.
const QStringList kReasons = {"price", "expired", "counterfeit", "description", "other"};
// The payment methods the pay action accepts, also compared exactly.
const QStringList kMethods = {"cash", "bank_transfer", "on_credit"};

} // namespace

// Answers a market or group-buy request in full, or returns nullopt when the path is not its own.
// The areas are tested one after another and each returns its reply directly, so a new one must
// come before the closing 404. The shared state is read and written here without locking mutex_,
// while marketOrders and marketListings do lock it, so the caller has to hold it if they can run
// at the same time.
std::optional<CloudSim::Reply> CloudSim::routeMarket(Call &call)
{
    const QStringList &seg = call.segments;
    const QByteArray &m = call.method;
    // Both prefixes put the record id in the third segment: /group-buy/campaigns/7/pledge has "7"
    // in seg[2] and "pledge" in seg[3], just as /market/orders/7/pay has its id and action there.
    const bool isGroupBuy = seg.size() >= 2 && seg[0] == u"group-buy" && seg[1] == u"campaigns";
    if (!isGroupBuy && (seg.isEmpty() || seg[0] != u"market"))
        return std::nullopt;
    const Reply wrongMethod = message(405, QStringLiteral("Method not allowed."));
    // This must stay a reference: the branches below change the stored records through it.
    SimMarket &mk = state_.market;
    // A null session is not yet an error, because browsing listings, campaigns and wanted requests
    // works without one. The branches that write or show a pharmacy's own data test it before they
    // rely on me, which is empty for an anonymous caller.
    const SimState::Session *session = pharmacySessionOf(call);
    const QString me = session ? session->pharmacyId : QString();
    // A body that is missing or not an object becomes an empty record, so the field checks below
    // refuse it with their usual messages.
    const Record body = call.json.isMap() ? call.json.toMap() : Record();

    // --- helpers over the market's records ---------------------------------
    const auto seller = [&](const QString &pid) {
        // Builds the card that stands for a pharmacy inside listings, orders, requests and bids.
        // An unknown pharmacy still gets a card, with null name and city, so the shape of the
        // answer does not change.
        Record s;
        const SimState::Pharmacy *ph = pharmacy(pid);
        s.insert(QStringLiteral("id"), fields::pidValue(pid));
        s.insert(QStringLiteral("name"), ph ? ph->profile.value(QStringLiteral("name")) : Value(nullptr));
        s.insert(QStringLiteral("city"), ph ? ph->profile.value(QStringLiteral("city")) : Value(nullptr));
        // A pharmacy without an entry yields an empty record here, which then reads as not
        // verified and with a null score.
        const Record extra = mk.sellers.value(pid);
        s.insert(QStringLiteral("is_verified"), extra.value(QStringLiteral("is_verified")).toBool());
        // The rating is worked out from the orders on every call instead of being stored, so a new
        // review counts at once and no running total has to be kept in step. The cost is a pass
        // over all orders for every card built.
        double sum = 0;
        int count = 0;
        for (const Record &o : mk.orders) {
            const Value review = o.value(QStringLiteral("review"));
            if (fields::idText(o.value(QStringLiteral("seller_id"))) == pid && review.isMap()) {
                sum += numOf(review.toMap(), "rating");
                ++count;
            }
        }
        // Rounds to one decimal: ratings 5, 4 and 4 give 13 / 3 = 4.33, times 10 is 43.3, rounded
        // 43, so 4.3. Without reviews the answer is 0, which also avoids dividing by zero.
        s.insert(QStringLiteral("rating_avg"), count ? numValue(std::round(sum / count * 10) / 10) : Value(0));
        s.insert(QStringLiteral("rating_count"), count);
        s.insert(QStringLiteral("score"), extra.contains(QStringLiteral("score")) ? extra.value(QStringLiteral("score"))
                                                                                   : Value(nullptr));
        return s;
    };
    const auto party = [&](const QString &pid) {
        // Adds contact details to the public card. orderView is the one user of this helper, and
        // its results go to the buyer or seller of the order, so phone and address stay out of
        // listings, requests and bids. Use seller for anything shown more widely.
        Record s = seller(pid);
        const SimState::Pharmacy *ph = pharmacy(pid);
        s.insert(QStringLiteral("phone"), ph ? ph->profile.value(QStringLiteral("phone")) : Value(nullptr));
        s.insert(QStringLiteral("address"), ph ? ph->profile.value(QStringLiteral("address")) : Value(nullptr));
        return s;
    };
    const auto listingView = [&](const Record &l) {
        // Works on its own record, so the stored listing keeps its bare pharmacy_id and its
        // relative picture path.
        Record v = l;
        v.insert(QStringLiteral("pharmacy"), seller(fields::idText(l.value(QStringLiteral("pharmacy_id")))));
        const QString image = textOf(l, "image_url");
        // A path such as /media/a.png is made absolute with the simulator's base address; a
        // picture address that does not start with a slash passes through unchanged.
        if (image.startsWith(u'/'))
            v.insert(QStringLiteral("image_url"), QString(baseUrl() + image));
        return v;
    };
    const auto findIn = [](QList<Record> &list, const QString &id) -> Record * {
        // The pointer leads into the list itself, so writes through it change the stored record.
        // It is good until that list gains or loses an element. Null means no record has the id.
        for (Record &r : list)
            if (idOf(r) == id)
                return &r;
        return nullptr;
    };
    // One counter serves pledges, listings, orders, requests, bids and wishlist entries, so ids
    // made here do not repeat across those kinds. It advances at the call, which is why the
    // branches validate first and take an id afterwards.
    const auto newId = [&] { return Value(mk.nextId++); };
    const auto ok = [] {
        Record r;
        r.insert(QStringLiteral("ok"), true);
        return r;
    };

    // --- group buy ---------------------------------------------------------
    if (isGroupBuy) {
        if (seg.size() == 2) {
            if (m != "GET")
                return wrongMethod;
            const QString status = call.query.value(QStringLiteral("status"));
            List results;
            // An empty status filter lets every campaign through.
            for (const Record &c : mk.campaigns)
                if (status.isEmpty() || textOf(c, "status") == status)
                    results.append(c);
            Record answer;
            answer.insert(QStringLiteral("results"), results);
            return json(200, answer);
        }
        if (seg.size() == 4 && seg[3] == u"pledge") {
            if (m != "POST")
                return wrongMethod;
            if (!session)
                return unauthenticated();
            Record *c = findIn(mk.campaigns, seg[2]);
            // A campaign that is no longer open is answered like an unknown one, with 404.
            if (!c || textOf(*c, "status") != u"open")
                return notFound();
            if (!finitePositive(body.value(QStringLiteral("qty"))))
                return invalid(QStringLiteral("qty"), QStringLiteral("الكمية يجب أن تكون أكبر من صفر."));
            const double qty = body.value(QStringLiteral("qty")).toDouble();
            // The campaign's running total and the separate pledge record are written together.
            // Change both or neither, or pledged_qty no longer matches the pledges behind it.
            c->insert(QStringLiteral("pledged_qty"), numValue(numOf(*c, "pledged_qty") + qty));
            Record pledge;
            pledge.insert(QStringLiteral("id"), newId());
            // Takes the id from the campaign and not from the path, so it keeps its stored type
            // instead of becoming text.
            pledge.insert(QStringLiteral("campaign_id"), c->value(QStringLiteral("id")));
            pledge.insert(QStringLiteral("pharmacy_id"), fields::pidValue(me));
            pledge.insert(QStringLiteral("qty"), numValue(qty));
            mk.pledges.append(pledge);
            Record answer;
            answer.insert(QStringLiteral("pledge"), pledge);
            return json(201, answer);
        }
        return notFound();
    }

    // value() gives an empty string when the path is just /market, so that request falls through
    // every area to the closing 404 instead of reading out of range.
    const QString area = seg.value(1);

    // --- listings ----------------------------------------------------------
    if (area == u"listings" && seg.size() == 2) {
        if (m == "GET") {
            const QString q = call.query.value(QStringLiteral("q")).trimmed();
            const QString category = call.query.value(QStringLiteral("category_id"));
            bool hasMin = false, hasMax = false;
            // The flags turn false for a missing or unparsable bound, and that bound is then
            // ignored. A price equal to a bound is kept.
            const double minPrice = call.query.value(QStringLiteral("min_price")).toDouble(&hasMin);
            const double maxPrice = call.query.value(QStringLiteral("max_price")).toDouble(&hasMax);
            // The flag has no effect for an anonymous caller, who has no listings to leave out.
            const bool excludeMine = call.query.value(QStringLiteral("exclude_mine")) == u"1" && !me.isEmpty();
            QList<Record> matching;
            for (const Record &l : mk.listings) {
                // The open market shows offers that are active and have stock. Sold-out and
                // removed ones remain in the list and can still be seen by their owner through
                // listings-mine.
                if (textOf(l, "status") != u"active" || numOf(l, "qty_available") <= 0)
                    continue;
                if (excludeMine && fields::idText(l.value(QStringLiteral("pharmacy_id"))) == me)
                    continue;
                // The name matches on any part, ignoring case, while a barcode must match in full.
                if (!q.isEmpty() && !textOf(l, "name").contains(q, Qt::CaseInsensitive) && textOf(l, "barcode") != q)
                    continue;
                if (!category.isEmpty() && fields::idText(l.value(QStringLiteral("category_id"))) != category)
                    continue;
                const double price = numOf(l, "unit_price");
                if ((hasMin && price < minPrice) || (hasMax && price > maxPrice))
                    continue;
                matching.append(listingView(l));
            }
            // Paging comes after filtering, so total and last_page count all matches and not just
            // the page returned.
            const int perPage = intParam(call.query, "per_page", 20);
            const int page = intParam(call.query, "page", 1);
            Record answer;
            answer.insert(QStringLiteral("results"), pageOf(matching, page, perPage));
            answer.insert(QStringLiteral("total"), matching.size());
            answer.insert(QStringLiteral("meta"), metaOf(matching.size(), page, perPage));
            return json(200, answer);
        }
        if (m == "POST") {
            if (!session)
                return unauthenticated();
            if (fields::blank(body, QStringLiteral("name")))
                return invalid(QStringLiteral("name"), QStringLiteral("اسم المنتج مطلوب."));
            if (fields::blank(body, QStringLiteral("barcode")))
                return invalid(QStringLiteral("barcode"), QStringLiteral("الباركود مطلوب."));
            if (fields::blank(body, QStringLiteral("expiry_date")))
                return invalid(QStringLiteral("expiry_date"), QStringLiteral("تاريخ الصلاحية مطلوب."));
            // Zero is accepted for both numbers. One message covers the pair, so the error is
            // keyed to unit_price whichever of them fails.
            if (!finiteNonNegative(body.value(QStringLiteral("qty_available"))) ||
                !finiteNonNegative(body.value(QStringLiteral("unit_price"))))
                return invalid(QStringLiteral("unit_price"), QStringLiteral("الكمية والسعر يجب أن يكونا رقمين."));
            Record listing;
            listing.insert(QStringLiteral("id"), newId());
            listing.insert(QStringLiteral("pharmacy_id"), fields::pidValue(me));
            // The whole body is copied, so fields beyond the ones checked above are stored and
            // come back in later answers.
            for (auto it = body.constBegin(); it != body.constEnd(); ++it)
                listing.insert(it.key(), it.value());
            const QString materialId = fields::idText(body.value(QStringLiteral("material_id")));
            // The link to a catalogue material is optional. An empty id skips the lookup, and an
            // unknown one leaves the listing without a material block instead of failing the
            // request.
            if (const Record *mat = materialId.isEmpty() ? nullptr : findMaterial(materialId)) {
                Record material;
                material.insert(QStringLiteral("id"), mat->value(QStringLiteral("id")));
                material.insert(QStringLiteral("type"), mat->value(QStringLiteral("type")));
                listing.insert(QStringLiteral("material"), material);
            }
            // Set after the body has been copied, so a status or created_at sent by the client is
            // overwritten.
            listing.insert(QStringLiteral("status"), QStringLiteral("active"));
            listing.insert(QStringLiteral("created_at"), nowIso());
            mk.listings.append(listing);
            Record answer;
            answer.insert(QStringLiteral("listing"), listing);
            return json(201, answer);
        }
        return wrongMethod;
    }
    if (area == u"listings-mine" && seg.size() == 2) {
        if (m != "GET")
            return wrongMethod;
        if (!session)
            return unauthenticated();
        const QString q = call.query.value(QStringLiteral("q")).trimmed();
        const QString status = call.query.value(QStringLiteral("status"));
        QList<Record> mine;
        // New listings are appended, so walking backwards gives the newest first. Unlike the open
        // market this returns every status, and the records go out as stored, without the seller
        // card.
        for (auto it = mk.listings.crbegin(); it != mk.listings.crend(); ++it) {
            const Record &l = *it;
            if (fields::idText(l.value(QStringLiteral("pharmacy_id"))) != me)
                continue;
            if (!status.isEmpty() && textOf(l, "status") != status)
                continue;
            if (!q.isEmpty() && !textOf(l, "name").contains(q, Qt::CaseInsensitive) && textOf(l, "barcode") != q)
                continue;
            mine.append(l);
        }
        const int perPage = intParam(call.query, "per_page", 20);
        const int page = intParam(call.query, "page", 1);
        Record answer;
        answer.insert(QStringLiteral("results"), pageOf(mine, page, perPage));
        answer.insert(QStringLiteral("meta"), metaOf(mine.size(), page, perPage));
        return json(200, answer);
    }
    if (area == u"listings" && seg.size() >= 3) {
        Record *l = findIn(mk.listings, seg[2]);
        if (!l)
            return notFound();
        // Reporting is handled before the ownership test because it is meant for listings of other
        // pharmacies.
        if (seg.size() == 4 && seg[3] == u"report") {
            if (m != "POST")
                return wrongMethod;
            if (!session)
                return unauthenticated();
            if (!kReasons.contains(textOf(body, "reason")))
                return invalid(QStringLiteral("reason"), QStringLiteral("سبب الإبلاغ غير معروف."));
            // The body is taken over first and the two ids are written on top, so a report names
            // the listing in the path and the pharmacy of the session whatever the body says.
            Record report = body;
            report.insert(QStringLiteral("listing_id"), l->value(QStringLiteral("id")));
            report.insert(QStringLiteral("pharmacy_id"), fields::pidValue(me));
            mk.reports.append(report);
            return json(201, ok());
        }
        if (seg.size() != 3)
            return notFound();
        if (!session)
            return unauthenticated();
        // From here on the listing must belong to the caller. The test precedes the method check,
        // so a stranger gets 403 for any method.
        if (fields::idText(l->value(QStringLiteral("pharmacy_id"))) != me)
            return message(403, QStringLiteral("هذا العرض لا يخص صيدليتك."));
        if (m == "PATCH") {
            // Keys in the body replace the stored ones and the others are left alone, so a client
            // can send just what changed.
            for (auto it = body.constBegin(); it != body.constEnd(); ++it)
                l->insert(it.key(), it.value());
            Record answer;
            answer.insert(QStringLiteral("listing"), *l);
            return json(200, answer);
        }
        if (m == "DELETE") {
            // Deleting is a change of status. The record has to stay, since order lines refer to
            // it by id and its owner can still list it, while the open market and the checkout
            // refuse it for not being active.
            l->insert(QStringLiteral("status"), QStringLiteral("removed"));
            return json(200, ok());
        }
        return wrongMethod;
    }

    // --- orders ------------------------------------------------------------
    const auto orderView = [&](const Record &o, bool full) {
        // Replaces nothing in the stored order; the cards are added to a separate record. The
        // short form drops lines and history for lists and for the checkout answer, and the full
        // form serves the single-order request.
        Record v = o;
        v.insert(QStringLiteral("buyer"), party(fields::idText(o.value(QStringLiteral("buyer_id")))));
        v.insert(QStringLiteral("seller"), party(fields::idText(o.value(QStringLiteral("seller_id")))));
        if (!full) {
            v.remove(QStringLiteral("items"));
            v.remove(QStringLiteral("events"));
        }
        return v;
    };
    const auto addEvent = [&](Record &o, const QString &event, const Value &note) {
        // The history is read out, extended and stored again; without the last insert the new
        // entry would be lost.
        List events = o.value(QStringLiteral("events")).toArray();
        Record e;
        e.insert(QStringLiteral("event"), event);
        e.insert(QStringLiteral("note"), note);
        e.insert(QStringLiteral("created_at"), nowIso());
        events.append(e);
        o.insert(QStringLiteral("events"), events);
    };
    if (area == u"orders" && seg.size() == 2) {
        if (!session)
            return unauthenticated();
        if (m == "GET") {
            // Any role other than "seller", including none, lists the orders the caller has
            // placed.
            const bool asSeller = call.query.value(QStringLiteral("role")) == u"seller";
            const QString status = call.query.value(QStringLiteral("status"));
            const QString q = call.query.value(QStringLiteral("q")).trimmed();
            QList<Record> mine;
            for (auto it = mk.orders.crbegin(); it != mk.orders.crend(); ++it) {
                const Record &o = *it;
                if (fields::idText(o.value(asSeller ? QStringLiteral("seller_id") : QStringLiteral("buyer_id"))) != me)
                    continue;
                if (!status.isEmpty() && textOf(o, "status") != status)
                    continue;
                // The view is built before the search test because the search also looks at the
                // name of the other party, which the stored order holds just as an id. Order
                // numbers match with case, names without.
                const Record v = orderView(o, false);
                const QString other = textOf(v.value(asSeller ? QStringLiteral("buyer") : QStringLiteral("seller")).toMap(), "name");
                if (!q.isEmpty() && !textOf(o, "order_no").contains(q) && !other.contains(q, Qt::CaseInsensitive))
                    continue;
                mine.append(v);
            }
            const int perPage = intParam(call.query, "per_page", 20);
            const int page = intParam(call.query, "page", 1);
            Record answer;
            answer.insert(QStringLiteral("orders"), pageOf(mine, page, perPage));
            answer.insert(QStringLiteral("meta"), metaOf(mine.size(), page, perPage));
            return json(200, answer);
        }
        if (m != "POST")
            return wrongMethod;
        // The checkout: one order per seller, all or nothing.
        const Value items = body.value(QStringLiteral("items"));
        if (!items.isArray() || items.toArray().isEmpty())
            return invalid(QStringLiteral("items"), QStringLiteral("السلة فارغة."));
        // Keeps the sellers in the order in which the cart first names them. The hash below has no
        // dependable order, so iterating over it would make order numbers vary between runs.
        QStringList sellerOrder;
        // Holds pointers into the stored listings. They remain good because nothing is added to or
        // removed from that list before the second loop has used them; keep it so.
        QHash<QString, QList<QPair<Record *, double>>> bySeller;
        // This pass just checks and groups. No stock, id or order number is touched until every
        // line has passed, so a refusal at any line leaves the state as it was.
        for (const Value &v : items.toArray()) {
            const Record item = v.toMap();
            Record *l = findIn(mk.listings, fields::idText(item.value(QStringLiteral("listing_id"))));
            if (!l || textOf(*l, "status") != u"active")
                return invalid(QStringLiteral("items"), QStringLiteral("أحد العروض لم يعد متاحًا."));
            const QString sellerId = fields::idText(l->value(QStringLiteral("pharmacy_id")));
            if (sellerId == me)
                return invalid(QStringLiteral("items"), QStringLiteral("لا يمكنك الشراء من عروضك."));
            if (!finitePositive(item.value(QStringLiteral("qty"))))
                return invalid(QStringLiteral("items"), QStringLiteral("كمية غير صالحة."));
            const double qty = item.value(QStringLiteral("qty")).toDouble();
            if (qty > numOf(*l, "qty_available"))
                return invalid(QStringLiteral("items"), QStringLiteral("الكمية المطلوبة أكبر من المتاح: ") + textOf(*l, "name"));
            if (!sellerOrder.contains(sellerId))
                sellerOrder << sellerId;
            bySeller[sellerId].append({l, qty});
        }
        List created;
        // The writing pass, with no refusals in it. A cart with lines from sellers A, B and A
        // gives two orders: A's with two lines, then B's with one.
        for (const QString &sellerId : sellerOrder) {
            Record order;
            order.insert(QStringLiteral("id"), newId());
            order.insert(QStringLiteral("order_no"), QString(QStringLiteral("MK-") + QString::number(mk.nextOrderNo++)));
            order.insert(QStringLiteral("buyer_id"), fields::pidValue(me));
            order.insert(QStringLiteral("seller_id"), fields::pidValue(sellerId));
            order.insert(QStringLiteral("status"), QStringLiteral("pending"));
            order.insert(QStringLiteral("payment_status"), QStringLiteral("unpaid"));
            List lines;
            double total = 0;
            for (const auto &[l, qty] : bySeller.value(sellerId)) {
                const double price = numOf(*l, "unit_price");
                Record line;
                line.insert(QStringLiteral("listing_id"), l->value(QStringLiteral("id")));
                // Name and price are copied into the line, so a later change to the listing does
                // not alter an order already placed.
                line.insert(QStringLiteral("name"), l->value(QStringLiteral("name")));
                line.insert(QStringLiteral("qty"), numValue(qty));
                line.insert(QStringLiteral("unit_price"), numValue(price));
                line.insert(QStringLiteral("line_total"), numValue(std::round(price * qty * 100) / 100));
                lines.append(line);
                // The total adds unrounded amounts and is rounded once at the end. Three lines at
                // 0.333 show a line_total of 0.33 each, yet their sum of 0.999 becomes 1, so the
                // total can differ from the sum of the rounded lines.
                total += price * qty;
                // Stock is taken when the order is placed, not when it ships; cancelling gives it
                // back. Ordering 10 of 10 leaves 0 and marks the listing sold_out, which hides it
                // from the open market and stops further checkouts.
                const double left = numOf(*l, "qty_available") - qty;
                l->insert(QStringLiteral("qty_available"), numValue(left));
                if (left <= 0)
                    l->insert(QStringLiteral("status"), QStringLiteral("sold_out"));
            }
            order.insert(QStringLiteral("items"), lines);
            order.insert(QStringLiteral("total_amount"), numValue(std::round(total * 100) / 100));
            order.insert(QStringLiteral("paid_amount"), 0);
            // The note belongs to the cart, so every order made from it carries the same text. A
            // blank note is stored as null.
            const QString note = textOf(body, "buyer_note").trimmed();
            order.insert(QStringLiteral("buyer_note"), note.isEmpty() ? Value(nullptr) : Value(note));
            // A calendar date two days ahead in UTC, without a time.
            order.insert(QStringLiteral("expected_delivery_date"),
                         QDateTime::currentDateTimeUtc().addDays(2).date().toString(Qt::ISODate));
            order.insert(QStringLiteral("created_at"), nowIso());
            // An explicit null marks an order without a review; the review action and the seller
            // rating both test for a map.
            order.insert(QStringLiteral("review"), Value(nullptr));
            order.insert(QStringLiteral("events"), List());
            addEvent(order, QStringLiteral("pending"), Value(nullptr));
            mk.orders.append(order);
            created.append(orderView(order, false));
        }
        Record answer;
        answer.insert(QStringLiteral("orders"), created);
        return json(201, answer);
    }
    if (area == u"orders" && seg.size() >= 3) {
        if (!session)
            return unauthenticated();
        Record *o = findIn(mk.orders, seg[2]);
        // The null test comes first in both flags, so an unknown order makes them false without
        // being read.
        const bool isBuyer = o && fields::idText(o->value(QStringLiteral("buyer_id"))) == me;
        const bool isSeller = o && fields::idText(o->value(QStringLiteral("seller_id"))) == me;
        // Someone who is neither buyer nor seller gets the same 404 as for an unknown id, so the
        // answer does not tell whether the order exists.
        if (!o || (!isBuyer && !isSeller))
            return notFound();
        // Taken before any change, so the rules below judge the move by the state the order is
        // leaving.
        const QString status = textOf(*o, "status");
        if (seg.size() == 3) {
            if (m != "GET")
                return wrongMethod;
            Record answer;
            answer.insert(QStringLiteral("order"), orderView(*o, true));
            return json(200, answer);
        }
        if (m != "POST" || seg.size() != 4)
            return wrongMethod;
        const QString action = seg[3];
        if (action == u"status") {
            const QString next = textOf(body, "status");
            const bool open = status == u"pending" || status == u"confirmed" || status == u"preparing";
            // The seller moves an order one step at a time from pending through confirmed and
            // preparing to shipped, and the buyer then marks it delivered. Either side may cancel
            // until it ships. Skipping a step, such as pending to shipped, is refused, and
            // delivered and cancelled lead nowhere.
            const bool allowed = (next == u"cancelled" && open) ||
                                 (isSeller && ((status == u"pending" && next == u"confirmed") ||
                                               (status == u"confirmed" && next == u"preparing") ||
                                               (status == u"preparing" && next == u"shipped"))) ||
                                 (isBuyer && status == u"shipped" && next == u"delivered");
            if (!allowed)
                return message(422, QStringLiteral("لا يمكن نقل الطلبية من هذه الحالة."));
            o->insert(QStringLiteral("status"), next);
            if (next == u"cancelled") {
                // The goods go back on offer.
                for (const Value &v : o->value(QStringLiteral("items")).toArray()) {
                    const Record line = v.toMap();
                    // A line whose listing cannot be found is passed over. Stock cannot come back
                    // twice, because a cancelled order is no longer open and a second cancel is
                    // refused above.
                    if (Record *l = findIn(mk.listings, fields::idText(line.value(QStringLiteral("listing_id"))))) {
                        l->insert(QStringLiteral("qty_available"), numValue(numOf(*l, "qty_available") + numOf(line, "qty")));
                        // If an order took all 5 pieces, the listing stood at 0 and sold_out; now
                        // it has 5 and is active again. A listing its owner has removed gets its
                        // quantity back but stays removed.
                        if (textOf(*l, "status") == u"sold_out")
                            l->insert(QStringLiteral("status"), QStringLiteral("active"));
                    }
                }
            }
            // Issue types may come with any permitted move and replace those stored before;
            // without an array the old ones stay.
            const Value issues = body.value(QStringLiteral("issue_types"));
            if (issues.isArray())
                o->insert(QStringLiteral("issue_types"), issues);
            addEvent(*o, next, body.value(QStringLiteral("note")).isString() ? body.value(QStringLiteral("note")) : Value(nullptr));
            return json(200, ok());
        }
        if (action == u"pay") {
            if (textOf(*o, "payment_status") == u"paid")
                return message(422, QStringLiteral("الطلبية مدفوعة بالكامل."));
            if (!finitePositive(body.value(QStringLiteral("amount"))))
                return invalid(QStringLiteral("amount"), QStringLiteral("أدخل مبلغًا صحيحًا."));
            if (!kMethods.contains(textOf(body, "method")))
                return invalid(QStringLiteral("method"), QStringLiteral("طريقة الدفع غير معروفة."));
            // Rounding to two decimals after every payment keeps binary fractions from piling up:
            // 0.1 + 0.2 is stored as 0.3 and not 0.30000000000000004, so it compares cleanly with
            // the total, which is rounded the same way.
            const double paid = std::round((numOf(*o, "paid_amount") + body.value(QStringLiteral("amount")).toDouble()) * 100) / 100;
            o->insert(QStringLiteral("paid_amount"), numValue(paid));
            // With a total of 100, a payment of 60 gives partial and a further 40 gives paid.
            // Paying more than is due also counts as paid, and paid_amount keeps the full sum.
            const bool full = paid >= numOf(*o, "total_amount");
            o->insert(QStringLiteral("payment_status"), full ? QStringLiteral("paid") : QStringLiteral("partial"));
            // Payments share the history with status changes; the payment_ prefix tells them
            // apart, and the payment reference takes the place of the note.
            addEvent(*o, full ? QStringLiteral("payment_paid") : QStringLiteral("payment_partial"),
                     body.value(QStringLiteral("reference")).isString() ? body.value(QStringLiteral("reference")) : Value(nullptr));
            return json(200, ok());
        }
        if (action == u"review") {
            // Just the buyer may review, once the goods are delivered and one time per order,
            // since the stored review is a map from then on.
            if (!isBuyer || status != u"delivered" || o->value(QStringLiteral("review")).isMap())
                return message(422, QStringLiteral("لا يمكن تقييم هذه الطلبية."));
            const Value rating = body.value(QStringLiteral("rating"));
            // The type must be an integer, so 4.5 or the string "5" is refused even though it
            // could be read as a number.
            if (!rating.isInteger() || rating.toInteger() < 1 || rating.toInteger() > 5)
                return invalid(QStringLiteral("rating"), QStringLiteral("التقييم من 1 إلى 5."));
            Record review;
            review.insert(QStringLiteral("rating"), rating);
            review.insert(QStringLiteral("comment"), body.value(QStringLiteral("comment")).isString()
                                                         ? body.value(QStringLiteral("comment")) : Value(nullptr));
            // Storing the review on the order is all that is needed; the seller card reads it from
            // there the next time one is built.
            o->insert(QStringLiteral("review"), review);
            return json(200, ok());
        }
        return notFound();
    }

    // --- wanted requests ---------------------------------------------------
    const auto wantedView = [&](const Record &w) {
        // Stored requests and bids hold just pharmacy ids. The cards are added on the way out, so
        // names and ratings are current at each reading.
        Record v = w;
        v.insert(QStringLiteral("pharmacy"), seller(fields::idText(w.value(QStringLiteral("pharmacy_id")))));
        List bids;
        for (const Value &b : w.value(QStringLiteral("bids")).toArray()) {
            Record bid = b.toMap();
            bid.insert(QStringLiteral("pharmacy"), seller(fields::idText(bid.value(QStringLiteral("pharmacy_id")))));
            bids.append(bid);
        }
        v.insert(QStringLiteral("bids"), bids);
        return v;
    };
    if (area == u"wanted-requests" && seg.size() == 2) {
        if (m == "GET") {
            const QString status = call.query.value(QStringLiteral("status"));
            List results;
            // Newest first, since requests are appended. No session is needed, and the bids are
            // part of each entry.
            for (auto it = mk.wanted.crbegin(); it != mk.wanted.crend(); ++it)
                if (status.isEmpty() || textOf(*it, "status") == status)
                    results.append(wantedView(*it));
            Record answer;
            answer.insert(QStringLiteral("results"), results);
            return json(200, answer);
        }
        if (m != "POST")
            return wrongMethod;
        if (!session)
            return unauthenticated();
        if (fields::blank(body, QStringLiteral("name")) || !finitePositive(body.value(QStringLiteral("qty_needed"))))
            return invalid(QStringLiteral("name"), QStringLiteral("أدخل اسم الصنف والكمية."));
        const Value maxPrice = body.value(QStringLiteral("max_price"));
        // The price limit is optional: missing and null both pass and are stored as null, while
        // anything else must be a number of zero or more.
        if (!maxPrice.isNull() && !maxPrice.isUndefined() && !finiteNonNegative(maxPrice))
            return invalid(QStringLiteral("max_price"), QStringLiteral("الحد الأقصى للسعر يجب أن يكون رقمًا."));
        Record w;
        w.insert(QStringLiteral("id"), newId());
        w.insert(QStringLiteral("pharmacy_id"), fields::pidValue(me));
        w.insert(QStringLiteral("name"), textOf(body, "name").trimmed());
        w.insert(QStringLiteral("qty_needed"), body.value(QStringLiteral("qty_needed")));
        w.insert(QStringLiteral("max_price"), maxPrice.isUndefined() ? Value(nullptr) : maxPrice);
        w.insert(QStringLiteral("status"), QStringLiteral("open"));
        w.insert(QStringLiteral("bids"), List());
        w.insert(QStringLiteral("created_at"), nowIso());
        mk.wanted.append(w);
        Record answer;
        answer.insert(QStringLiteral("request"), w);
        return json(201, answer);
    }
    // Two paths lead here: /market/wanted-requests/12/bids places a bid, and
    // /market/wanted-requests/12/bids/15/accept accepts bid 15, with the bid id in seg[4] and the
    // action in seg[5].
    if (area == u"wanted-requests" && seg.size() >= 4 && seg[3] == u"bids") {
        if (m != "POST")
            return wrongMethod;
        if (!session)
            return unauthenticated();
        Record *w = findIn(mk.wanted, seg[2]);
        if (!w)
            return notFound();
        // This holds for both actions, so once a bid has been accepted the request takes no
        // further bids and no second acceptance.
        if (textOf(*w, "status") != u"open")
            return message(422, QStringLiteral("الطلب مغلق."));
        // A working list: changes to it, or to the one built from it below, take effect when it is
        // inserted back into the request.
        List bids = w->value(QStringLiteral("bids")).toArray();
        if (seg.size() == 4) {
            if (fields::idText(w->value(QStringLiteral("pharmacy_id"))) == me)
                return message(422, QStringLiteral("لا يمكنك تقديم عرض على طلبك."));
            if (!finitePositive(body.value(QStringLiteral("unit_price"))) ||
                !finitePositive(body.value(QStringLiteral("qty_available"))))
                return invalid(QStringLiteral("unit_price"), QStringLiteral("السعر والكمية يجب أن يكونا أكبر من صفر."));
            Record bid;
            bid.insert(QStringLiteral("id"), newId());
            bid.insert(QStringLiteral("pharmacy_id"), fields::pidValue(me));
            bid.insert(QStringLiteral("unit_price"), body.value(QStringLiteral("unit_price")));
            bid.insert(QStringLiteral("qty_available"), body.value(QStringLiteral("qty_available")));
            bid.insert(QStringLiteral("status"), QStringLiteral("pending"));
            bids.append(bid);
            w->insert(QStringLiteral("bids"), bids);
            Record answer;
            answer.insert(QStringLiteral("bid"), bid);
            return json(201, answer);
        }
        if (seg.size() == 6 && seg[5] == u"accept") {
            if (fields::idText(w->value(QStringLiteral("pharmacy_id"))) != me)
                return message(403, QStringLiteral("فقط صاحب الطلب يقبل العروض."));
            bool found = false;
            List updated;
            // Accepting one bid rejects the others in the same pass. The results gather in a
            // separate list that is stored after the id has been found, so an unknown bid id
            // leaves every bid as it was.
            for (const Value &b : bids) {
                Record bid = b.toMap();
                const bool chosen = idOf(bid) == seg[4];
                found = found || chosen;
                bid.insert(QStringLiteral("status"), chosen ? QStringLiteral("accepted") : QStringLiteral("rejected"));
                updated.append(bid);
            }
            if (!found)
                return notFound();
            w->insert(QStringLiteral("bids"), updated);
            // Closing goes with accepting: the status test above relies on it to keep a request to
            // one accepted bid.
            w->insert(QStringLiteral("status"), QStringLiteral("closed"));
            return json(200, ok());
        }
        return notFound();
    }

    // --- wishlist ----------------------------------------------------------
    if (area == u"wishlist") {
        if (!session)
            return unauthenticated();
        if (seg.size() == 2 && m == "GET") {
            List results;
            for (const Record &e : mk.wishlist)
                if (fields::idText(e.value(QStringLiteral("pharmacy_id"))) == me)
                    results.append(e);
            Record answer;
            answer.insert(QStringLiteral("results"), results);
            return json(200, answer);
        }
        if (seg.size() == 2 && m == "POST") {
            const QString keyword = textOf(body, "keyword").trimmed();
            // The keyword is trimmed first, so one made of spaces is refused. An empty keyword
            // would otherwise match the first material in the catalogue.
            if (keyword.isEmpty())
                return invalid(QStringLiteral("keyword"), QStringLiteral("أدخل كلمة مفتاحية."));
            Record entry;
            entry.insert(QStringLiteral("id"), newId());
            entry.insert(QStringLiteral("pharmacy_id"), fields::pidValue(me));
            entry.insert(QStringLiteral("keyword"), keyword);
            // Linked to the first catalogue material whose name holds the keyword.
            for (const Record &mat : state_.materials) {
                // Matches any part of the name, ignoring case. When nothing matches, the entry is
                // saved all the same, without a material key.
                if (textOf(mat, "name").contains(keyword, Qt::CaseInsensitive)) {
                    Record material;
                    // Five fields are copied at this moment; a later change in the catalogue does
                    // not reach the entry.
                    for (const char *key : {"id", "name", "manufacturer", "strength", "form"})
                        material.insert(QLatin1StringView(key), mat.value(QLatin1StringView(key)));
                    entry.insert(QStringLiteral("material"), material);
                    break;
                }
            }
            entry.insert(QStringLiteral("created_at"), nowIso());
            mk.wishlist.append(entry);
            Record answer;
            answer.insert(QStringLiteral("item"), entry);
            return json(201, answer);
        }
        if (seg.size() == 3 && m == "DELETE") {
            for (qsizetype i = 0; i < mk.wishlist.size(); ++i) {
                const Record &e = mk.wishlist.at(i);
                // Owner and id are tested together, so an entry of another pharmacy is answered
                // with 404 like one that does not exist.
                if (idOf(e) == seg[2] && fields::idText(e.value(QStringLiteral("pharmacy_id"))) == me) {
                    // The removal ends the reference e and shifts the later indexes, so the
                    // function returns at once instead of going on with the loop.
                    mk.wishlist.removeAt(i);
                    return json(200, ok());
                }
            }
            return notFound();
        }
        return wrongMethod;
    }
    if (area == u"media" && seg.size() == 3 && m == "GET") {
        // Offer pictures: the stand-in's one picture under any name.
        call.path = QStringLiteral("/media/login-popup.png");
        return std::nullopt;
    }
    // Reached by unknown areas and by known ones with a path length that no branch takes, such as
    // a single wanted request without /bids.
    return notFound();
}

// Gathers the orders under the lock into a list of its own, which the caller can use after the
// lock is released. They come as stored, in the order they were placed, with ids in place of the
// buyer and seller cards.
js::List CloudSim::marketOrders() const
{
    std::lock_guard lock(mutex_);
    List out;
    for (const Record &o : state_.market.orders)
        out.append(o);
    return out;
}

// Works like marketOrders and leaves nothing out: sold-out and removed listings are included, and
// picture paths are not made absolute.
js::List CloudSim::marketListings() const
{
    std::lock_guard lock(mutex_);
    List out;
    for (const Record &l : state_.market.listings)
        out.append(l);
    return out;
}

} // namespace vamlor::cloudsim
