// The pharmacy's books on the server: collections with delta uploads, the
// change feed, shared counters, device codes, the till password check and
// the customers resource.

#include "cloud_sim.h"

#include "core/js/js_values.h"
#include "core/security/secret_hash.h"
#include "sim_fields.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace vamlor::cloudsim {

using js::List;
using js::Record;
using js::Value;

namespace {

// The entities a pharmacy may keep under "/pharmacy-data/".
const QSet<QString> &knownEntities()
{
    // Built once, on the first call, and shared by later ones. Names must match exactly, so
    // "Stock" is unknown. "customers" is not among them: /pharmacy-data/customers answers 404, and
    // customers go through their own routes.
    static const QSet<QString> entities = {
        QStringLiteral("stock"), QStringLiteral("sales"), QStringLiteral("purchases"),
        QStringLiteral("expenses"), QStringLiteral("suppliers"), QStringLiteral("customer_payments"),
        QStringLiteral("sales_returns"), QStringLiteral("purchase_returns"), QStringLiteral("stock_movements"),
        QStringLiteral("stock_counts"), QStringLiteral("till_sessions"), QStringLiteral("users"),
        QStringLiteral("settings"), QStringLiteral("activity_log"), QStringLiteral("categories"),
        QStringLiteral("branches"), QStringLiteral("counters"), QStringLiteral("supplier_payments"),
        QStringLiteral("journal"), QStringLiteral("exchange_rates"), QStringLiteral("receipt_vouchers"),
        QStringLiteral("payment_vouchers"), QStringLiteral("neighbors"), QStringLiteral("neighbor_transactions"),
        QStringLiteral("prep_formulas"), QStringLiteral("prep_batches"), QStringLiteral("refill_reminders"),
    };
    return entities;
}

// At most this many changed records per answer of the change feed; the
// cursor then points at the last one sent and the client asks again.
constexpr int kChangesPerAnswer = 500;

// Customer keys a client may set.
const QStringList &customerKeys()
{
    // makeCustomer and updateCustomer both walk this list, so id, pharmacy_id, created_at and
    // updated_at in a client's body are ignored. A new key added here is accepted by both; unless
    // makeCustomer gets a branch for it, a value that is not text becomes null there.
    static const QStringList keys = {
        QStringLiteral("name"), QStringLiteral("phone"), QStringLiteral("address"), QStringLiteral("email"),
        QStringLiteral("notes"), QStringLiteral("national_id"), QStringLiteral("date_of_birth"),
        QStringLiteral("allergies_note"), QStringLiteral("allergy_atc_codes"), QStringLiteral("chronic_conditions"),
        QStringLiteral("loyalty_points"),
    };
    return keys;
}

// Counters only ever grow: each key keeps the larger number.
Record mergeCounters(const Record &current, const Record &incoming)
{
    // Starting from the stored record keeps the counters the client did not send. With {a: 7, b:
    // 3} stored and {a: 5, c: 2} incoming, the result is {a: 7, b: 3, c: 2}.
    Record merged = current;
    for (auto it = incoming.cbegin(); it != incoming.cend(); ++it) {
        const QString key = it.key().toString();
        const Value v = it.value();
        // The id is the record's name, not a count, so it is copied without comparing.
        if (key == u"id") {
            merged.insert(key, v);
            continue;
        }
        const double mine = js::parseFloatJs(merged.value(key));
        const double theirs = js::parseFloatJs(v);
        // The incoming value is taken when the key is new, when the stored value is not a number,
        // or when the incoming number is larger. Text that is no number therefore cannot replace a
        // stored number.
        if (!merged.contains(key) || std::isnan(mine) || (!std::isnan(theirs) && theirs > mine))
            merged.insert(key, v);
    }
    return merged;
}

// A concurrent edit: the server's version moved on since the client's base.
// Fields the client changed against its base win; the rest stay the server's.
Record mergeThreeWay(const Record &server, const Record &base, const Record &client)
{
    // Example: base {qty: 10, price: 100}, server {qty: 8, price: 100}, client {qty: 10, price:
    // 120}. The client left qty alone, so the server's 8 stays; it changed price, so 120 wins. The
    // result is {qty: 8, price: 120}.
    Record merged = server;
    for (auto it = client.cbegin(); it != client.cend(); ++it) {
        const QString key = it.key().toString();
        // A key the base lacks counts as added by the client. Both sides go through canon, so that
        // the comparison works on one common form of the values.
        if (!base.contains(key) || fields::canon(base.value(key)) != fields::canon(it.value()))
            merged.insert(key, it.value());
    }
    for (auto it = base.cbegin(); it != base.cend(); ++it) {
        const QString key = it.key().toString();
        // A field the client dropped goes away only if the server still holds the base's value. If
        // the server changed it in the meantime, the server's value survives the removal.
        if (!client.contains(key) && fields::canon(merged.value(key)) == fields::canon(it.value()))
            merged.remove(key);
    }
    return merged;
}

} // namespace

