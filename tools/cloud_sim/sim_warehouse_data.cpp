/*
 * Seeds a simulated drug warehouse and carries out its business rules: placing, moving, cancelling
 * and delivering orders, returns, payments, the account ledger, searches and delivery routes. The
 * functions work on a WarehouseSim passed in and take no lock, so the caller must hold the state
 * mutex. The catalogue has to be seeded before a pharmacy is, because the pharmacy's sample order
 * takes its lines from the catalogue by index. An order takes stock when it is placed, is charged
 * and invoiced when it is delivered, and gives its stock back when it is cancelled. Requests are
 * validated completely before anything is changed, and refusals come back as Arabic messages.
 */
#include "sim_warehouse_data.h"

#include "sim_fields.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace vamlor::cloudsim::warehouse {

using js::List;
using js::Record;
using js::Value;

namespace {

// Arabic text must go through t8(); S() reads bytes as Latin-1 and would turn each Arabic letter
// into two wrong characters. S() is for ASCII keys and codes.
QString t8(const char *text) { return QString::fromUtf8(text); }
QString S(const char *latin) { return QString::fromLatin1(latin); }

// "None" is marked by 0 or an empty string and becomes null in the record. The text pointers must
// not be null, because itemRecord() looks at the first character of storage and expiry.
struct ItemSeed
{
    int id;
    int materialId; // 0: none
    const char *name;
    const char *manufacturer;
    const char *strength;
    const char *form;
    const char *barcode;
    const char *unit;
    double price;
    double discount;   // percent, 0 for none
    double available;
    double lowThreshold;
    const char *storage; // "" for room temperature
    const char *expiry;  // "" for a far one
    QList<QPair<double, double>> tiers; // {min_qty, unit_price}
};

Record itemRecord(const ItemSeed &s)
{
    Record r;
    r.insert(S("id"), s.id);
    r.insert(S("name"), t8(s.name));
    r.insert(S("unit"), t8(s.unit));
    r.insert(S("material_id"), s.materialId ? Value(s.materialId) : Value(nullptr));
    r.insert(S("manufacturer"), t8(s.manufacturer));
    r.insert(S("strength"), t8(s.strength));
    r.insert(S("form"), t8(s.form));
    r.insert(S("barcode"), t8(s.barcode));
    r.insert(S("unit_price"), s.price);
    // Multiplying by the percentage before dividing by 100 rounds to two decimals. A price of 6000
    // with 10 percent off gives round(6000 * 90) / 100 = 5400.
    const double net = std::round(s.price * (100 - s.discount)) / 100;
    r.insert(S("net_unit_price"), net);
    // This is the price orderLine() charges. The quantity tiers are listed under "volume_breaks"
    // but do not enter into it.
    r.insert(S("effective_unit_price"), net);
    r.insert(S("active_discount_percent"), s.discount > 0 ? Value(s.discount) : Value(nullptr));
    r.insert(S("qty_available"), s.available);
    r.insert(S("low_stock_threshold"), s.lowThreshold);
    r.insert(S("storage_condition"), *s.storage ? Value(t8(s.storage)) : Value(nullptr));
    r.insert(S("nearest_expiry_date"), *s.expiry ? Value(t8(s.expiry)) : Value(nullptr));
    List tiers;
    for (const auto &[minQty, price] : s.tiers) {
        Record t;
        t.insert(S("min_qty"), minQty);
        t.insert(S("unit_price"), price);
        tiers.append(t);
    }
    r.insert(S("volume_breaks"), tiers);
    return r;
}

QString code4()
{
    // bounded(9000) gives 0 to 8999, so the code runs from 1000 to 9999 and has four digits with
    // no leading zero.
    return QString::number(1000 + QRandomGenerator::global()->bounded(9000));
}

Record event(const QString &status, const QString &note)
{
    Record e;
    e.insert(S("event"), status);
    e.insert(S("note"), note.isEmpty() ? Value(nullptr) : Value(note));
    e.insert(S("created_at"), isoNow());
    return e;
}

// Copied into the order when it is made, so a later change of the pharmacy's profile does not
// alter existing orders.
Record pharmacyBrief(const Record &profile)
{
    Record p;
    p.insert(S("name"), profile.value(S("name")));
    p.insert(S("address"), profile.value(S("address")));
    p.insert(S("phone"), profile.value(S("phone")));
    return p;
}

// Uses up nextId. Callers that want the record's id and its printed number to match store
// wh.nextId as the id first and call this right after: with nextId at 7 the invoice gets id 7 and
// number INV-7. Swapping the two steps would make them differ by one.
QString nextNo(WarehouseSim &wh, const char *prefix)
{
    return QString::fromLatin1(prefix) + QString::number(wh.nextId++);
}

// A line of an order: the item at its price now, what is missing coming later.
Record orderLine(WarehouseSim &wh, Record &item, double qty)
{
    // Takes what is there from the item's stock at once and notes the rest as backordered. With 8
    // in stock and 10 asked for, 8 are supplied, 2 are backordered and the stock ends at 0. A
    // negative stock counts as nothing available and is not lowered further.
    const double available = js::nb(item.value(S("qty_available")));
    const double supplied = std::min(qty, std::max(0.0, available));
    item.insert(S("qty_available"), available - supplied);
    Record line;
    line.insert(S("warehouse_item_id"), item.value(S("id")));
    line.insert(S("name"), item.value(S("name")));
    line.insert(S("unit"), item.value(S("unit")));
    line.insert(S("unit_price"), item.value(S("effective_unit_price")));
    line.insert(S("qty"), qty);
    line.insert(S("qty_backordered"), qty - supplied);
    Q_UNUSED(wh);
    return line;
}

// Counts the full quantity, backordered units included, and rounds the sum to two decimals once at
// the end.
double totalOf(const List &lines)
{
    double total = 0;
    for (const Value &l : lines)
        total += js::nb(l.toMap().value(S("qty"))) * js::nb(l.toMap().value(S("unit_price")));
    return std::round(total * 100) / 100;
}

void addLedger(WarehouseSim &wh, const QString &pid, const QString &type, double amount, const QString &what)
{
    // The balance has to be taken before the entry is appended, otherwise the amount would be
    // counted twice in "balance_after". A debit raises what the pharmacy owes; any other type
    // lowers it.
    const double before = balanceOf(wh, pid);
    Record e;
    e.insert(S("id"), wh.nextId++);
    e.insert(S("pharmacy_id"), pid);
    e.insert(S("created_at"), isoNow());
    e.insert(S("type"), type);
    e.insert(S("amount"), amount);
    e.insert(S("balance_after"), type == u"debit" ? before + amount : before - amount);
    e.insert(S("description"), what);
    wh.ledger.append(e);
}

// Works on copies of the order's lines, so "line_total" appears on the invoice only. The order
// must already carry its total, which is taken over as it is.
void invoiceFor(WarehouseSim &wh, const Record &order)
{
    Record inv;
    inv.insert(S("id"), wh.nextId);
    inv.insert(S("invoice_no"), nextNo(wh, "INV-"));
    inv.insert(S("pharmacy_id"), order.value(S("pharmacy_id")));
    Record o;
    o.insert(S("order_no"), order.value(S("order_no")));
    List items;
    for (const Value &v : order.value(S("items")).toArray()) {
        Record line = v.toMap();
        line.insert(S("line_total"), js::nb(line.value(S("qty"))) * js::nb(line.value(S("unit_price"))));
        items.append(line);
    }
    o.insert(S("items"), items);
    inv.insert(S("order"), o);
    inv.insert(S("order_no"), order.value(S("order_no")));
    inv.insert(S("total_amount"), order.value(S("total_amount")));
    inv.insert(S("issued_at"), isoNow());
    wh.invoices.append(inv);
}

// A delivered order charged and invoiced.
void settle(WarehouseSim &wh, Record &order)
{
    // Moves the order to delivered itself, so callers must leave it in the status before. It does
    // not check whether the order was already settled; a second call would charge and invoice it
    // again.
    moveOrder(order, S("delivered"));
    const QString pid = fields::text(order, S("pharmacy_id"));
    addLedger(wh, pid, S("debit"), js::nb(order.value(S("total_amount"))),
              t8("طلبية ") + fields::text(order, S("order_no")));
    invoiceFor(wh, order);
}

Record newOrder(WarehouseSim &wh, const QString &pid, const Record &profile, const List &lines, const QString &note)
{
    Record order;
    order.insert(S("id"), wh.nextId++);
    order.insert(S("order_no"), QString(S("WO-") + QString::number(wh.nextOrderNo++)));
    order.insert(S("pharmacy_id"), pid);
    order.insert(S("pharmacy"), pharmacyBrief(profile));
    order.insert(S("status"), S("pending"));
    order.insert(S("priority"), S("normal"));
    order.insert(S("total_amount"), totalOf(lines));
    order.insert(S("created_at"), isoNow());
    order.insert(S("pharmacy_note"), note.isEmpty() ? Value(nullptr) : Value(note));
    order.insert(S("delivery_code"), code4());
    bool later = false;
    // One line with something missing is enough to mark the whole order.
    for (const Value &l : lines)
        later = later || js::nb(l.toMap().value(S("qty_backordered"))) > 0;
    order.insert(S("has_backorder"), later);
    order.insert(S("items"), lines);
    order.insert(S("events"), List{event(S("pending"), t8("تم استلام الطلبية"))});
    return order;
}

// Picks the first delivery slot whose cutoff has not passed. With 60 minutes of cutoff and slots
// starting at 09:00 and 16:00, an order before 08:00 goes out this morning, one from 08:00 until
// just before 15:00 this evening, and one from 15:00 on tomorrow morning.
void slotOf(const Record &settings, Record &order, const QDateTime &now)
{
    const auto at = [&](const QString &key, int days) {
        // value() gives an empty string when a part is missing, so a time without minutes reads as
        // the full hour instead of indexing past the list.
        const QStringList p = fields::text(settings, key).split(u':');
        return QDateTime(now.date().addDays(days), QTime(p.value(0).toInt(), p.value(1).toInt()));
    };
    const qint64 lead = qint64(js::nb(settings.value(S("cutoff_minutes"))) * 60000);
    QString slot = S("morning");
    QDate day = now.date();
    if (now >= at(S("slot1_start"), 0).addMSecs(-lead)) {
        if (now < at(S("slot2_start"), 0).addMSecs(-lead))
            slot = S("evening");
        else
            day = day.addDays(1);
    }
    const bool morning = slot == u"morning";
    order.insert(S("delivery_date"), day.toString(Qt::ISODate));
    order.insert(S("delivery_slot"), slot);
    order.insert(S("delivery_window_start"),
                 QString(fields::text(settings, morning ? S("slot1_start") : S("slot2_start")) + S(":00")));
    // The settings hold hours and minutes; the added seconds give orders the form 12:00:00, the
    // same as in the seeded ones.
    order.insert(S("delivery_window_end"),
                 QString(fields::text(settings, morning ? S("slot1_end") : S("slot2_end")) + S(":00")));
}

} // namespace

