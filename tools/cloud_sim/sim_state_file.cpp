/*
 * Turns the server's in-memory state into one JSON object and back, and gives CloudSim its save,
 * load and version calls on top of that. Each nested type has a writer and a reader that must
 * agree on the key names, since nothing else ties the two sides together. Saving builds the text
 * under the state mutex and writes the file after releasing it. Loading reads, parses and converts
 * first and takes the mutex only to swap the finished state in, so a bad file leaves the running
 * state alone.
 */
#include "sim_state_file.h"

#include "cloud_sim.h"
#include "core/js/js_values.h"
#include "core/js/json.h"
#include "core/platform/atomic_file.h"

#include <QFile>

namespace vamlor::cloudsim {

using js::List;
using js::Record;
using js::Value;

namespace {

// Written as "format" and compared for equality on reading, so raising it makes every file saved
// before unreadable. A new key that the reader can do without needs no new number; the market is
// handled that way.
constexpr int kFormat = 1;

// ---- writing ----------------------------------------------------------------

List listOf(const QList<Record> &records)
{
    List out;
    for (const Record &r : records)
        out.append(r);
    return out;
}

List textList(const QStringList &texts)
{
    List out;
    for (const QString &t : texts)
        out.append(t);
    return out;
}

// Base64, because a JSON string holds text and cannot carry arbitrary bytes; bytesOf() is the
// inverse.
Value bytes(const QByteArray &b)
{
    return QString::fromLatin1(b.toBase64());
}

// The ids are written twice, as keys of "byId" and in "order": a QHash has no stable order, so the
// order of first upload would be lost without the separate list.
Record collectionToJson(const SimState::Collection &c)
{
    Record entries;
    for (auto it = c.byId.cbegin(); it != c.byId.cend(); ++it) {
        Record e;
        e.insert(QStringLiteral("data"), it->data);
        e.insert(QStringLiteral("version"), it->version);
        e.insert(QStringLiteral("seq"), it->seq);
        e.insert(QStringLiteral("deviceId"), it->deviceId);
        entries.insert(it.key(), e);
    }
    Record out;
    out.insert(QStringLiteral("order"), textList(c.order));
    out.insert(QStringLiteral("byId"), entries);
    return out;
}

// Serves the hashes whose values convert directly to a js value, here counters and device codes.
// Collections need a writer of their own.
template <class V>
Record hashToJson(const QHash<QString, V> &hash)
{
    Record out;
    for (auto it = hash.cbegin(); it != hash.cend(); ++it)
        out.insert(it.key(), it.value());
    return out;
}

// Every key here has its counterpart in pharmacyFromJson(). A field added to one of them alone is
// silently lost on the next save and load.
Record pharmacyToJson(const SimState::Pharmacy &p)
{
    Record data;
    for (auto it = p.data.cbegin(); it != p.data.cend(); ++it)
        data.insert(it.key(), collectionToJson(*it));
    Record out;
    out.insert(QStringLiteral("id"), p.id);
    out.insert(QStringLiteral("profile"), p.profile);
    out.insert(QStringLiteral("username"), p.username);
    out.insert(QStringLiteral("phone"), p.phone);
    out.insert(QStringLiteral("passwordSalt"), p.passwordSalt);
    out.insert(QStringLiteral("passwordHash"), p.passwordHash);
    out.insert(QStringLiteral("approved"), p.approved);
    out.insert(QStringLiteral("data"), data);
    out.insert(QStringLiteral("counters"), hashToJson(p.counters));
    out.insert(QStringLiteral("deviceCodes"), hashToJson(p.deviceCodes));
    out.insert(QStringLiteral("nextDeviceNo"), p.nextDeviceNo);
    out.insert(QStringLiteral("customers"), listOf(p.customers));
    out.insert(QStringLiteral("einvoices"), listOf(p.einvoices));
    out.insert(QStringLiteral("materialRequests"), listOf(p.materialRequests));
    out.insert(QStringLiteral("issueReports"), listOf(p.issueReports));
    out.insert(QStringLiteral("notifications"), listOf(p.notifications));
    return out;
}

// ---- reading ----------------------------------------------------------------

QString text(const Record &r, const char *key)
{
    // A missing key and a value that is not a string both read as an empty string, so a damaged
    // text field does not stop the load.
    const Value v = r.value(QLatin1StringView(key));
    return v.isString() ? v.toString() : QString();
}

qint64 number(const Record &r, const char *key)
{
    return js::pi(r.value(QLatin1StringView(key)));
}

// Reads back what listOf() wrote, keeping the order of the list, which for customers is their
// order of creation.
QList<Record> records(const Record &r, const char *key)
{
    QList<Record> out;
    for (const Value &v : r.value(QLatin1StringView(key)).toArray())
        out.append(v.toMap());
    return out;
}

QStringList texts(const Value &v)
{
    QStringList out;
    for (const Value &t : v.toArray())
        out.append(js::jsStr(t));
    return out;
}

QByteArray bytesOf(const Value &v)
{
    return QByteArray::fromBase64(v.toString().toLatin1());
}

// Entry is filled by position, so the arguments follow the order of its fields: data, version,
// seq, deviceId. Reordering the struct means reordering them here; version and seq could be
// swapped without the compiler noticing.
SimState::Collection collectionFromJson(const Record &r)
{
    SimState::Collection c;
    c.order = texts(r.value(QStringLiteral("order")));
    const Record entries = r.value(QStringLiteral("byId")).toMap();
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        const Record e = it.value().toMap();
        c.byId.insert(js::jsStr(it.key()), SimState::Entry{e.value(QStringLiteral("data")).toMap(), number(e, "version"),
                                                           number(e, "seq"), text(e, "deviceId")});
    }
    return c;
}

SimState::Pharmacy pharmacyFromJson(const Record &r)
{
    SimState::Pharmacy p;
    p.id = text(r, "id");
    p.profile = r.value(QStringLiteral("profile")).toMap();
    p.username = text(r, "username");
    p.phone = text(r, "phone");
    p.passwordSalt = text(r, "passwordSalt");
    p.passwordHash = text(r, "passwordHash");
    // Only a stored true counts, so a pharmacy without this key comes back unapproved although the
    // struct's own default is true.
    p.approved = r.value(QStringLiteral("approved")).isTrue();
    const Record data = r.value(QStringLiteral("data")).toMap();
    for (auto it = data.cbegin(); it != data.cend(); ++it)
        p.data.insert(js::jsStr(it.key()), collectionFromJson(it.value().toMap()));
    // Two loops instead of one template, because the values come back as different types: numbers
    // for counters, text for device codes.
    const Record counters = r.value(QStringLiteral("counters")).toMap();
    for (auto it = counters.cbegin(); it != counters.cend(); ++it)
        p.counters.insert(js::jsStr(it.key()), js::pi(it.value()));
    const Record codes = r.value(QStringLiteral("deviceCodes")).toMap();
    for (auto it = codes.cbegin(); it != codes.cend(); ++it)
        p.deviceCodes.insert(js::jsStr(it.key()), js::jsStr(it.value()));
    // Has to come back together with deviceCodes: starting again at 1 would hand a new device the
    // code that an earlier one already holds.
    p.nextDeviceNo = int(number(r, "nextDeviceNo"));
    p.customers = records(r, "customers");
    p.einvoices = records(r, "einvoices");
    p.materialRequests = records(r, "materialRequests");
    p.issueReports = records(r, "issueReports");
    p.notifications = records(r, "notifications");
    return p;
}

Record marketToJson(const SimMarket &m)
{
    Record sellers;
    for (auto it = m.sellers.cbegin(); it != m.sellers.cend(); ++it)
        sellers.insert(it.key(), it.value());
    Record out;
    out.insert(QStringLiteral("listings"), listOf(m.listings));
    out.insert(QStringLiteral("orders"), listOf(m.orders));
    out.insert(QStringLiteral("reports"), listOf(m.reports));
    out.insert(QStringLiteral("wanted"), listOf(m.wanted));
    out.insert(QStringLiteral("campaigns"), listOf(m.campaigns));
    out.insert(QStringLiteral("pledges"), listOf(m.pledges));
    out.insert(QStringLiteral("wishlist"), listOf(m.wishlist));
    out.insert(QStringLiteral("sellers"), sellers);
    out.insert(QStringLiteral("nextId"), m.nextId);
    out.insert(QStringLiteral("nextOrderNo"), m.nextOrderNo);
    return out;
}

// A file kept before the market was kept has none: the market starts empty.
SimMarket marketFromJson(const Record &r)
{
    SimMarket m;
    m.listings = records(r, "listings");
    m.orders = records(r, "orders");
    m.reports = records(r, "reports");
    m.wanted = records(r, "wanted");
    m.campaigns = records(r, "campaigns");
    m.pledges = records(r, "pledges");
    m.wishlist = records(r, "wishlist");
    const Record sellers = r.value(QStringLiteral("sellers")).toMap();
    for (auto it = sellers.cbegin(); it != sellers.cend(); ++it)
        m.sellers.insert(js::jsStr(it.key()), it.value().toMap());
    // Reading a missing counter would still overwrite the default that SimMarket gives it, so each
    // counter is assigned only when its key is there.
    if (r.contains(QStringLiteral("nextId")))
        m.nextId = number(r, "nextId");
    if (r.contains(QStringLiteral("nextOrderNo")))
        m.nextOrderNo = number(r, "nextOrderNo");
    return m;
}

} // namespace