// Answers nullopt for a path that belongs to someone else, which is different from a 404 for a
// path under its own prefixes. Within its own paths it checks the session first, then the path's
// shape, and then, for most routes, the method.
std::optional<CloudSim::Reply> CloudSim::routePharmacyData(Call &call)
{
    const QStringList &seg = call.segments;
    const QByteArray &m = call.method;
    const Reply wrongMethod = message(405, QStringLiteral("Method not allowed."));

    const bool dataPath = !seg.isEmpty() && seg[0] == u"pharmacy-data";
    const bool customersPath = !seg.isEmpty() && seg[0] == u"customers";
    const bool mine = dataPath || customersPath || call.path == u"/pharmacy-data-changes"
                      || call.path == u"/pharmacy-counters/next" || call.path == u"/pharmacy-devices"
                      || call.path == u"/pharmacy/verify-till-password";
    if (!mine)
        return std::nullopt;

    // Comes after the path check, so a request for another part of the server is passed on instead
    // of being answered as unauthenticated here.
    const SimState::Session *session = pharmacySessionOf(call);
    if (!session)
        return unauthenticated();
    // The pharmacy comes from the session, not from the path or the body. Each handler below works
    // on this id, so keep passing it on and do not read one from the request.
    const QString pid = session->pharmacyId;

    if (dataPath) {
        if (seg.size() != 2)
            return notFound();
        // Tested before the method, so an unknown entity gives 404 even for a method that would
        // otherwise give 405.
        if (!knownEntities().contains(seg[1]))
            return message(404, QStringLiteral("Unknown entity: ") + seg[1]);
        if (m == "GET")
            return listEntity(call, pid, seg[1]);
        if (m == "PATCH")
            return applyDelta(call, pid, seg[1]);
        return wrongMethod;
    }
    if (call.path == u"/pharmacy-data-changes")
        return m == "GET" ? pullChanges(call, pid) : wrongMethod;
    if (call.path == u"/pharmacy-counters/next")
        return m == "POST" ? nextCounter(call, pid) : wrongMethod;
    if (call.path == u"/pharmacy-devices")
        return m == "POST" ? deviceCodeFor(call, pid) : wrongMethod;
    if (call.path == u"/pharmacy/verify-till-password")
        return m == "POST" ? verifyTillPassword(call, pid) : wrongMethod;

    // customers
    if (seg.size() == 1) {
        if (m == "GET")
            return listCustomers(call, pid);
        if (m == "POST")
            return postCustomer(call, pid);
        return wrongMethod;
    }
    if (seg.size() == 2) {
        if (m == "PATCH" || m == "PUT")
            return updateCustomer(call, pid, seg[1]);
        if (m == "DELETE")
            return deleteCustomer(call, pid, seg[1]);
        if (m == "GET") {
            for (const Record &c : pharmacy(pid)->customers) {
                // The path segment is text, so the stored id is turned into text before comparing.
                if (fields::idText(c.value(QStringLiteral("id"))) == seg[1]) {
                    Record answer;
                    answer.insert(QStringLiteral("customer"), c);
                    return json(200, answer);
                }
            }
            return message(404, QStringLiteral("العميل غير موجود."));
        }
        return wrongMethod;
    }
    // The one path with three segments is /customers/{id}/check-allergy; other endings and longer
    // paths fall through to 404.
    if (seg.size() == 3 && seg[2] == u"check-allergy")
        return m == "POST" ? checkAllergy(call, pid, seg[1]) : wrongMethod;
    return notFound();
}