QString isoNow()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

void seedWarehouseCatalogue(WarehouseSim &wh)
{
    // Runs once for each WarehouseSim. A second pass would append the items, banners and orders
    // again.
    if (wh.seeded)
        return;
    wh.seeded = true;
    const QList<ItemSeed> seeds = {
        {501, 1001, "بنادول 500 ملغ", "GSK", "500mg", "أقراص", "6281086010015", "علبة", 4500, 0, 300, 20, "", "",
         {{12, 3750}, {24, 3600}}},
        {502, 1002, "بروفين 400 ملغ", "Abbott", "400mg", "أقراص", "6281086010022", "علبة", 6000, 10, 120, 15, "", "",
         {}},
        {503, 1003, "أسبرين 100 ملغ", "Bayer", "100mg", "أقراص", "6281086010039", "علبة", 2500, 0, 8, 10, "", "", {}},
        {504, 1004, "وارفارين 5 ملغ", "Taro", "5mg", "أقراص", "6281086010046", "علبة", 7000, 0, 40, 5, "",
         "2027-02-28", {}},
        {505, 1005, "أموكسيل 500 ملغ", "GSK", "500mg", "كبسولات", "6281086010053", "علبة", 8000, 0, 200, 20, "", "",
         {{10, 7200}}},
        {506, 1006, "أوغمنتين 1 غ", "GSK", "1g", "أقراص", "6281086010060", "علبة", 15000, 5, 60, 10, "refrigerated",
         "", {}},
        {507, 0, "لقاح الإنفلونزا الموسمي", "Sanofi", "0.5ml", "حقنة", "3400930000017", "حقنة", 22000, 0, 25, 5,
         "frozen", "2026-12-31", {}},
        {508, 1007, "زيثروماكس 250 ملغ", "Pfizer", "250mg", "أقراص", "6281086010077", "علبة", 18000, 0, 0, 5, "", "",
         {}},
        {509, 1008, "أوميبرازول 20 ملغ", "ابن حيان", "20mg", "كبسولات", "6281086010084", "علبة", 5000, 15, 90, 10, "",
         "", {}},
        {510, 1009, "غلوكوفاج 850 ملغ", "Merck", "850mg", "أقراص", "6281086010091", "علبة", 9000, 0, 75, 10, "", "",
         {}},
        {511, 1010, "سيتامول 500 ملغ", "ألفا", "500mg", "أقراص", "6210004000012", "علبة", 2000, 0, 500, 50, "", "",
         {{20, 1800}}},
        {512, 1011, "فيتامين سي 1000 ملغ", "ألفا", "1000mg", "أقراص فوارة", "6210004000029", "أنبوب", 6500, 0, 45, 5,
         "", "", {}},
    };
    for (const ItemSeed &s : seeds)
        wh.items.append(itemRecord(s));

    for (const auto &[image, link] : {QPair<const char *, const char *>{"/warehouse/media/banner-1.png",
                                                                        "https://example.com/offers"},
                                      {"/warehouse/media/banner-2.png", ""}}) {
        Record b;
        b.insert(S("id"), wh.nextId++);
        b.insert(S("image_url"), S(image));
        b.insert(S("link"), S(link));
        wh.banners.append(b);
    }

    wh.settings.insert(S("cutoff_minutes"), 60);
    wh.settings.insert(S("slot1_start"), S("09:00"));
    wh.settings.insert(S("slot1_end"), S("12:00"));
    wh.settings.insert(S("slot2_start"), S("16:00"));
    wh.settings.insert(S("slot2_end"), S("20:00"));

    // Another pharmacy's orders: one waiting for the picker (urgent), one
    // ready on today's route.
    Record other;
    other.insert(S("name"), t8("صيدلية الياسمين"));
    other.insert(S("address"), t8("دمشق — المزة، شارع الجلاء"));
    other.insert(S("phone"), S("0112223344"));
    // Position 4 is item 505 and position 0, used below, is item 501, so reordering the seeds
    // changes what these orders contain. The reference lets orderLine() lower the stock in the
    // catalogue itself: 200 becomes 195.
    Record &amox = wh.items[4];
    Record urgent = newOrder(wh, S("sim-other"), other, List{orderLine(wh, amox, 5)}, t8("يرجى الإسراع"));
    urgent.insert(S("priority"), S("urgent"));
    moveOrder(urgent, S("confirmed"));
    wh.orders.append(urgent);
    Record &panadol = wh.items[0];
    Record ready = newOrder(wh, S("sim-other"), other, List{orderLine(wh, panadol, 10)}, {});
    // Moved step by step instead of straight to ready, so that the event list shows the same
    // history as an order that staff worked through.
    moveOrder(ready, S("confirmed"));
    moveOrder(ready, S("preparing"));
    moveOrder(ready, S("ready"));
    wh.orders.append(ready);

    Record route;
    route.insert(S("id"), wh.nextId++);
    route.insert(S("route_no"), S("RT-1"));
    route.insert(S("route_date"), QDate::currentDate().toString(Qt::ISODate));
    route.insert(S("status"), S("planned"));
    Record vehicle;
    vehicle.insert(S("plate_number"), t8("دمشق 123456"));
    route.insert(S("vehicle"), vehicle);
    Record stop;
    stop.insert(S("id"), wh.nextId++);
    stop.insert(S("sequence"), 1);
    stop.insert(S("status"), S("pending"));
    // Ties the stop to the order made above. Route views and cancellation find the order through
    // this id, so the order has to exist first.
    stop.insert(S("order_id"), ready.value(S("id")));
    route.insert(S("stops"), List{stop});
    wh.routes.append(route);
}