// Reads the state without locking, so the caller must hold the state mutex for the whole call, as
// saveState() does. The nested parts are built first and then hung into the outer record.
js::Record stateToJson(const SimState &s)
{
    Record pharmacies;
    for (auto it = s.pharmacies.cbegin(); it != s.pharmacies.cend(); ++it)
        pharmacies.insert(it.key(), pharmacyToJson(*it));
    Record sessions;
    for (auto it = s.sessions.cbegin(); it != s.sessions.cend(); ++it) {
        Record session;
        // Stored as the enum's number: Owner 0, Staff 1, WarehouseStaff 2. Reordering the enum
        // would change what the sessions in existing files mean; new kinds belong at the end.
        session.insert(QStringLiteral("kind"), int(it->kind));
        session.insert(QStringLiteral("pharmacyId"), it->pharmacyId);
        session.insert(QStringLiteral("staffId"), it->staffId);
        session.insert(QStringLiteral("deviceId"), it->deviceId);
        sessions.insert(it.key(), session);
    }
    List staff;
    for (const SimState::WarehouseStaff &w : s.warehouseStaff) {
        Record r;
        r.insert(QStringLiteral("id"), w.id);
        r.insert(QStringLiteral("username"), w.username);
        r.insert(QStringLiteral("passwordSalt"), w.passwordSalt);
        r.insert(QStringLiteral("passwordHash"), w.passwordHash);
        r.insert(QStringLiteral("profile"), w.profile);
        staff.append(r);
    }
    // The feed can be long, so each change is a bare array of four values in the order seq,
    // pharmacyId, entity, id. The reader picks them by index.
    List changes;
    for (const SimState::Change &c : s.changes)
        changes.append(List{c.seq, c.pharmacyId, c.entity, c.id});
    Record remembered;
    for (auto it = s.idempotency.cbegin(); it != s.idempotency.cend(); ++it) {
        // The whole answer is kept, status, body and content type, so that a repeat of the same
        // key after a restart can still be answered as the first time.
        Record r;
        r.insert(QStringLiteral("pharmacyId"), it->pharmacyId);
        r.insert(QStringLiteral("status"), it->status);
        r.insert(QStringLiteral("body"), bytes(it->body));
        r.insert(QStringLiteral("contentType"), QString::fromLatin1(it->contentType));
        remembered.insert(it.key(), r);
    }

    Record out;
    out.insert(QStringLiteral("format"), kFormat);
    out.insert(QStringLiteral("pharmacies"), pharmacies);
    out.insert(QStringLiteral("sessions"), sessions);
    out.insert(QStringLiteral("warehouseStaff"), staff);
    out.insert(QStringLiteral("changes"), changes);
    out.insert(QStringLiteral("cursor"), s.cursor);
    out.insert(QStringLiteral("changeFloor"), s.changeFloor);
    out.insert(QStringLiteral("idempotency"), remembered);
    out.insert(QStringLiteral("nextPharmacyId"), s.nextPharmacyId);
    out.insert(QStringLiteral("nextCustomerId"), s.nextCustomerId);
    out.insert(QStringLiteral("nextMaterialId"), s.nextMaterialId);
    out.insert(QStringLiteral("nextCategoryId"), s.nextCategoryId);
    out.insert(QStringLiteral("nextMiscId"), s.nextMiscId);
    out.insert(QStringLiteral("registrationNeedsApproval"), s.registrationNeedsApproval);
    out.insert(QStringLiteral("materials"), listOf(s.materials));
    out.insert(QStringLiteral("drugTree"), listOf(s.drugTree));
    out.insert(QStringLiteral("nonDrugTree"), listOf(s.nonDrugTree));
    out.insert(QStringLiteral("atcSubstances"), listOf(s.atcSubstances));
    out.insert(QStringLiteral("interactions"), listOf(s.interactions));
    // An undefined value is left out instead of being written as null, because undefined has a
    // meaning of its own: for the monograph version it stands for a 404.
    if (!s.monographVersion.isUndefined())
        out.insert(QStringLiteral("monographVersion"), s.monographVersion);
    out.insert(QStringLiteral("monographs"), s.monographs);
    // The presence of the key carries the optional. A pack set to zero bytes is written as an
    // empty string and comes back as set, not as absent.
    if (s.monographPackBytes)
        out.insert(QStringLiteral("monographPackBytes"), bytes(*s.monographPackBytes));
    if (!s.exchangeRate.isUndefined())
        out.insert(QStringLiteral("exchangeRate"), s.exchangeRate);
    if (!s.desktopRelease.isUndefined())
        out.insert(QStringLiteral("desktopRelease"), s.desktopRelease);
    if (!s.announcement.isUndefined())
        out.insert(QStringLiteral("announcement"), s.announcement);
    if (!s.loginPopup.isUndefined())
        out.insert(QStringLiteral("loginPopup"), s.loginPopup);
    out.insert(QStringLiteral("contact"), s.contact);
    out.insert(QStringLiteral("onDutyCities"), listOf(s.onDutyCities));
    Record onDuty;
    for (auto it = s.onDutyReplies.cbegin(); it != s.onDutyReplies.cend(); ++it)
        onDuty.insert(it.key(), it.value());
    out.insert(QStringLiteral("onDutyReplies"), onDuty);
    out.insert(QStringLiteral("market"), marketToJson(s.market));
    return out;
}