CloudSim::Reply CloudSim::listEntity(const Call &, const QString &pharmacyId, const QString &entity)
{
    // constFind does not create a collection for an entity that was never written; the answer is
    // then 200 with an empty list. Walking "order" gives the records in the collection's own
    // sequence, which the lookup by id does not promise.
    List results;
    const SimState::Pharmacy *ph = pharmacy(pharmacyId);
    const auto coll = ph->data.constFind(entity);
    if (coll != ph->data.cend()) {
        for (const QString &id : coll->order)
            results.append(coll->byId.value(id).data);
    }
    Record answer;
    answer.insert(QStringLiteral("results"), results);
    return json(200, answer);
}

// Works in three steps: check the shape of the body, check each id, then write. The answer carries
// the records as stored, which after a merge can differ from what the client sent.
CloudSim::Reply CloudSim::applyDelta(const Call &call, const QString &pharmacyId, const QString &entity)
{
    if (!call.json.isMap())
        return invalid(QStringLiteral("upserts"), QStringLiteral("الطلب يجب أن يكون كائن JSON."));
    const Record body = call.json.toMap();
    const Value upsertsValue = body.value(QStringLiteral("upserts"));
    const Value deletesValue = body.value(QStringLiteral("deletes"));
    // A missing or null list means there is nothing to do of that kind. Any other value that is
    // not a list is refused, because it would otherwise turn into an empty list and be dropped
    // unnoticed.
    if (!upsertsValue.isUndefined() && !upsertsValue.isNull() && !upsertsValue.isArray())
        return invalid(QStringLiteral("upserts"), QStringLiteral("upserts يجب أن تكون قائمة."));
    if (!deletesValue.isUndefined() && !deletesValue.isNull() && !deletesValue.isArray())
        return invalid(QStringLiteral("deletes"), QStringLiteral("deletes يجب أن تكون قائمة."));
    const List upserts = upsertsValue.toArray();
    const List deletes = deletesValue.toArray();

    // Validate everything before changing anything: a refused batch leaves no trace.
    QList<QPair<QString, QString>> errors;
    for (qsizetype i = 0; i < upserts.size(); ++i) {
        const Record item = upserts.at(i).toMap();
        const Value rec = item.value(QStringLiteral("record"));
        // The index in the field name starts at zero: a third upsert without an id is reported as
        // "upserts.2.record.id".
        if (!rec.isMap() || fields::idText(rec.toMap().value(QStringLiteral("id"))).isEmpty())
            errors.append({QStringLiteral("upserts.%1.record.id").arg(i), QStringLiteral("معرّف السجل مطلوب.")});
    }
    for (qsizetype i = 0; i < deletes.size(); ++i) {
        if (fields::idText(deletes.at(i)).isEmpty())
            errors.append({QStringLiteral("deletes.%1").arg(i), QStringLiteral("معرّف غير صالح.")});
    }
    // Errors of both lists are gathered first, so the client learns about all bad entries in one
    // answer.
    if (!errors.isEmpty())
        return invalid(errors);

    SimState::Pharmacy *ph = pharmacy(pharmacyId);
    List merged;
    for (const Value &u : upserts) {
        const Record item = u.toMap();
        const Record incoming = item.value(QStringLiteral("record")).toMap();
        const Value base = item.value(QStringLiteral("base"));
        const QString id = fields::idText(incoming.value(QStringLiteral("id")));
        // Looked up afresh for each upsert, so a second upsert of the same id in one batch is
        // compared with what the first one stored. The index operator creates the collection on
        // its first write.
        const SimState::Collection &coll = ph->data[entity];
        const auto current = coll.byId.constFind(id);

        // A new id is stored as it came. So is a known one when the client sent no base or when
        // the base still equals the server's record: the incoming record then replaces the stored
        // one whole, including fields it leaves out.
        Record result = incoming;
        if (current != coll.byId.cend()) {
            // Counters are merged with or without a base. Otherwise a device that was offline for
            // long could set a number back and have it used twice.
            if (entity == u"counters")
                result = mergeCounters(current->data, incoming);
            else if (base.isMap() && fields::canon(current->data) != fields::canon(base))
                result = mergeThreeWay(current->data, base.toMap(), incoming);
        }
        // "current" points into the collection, so it must not be used after this call; "result"
        // is a separate copy.
        storeRecord(pharmacyId, entity, result, call.deviceId);
        merged.append(result);
    }
    // Deletes run after the upserts, so an id in both lists ends up erased, although "records"
    // still contains it.
    for (const Value &d : deletes)
        eraseRecord(pharmacyId, entity, fields::idText(d));

    Record answer;
    answer.insert(QStringLiteral("records"), merged);
    // Read after both loops, so this is the feed's position once the batch has been written.
    answer.insert(QStringLiteral("cursor"), state_.cursor);
    return json(200, answer);
}