void seedPharmacyWarehouse(WarehouseSim &wh, const QString &pid, const Record &profile)
{
    // Marked as seeded before the work begins; without this check each call would add another
    // delivered order, payment and return and take more stock.
    if (wh.seededPharmacies.contains(pid))
        return;
    wh.seededPharmacies.insert(pid);
    // One delivered order to return from and order again, charged, invoiced
    // and partly paid.
    List lines{orderLine(wh, wh.items[0], 10), orderLine(wh, wh.items[8], 4)};
    // On a fresh catalogue the lines come to 10 * 4500 + 4 * 4250 = 62000, the second item being
    // 5000 less 15 percent. That is what the ledger is charged below.
    Record order = newOrder(wh, pid, profile, lines, {});
    order.insert(S("delivery_date"), QDate::currentDate().addDays(-3).toString(Qt::ISODate));
    order.insert(S("delivery_slot"), S("morning"));
    order.insert(S("delivery_window_start"), S("09:00:00"));
    order.insert(S("delivery_window_end"), S("12:00:00"));
    // Stops before "delivered", because settle() makes that last move along with the charge and
    // the invoice.
    for (const char *status : {"confirmed", "preparing", "ready", "out_for_delivery"})
        moveOrder(order, S(status));
    settle(wh, order);
    wh.orders.append(order);

    Record payment;
    payment.insert(S("id"), wh.nextId);
    payment.insert(S("payment_no"), nextNo(wh, "PAY-"));
    payment.insert(S("pharmacy_id"), pid);
    payment.insert(S("amount"), 20000);
    payment.insert(S("method"), t8("نقدًا"));
    payment.insert(S("note"), nullptr);
    payment.insert(S("status"), S("approved"));
    payment.insert(S("created_at"), isoNow());
    wh.payments.append(payment);
    // Brings the balance from 62000 down to 42000, so the account starts out partly paid.
    addLedger(wh, pid, S("credit"), 20000, t8("دفعة نقدية مقبولة"));

    Record ret;
    ret.insert(S("id"), wh.nextId);
    ret.insert(S("return_no"), nextNo(wh, "RET-"));
    ret.insert(S("pharmacy_id"), pid);
    Record line;
    line.insert(S("name"), wh.items[8].value(S("name")));
    line.insert(S("qty"), 1);
    line.insert(S("unit_price"), wh.items[8].value(S("effective_unit_price")));
    line.insert(S("disposition"), S("damaged_writeoff"));
    ret.insert(S("items"), List{line});
    // Equal to the unit price because the line returns a single unit.
    ret.insert(S("total_amount"), wh.items[8].value(S("effective_unit_price")));
    ret.insert(S("status"), S("approved"));
    ret.insert(S("reason"), t8("تلف بالتغليف"));
    ret.insert(S("created_at"), isoNow());
    wh.returns.append(ret);
}