// Rejects only a value that is no map or has another format number. Below that level it is
// lenient: missing texts become empty and missing lists stay empty.
std::optional<SimState> stateFromJson(const js::Value &value)
{
    if (!value.isMap())
        return std::nullopt;
    const Record r = value.toMap();
    if (number(r, "format") != kFormat)
        return std::nullopt;
    SimState s;
    const Record pharmacies = r.value(QStringLiteral("pharmacies")).toMap();
    for (auto it = pharmacies.cbegin(); it != pharmacies.cend(); ++it)
        s.pharmacies.insert(js::jsStr(it.key()), pharmacyFromJson(it.value().toMap()));
    const Record sessions = r.value(QStringLiteral("sessions")).toMap();
    for (auto it = sessions.cbegin(); it != sessions.cend(); ++it) {
        const Record session = it.value().toMap();
        // Session, like the other structs below, is filled by position, so the arguments must
        // follow its field order.
        s.sessions.insert(js::jsStr(it.key()),
                          SimState::Session{SimState::Session::Kind(number(session, "kind")),
                                            text(session, "pharmacyId"), text(session, "staffId"),
                                            text(session, "deviceId")});
    }
    for (const Record &w : records(r, "warehouseStaff"))
        s.warehouseStaff.append(SimState::WarehouseStaff{text(w, "id"), text(w, "username"), text(w, "passwordSalt"),
                                                         text(w, "passwordHash"),
                                                         w.value(QStringLiteral("profile")).toMap()});
    for (const Value &c : r.value(QStringLiteral("changes")).toArray()) {
        const List f = c.toArray();
        // An entry of any other length is skipped, since reading its four positions would go past
        // the end or mix up the fields.
        if (f.size() == 4)
            s.changes.append(SimState::Change{js::pi(f.at(0)), js::jsStr(f.at(1)), js::jsStr(f.at(2)), js::jsStr(f.at(3))});
    }
    // The cursor must match the changes restored above. If it fell back to 0, new writes would get
    // positions already used by the feed.
    s.cursor = number(r, "cursor");
    s.changeFloor = number(r, "changeFloor");
    const Record remembered = r.value(QStringLiteral("idempotency")).toMap();
    for (auto it = remembered.cbegin(); it != remembered.cend(); ++it) {
        const Record m = it.value().toMap();
        s.idempotency.insert(js::jsStr(it.key()),
                             SimState::Remembered{text(m, "pharmacyId"), int(number(m, "status")),
                                                  bytesOf(m.value(QStringLiteral("body"))),
                                                  text(m, "contentType").toLatin1()});
    }
    // The id counters continue where they stood, so new records do not take ids that restored ones
    // already carry.
    s.nextPharmacyId = number(r, "nextPharmacyId");
    s.nextCustomerId = number(r, "nextCustomerId");
    s.nextMaterialId = number(r, "nextMaterialId");
    s.nextCategoryId = number(r, "nextCategoryId");
    s.nextMiscId = number(r, "nextMiscId");
    s.registrationNeedsApproval = r.value(QStringLiteral("registrationNeedsApproval")).isTrue();
    s.materials = records(r, "materials");
    s.drugTree = records(r, "drugTree");
    s.nonDrugTree = records(r, "nonDrugTree");
    s.atcSubstances = records(r, "atcSubstances");
    s.interactions = records(r, "interactions");
    s.monographVersion = r.value(QStringLiteral("monographVersion"));
    s.monographs = r.value(QStringLiteral("monographs")).toArray();
    if (r.contains(QStringLiteral("monographPackBytes")))
        s.monographPackBytes = bytesOf(r.value(QStringLiteral("monographPackBytes")));
    s.exchangeRate = r.value(QStringLiteral("exchangeRate"));
    s.desktopRelease = r.value(QStringLiteral("desktopRelease"));
    s.announcement = r.value(QStringLiteral("announcement"));
    s.loginPopup = r.value(QStringLiteral("loginPopup"));
    s.contact = r.value(QStringLiteral("contact")).toMap();
    s.onDutyCities = records(r, "onDutyCities");
    const Record onDuty = r.value(QStringLiteral("onDutyReplies")).toMap();
    for (auto it = onDuty.cbegin(); it != onDuty.cend(); ++it)
        s.onDutyReplies.insert(it.key().toString(), it.value().toMap());
    s.market = marketFromJson(r.value(QStringLiteral("market")).toMap());
    return s;
}

} // namespace vamlor::cloudsim