// The feed is one log for all pharmacies, holding entity, id and sequence number. The data itself
// is read from the collections at the time of the request, so the client gets the present state
// and not the steps that led to it.
CloudSim::Reply CloudSim::pullChanges(const Call &call, const QString &pharmacyId)
{
    bool ok = false;
    const qint64 since = call.query.value(QStringLiteral("since")).trimmed().toLongLong(&ok);
    // A missing, blank or non-numeric "since" is refused; it is not read as zero, which would mean
    // a position in the feed.
    if (!ok)
        return invalid(QStringLiteral("since"), QStringLiteral("since يجب أن يكون عددًا صحيحًا."));

    Record answer;
    List records;
    List deletes;
    // Stays the answer's cursor for a negative "since" and for a reset, where no records are sent.
    qint64 cursor = state_.cursor;
    // A negative cursor only asks where the feed stands now. A cursor from
    // the future (another server) or from before what we still keep cannot
    // be continued: the client must download everything again.
    const bool reset = since >= 0 && (since > state_.cursor || since < state_.changeFloor);
    // Both ends are still usable: "since" equal to the cursor gives an empty answer, and equal to
    // changeFloor it can still be continued.
    if (since >= 0 && !reset) {
        const auto &changes = state_.changes;
        // Needs the log sorted by seq. It finds the first change after "since": with seqs 3, 5 and
        // 9 and since = 5, it starts at 9, so a change the client already has is not sent again.
        auto it = std::upper_bound(changes.cbegin(), changes.cend(), since,
                                   [](qint64 s, const SimState::Change &c) { return s < c.seq; });
        // The last write of each record decides what is sent about it.
        QHash<QString, qint64> lastSeq;
        QList<const SimState::Change *> ordered;
        for (; it != changes.cend(); ++it) {
            if (it->pharmacyId != pharmacyId)
                continue;
            // The newline keeps entity and id apart in the joined key. The loop runs in rising
            // seq, so each insert overwrites the earlier one and the highest seq is left.
            lastSeq.insert(it->entity + u'\n' + it->id, it->seq);
            // These are pointers into state_.changes; the log must not be modified while they are
            // in use.
            ordered.append(&*it);
        }
        int sent = 0;
        for (const SimState::Change *c : ordered) {
            // A record written at 4 and again at 9 is skipped at 4 and sent at 9. Skipped entries
            // do not count towards the limit.
            if (lastSeq.value(c->entity + u'\n' + c->id) != c->seq)
                continue;
            // Reached only when there is a further record to send, so the cursor stays at the last
            // one that went out.
            if (sent == kChangesPerAnswer)
                break;
            ++sent;
            cursor = c->seq;
            // Undefined stands for "no longer there". If neither branch below finds the record, it
            // is reported as a delete.
            Value data = js::jsUndefined();
            if (c->entity == u"customers") {
                // Customers live in a list of their own and not in "data", so they need a search
                // by id.
                for (const Record &cust : pharmacy(pharmacyId)->customers) {
                    if (fields::idText(cust.value(QStringLiteral("id"))) == c->id) {
                        data = cust;
                        break;
                    }
                }
            } else {
                const SimState::Collection &coll = pharmacy(pharmacyId)->data[c->entity];
                if (coll.byId.contains(c->id))
                    data = coll.byId.value(c->id).data;
            }
            Record item;
            item.insert(QStringLiteral("id"), c->id);
            item.insert(QStringLiteral("entity"), c->entity);
            if (data.isMap()) {
                item.insert(QStringLiteral("data"), data);
                records.append(item);
            } else {
                deletes.append(item);
            }
        }
        // Fewer than the limit means the log was read to its end, so the cursor can jump past
        // other pharmacies' changes too. With exactly 500 sent it stays at the last one, and the
        // next request may come back empty.
        if (sent < kChangesPerAnswer)
            cursor = state_.cursor;
    }
    answer.insert(QStringLiteral("records"), records);
    answer.insert(QStringLiteral("deletes"), deletes);
    answer.insert(QStringLiteral("cursor"), cursor);
    // With reset true both lists are empty, and the cursor is the position to go on from after the
    // full download.
    answer.insert(QStringLiteral("reset"), reset);
    return json(200, answer);
}

