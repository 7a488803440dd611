// The market's demo: three pharmacies offering to each other, with verified
// sellers, ratings and scores, offers near their expiry, pictures the
// stand-in serves, orders in several states, wanted requests, campaigns and
// a wishlist.

#include "cloud_sim.h"

#include "sim_fields.h"

#include <QDate>
#include <QDateTime>

namespace vamlor::cloudsim {

using js::List;
using js::Record;
using js::Value;

namespace {

using fields::u8;

// Turns fixed seed rows into linked market records in state_.market, so that offers, orders,
// requests and bids refer to real pharmacy ids. Each OfferSeed row becomes one active listing, and
// its seller number is an index into the sellers array in seedMarket, so both must keep the same
// order. seedMarket finds the demo pharmacy first, creates the two others, and then adds each kind
// of record through a small lambda. Listings, orders, requests, bids, campaigns and the wish draw
// their ids from the one counter mk.nextId, so a record added or moved shifts the ids that follow.
struct OfferSeed
{
    int seller; // 0 demo, 1 amal, 2 noor
    const char *name;
    const char *barcode;
    const char *manufacturer;
    const char *strength;
    const char *form;
    double price;
    int qty;
    int minQty;
    int expiryDays; // from today
    int categoryId; // 0: none
    int materialId; // 0: none
    bool picture;
    int ageHours;   // how long ago it was published
};

} // namespace

// Returns the ids of the two pharmacies it creates, or an empty list when it seeds nothing. mutex_
// stays held for the whole run, the createPharmacy calls included, so a thread that takes the same
// lock can't see a half-filled market.
QStringList CloudSim::seedMarket()
{
    std::lock_guard lock(mutex_);
    SimMarket &mk = state_.market;
    QString demo;
    for (const SimState::Pharmacy &ph : state_.pharmacies)
        if (ph.username == QLatin1String(kDemoUsername))
            demo = ph.id;
    // Both tests must come before createPharmacy. Without the demo pharmacy its offers and orders
    // would have no owner, and a market that already has listings is left alone, so a second call
    // adds neither pharmacies nor records.
    if (demo.isEmpty() || !mk.listings.isEmpty())
        return {};

    Record amalProfile;
    amalProfile.insert(QStringLiteral("name"), u8("صيدلية الأمل"));
    amalProfile.insert(QStringLiteral("owner_name"), u8("د. ريم حدّاد"));
    amalProfile.insert(QStringLiteral("city"), u8("حلب"));
    amalProfile.insert(QStringLiteral("address"), u8("الفرقان - جانب المشفى الجامعي"));
    amalProfile.insert(QStringLiteral("phone"), QStringLiteral("0933111222"));
    const QString amal = createPharmacy(QString::fromLatin1(kMarketSellerUsername),
                                        QString::fromLatin1(kMarketSellerPassword), amalProfile);
    Record noorProfile;
    noorProfile.insert(QStringLiteral("name"), u8("صيدلية النور"));
    noorProfile.insert(QStringLiteral("owner_name"), u8("د. خالد العمر"));
    noorProfile.insert(QStringLiteral("city"), u8("حمص"));
    noorProfile.insert(QStringLiteral("address"), u8("شارع الحضارة"));
    noorProfile.insert(QStringLiteral("phone"), QStringLiteral("0944555666"));
    const QString noor = createPharmacy(QString::fromLatin1(kMarketThirdUsername),
                                        QString::fromLatin1(kMarketThirdPassword), noorProfile);
    // The positions are the seller numbers of the OfferSeed rows: 0, 1 and 2.
    const QString sellers[] = {demo, amal, noor};

    // The record is keyed by pharmacy id, so a second call for the same id replaces the first. The
    // score is given here and isn't worked out from the reviews further down.
    const auto badge = [&](const QString &pid, bool verified, const Value &score) {
        Record r;
        r.insert(QStringLiteral("is_verified"), verified);
        r.insert(QStringLiteral("score"), score);
        mk.sellers.insert(pid, r);
    };
    badge(demo, true, 8.6);
    badge(amal, true, 7.2);
    badge(noor, false, 4.1);

    // Expiry dates count from the local calendar day, while the creation times are in UTC. Both
    // are read once, so all records of a run share the same base.
    const QDate today = QDate::currentDate();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The first three rows are the same product, with one barcode and material 1001, offered by
    // all three pharmacies at 1850, 1700 and 1900. The cheapest has only 60 days left, against 420
    // and 300, which gives a price comparison something to weigh.
    const OfferSeed offers[] = {
        {1, "بنادول 500 ملغ", "6281086010015", "GSK", "500mg", "أقراص", 1850, 40, 5, 420, 0, 1001, true, 3},
        {2, "بنادول 500 ملغ", "6281086010015", "GSK", "500mg", "أقراص", 1700, 12, 2, 60, 0, 1001, true, 30},
        {0, "بنادول 500 ملغ", "6281086010015", "GSK", "500mg", "أقراص", 1900, 25, 1, 300, 0, 1001, false, 50},
        {1, "أموكسيل 500 ملغ", "6281086010053", "GSK", "500mg", "كبسولات", 5200, 10, 2, 45, 0, 1005, true, 8},
        {2, "فيتامين سي 1000 ملغ", "6210004000029", "ألفا", "1000mg", "أقراص فوارة", 3400, 30, 3, 200, 21, 1011, true, 12},
        {1, "شامبو أطفال لطيف", "6210004000036", "Johnson's", "200ml", "سائل", 9500, 6, 1, 700, 22, 1012, false, 20},
        {0, "كريم مرطب لليدين", "6210009990011", "نيفيا", "75ml", "كريم", 7200, 15, 2, 25, 22, 0, true, 2},
        {2, "أوميبرازول 20 ملغ", "6281086010084", "ابن حيان", "20mg", "كبسولات", 2600, 50, 10, 150, 0, 1008, false, 40},
        {1, "غلوكوفاج 850 ملغ", "6281086010091", "Merck", "850mg", "أقراص", 4100, 20, 2, 95, 0, 1009, true, 5},
        {0, "مقياس حرارة رقمي", "", "أومرون", "", "جهاز", 15000, 4, 1, 1500, 22, 0, false, 70},
    };
    for (const OfferSeed &o : offers) {
        Record l;
        l.insert(QStringLiteral("id"), mk.nextId++);
        l.insert(QStringLiteral("pharmacy_id"), fields::pidValue(sellers[o.seller]));
        l.insert(QStringLiteral("name"), u8(o.name));
        l.insert(QStringLiteral("barcode"), u8(o.barcode));
        l.insert(QStringLiteral("manufacturer"), u8(o.manufacturer));
        l.insert(QStringLiteral("strength"), u8(o.strength));
        l.insert(QStringLiteral("form"), u8(o.form));
        l.insert(QStringLiteral("unit"), QStringLiteral("pack"));
        l.insert(QStringLiteral("unit_price"), o.price);
        l.insert(QStringLiteral("qty_available"), o.qty);
        l.insert(QStringLiteral("min_order_qty"), o.minQty);
        l.insert(QStringLiteral("expiry_date"), today.addDays(o.expiryDays).toString(Qt::ISODate));
        // nextId has already moved past this offer's id, so the batch number is one higher: the
        // offer with id 7 gets B-8. The picture path below uses the same number.
        l.insert(QStringLiteral("batch_no"), QString(QStringLiteral("B-") + QString::number(mk.nextId)));
        l.insert(QStringLiteral("image_url"), o.picture ? Value(QStringLiteral("/market/media/offer-") +
                                                                QString::number(mk.nextId) + QStringLiteral(".png"))
                                                        : Value(nullptr));
        l.insert(QStringLiteral("description"), Value(nullptr));
        // Zero means none in the seed row but goes out as null, so a reader never meets an id of
        // 0.
        l.insert(QStringLiteral("category_id"), o.categoryId ? Value(o.categoryId) : Value(nullptr));
        l.insert(QStringLiteral("material_id"), o.materialId ? Value(o.materialId) : Value(nullptr));
        // The nested material is left out altogether when there is no id, while material_id is
        // still present as null.
        if (o.materialId) {
            Record material;
            material.insert(QStringLiteral("id"), o.materialId);
            // The type follows from the id range of the rows above: 1009 gives drug, 1011 and 1012
            // give supplement. A new row with a material must fit this split.
            material.insert(QStringLiteral("type"), o.materialId <= 1010 ? QStringLiteral("drug") : QStringLiteral("supplement"));
            l.insert(QStringLiteral("material"), material);
        }
        l.insert(QStringLiteral("status"), QStringLiteral("active"));
        // An age of 3 hours gives an offset of -10800 seconds. The ages differ from row to row, so
        // a sort by creation time has a definite order that isn't the order of the list.
        l.insert(QStringLiteral("created_at"), now.addSecs(-3600LL * o.ageHours).toString(Qt::ISODateWithMs));
        mk.listings.append(l);
    }

    // Two delivered orders with reviews give the sellers their ratings; one
    // order waits for the demo pharmacy as a seller.
    const auto order = [&](const QString &buyer, const QString &seller, const char *status, const char *payment,
                           const QString &item, double qty, double price, int rating, const char *comment) {
        // Adds one order with a single item line. Buyer and seller are pharmacy ids; a rating of 0
        // means no review, and the comment is then ignored.
        Record o;
        o.insert(QStringLiteral("id"), mk.nextId++);
        o.insert(QStringLiteral("order_no"), QString(QStringLiteral("MK-") + QString::number(mk.nextOrderNo++)));
        o.insert(QStringLiteral("buyer_id"), fields::pidValue(buyer));
        o.insert(QStringLiteral("seller_id"), fields::pidValue(seller));
        o.insert(QStringLiteral("status"), u8(status));
        o.insert(QStringLiteral("payment_status"), u8(payment));
        Record line;
        // The line carries its own name and price and points to no listing, so the ordered items
        // needn't be among the offers above.
        line.insert(QStringLiteral("listing_id"), nullptr);
        line.insert(QStringLiteral("name"), item);
        line.insert(QStringLiteral("qty"), qty);
        line.insert(QStringLiteral("unit_price"), price);
        line.insert(QStringLiteral("line_total"), qty * price);
        o.insert(QStringLiteral("items"), List({line}));
        o.insert(QStringLiteral("total_amount"), qty * price);
        // QByteArray compares the text; two plain char pointers would compare addresses. Only
        // "paid" stores the full total, such as 10 * 1500 = 15000, and other payment words store
        // 0.
        o.insert(QStringLiteral("paid_amount"), QByteArray(payment) == "paid" ? qty * price : 0.0);
        o.insert(QStringLiteral("buyer_note"), nullptr);
        // Each order is placed six days ago and expected three days ago, whatever its status.
        o.insert(QStringLiteral("expected_delivery_date"), today.addDays(-3).toString(Qt::ISODate));
        o.insert(QStringLiteral("created_at"), now.addDays(-6).toString(Qt::ISODateWithMs));
        Record review;
        if (rating) {
            review.insert(QStringLiteral("rating"), rating);
            review.insert(QStringLiteral("comment"), u8(comment));
        }
        o.insert(QStringLiteral("review"), rating ? Value(review) : Value(nullptr));
        List events;
        // The history runs through the steps in order and stops after the order's own status,
        // which is appended before the test. A pending order gets one event and a delivered one
        // gets all five. The events share one time, so only their place in the list tells their
        // order.
        for (const char *e : {"pending", "confirmed", "preparing", "shipped", "delivered"}) {
            Record ev;
            ev.insert(QStringLiteral("event"), u8(e));
            ev.insert(QStringLiteral("note"), nullptr);
            ev.insert(QStringLiteral("created_at"), now.addDays(-6).toString(Qt::ISODateWithMs));
            events.append(ev);
            if (QByteArray(e) == status)
                break;
        }
        o.insert(QStringLiteral("events"), events);
        mk.orders.append(o);
    };
    // As a seller, amal is reviewed twice, with 5 and 4, and demo once, with 5. No order here has
    // noor as its seller, so noor gets no review. The last order is the pending one.
    order(demo, amal, "delivered", "paid", u8("بروفين 400 ملغ"), 10, 1500, 5, "تسليم سريع وتغليف ممتاز");
    order(noor, amal, "delivered", "paid", u8("أسبرين 100 ملغ"), 5, 900, 4, "جيد");
    order(noor, demo, "delivered", "partial", u8("أوغمنتين 1 غ"), 4, 8700, 5, "");
    order(amal, demo, "pending", "unpaid", u8("فيتامين سي 1000 ملغ"), 6, 3300, 0, "");

    const auto wanted = [&](const QString &pid, const char *name, int qty, const Value &maxPrice) {
        Record w;
        w.insert(QStringLiteral("id"), mk.nextId++);
        w.insert(QStringLiteral("pharmacy_id"), fields::pidValue(pid));
        w.insert(QStringLiteral("name"), u8(name));
        w.insert(QStringLiteral("qty_needed"), qty);
        w.insert(QStringLiteral("max_price"), maxPrice);
        w.insert(QStringLiteral("status"), QStringLiteral("open"));
        w.insert(QStringLiteral("bids"), List());
        w.insert(QStringLiteral("created_at"), now.toString(Qt::ISODateWithMs));
        mk.wanted.append(w);
        // The pointer leads into the list itself. Another append may move the records, so it must
        // be used before the next call of wanted.
        return &mk.wanted.last();
    };
    // The bid is attached while this pointer still holds, before the second request is added. It
    // covers only part of the need: 6 of 10 packs, at 43000 under the limit of 45000.
    Record *insulin = wanted(noor, "أنسولين قلم", 10, 45000);
    Record bid;
    bid.insert(QStringLiteral("id"), mk.nextId++);
    bid.insert(QStringLiteral("pharmacy_id"), fields::pidValue(amal));
    bid.insert(QStringLiteral("unit_price"), 43000);
    bid.insert(QStringLiteral("qty_available"), 6);
    bid.insert(QStringLiteral("status"), QStringLiteral("pending"));
    insulin->insert(QStringLiteral("bids"), List({bid}));
    wanted(amal, "شراب سعال للأطفال", 20, Value(nullptr));

    // A target isn't a cap: the second campaign has 150 pledged of 100 and stays open. A null
    // price stands for a campaign without one.
    const auto campaign = [&](const char *name, int pledged, int target, const Value &price, int days) {
        Record c;
        c.insert(QStringLiteral("id"), mk.nextId++);
        c.insert(QStringLiteral("name"), u8(name));
        c.insert(QStringLiteral("deadline"), today.addDays(days).toString(Qt::ISODate));
        c.insert(QStringLiteral("pledged_qty"), pledged);
        c.insert(QStringLiteral("target_qty"), target);
        c.insert(QStringLiteral("unit_price"), price);
        c.insert(QStringLiteral("status"), QStringLiteral("open"));
        mk.campaigns.append(c);
    };
    campaign("حملة فيتامين د للشتاء", 45, 100, 2800, 14);
    campaign("كمامات طبية — كرتونة 50", 150, 100, Value(nullptr), 5);
    campaign("شرائط قياس السكر", 1, 3, 12000, 30);

    Record wish;
    wish.insert(QStringLiteral("id"), mk.nextId++);
    wish.insert(QStringLiteral("pharmacy_id"), fields::pidValue(demo));
    wish.insert(QStringLiteral("keyword"), u8("أوغمنتين"));
    for (const Record &mat : state_.materials) {
        // The id is compared as text. If the catalogue has no material 1006, the wish keeps its
        // keyword and gets no material key.
        if (fields::idText(mat.value(QStringLiteral("id"))) == u"1006") {
            Record material;
            for (const char *key : {"id", "name", "manufacturer", "strength", "form"})
                material.insert(QLatin1StringView(key), mat.value(QLatin1StringView(key)));
            wish.insert(QStringLiteral("material"), material);
        }
    }
    wish.insert(QStringLiteral("notified_at"), now.addDays(-1).toString(Qt::ISODateWithMs));
    mk.wishlist.append(wish);
    // Raised only after the records are in place; the early return above leaves the version as it
    // was.
    ++stateVersion_;
    return {amal, noor};
}

} // namespace vamlor::cloudsim