// ---- the server's side -------------------------------------------------------

namespace vamlor::cloudsim {

// The result is that of the file write. Only the conversion happens under the lock, so requests do
// not wait for the disk, and the text is one consistent moment of the state.
bool CloudSim::saveState(const QString &path) const
{
    QByteArray text;
    {
        std::lock_guard lock(mutex_);
        text = js::toJson(stateToJson(state_));
    }
    return platform::AtomicFile::write(path, text);
}

// Returns false for a file that cannot be opened, is not valid JSON or is not a known state. All
// of these are settled before the lock is taken.
bool CloudSim::loadState(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const js::JsonParseResult parsed = js::parseJson(file.readAll());
    if (!parsed.ok())
        return false;
    std::optional<SimState> state = stateFromJson(parsed.value);
    if (!state)
        return false;
    std::lock_guard lock(mutex_);
    // Replaces the state as a whole and merges nothing: sessions and records made since the file
    // was saved are gone. The version goes up under the same lock, so whoever sees the new number
    // also finds the new state.
    state_ = std::move(*state);
    ++stateVersion_;
    return true;
}

// The number is not part of the saved file, so it is only comparable within one running server.
quint64 CloudSim::stateVersion() const
{
    std::lock_guard lock(mutex_);
    return stateVersion_;
}

} // namespace vamlor::cloudsim