// Takes the highest of three numbers and adds one: the last one handed out, the one uploaded in
// the counters record, and the client's "min". With 12 handed out, 15 uploaded and min 9, the
// answer is 16.
CloudSim::Reply CloudSim::nextCounter(const Call &call, const QString &pharmacyId)
{
    const Record body = call.json.toMap();
    const QString key = fields::text(body, QStringLiteral("key")).trimmed();
    if (key.isEmpty())
        return invalid(QStringLiteral("key"), QStringLiteral("حقل المفتاح مطلوب."));
    // The underscore is part of the test: for pharmacy "7" the key "7_sales" fits, while
    // "70_sales" does not.
    if (!key.startsWith(pharmacyId + u'_'))
        return invalid(QStringLiteral("key"), QStringLiteral("المفتاح لا يخص هذه الصيدلية."));
    const double minValue = js::pf(body.value(QStringLiteral("min")));

    SimState::Pharmacy *ph = pharmacy(pharmacyId);
    // Never hand out a number below what any device has uploaded.
    qint64 floor = ph->counters.value(key);
    const SimState::Collection &counters = ph->data[QStringLiteral("counters")];
    // The uploaded counters are fields of a single record with the id "default", under the same
    // keys as used here.
    if (counters.byId.contains(QStringLiteral("default"))) {
        const double uploaded = js::pf(counters.byId.value(QStringLiteral("default")).data.value(key));
        floor = std::max(floor, qint64(uploaded));
    }
    // NaN and infinity have no integer value and set no lower bound. A fraction is cut off, so 7.9
    // counts as 7.
    if (std::isfinite(minValue))
        floor = std::max(floor, qint64(minValue));
    const qint64 value = floor + 1;
    // Stored before answering, so the next request for this key gets a larger number even if the
    // client does not use this one.
    ph->counters.insert(key, value);

    Record answer;
    answer.insert(QStringLiteral("key"), key);
    answer.insert(QStringLiteral("value"), value);
    return json(200, answer);
}