Record results(const QList<Record> &rows)
{
    List list;
    for (const Record &r : rows)
        list.append(r);
    Record answer;
    answer.insert(S("results"), list);
    return answer;
}

Record okAnswer()
{
    Record answer;
    answer.insert(S("ok"), true);
    return answer;
}

// Both filters must hold, and an empty one lets everything through. The manufacturer has to match
// exactly, while the text may appear anywhere in the name, in any letter case, or in the barcode.
QList<Record> searchItems(const WarehouseSim &wh, const QString &q, const QString &manufacturer)
{
    QList<Record> out;
    const QString text = q.trimmed();
    for (const Record &item : wh.items) {
        if (!manufacturer.isEmpty() && fields::text(item, S("manufacturer")) != manufacturer)
            continue;
        if (!text.isEmpty() && !fields::text(item, S("name")).contains(text, Qt::CaseInsensitive)
            && !fields::text(item, S("barcode")).contains(text))
            continue;
        out.append(item);
    }
    return out;
}

// Keeps the order of the ids given, not that of the catalogue, and leaves out ids that have no
// item.
QList<Record> pickItems(const WarehouseSim &wh, std::initializer_list<int> ids)
{
    QList<Record> out;
    for (int id : ids)
        if (const Record *item = findItem(wh, QString::number(id)))
            out.append(*item);
    return out;
}