// Repeating the request is harmless: a known device gets the code it already has, and only an
// unknown one uses up a number.
CloudSim::Reply CloudSim::deviceCodeFor(const Call &call, const QString &pharmacyId)
{
    const QString deviceId = fields::text(call.json.toMap(), QStringLiteral("device_id")).trimmed();
    if (deviceId.isEmpty())
        return invalid(QStringLiteral("device_id"), QStringLiteral("حقل معرّف الجهاز مطلوب."));
    SimState::Pharmacy *ph = pharmacy(pharmacyId);
    QString code = ph->deviceCodes.value(deviceId);
    if (code.isEmpty()) {
        // The number is taken first and then raised: with nextDeviceNo at 4 the code is "D4" and
        // the next new device gets "D5".
        code = QStringLiteral("D") + QString::number(ph->nextDeviceNo++);
        ph->deviceCodes.insert(deviceId, code);
    }
    Record answer;
    answer.insert(QStringLiteral("device_id"), deviceId);
    answer.insert(QStringLiteral("code"), code);
    return json(200, answer);
}

// A wrong password is not an error: the answer is 200 with ok false. Only a body without a text
// password is refused.
CloudSim::Reply CloudSim::verifyTillPassword(const Call &call, const QString &pharmacyId)
{
    const Value password = call.json.toMap().value(QStringLiteral("password"));
    if (!password.isString())
        return invalid(QStringLiteral("password"), QStringLiteral("حقل كلمة المرور مطلوب."));
    const SimState::Collection &settings = pharmacy(pharmacyId)->data[QStringLiteral("settings")];
    // Without a stored settings record this is an empty one, and ok stays false.
    const Record s = settings.byId.value(QStringLiteral("default")).data;
    const QString hash = fields::text(s, QStringLiteral("tillPasswordHash"));
    const QString plain = fields::text(s, QStringLiteral("tillPassword"));
    bool ok = false;
    // A stored hash decides alone; the plain field is looked at only when there is no hash. With
    // neither set, no password is accepted, not even an empty one.
    if (!hash.isEmpty())
        ok = security::verifySecret(password.toString(), hash);
    else if (!plain.isEmpty())
        ok = plain == password.toString();
    Record answer;
    answer.insert(QStringLiteral("ok"), ok);
    return json(200, answer);
}

// Builds the complete record and uses up an id, but does not add it to the pharmacy's list.
js::Record CloudSim::makeCustomer(const QString &pharmacyId, const Record &given)
{
    Record c;
    // The counter belongs to the whole state, so customer ids run on across pharmacies and do not
    // repeat between them.
    c.insert(QStringLiteral("id"), state_.nextCustomerId++);
    c.insert(QStringLiteral("pharmacy_id"), fields::pidValue(pharmacyId));
    for (const QString &key : customerKeys()) {
        const Value v = given.value(key);
        // Each key gets a value even if the client left it out: an empty list for the codes, 0 for
        // the points and null for the rest. Only the name is trimmed.
        if (key == u"allergy_atc_codes")
            c.insert(key, v.isArray() ? v : Value(List()));
        else if (key == u"loyalty_points")
            c.insert(key, v.isInteger() || v.isDouble() ? v : Value(0));
        else if (v.isString())
            c.insert(key, key == u"name" ? v.toString().trimmed() : v.toString());
        else
            c.insert(key, nullptr);
    }
    // Taken once, so that both times are equal on a new customer.
    const QString now = nowIso();
    c.insert(QStringLiteral("created_at"), now);
    c.insert(QStringLiteral("updated_at"), now);
    return c;
}