// Ids are compared as text, since they come from requests as well as from records; an empty id
// finds nothing. The result points into wh.items, so it must not be kept across a change to that
// list.
const Record *findItem(const WarehouseSim &wh, const QString &id)
{
    for (const Record &item : wh.items)
        if (!id.isEmpty() && fields::idText(item.value(S("id"))) == id)
            return &item;
    return nullptr;
}

Record *findOrder(WarehouseSim &wh, const QString &id)
{
    for (Record &order : wh.orders)
        if (!id.isEmpty() && fields::idText(order.value(S("id"))) == id)
            return &order;
    return nullptr;
}

Record paged(const QList<Record> &rows, const QString &listKey, const QHash<QString, QString> &query)
{
    // Text that is no number reads as 0 and is raised to 1; more than 100 rows a page are not
    // given.
    const int perPage = std::clamp(query.value(S("per_page"), S("20")).toInt(), 1, 100);
    const int total = int(rows.size());
    // Rounds up: 45 rows at 20 a page give (45 + 19) / 20 = 3 pages. An empty list still has one
    // page, which keeps the range for the clamp below valid. Page 9 of those 3 is answered with
    // page 3, rows 40 to 44.
    const int lastPage = std::max(1, (total + perPage - 1) / perPage);
    const int page = std::clamp(query.value(S("page"), S("1")).toInt(), 1, lastPage);
    List list;
    for (int i = (page - 1) * perPage; i < std::min(total, page * perPage); ++i)
        list.append(rows[i]);
    Record meta;
    meta.insert(S("total"), total);
    meta.insert(S("page"), page);
    meta.insert(S("per_page"), perPage);
    meta.insert(S("last_page"), lastPage);
    Record answer;
    answer.insert(listKey, list);
    answer.insert(S("meta"), meta);
    return answer;
}

QList<Record> filtered(const QList<Record> &rows, const QString &pid, const QHash<QString, QString> &query,
                       const QString &filterKey, const QStringList &searchKeys)
{
    const QString wanted = filterKey.isEmpty() ? QString() : query.value(filterKey);
    const QString q = query.value(S("q")).trimmed();
    QList<Record> out;
    // Goes backwards because new records are appended, so the newest come first.
    for (auto it = rows.crbegin(); it != rows.crend(); ++it) {
        if (fields::text(*it, S("pharmacy_id")) != pid)
            continue;
        if (!wanted.isEmpty() && fields::text(*it, filterKey) != wanted)
            continue;
        // The search text may match one of the given keys or the name of a line in the record.
        // Without a search text every row that passed the checks above is a hit.
        bool hit = q.isEmpty();
        for (const QString &key : searchKeys)
            hit = hit || fields::text(*it, key).contains(q, Qt::CaseInsensitive);
        for (const Value &line : it->value(S("items")).toArray())
            hit = hit || fields::text(line.toMap(), S("name")).contains(q, Qt::CaseInsensitive);
        if (hit)
            out.append(*it);
    }
    return out;
}

Made placeOrder(WarehouseSim &wh, const QString &pid, const Record &profile, const Record &body,
                const QDateTime &now)
{
    const Value items = body.value(S("items"));
    if (!items.isArray() || items.toArray().isEmpty())
        return {{}, t8("الطلبية بلا أصناف.")};
    // Checked whole before any stock moves.
    for (const Value &v : items.toArray()) {
        const Record want = v.toMap();
        const Value qty = want.value(S("qty"));
        // An unknown item or a bad quantity refuses the whole order here, before orderLine() has
        // taken stock for the lines ahead of it. Quantities must be real numbers; a number sent as
        // text is refused.
        if (!findItem(wh, fields::idText(want.value(S("item_id")))))
            return {{}, t8("صنف غير موجود في المستودع.")};
        if (!(qty.isInteger() || qty.isDouble()) || !std::isfinite(qty.toDouble()) || qty.toDouble() <= 0)
            return {{}, t8("كمية غير صالحة.")};
    }
    List lines;
    for (const Value &v : items.toArray()) {
        const Record want = v.toMap();
        Record *item = const_cast<Record *>(findItem(wh, fields::idText(want.value(S("item_id")))));
        // An item named on two lines is served in turn: with 8 in stock and 5 wanted on each, the
        // first line gets 5 and the second 3 with 2 backordered.
        lines.append(orderLine(wh, *item, want.value(S("qty")).toDouble()));
    }
    Record order = newOrder(wh, pid, profile, lines, fields::text(body, S("pharmacy_note")).trimmed());
    slotOf(wh.settings, order, now);
    // Orders placed through here are confirmed at once, so their history starts with pending
    // followed by confirmed.
    moveOrder(order, S("confirmed"));
    wh.orders.append(order);
    return {order, {}};
}

// What the pharmacy gets to see. The delivery code is shown only while the order is on its way and
// is null in every other status; the stored order keeps it throughout.
Record pharmacyView(const Record &order)
{
    Record view = order;
    view.remove(S("pharmacy_id"));
    if (fields::text(order, S("status")) != u"out_for_delivery")
        view.insert(S("delivery_code"), nullptr);
    return view;
}