CloudSim::Reply CloudSim::listCustomers(const Call &call, const QString &pharmacyId)
{
    const QString q = call.query.value(QStringLiteral("q")).trimmed();
    // Missing gives 15; text that is no number turns into 0 and is raised to 1; 500 is cut to 100.
    // It is at least 1, which the division for last_page relies on.
    const int perPage = std::clamp(call.query.value(QStringLiteral("per_page"), QStringLiteral("15")).toInt(), 1, 100);
    const int page = std::max(1, call.query.value(QStringLiteral("page"), QStringLiteral("1")).toInt());

    QList<Record> matching;
    for (const Record &c : pharmacy(pharmacyId)->customers) {
        // The name is compared without regard to case, the phone as it stands; both match anywhere
        // in the text. Filtering comes before paging, so the total counts all matches.
        if (q.isEmpty() || fields::text(c, QStringLiteral("name")).contains(q, Qt::CaseInsensitive)
            || fields::text(c, QStringLiteral("phone")).contains(q))
            matching.append(c);
    }
    List results;
    // Page 2 with 15 per page covers the indexes 15 to 29. A page past the end gives an empty
    // list. The cast to qsizetype comes before multiplying, so a huge page number does not
    // overflow int.
    for (qsizetype i = qsizetype(page - 1) * perPage; i < matching.size() && i < qsizetype(page) * perPage; ++i)
        results.append(matching.at(i));
    const qsizetype total = matching.size();
    Record meta;
    meta.insert(QStringLiteral("total"), total);
    meta.insert(QStringLiteral("page"), page);
    meta.insert(QStringLiteral("current_page"), page);
    meta.insert(QStringLiteral("per_page"), perPage);
    // Rounds up: 31 matches at 15 per page give (31 + 14) / 15 = 3. With no matches there is still
    // one page.
    meta.insert(QStringLiteral("last_page"), std::max<qsizetype>(1, (total + perPage - 1) / perPage));
    Record answer;
    answer.insert(QStringLiteral("results"), results);
    answer.insert(QStringLiteral("meta"), meta);
    return json(200, answer);
}

CloudSim::Reply CloudSim::postCustomer(const Call &call, const QString &pharmacyId)
{
    const Record body = call.json.toMap();
    if (fields::blank(body, QStringLiteral("name")))
        return invalid(QStringLiteral("name"), QStringLiteral("حقل الاسم مطلوب."));
    const Value codes = body.value(QStringLiteral("allergy_atc_codes"));
    if (!codes.isUndefined() && !codes.isNull() && !codes.isArray())
        return invalid(QStringLiteral("allergy_atc_codes"), QStringLiteral("يجب أن تكون قائمة."));
    createCustomer(pharmacyId, body);
    Record answer;
    answer.insert(QStringLiteral("message"), QStringLiteral("تمت إضافة العميل."));
    // Relies on createCustomer adding the new record at the end of the list.
    answer.insert(QStringLiteral("customer"), pharmacy(pharmacyId)->customers.last());
    return json(201, answer);
}

// Serves PATCH and PUT alike: fields that are not sent keep their values, so a PUT does not clear
// them.
CloudSim::Reply CloudSim::updateCustomer(const Call &call, const QString &pharmacyId, const QString &id)
{
    const Record body = call.json.toMap();
    for (Record &c : pharmacy(pharmacyId)->customers) {
        if (fields::idText(c.value(QStringLiteral("id"))) != id)
            continue;
        // The name may be left out but not blanked. The check comes before the first insert, so a
        // refused request leaves the customer unchanged.
        if (body.contains(QStringLiteral("name")) && fields::blank(body, QStringLiteral("name")))
            return invalid(QStringLiteral("name"), QStringLiteral("حقل الاسم مطلوب."));
        for (const QString &key : customerKeys()) {
            // The test is for the key and not for its value, so sending null does overwrite a
            // field.
            if (body.contains(key))
                c.insert(key, body.value(key));
        }
        c.insert(QStringLiteral("updated_at"), nowIso());
        // Puts the customer into the change feed; without it, other devices would not learn of the
        // edit through pullChanges.
        recordChange(pharmacyId, QStringLiteral("customers"), id);
        Record answer;
        answer.insert(QStringLiteral("customer"), c);
        return json(200, answer);
    }
    return message(404, QStringLiteral("العميل غير موجود."));
}