bool cancelOrder(WarehouseSim &wh, Record &order, const Value &note)
{
    const QString status = fields::text(order, S("status"));
    // Once an order has left, been delivered or been cancelled it can no longer be cancelled.
    // Refusing a second cancellation also keeps its stock from being returned twice.
    if (status != u"pending" && status != u"confirmed" && status != u"preparing" && status != u"ready")
        return false;
    // What was taken from the shelves goes back.
    for (const Value &v : order.value(S("items")).toArray()) {
        const Record line = v.toMap();
        if (Record *item = const_cast<Record *>(findItem(wh, fields::idText(line.value(S("warehouse_item_id")))))) {
            // Only what was really taken goes back: a line of 10 with 2 backordered returns 8.
            // Lines whose item is no longer in the catalogue are passed over.
            const double back = js::nb(line.value(S("qty"))) - js::nb(line.value(S("qty_backordered")));
            item->insert(S("qty_available"), js::nb(item->value(S("qty_available"))) + back);
        }
    }
    // Takes the order's stops off every route, so no driver is sent to deliver a cancelled order.
    for (Record &route : wh.routes) {
        List stops;
        for (const Value &s : route.value(S("stops")).toArray())
            if (fields::idText(s.toMap().value(S("order_id"))) != fields::idText(order.value(S("id"))))
                stops.append(s);
        route.insert(S("stops"), stops);
    }
    moveOrder(order, S("cancelled"), note.isString() ? note.toString() : QString());
    return true;
}

MadeRecord submitReturn(WarehouseSim &wh, const QString &pid, const Record &body)
{
    const Value items = body.value(S("items"));
    if (!items.isArray() || items.toArray().isEmpty())
        return {{}, t8("أضف صنفًا واحدًا على الأقل.")};
    List lines;
    double total = 0;
    for (const Value &v : items.toArray()) {
        Record line = v.toMap();
        const Value qty = line.value(S("qty"));
        const Value price = line.value(S("unit_price"));
        // One bad line refuses the whole return; nothing has been stored by then.
        if (fields::blank(line, S("name")) || !(qty.isInteger() || qty.isDouble()) || qty.toDouble() <= 0
            || !std::isfinite(qty.toDouble()) || !std::isfinite(js::nb(price)))
            return {{}, t8("سطر إرجاع غير صالح.")};
        total += qty.toDouble() * js::nb(price);
        // Overwrites whatever the request sent, so a pharmacy cannot decide on its own what
        // happens to the returned goods.
        line.insert(S("disposition"), nullptr);
        lines.append(line);
    }
    const Value orderId = body.value(S("warehouse_order_id"));
    // Naming an order is optional. An order of another pharmacy gets the same answer as one that
    // does not exist, so the reply does not reveal it.
    if (!orderId.isNull() && !orderId.isUndefined()) {
        const Record *order = findOrder(wh, fields::idText(orderId));
        if (!order || fields::text(*order, S("pharmacy_id")) != pid)
            return {{}, t8("الطلبية غير موجودة.")};
    }
    Record ret;
    ret.insert(S("id"), wh.nextId);
    ret.insert(S("return_no"), nextNo(wh, "RET-"));
    ret.insert(S("pharmacy_id"), pid);
    ret.insert(S("warehouse_order_id"), orderId.isUndefined() ? Value(nullptr) : orderId);
    ret.insert(S("reason"), body.value(S("reason")).isUndefined() ? Value(nullptr) : body.value(S("reason")));
    ret.insert(S("items"), lines);
    ret.insert(S("total_amount"), std::round(total * 100) / 100);
    ret.insert(S("status"), S("pending"));
    ret.insert(S("created_at"), isoNow());
    wh.returns.append(ret);
    // The stored return keeps "pharmacy_id", which filtered() needs to find it again; only the
    // answer goes without it.
    Record view = ret;
    view.remove(S("pharmacy_id"));
    return {view, {}};
}

MadeRecord submitPayment(WarehouseSim &wh, const QString &pid, const Record &body)
{
    const Value amount = body.value(S("amount"));
    if (!(amount.isInteger() || amount.isDouble()) || !std::isfinite(amount.toDouble()) || amount.toDouble() <= 0)
        return {{}, t8("أدخل مبلغًا صحيحًا.")};
    Record payment;
    payment.insert(S("id"), wh.nextId);
    payment.insert(S("payment_no"), nextNo(wh, "PAY-"));
    payment.insert(S("pharmacy_id"), pid);
    payment.insert(S("amount"), amount);
    payment.insert(S("method"), body.value(S("method")).isUndefined() ? Value(nullptr) : body.value(S("method")));
    payment.insert(S("note"), body.value(S("note")).isUndefined() ? Value(nullptr) : body.value(S("note")));
    // The payment waits as pending and no ledger entry is made here, so submitting it does not
    // change the balance.
    payment.insert(S("status"), S("pending"));
    payment.insert(S("created_at"), isoNow());
    wh.payments.append(payment);
    Record view = payment;
    view.remove(S("pharmacy_id"));
    return {view, {}};
}

// Added up from the entries each time; there is no stored total that could drift. A positive
// result is what the pharmacy owes.
double balanceOf(const WarehouseSim &wh, const QString &pid)
{
    double balance = 0;
    for (const Record &e : wh.ledger) {
        if (fields::text(e, S("pharmacy_id")) != pid)
            continue;
        const double amount = js::nb(e.value(S("amount")));
        balance += fields::text(e, S("type")) == u"debit" ? amount : -amount;
    }
    return balance;
}

// The same entries as in balanceOf(), with the two sides kept apart: debit minus credit equals
// that balance.
LedgerTotals ledgerTotalsOf(const WarehouseSim &wh, const QString &pid)
{
    LedgerTotals totals;
    for (const Record &e : wh.ledger) {
        if (fields::text(e, S("pharmacy_id")) != pid)
            continue;
        const double amount = js::nb(e.value(S("amount")));
        (fields::text(e, S("type")) == u"debit" ? totals.debit : totals.credit) += amount;
    }
    return totals;
}

// Sets the status and records it as an event in one step, so the two stay in line. It does not
// check whether the move makes sense; callers do that first.
void moveOrder(Record &order, const QString &status, const QString &note)
{
    order.insert(S("status"), status);
    List events = order.value(S("events")).toArray();
    events.append(event(status, note));
    // toArray() gave a separate list, so the longer one has to be put back into the order.
    order.insert(S("events"), events);
}

// An empty string means success; otherwise it is the message for the refusal, and nothing was
// changed. After a success the status is delivered, so a repeated call fails the first check and
// does not charge the order again.
QString deliverOrder(WarehouseSim &wh, Record &order, const QString &code, const Value &recipient)
{
    const QString status = fields::text(order, S("status"));
    if (status != u"out_for_delivery" && status != u"ready")
        return t8("الطلبية ليست بانتظار التسليم.");
    if (code.trimmed() != fields::text(order, S("delivery_code")))
        return t8("رمز التوصيل غير صحيح.");
    order.insert(S("pod_recipient_name"), recipient.isUndefined() ? Value(nullptr) : recipient);
    settle(wh, order);
    for (Record &route : wh.routes) {
        List stops = route.value(S("stops")).toArray();
        for (qsizetype i = 0; i < stops.size(); ++i) {
            Record stop = stops.at(i).toMap();
            if (fields::idText(stop.value(S("order_id"))) == fields::idText(order.value(S("id")))) {
                // The stop stays on the route as visited, unlike a cancelled order's stop, which
                // is removed.
                stop.insert(S("status"), S("visited"));
                stops[i] = stop;
            }
        }
        route.insert(S("stops"), stops);
    }
    return {};
}

void orderReady(WarehouseSim &wh, Record &order)
{
    moveOrder(order, S("ready"));
    order.insert(S("prepared_at"), QDate::currentDate().toString(Qt::ISODate));
    for (Record &route : wh.routes) {
        // The first planned route in the list takes the order. When there is none, the order is
        // still ready but stands on no route, which onRoute() can tell.
        if (fields::text(route, S("status")) != u"planned")
            continue;
        List stops = route.value(S("stops")).toArray();
        Record stop;
        stop.insert(S("id"), wh.nextId++);
        stop.insert(S("sequence"), stops.size() + 1);
        stop.insert(S("status"), S("pending"));
        stop.insert(S("order_id"), order.value(S("id")));
        stops.append(stop);
        route.insert(S("stops"), stops);
        return;
    }
}

bool onRoute(const WarehouseSim &wh, const QString &orderId)
{
    for (const Record &route : wh.routes)
        for (const Value &s : route.value(S("stops")).toArray())
            if (fields::idText(s.toMap().value(S("order_id"))) == orderId)
                return true;
    return false;
}

// Leaves out the delivery code altogether: staff have to get it from the recipient, and
// deliverOrder() then compares it.
Record staffOrderView(const Record &order)
{
    Record view = order;
    view.remove(S("delivery_code"));
    return view;
}

Record routeView(WarehouseSim &wh, const Record &route)
{
    Record view = route;
    List stops;
    for (const Value &s : route.value(S("stops")).toArray()) {
        Record stop = s.toMap();
        // Looks the order up at each call, so the view shows its present status. A stop whose
        // order is not found is kept without the "order" key, and the stored route is not touched.
        if (const Record *order = findOrder(wh, fields::idText(stop.value(S("order_id")))))
            stop.insert(S("order"), staffOrderView(*order));
        stops.append(stop);
    }
    view.insert(S("stops"), stops);
    return view;
}

} // namespace vamlor::cloudsim::warehouse