CloudSim::Reply CloudSim::deleteCustomer(const Call &, const QString &pharmacyId, const QString &id)
{
    QList<Record> &list = pharmacy(pharmacyId)->customers;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (fields::idText(list[i].value(QStringLiteral("id"))) == id) {
            // The record is really gone afterwards, and so pullChanges reports this change under
            // "deletes". Returning straight away means the shifted indexes do not matter.
            list.removeAt(i);
            recordChange(pharmacyId, QStringLiteral("customers"), id);
            return message(200, QStringLiteral("تم حذف العميل."));
        }
    }
    return message(404, QStringLiteral("العميل غير موجود."));
}

// Compares each material's ingredients with the customer in two ways: by ATC code, and by looking
// for the ingredient's name in the free-text note. One hit is enough.
CloudSim::Reply CloudSim::checkAllergy(const Call &call, const QString &pharmacyId, const QString &id)
{
    const Record *customer = nullptr;
    for (const Record &c : pharmacy(pharmacyId)->customers) {
        if (fields::idText(c.value(QStringLiteral("id"))) == id)
            customer = &c;
    }
    if (!customer)
        return message(404, QStringLiteral("العميل غير موجود."));
    const Value ids = call.json.toMap().value(QStringLiteral("material_ids"));
    if (!ids.isArray())
        return invalid(QStringLiteral("material_ids"), QStringLiteral("material_ids يجب أن تكون قائمة."));

    QStringList allergyCodes;
    for (const Value &v : customer->value(QStringLiteral("allergy_atc_codes")).toArray()) {
        const QString code = fields::idText(v).trimmed().toUpper();
        // Empty codes must be dropped: every text starts with the empty text, so one of them would
        // match any ingredient that has a code.
        if (!code.isEmpty())
            allergyCodes << code;
    }
    const QString note = fields::text(*customer, QStringLiteral("allergies_note"));

    List alerts;
    for (const Value &mid : ids.toArray()) {
        const Record *material = findMaterial(fields::idText(mid));
        // An id the catalogue does not know is passed over without an alert or an error.
        if (!material)
            continue;
        List matched;
        for (const Value &ingValue : material->value(QStringLiteral("active_ingredients")).toArray()) {
            const Record ing = ingValue.toMap();
            const QString code = fields::text(ing, QStringLiteral("atc_code")).toUpper();
            const QString nameAr = fields::text(ing, QStringLiteral("ingredient_name_ar"));
            const QString nameEn = fields::text(ing, QStringLiteral("ingredient_name_en"));
            bool hit = false;
            // ATC codes grow more specific from left to right, so a group covers what lies below
            // it: the allergy "J01C" hits amoxicillin, "J01CA04". The reverse does not hold.
            for (const QString &a : allergyCodes)
                hit = hit || (!code.isEmpty() && code.startsWith(a));
            // Empty names are ruled out first, since any note contains the empty text.
            hit = hit || (!nameAr.isEmpty() && note.contains(nameAr, Qt::CaseInsensitive))
                  || (!nameEn.isEmpty() && note.contains(nameEn, Qt::CaseInsensitive));
            if (hit)
                matched.append(nameAr.isEmpty() ? nameEn : nameAr);
        }
        // One alert per entry in material_ids, naming all its matching ingredients; materials
        // without a hit are left out.
        if (!matched.isEmpty()) {
            Record alert;
            alert.insert(QStringLiteral("material_id"), material->value(QStringLiteral("id")));
            alert.insert(QStringLiteral("material_name"), material->value(QStringLiteral("name")));
            alert.insert(QStringLiteral("matched_ingredients"), matched);
            alerts.append(alert);
        }
    }
    Record answer;
    answer.insert(QStringLiteral("has_alert"), !alerts.isEmpty());
    answer.insert(QStringLiteral("alerts"), alerts);
    return json(200, answer);
}

} // namespace vamlor::cloudsim
