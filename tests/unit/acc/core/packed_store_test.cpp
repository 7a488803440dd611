// The journal and an ordinary collection (the expenses: no cap, no rule of
// its own, both uploaded as deltas) must be the same thing to everyone who
// uses the store, whatever form the store keeps either of them in. These
// tests put both through the same operations and compare, after every step,
// everything the store shows of them: what it reads back and finds, what it
// tells the persistence, the page listeners and the upload, and what a
// restart would load from the rows it had written.

#include "core_fixture.h"

#include "acc/acc_error.h"
#include "core/js/js_values.h"

#include <QCoreApplication>

#include <algorithm>
#include <functional>
#include <random>
#include <stdexcept>

namespace vamlor::test::core::packed_diff {
namespace {

using acc::AccountingDB;
using acc::BooksChange;
using acc::CollectionChange;
using js::List;
using js::Record;
using js::Value;
using namespace Qt::StringLiterals;

QString journalKey() { return AccountingDB::kJournal(); }
QString plainKey() { return AccountingDB::kExpenses(); }
// Upload deltas carry the entity and not the store key, so twinDelta needs this to recognise which
// of the two keys a delta belongs to.
QString entityOfKey(const QString &key) { return acc::accEntityOf(key); }

// Defined on both keys (definitions outlive the store's resets).
const QString kTwinIndex = u"packedTwin.accountsAndRef"_s;

// Gives the index keys of a record: the account of each line plus its ref, as long as they are
// text. A line that isn't a map reads as an empty map and adds nothing, and a null ref is skipped.
// A sale posted twice to 1000 with ref INV-2 gives just 1000 and INV-2.
QStringList twinIndexKeys(const Record &r)
{
    QStringList out;
    for (const Value &line : r.value("lines"_L1).toArray())
        if (const Value a = line.toMap().value("account"_L1); a.isString())
            out.append(a.toString());
    if (const Value ref = r.value("ref"_L1); ref.isString())
        out.append(ref.toString());
    // Debit and credit may draw the same account; without this such a record would hand the index
    // the same key twice.
    out.removeDuplicates();
    return out;
}

// The round trip through CBOR bytes gives a value that is equal but shares no data with the
// original. The disk uses it so that rows behave as if freshly read, and the tests use it to hand
// back records whose equality shows in their contents alone.
Value deepCopy(const Value &v) { return Value::fromCbor(v.toCbor()); }
Record deepCopyRecord(const Record &r) { return deepCopy(Value(r)).toMap(); }

QString diagOf(const Value &v) { return v.toDiagnosticNotation(); }

// The id as a row of the database would hold it: text, so the number 5 and the text "5" name the
// same row. A record whose id is missing or null has no row id.
std::optional<QString> rowIdOf(const Record &r)
{
    const Value id = r.value("id"_L1);
    if (id.isUndefined() || id.isNull())
        return std::nullopt;
    return js::jsStr(id);
}

// The local database as far as the books need it: rows written row by row
// as the changes describe them (or the whole list when a change says so),
// made durable on commit, read back as fresh data. A commit can be told to
// fail, as a full disk makes it.
class TwinDisk final : public acc::AccPersistence
{
public:
    // Notes the change for the comparison, then applies it to the rows. Inside an operation it
    // lands in the pending copy, which a failed commit throws away; outside one it is durable at
    // once.
    void listWritten(const CollectionChange &change) override
    {
        writes.append(change);
        applyTo(open_ ? pending_ : committed_, change);
    }
    // Writes of whole maps are dropped, so they appear neither in the writes compared nor in the
    // rows.
    void mapWritten(const QString &, const Record &) override {}
    void beginOperation() override
    {
        // The operation works on a copy of the committed rows. They stay untouched until the
        // commit swaps the copy in, so undoing needs nothing more than dropping it.
        pending_ = committed_;
        open_ = true;
    }
    void commitOperation() override
    {
        // Cleared before the failure check, so that after a failed commit later writes go to the
        // committed rows again and not into an abandoned copy.
        open_ = false;
        // Reading the flag also resets it: one request fails one commit, and the next one goes
        // through. The exception thrown here reaches the tests as an AccError from the store.
        if (std::exchange(failNextCommit, false)) {
            pending_.clear();
            throw std::runtime_error("the disk is full");
        }
        committed_ = std::exchange(pending_, {});
    }
    void rollbackOperation() override
    {
        open_ = false;
        pending_.clear();
    }
    std::optional<List> storedList(const QString &key) override { return rows(key); }
    // Records the delta and reports it as queued under a running name, twin1 for the first. The
    // two callbacks are ignored, so this disk never confirms or rejects a delta.
    SendResult sendDelta(const QString &entity, const QList<SyncUpsert> &upserts, const QStringList &deletes,
                         DeltaDone, DeltaRejected) override
    {
        deltas.append({entity, upserts, deletes});
        return queuedAsOne(QStringLiteral("twin%1").arg(deltas.size()), upserts, deletes);
    }
    // With this and the next two answers the store sees no upload in flight and nothing queued,
    // whatever was sent before. The answers are the same for both keys.
    bool hasInFlight() const override { return false; }
    bool hasQueuedWrites() const override { return false; }
    QSet<QString> queuedEntities(const QString &) const override { return {}; }

    // The committed rows of the key, as a fresh read gives them.
    List rows(const QString &key) const { return deepCopy(committed_.value(key)).toArray(); }
    // Start-up: the rows the books are loaded from.
    void setRows(const QString &key, const List &rows) { committed_.insert(key, deepCopy(rows).toArray()); }

    // One call of sendDelta as it was received; twinDelta turns it into a comparable value.
    struct Delta
    {
        QString entity;
        QList<SyncUpsert> upserts;
        QStringList deletes;
    };
    // Writes and deltas of both keys are gathered in the same lists and not cleared between steps.
    // effectsOn remembers the sizes before an operation to find what that operation added.
    QList<CollectionChange> writes;
    QList<Delta> deltas;
    bool failNextCommit = false;

private:
    // Row by row as the local database does it: a known id keeps its place
    // and takes the new data, new ones go before or after all others.
    static void applyTo(QHash<QString, List> &db, const CollectionChange &change)
    {
        List &rows = db[change.key];
        // A whole list replaces the rows of the key outright; changed records, removals and
        // position in the same change are then not looked at.
        if (change.wholeList) {
            rows = deepCopy(change.list).toArray();
            return;
        }
        // New records are set aside until the known ones have been updated, so that they go in as
        // one block and keep their order among themselves.
        List fresh;
        for (const Value &v : change.changedRecords) {
            const Record r = deepCopyRecord(v.toMap());
            // A record without an id matches no row and is skipped here. Such records reach the
            // disk through a whole-list change.
            const std::optional<QString> id = rowIdOf(r);
            if (!id)
                continue;
            bool found = false;
            // The search stops at the first row with the id, which is overwritten in place; a
            // later row with the same id would keep its data.
            for (qsizetype i = 0; i < rows.size() && !found; ++i) {
                if (rowIdOf(rows.at(i).toMap()) == id) {
                    rows[i] = r;
                    found = true;
                }
            }
            if (!found)
                fresh.append(r);
        }
        if (change.newAtFront) {
            // Walking backwards keeps the order: with fresh [a, b] and rows [x], b goes in first,
            // then a, giving [a, b, x]. Walking forwards would give [b, a, x].
            for (qsizetype i = fresh.size() - 1; i >= 0; --i)
                rows.prepend(fresh.at(i));
        } else {
            for (const Value &v : fresh)
                rows.append(v);
        }
        // Removals come last, so an id that is both changed and removed in one change ends up
        // gone. Each pass drops all rows with that id, while rows without an id differ from any
        // text and are kept.
        for (const QString &id : change.removedIds) {
            List kept;
            for (const Value &v : rows)
                if (rowIdOf(v.toMap()) != id)
                    kept.append(v);
            rows = kept;
        }
    }

    bool open_ = false;
    // The committed rows per key are what a restart would load; the pending ones mean something
    // just while an operation is open.
    QHash<QString, List> committed_;
    QHash<QString, List> pending_;
};

// ---- what is compared --------------------------------------------------------------

// Labelled values; two keys behave alike when their entries are equal one
// by one (values compared strictly: 5 is not 5.0 nor "5", map keys in order).
using TwinEntries = QList<std::pair<QString, Value>>;

// Walks both lists side by side and describes the first difference, or gives nothing when they
// match. With 3 journal entries against 4 plain ones that agree so far, the fourth is reported as
// lacking in the journal.
std::optional<std::string> firstTwinDifference(const TwinEntries &journal, const TwinEntries &plain)
{
    const qsizetype n = std::max(journal.size(), plain.size());
    for (qsizetype i = 0; i < n; ++i) {
        if (i >= journal.size())
            return "the journal lacks \"" + plain.at(i).first.toStdString() + "\"";
        if (i >= plain.size())
            return "the plain collection lacks \"" + journal.at(i).first.toStdString() + "\"";
        const auto &[jl, jv] = journal.at(i);
        const auto &[pl, pv] = plain.at(i);
        // Labels are checked before values: once they differ, the two lists are out of step and
        // comparing their values would mislead.
        if (jl != pl)
            return "\"" + jl.toStdString() + "\" against \"" + pl.toStdString() + "\"";
        if (jv != pv)
            return jl.toStdString() + "\n  journal: " + diagOf(jv).toStdString() +
                   "\n  plain:   " + diagOf(pv).toStdString();
    }
    return std::nullopt;
}

// Turns texts into a comparable list. Where the order carries no meaning the texts are sorted
// first, since lists compare element by element.
List textList(QStringList texts, bool anyOrder)
{
    if (anyOrder)
        texts.sort();
    List out;
    for (const QString &t : std::as_const(texts))
        out.append(t);
    return out;
}

// Replaces the name of the key under test by a placeholder, so the same change on both keys reads
// alike. Another key keeps its own name, which makes a write that went to the wrong collection
// show up as a difference.
QString keyName(const QString &seen, const QString &key) { return seen == key ? u"<key>"_s : seen; }

// Breaks one reported change into labelled entries, so that a failure names the field that differs
// and not just the change.
void addTwinChange(TwinEntries &out, const QString &label, const CollectionChange &c, const QString &key)
{
    out.append({label + u" key"_s, keyName(c.key, key)});
    out.append({label + u" changedIds"_s, textList(c.changedIds, false)});
    out.append({label + u" changedRecords"_s, c.changedRecords});
    // Removed ids are deleted as a set; their order follows a hash table.
    out.append({label + u" removedIds (any order)"_s, textList(c.removedIds, true)});
    out.append({label + u" trimmedIds (any order)"_s, textList(c.trimmedIds, true)});
    // Records compare with their keys in order, so the ids are sorted before the earlier versions
    // go into one. Otherwise the container's own order would decide whether two equal sets match.
    QStringList previousIds = c.previous.keys();
    previousIds.sort();
    Record previous;
    for (const QString &id : std::as_const(previousIds))
        previous.insert(id, c.previous.value(id));
    out.append({label + u" previous"_s, previous});
    out.append({label + u" wholeList"_s, c.wholeList});
    out.append({label + u" localOnly"_s, c.localOnly});
    // Where new rows go matters only to a row-by-row write that has some.
    if (!c.wholeList && !c.changedRecords.isEmpty())
        out.append({label + u" newAtFront"_s, c.newAtFront});
    if (c.wholeList)
        out.append({label + u" list"_s, c.list});
}

// What the page listeners are told, as one comparable value. Collection keys and both id sets are
// sorted first, because the order they come out in says nothing about the books.
Value twinBooksChange(const BooksChange &c, const QString &key)
{
    Record out;
    QStringList keys = c.collections.keys();
    keys.sort();
    for (const QString &k : std::as_const(keys)) {
        const BooksChange::Ids &ids = c.collections.value(k);
        Record r;
        r.insert(u"changed"_s, textList(QStringList(ids.changed.cbegin(), ids.changed.cend()), true));
        r.insert(u"removed"_s, textList(QStringList(ids.removed.cbegin(), ids.removed.cend()), true));
        out.insert(keyName(k, key), r);
    }
    out.insert(u"settings"_s, c.settings);
    out.insert(u"counters"_s, c.counters);
    out.insert(u"fromServer"_s, c.fromServer);
    return out;
}

// The upload as one comparable value. The upserts stay in the order sent, and their JSON is
// compared beside the record, so two equal records serialised differently still count as a
// difference.
Value twinDelta(const TwinDisk::Delta &d, const QString &key)
{
    Record out;
    out.insert(u"entity"_s, d.entity == entityOfKey(key) ? u"<entity>"_s : d.entity);
    List upserts;
    for (const auto &u : d.upserts) {
        Record r;
        r.insert(u"record"_s, u.record);
        r.insert(u"base"_s, u.base);
        r.insert(u"json"_s, u.json);
        upserts.append(r);
    }
    out.insert(u"upserts"_s, upserts);
    out.insert(u"deletes (any order)"_s, textList(d.deletes, true));
    return out;
}

// Keeps "not found" apart from a record that was found but is empty.
Value orNone(const std::optional<Record> &r) { return r ? Value(*r) : Value(u"<none>"_s); }

// Pharmacy ids to ask for: the three forms twinEntry gives (7, 8 and the text "7"), then undefined
// and null for records that lack one, and 9, which twinEntry never gives.
QList<Value> twinPidProbes() { return {Value(7), Value(8), Value(u"7"_s), Value(), Value(nullptr), Value(9)}; }

// Ids to look up after a step. The range je1 to je24 matches the small set in twinRandomId, so
// those are also asked for once they are no longer stored; if that range grows, this one must
// follow. Numbers, their text twins, null, undefined and empty text try how strictly ids are
// matched.
QList<Value> twinIdProbes(const List &stored)
{
    QList<Value> out;
    for (int n = 1; n <= 24; ++n)
        out.append(u"je%1"_s.arg(n));
    out += {Value(5), Value(u"5"_s), Value(6), Value(u"6"_s), Value(5.0), Value(u"absent"_s), Value(nullptr),
            Value(), Value(u""_s)};
    // Stored ids are added as they are, including undefined for records without one, so
    // near-unique ids are looked up too.
    for (const Value &v : stored)
        out.append(v.toMap().value("id"_L1));
    return out;
}

// Upload marks are asked for by text id, so "5" and "6" stand for the number and the text form
// alike. The fixed range also covers ids just removed, whose marks would be missed if only stored
// records were asked about.
QStringList twinMarkProbes(const List &stored)
{
    QStringList out;
    for (int n = 1; n <= 24; ++n)
        out.append(u"je%1"_s.arg(n));
    out += {u"5"_s, u"6"_s};
    for (const Value &v : stored)
        if (const auto id = rowIdOf(v.toMap()))
            out.append(*id);
    return out;
}

// Index keys to ask for: the accounts and refs that twinEntry can produce, and two texts it never
// produces, "9999" and the empty one, for the case without a match. New accounts or refs in the
// generator need adding here as well.
QStringList twinLookupProbes()
{
    QStringList out{u"1000"_s, u"1100"_s, u"1200"_s, u"2000"_s, u"4000"_s, u"5000"_s, u"9999"_s, u""_s};
    for (int n = 1; n <= 6; ++n)
        out.append(u"INV-%1"_s.arg(n));
    return out;
}

// ---- the records -----------------------------------------------------------------------

const QStringList &twinAccounts()
{
    static const QStringList a{u"1000"_s, u"1100"_s, u"1200"_s, u"2000"_s, u"4000"_s, u"5000"_s};
    return a;
}

const QStringList &twinDescriptions()
{
    static const QStringList d{u"قيد بيع نقدي"_s, u"شراء أدوية من المورد"_s, u"مصروف كهرباء الصيدلية"_s,
                               u"تسوية جرد آخر الشهر"_s, u"مرتجع مبيعات للعميل"_s};
    return d;
}

const QStringList &twinTypes()
{
    static const QStringList t{u"sale"_s, u"purchase"_s, u"expense"_s, u"manual"_s, u"sale_return"_s};
    return t;
}

using TwinRng = std::mt19937;

// A number from 0 to n - 1, or 0 without drawing when n is not positive. Callers must therefore
// rule out an empty list before using it as an index. The plain remainder gives the same numbers
// with every standard library, which the standard's distributions don't promise.
quint32 below(TwinRng &r, qsizetype n) { return n <= 0 ? 0 : quint32(r() % quint32(n)); }

// Whether this draw makes an odd shape (a repeated id, a record without
// one): `oddness` in percent. Collections that hold one take the store's
// long ways, clean ones its short ways; a sequence should see both.
bool oddDraw(TwinRng &r, int oddness) { return int(below(r, 100)) < oddness; }

// Ids: near-unique ones, or (odd draws) a small set that repeats often and
// numbers beside the same digits as text.
Value twinRandomId(TwinRng &r, int oddness)
{
    // The usual ids run from je1000 to je1000999 and so never meet the small set je1 to je24.
    if (!oddDraw(r, oddness))
        return u"je%1"_s.arg(1000 + below(r, 1000000));
    // Eight of the fourteen values pick from je1 to je24, five give the numeric forms below, and
    // the last gives je1 once more.
    const quint32 k = below(r, 14);
    if (k < 8)
        return u"je%1"_s.arg(1 + below(r, 24));
    switch (k) {
    case 8: return Value(5);
    case 9: return Value(u"5"_s);
    case 10: return Value(6);
    case 11: return Value(u"6"_s);
    case 12: return Value(5.0);
    default: return Value(u"je1"_s);
    }
}

// The same id in its other type: 5 becomes "5" and "6" becomes 6. Text that isn't a number gets a
// suffix, je3 to je3x, so it names another record. A double, null or missing id becomes je1.
Value flippedId(const Value &id)
{
    if (id.isInteger())
        return js::jsStr(id);
    if (id.isString()) {
        bool numeric = false;
        const qint64 n = id.toString().toLongLong(&numeric);
        return numeric ? Value(n) : Value(id.toString() + u"x"_s);
    }
    return Value(u"je1"_s);
}

// Debit and credit carry the same amount: in one of four cases a whole 10 to 90, otherwise 0.01 to
// 500.00. The amounts are doubles while the zero sides are integers, so both number types occur in
// the same field.
List twinLines(TwinRng &r)
{
    // A balanced pair, sometimes a third line; amounts to the cent, now and
    // then a whole amount held as a double.
    const double amount = below(r, 4) == 0 ? double(10 * (1 + below(r, 9))) : (1 + below(r, 50000)) / 100.0;
    const QString debit = twinAccounts().at(below(r, twinAccounts().size()));
    const QString credit = twinAccounts().at(below(r, twinAccounts().size()));
    List lines;
    Record d;
    d.insert(u"account"_s, debit);
    d.insert(u"debit"_s, amount);
    d.insert(u"credit"_s, 0);
    lines.append(d);
    Record c;
    c.insert(u"account"_s, credit);
    c.insert(u"debit"_s, 0);
    c.insert(u"credit"_s, amount);
    lines.append(c);
    if (below(r, 4) == 0) {
        Record z;
        z.insert(u"account"_s, u"1200"_s);
        z.insert(u"debit"_s, 0);
        z.insert(u"credit"_s, 0);
        lines.append(z);
    }
    return lines;
}

// A journal entry; `id` undefined makes one without id. `clean`: JSON values
// only (rows read from the database), else it may hold absent-key markers.
Record twinEntry(TwinRng &r, const Value &id, bool clean)
{
    // Builds the usual entry first and then, for about one in five, applies one odd change. Fields
    // go in a fixed order, which matters because records with the same fields in another order
    // count as different.
    Record e;
    if (!id.isUndefined())
        e.insert(u"id"_s, id);
    // Seven of ten entries belong to pharmacy 7, two to pharmacy 8, and one holds 7 as text.
    const quint32 p = below(r, 10);
    e.insert(u"pharmacyId"_s, p < 7 ? Value(7) : p < 9 ? Value(8) : Value(u"7"_s));
    // Seven days with ten hours each give 70 different dates, so equal dates are common in a long
    // sequence and the newest-first lists must also agree on how ties are ordered.
    e.insert(u"date"_s, u"2025-03-0%1T0%2:15:00.000Z"_s.arg(1 + below(r, 7)).arg(below(r, 10)));
    if (below(r, 8) != 0)
        e.insert(u"ref"_s, u"INV-%1"_s.arg(1 + below(r, 6)));
    e.insert(u"type"_s, twinTypes().at(below(r, twinTypes().size())));
    e.insert(u"description"_s, twinDescriptions().at(below(r, twinDescriptions().size())));
    e.insert(u"lines"_s, twinLines(r));
    // Four of five entries are finished here.
    if (below(r, 5) != 0)
        return e;
    // The odd ones.
    switch (below(r, 7)) {
    case 0:
        e.remove(u"pharmacyId"_s);
        break;
    case 1:
        e.remove(u"lines"_s);
        break;
    case 2: {
        Record by;
        by.insert(u"name"_s, u"سارة"_s);
        by.insert(u"shift"_s, qint64(below(r, 3)));
        Record meta;
        meta.insert(u"by"_s, by);
        List tags;
        tags.append(u"مراجعة"_s);
        tags.append(Value(nullptr));
        meta.insert(u"tags"_s, tags);
        // Numbers a text or double form would not keep exactly.
        meta.insert(u"serial"_s, qint64(9007199254740993));
        // The serial is 2^53 + 1, which as a double would turn into 9007199254740992. The ratio is
        // 0.30000000000000004, not 0.3, and the tiny value is the smallest a double can hold, so
        // any rounding on the way shows as a difference.
        meta.insert(u"ratio"_s, 0.1 + 0.2);
        meta.insert(u"tiny"_s, 5e-324);
        e.insert(u"meta"_s, meta);
        break;
    }
    // The ref is present but null: twinIndexKeys skips it, yet the record differs from one that
    // has no ref at all.
    case 3:
        e.insert(u"ref"_s, Value(nullptr));
        break;
    case 4:
        if (clean)
            e.insert(u"approved"_s, true);
        else
            e.insert(u"note"_s, js::jsUndefined());
        break;
    // Lines that aren't maps, beside valid ones. Index and storage have to carry them along
    // without losing their place.
    case 5: {
        List lines = e.value("lines"_L1).toArray();
        lines.append(u"سطر غير صالح"_s);
        lines.append(clean ? Value(nullptr) : js::jsUndefined());
        e.insert(u"lines"_s, lines);
        break;
    }
    // Nothing but the id, or an entirely empty record when there is none.
    default: {
        Record bare;
        if (!id.isUndefined())
            bare.insert(u"id"_s, id);
        e = bare;
        break;
    }
    }
    return e;
}

// A changed version (sometimes equal after all: a field removed that is not
// there).
Record twinEdited(Record e, TwinRng &r)
{
    // One of six edits; some may leave the record equal, such as a note it already has or a ref it
    // never had. Callers must not count on a difference.
    switch (below(r, 6)) {
    case 0: {
        List lines = e.value("lines"_L1).toArray();
        // The lines may be missing or may not be maps after the odd changes in twinEntry, so their
        // shape is checked first. Both sides rise by 1.25, which keeps a balanced pair balanced.
        if (lines.size() >= 2 && lines.at(0).isMap() && lines.at(1).isMap()) {
            Record d = lines.at(0).toMap();
            Record c = lines.at(1).toMap();
            d.insert(u"debit"_s, js::nb(d.value("debit"_L1)) + 1.25);
            c.insert(u"credit"_s, js::nb(c.value("credit"_L1)) + 1.25);
            lines[0] = d;
            lines[1] = c;
            e.insert(u"lines"_s, lines);
        } else {
            e.insert(u"lines"_s, twinLines(r));
        }
        break;
    }
    case 1:
        e.insert(u"description"_s, twinDescriptions().at(below(r, twinDescriptions().size())));
        break;
    case 2:
        e.insert(u"note"_s, u"تمت المراجعة"_s);
        break;
    case 3:
        e.remove(u"ref"_s);
        break;
    case 4: {
        // Same entries, other order: a different record.
        Record reversed;
        // Walks from the end to the start: the iterator begins past the last field, so it steps
        // back before it is read.
        for (auto it = e.cend(); it != e.cbegin();) {
            --it;
            reversed.insert(it.key(), it.value());
        }
        e = reversed;
        break;
    }
    default: {
        Record meta;
        meta.insert(u"editedBy"_s, u"أحمد"_s);
        meta.insert(u"round"_s, qint64(below(r, 3)));
        e.insert(u"meta"_s, meta);
        break;
    }
    }
    return e;
}

// Changed and changed back: equal, with data of its own.
Record changedAndBack(Record e)
{
    // Adding a field makes this copy let go of the data it shares with the stored record, and
    // removing it restores the contents. Afterwards only a comparison of contents can tell that
    // nothing changed.
    e.insert(u"__tmp"_s, 1);
    e.remove(u"__tmp"_s);
    return e;
}

// ---- the fixture -----------------------------------------------------------------------

class PackedTwin : public CoreStoreTest
{
protected:
    void SetUp() override
    {
        CoreStoreTest::SetUp();
        // The store gets a bare pointer; the disk is a member of the fixture and so outlives the
        // use the store makes of it during a test.
        db().persistence = &disk;
        db().onCommitted = [this](const BooksChange &c) { commits.append(c); };
        db().pharmacyId = 7;
        db().remoteEnabled = true;
        // stateOf asks both keys for this index by name, so both need it before the first step.
        for (const QString &key : {journalKey(), plainKey()})
            db().accDefineIndex(key, kTwinIndex, twinIndexKeys);
    }
    void TearDown() override
    {
        // The callback writes into a member of this fixture, so it is detached before the base
        // class takes the store down.
        db().onCommitted = nullptr;
        CoreStoreTest::TearDown();
    }

    using TwinOp = std::function<QString(const QString &key)>;

    // Runs the operation on one key and gathers what it did.
    TwinEntries effectsOn(const QString &key, const TwinOp &op)
    {
        // The lists hold the effects of all earlier steps, and the journal's run comes before the
        // plain one. These starting sizes mark off this run's part, and the labels count from
        // them, so both runs begin at 0.
        const qsizetype w0 = disk.writes.size(), c0 = commits.size(), d0 = disk.deltas.size();
        QString outcome;
        // An exception becomes part of the outcome instead of ending the test. Both collections
        // then have to fail with the same message, and their state is still compared afterwards.
        try {
            outcome = op(key);
        } catch (const acc::AccError &e) {
            outcome = u"AccError: "_s + e.message;
        } catch (const std::exception &e) {
            outcome = u"exception: "_s + QString::fromUtf8(e.what());
        }
        TwinEntries out;
        out.append({u"outcome"_s, outcome});
        out.append({u"writes"_s, qint64(disk.writes.size() - w0)});
        for (qsizetype i = w0; i < disk.writes.size(); ++i)
            addTwinChange(out, u"write %1"_s.arg(i - w0), disk.writes.at(i), key);
        for (qsizetype i = c0; i < commits.size(); ++i)
            out.append({u"books change %1"_s.arg(i - c0), twinBooksChange(commits.at(i), key)});
        for (qsizetype i = d0; i < disk.deltas.size(); ++i)
            out.append({u"delta %1"_s.arg(i - d0), twinDelta(disk.deltas.at(i), key)});
        return out;
    }

    // Everything the store shows of the key.
    TwinEntries stateOf(const QString &key)
    {
        // The full list comes first, since later probes are built from it: if the two lists
        // differ, that is reported before any label that merely follows from it.
        TwinEntries out;
        const List all = db().accReadAll(key);
        out.append({u"accReadAll"_s, all});
        for (const Value &pid : twinPidProbes())
            out.append({u"recordsOf "_s + diagOf(pid), db().recordsOf(key, pid)});
        for (const Value &pid : {Value(7), Value(8)}) {
            // The journal's own getter gives newest first, while the expenses are sorted here by
            // descending date. Both sides then stand in the same order, ties included, or the step
            // fails.
            const List byDate = key == journalKey()
                                    ? db().getJournalEntries(pid)
                                    : acc::sorted(db().getExpenses(pid), [](const Value &a, const Value &b) {
                                          return acc::compareDateDesc(a, b, u"date"_s);
                                      });
            out.append({u"newest first "_s + diagOf(pid), byDate});
        }
        for (const Value &id : twinIdProbes(all))
            out.append({u"findById "_s + diagOf(id), orNone(db().findById(key, id))});
        for (const QString &text : twinLookupProbes()) {
            out.append({u"accLookup "_s + text, db().accLookup(key, kTwinIndex, text)});
            out.append({u"accLookupCount "_s + text, qint64(db().accLookupCount(key, kTwinIndex, text))});
        }
        for (qsizetype i = 0; i < all.size(); ++i)
            out.append({u"syncJsonOf stored %1"_s.arg(i), db().syncJsonOf(key, all.at(i).toMap())});
        // Records from an earlier read may since have been changed or removed. Asking for their
        // JSON shows whether the store answers for the record handed in or for what it holds now.
        const List old = earlier.value(key);
        for (qsizetype i = 0; i < old.size(); ++i)
            out.append({u"syncJsonOf earlier read %1"_s.arg(i), db().syncJsonOf(key, old.at(i).toMap())});
        // An edited copy has the id of a stored record but other contents; the equal copy has the
        // same contents but none of its data.
        if (!all.isEmpty()) {
            Record edited = all.first().toMap();
            edited.insert(u"note"_s, u"نسخة معدلة"_s);
            out.append({u"syncJsonOf edited copy"_s, db().syncJsonOf(key, edited)});
            out.append({u"syncJsonOf equal copy"_s, db().syncJsonOf(key, deepCopyRecord(all.last().toMap()))});
        }
        // A missing stamp is kept apart from a stamp of 0.
        out.append({u"stamp"_s, db().lastLocalWriteMs.contains(key) ? Value(db().lastLocalWriteMs.value(key))
                                                                   : Value(u"<none>"_s)});
        out.append({u"hasUnsyncedChanges"_s, db().hasUnsyncedChanges(key)});
        for (const QString &id : twinMarkProbes(all)) {
            const std::optional<acc::UploadMark> m = db().uploadMarkOf(key, id);
            if (!m) {
                out.append({u"mark "_s + id, u"<none>"_s});
                continue;
            }
            // `made` numbers the marks of all keys together: not compared.
            Record r;
            r.insert(u"key"_s, keyName(m->key, key));
            r.insert(u"id"_s, m->id);
            r.insert(u"pid"_s, m->pid);
            // A mark without a base compares as null, so it differs from one whose base is an
            // empty record.
            r.insert(u"base"_s, m->base ? Value(*m->base) : Value(nullptr));
            r.insert(u"deleted"_s, m->deleted);
            r.insert(u"held"_s, m->held);
            out.append({u"mark "_s + id, r});
        }
        out.append({u"rows on disk"_s, disk.rows(key)});
        return out;
    }

    // The same operation on both keys; false (with a failure) at the first
    // difference.
    bool twinStep(const TwinOp &op, const QString &label)
    {
        // Runs the operation on the journal and then on the plain collection. Both must start from
        // equal books, so a caller has to stop at the first false. What the operation did is
        // compared before the state, since that lies closer to the cause.
        const TwinEntries ej = effectsOn(journalKey(), op);
        const TwinEntries ep = effectsOn(plainKey(), op);
        if (const auto d = firstTwinDifference(ej, ep)) {
            ADD_FAILURE() << label.toStdString() << " (" << ep.first().second.toString().toStdString()
                          << "): what the operation did differs: " << *d;
            return false;
        }
        if (const auto d = firstTwinDifference(stateOf(journalKey()), stateOf(plainKey()))) {
            ADD_FAILURE() << label.toStdString() << " (" << ep.first().second.toString().toStdString()
                          << "): the collections differ afterwards: " << *d;
            return false;
        }
        // What a restart loads is what the books hold (a restart, like the
        // return after a failed operation, reads pharmacy ids kept as
        // numeric text as numbers).
        for (const QString &key : {journalKey(), plainKey()}) {
            // Both sides are normalised, so a pharmacy id held as "7" on one side and 7 on the
            // other is no difference here. stateOf has already compared the two collections
            // without this leniency.
            const List rows = AccountingDB::withNormalisedPids(disk.rows(key));
            const List books = AccountingDB::withNormalisedPids(db().accReadAll(key));
            if (rows != books) {
                qsizetype i = 0;
                // Stops at the first unequal pair or at the end of the shorter list. In the second
                // case the longer list's next element is shown against an undefined value.
                while (i < rows.size() && i < books.size() && rows.at(i) == books.at(i))
                    ++i;
                ADD_FAILURE() << label.toStdString() << " (" << ep.first().second.toString().toStdString()
                              << "): the rows of " << key.toStdString() << " differ from the books at " << i
                              << " (" << rows.size() << " rows, " << books.size() << " records)\n  row:    "
                              << diagOf(rows.at(i)).toStdString() << "\n  record: " << diagOf(books.at(i)).toStdString();
                return false;
            }
        }
        return true;
    }

    // ---- random steps (the same draws give the same step on equal books) ----

    QString prependStep(const QString &key, TwinRng &r)
    {
        // On a usual draw the id comes from twinRandomId. On an odd one it repeats a stored id two
        // times in three, and otherwise, or when the books are empty, the record goes in without
        // an id.
        const List all = db().accReadAll(key);
        Value id;
        if (!oddDraw(r, oddness))
            id = twinRandomId(r, oddness);
        else if (below(r, 3) != 0 && !all.isEmpty())
            id = all.at(below(r, all.size())).toMap().value("id"_L1);
        db().accPrepend(key, twinEntry(r, id, false));
        return u"prepend "_s + diagOf(id);
    }

    QString replaceStep(const QString &key, TwinRng &r)
    {
        const List all = db().accReadAll(key);
        // Twelve equally likely ways: 0 to 2 and 6 to 9 are the special ones below, 3 to 5 an
        // ordinary edit, 10 an id that isn't stored and 11 no id. Empty books leave just the
        // absent ones.
        const quint32 k = below(r, 12);
        Record rec;
        QString how;
        if (all.isEmpty() || k >= 10) {
            rec = twinEntry(r, k == 11 ? Value() : Value(u"absent%1"_s.arg(below(r, 3))), false);
            how = u"absent"_s;
        } else {
            const Record stored = all.at(below(r, all.size())).toMap();
            switch (k) {
            case 0:
                rec = stored, how = u"as read"_s;
                break;
            case 1:
                // With a repeated id the lookup may give another record than the one picked, so
                // this is not the same as handing back what was read.
                rec = db().findById(key, stored.value("id"_L1)).value_or(stored), how = u"as found"_s;
                break;
            case 2:
                rec = deepCopyRecord(stored), how = u"equal copy"_s;
                break;
            case 6:
                rec = changedAndBack(stored), how = u"changed and put back"_s;
                break;
            case 7:
                rec = stored, how = u"id as number or text"_s;
                rec.insert(u"id"_s, flippedId(stored.value("id"_L1)));
                break;
            case 8: {
                const List old = earlier.value(key);
                // A record read some steps ago may be out of date or already removed. If no read
                // was kept, the stored record is used.
                rec = old.isEmpty() ? stored : old.at(below(r, old.size())).toMap();
                how = u"from an earlier read"_s;
                break;
            }
            case 9:
                rec = twinEdited(stored, r), how = u"changed, with an absent-key marker"_s;
                rec.insert(u"gone"_s, js::jsUndefined());
                break;
            default:
                rec = twinEdited(stored, r), how = u"changed"_s;
                break;
            }
        }
        // The answer goes into the step's text, which effectsOn compares, so a different return
        // value fails the step even when the books end up alike.
        const bool ok = db().accReplace(key, rec);
        return u"replace %1 %2 -> %3"_s.arg(how, diagOf(rec.value("id"_L1)), ok ? u"true"_s : u"false"_s);
    }

    QString removeStep(const QString &key, TwinRng &r)
    {
        const List all = db().accReadAll(key);
        const auto idAt = [&all](qsizetype i) { return all.at(i).toMap().value("id"_L1); };
        Value id;
        // Picks the position or kind of id: 0 the first, 1 the last, 2 and 3 any, 4 the other type
        // of a stored id, 5 a repeated one, 6 an unknown one, 7 null, 8 undefined, 9 a newly drawn
        // one. Empty books get the unknown id.
        const quint32 k = below(r, 10);
        if (all.isEmpty() || k == 6) {
            id = u"gone"_s;
        } else if (k == 0) {
            id = idAt(0);
        } else if (k == 1) {
            id = idAt(all.size() - 1);
        } else if (k <= 3) {
            id = idAt(below(r, all.size()));
        } else if (k == 4) {
            id = flippedId(idAt(below(r, all.size())));
        } else if (k == 5) {
            // An id the collection holds twice, if any.
            QSet<QString> seen;
            // Chosen before the search, so it stands when no id occurs twice. The search compares
            // ids as text, so 5 and "5" count as a repeat.
            id = idAt(below(r, all.size()));
            for (const Value &v : all) {
                const auto t = rowIdOf(v.toMap());
                if (t && seen.contains(*t)) {
                    id = v.toMap().value("id"_L1);
                    break;
                }
                if (t)
                    seen.insert(*t);
            }
        } else if (k == 7) {
            id = Value(nullptr);
        } else if (k == 8) {
            id = Value();
        } else {
            id = twinRandomId(r, oddness);
        }
        const bool ok = db().accRemove(key, id);
        return u"remove %1 -> %2"_s.arg(diagOf(id), ok ? u"true"_s : u"false"_s);
    }

    void editList(List &l, TwinRng &r)
    {
        // One of 24 edits. 12 and 13 create repeated or missing ids and turn into a plain edit
        // unless an odd draw allows them, which keeps mostly plain sequences plain.
        quint32 k = below(r, 24);
        // The edits that make odd shapes, only on odd draws.
        if ((k == 12 || k == 13) && !oddDraw(r, oddness))
            k = 8;
        const qsizetype n = l.size();
        const auto at = [&r, n] { return qsizetype(below(r, n)); };
        // An empty list can take nothing but an insertion. Past this block there is at least one
        // record, so the positions drawn below are valid.
        if (n == 0 || k < 4) {
            const Value id = oddDraw(r, oddness / 3) ? Value() : twinRandomId(r, oddness);
            const Record e = twinEntry(r, id, false);
            const quint32 where = below(r, 3);
            if (where == 0 || n == 0)
                l.prepend(e);
            else if (where == 1)
                l.append(e);
            else
                l.insert(at(), e);
            return;
        }
        switch (k) {
        case 4:
        case 5: { // move one
            const qsizetype from = at();
            const Value moved = l.at(from);
            l.removeAt(from);
            // The list is one shorter by now, and the + 1 makes the place after its last record
            // possible too.
            l.insert(qsizetype(below(r, l.size() + 1)), moved);
            break;
        }
        case 6:
        case 7:
            l.removeAt(at());
            break;
        case 8:
        case 9:
        case 10: {
            const qsizetype i = at();
            l[i] = twinEdited(l.at(i).toMap(), r);
            break;
        }
        case 11: {
            const qsizetype i = at();
            l[i] = deepCopyRecord(l.at(i).toMap());
            break;
        }
        case 12: { // the same record twice
            const qsizetype i = at();
            const qsizetype to = qsizetype(below(r, n + 1));
            // The second one either shares its data with the first or is an equal copy, so a
            // repeat can't be recognised by shared data alone.
            l.insert(to, below(r, 2) ? l.at(i) : deepCopy(l.at(i)));
            break;
        }
        case 13: {
            const qsizetype to = qsizetype(below(r, n + 1));
            l.insert(to, twinEntry(r, Value(), false));
            break;
        }
        case 14: {
            // Both positions may be the same, which leaves the list as it was.
            const qsizetype i = at(), j = at();
            const Value a = l.at(i);
            l[i] = l.at(j);
            l[j] = a;
            break;
        }
        case 15: {
            const qsizetype i = at();
            l[i] = changedAndBack(l.at(i).toMap());
            break;
        }
        case 16: {
            const qsizetype i = at();
            Record e = l.at(i).toMap();
            // For a list write this is not a simple edit: je3 becomes je3x, so one id disappears
            // and another arrives, while 5 and "5" still name the same row.
            e.insert(u"id"_s, flippedId(e.value("id"_L1)));
            l[i] = e;
            break;
        }
        case 17:
            if (below(r, 2))
                l.removeFirst();
            else
                l.removeLast();
            break;
        case 18: {
            const qsizetype i = at();
            // Same id and place, but entirely new contents.
            l[i] = twinEntry(r, l.at(i).toMap().value("id"_L1), false);
            break;
        }
        case 19: {
            const qsizetype i = at();
            Record e = l.at(i).toMap();
            e.insert(u"draft"_s, js::jsUndefined());
            l[i] = e;
            break;
        }
        case 20: {
            List reversed;
            for (qsizetype i = n - 1; i >= 0; --i)
                reversed.append(l.at(i));
            l = reversed;
            break;
        }
        case 21:
            // Emptying the list is held to one in four of these draws, because the steps after it
            // have little left to work on.
            if (below(r, 4) == 0)
                l = List();
            break;
        default:
            break; // handed back as read
        }
    }

    QString writeStep(const QString &key, TwinRng &r, bool mayBeRefused)
    {
        // Writing an earlier read back undoes what came since: records added later are missing
        // from it and removed ones return. The store has to work out those differences from the
        // list alone.
        const bool fromEarlier = below(r, 5) == 0 && earlier.contains(key);
        List l = fromEarlier ? earlier.value(key) : db().accReadAll(key);
        const quint32 edits = 1 + below(r, 3);
        for (quint32 e = 0; e < edits; ++e)
            editList(l, r);
        // Now and then a text is put among the records, which the store may refuse with
        // invalid_argument. The step then carries on, and twinStep compares what the refusal left
        // behind. mixedStep turns this off, so it doesn't occur inside its operations.
        const bool refused = mayBeRefused && below(r, 40) == 0;
        if (refused)
            l.insert(qsizetype(below(r, l.size() + 1)), u"ليس سجلا"_s);
        const bool local = below(r, 4) == 0;
        QString what = u"%1 of %2 (%3 edits)"_s.arg(local ? u"accWriteAllLocal"_s : u"accWriteAll"_s,
                                                     fromEarlier ? u"an earlier read"_s : u"a fresh read"_s)
                           .arg(edits);
        try {
            if (local)
                db().accWriteAllLocal(key, l);
            else
                db().accWriteAll(key, l);
        } catch (const std::invalid_argument &) {
            what += u" refused"_s;
        }
        return what;
    }

    // The three operations on a single record, equally likely, as against writeStep, which hands
    // over the whole list.
    QString fastStep(const QString &key, TwinRng &r)
    {
        switch (below(r, 3)) {
        case 0: return prependStep(key, r);
        case 1: return replaceStep(key, r);
        default: return removeStep(key, r);
        }
    }

    // The step used inside operations and server scopes: one in four writes the whole list, and
    // none contains a text among its records.
    QString mixedStep(const QString &key, TwinRng &r)
    {
        return below(r, 4) == 0 ? writeStep(key, r, false) : fastStep(key, r);
    }

    QString loadStep(const QString &key, TwinRng &r)
    {
        List rows;
        // Three kinds of start-up: the rows as they are, the same rows with 1 to 20 more, or 5 to
        // 24 new rows in place of the old ones.
        const quint32 k = below(r, 3);
        if (k == 0) {
            rows = disk.rows(key); // a restart over the same books
        } else {
            if (k == 1)
                rows = disk.rows(key);
            else
                rows = List();
            const quint32 more = (k == 1 ? 1 : 5) + below(r, 20);
            for (quint32 i = 0; i < more; ++i) {
                const Value id = oddDraw(r, oddness / 3) ? Value() : twinRandomId(r, oddness);
                const qsizetype to = qsizetype(below(r, rows.size() + 1));
                // Made clean, since a row read from a database can't hold an absent-key marker.
                rows.insert(to, twinEntry(r, id, true));
            }
        }
        // The rows go to the disk before the store loads them; otherwise twinStep would find the
        // books holding records that the disk lacks. Reading them back gives the store data it
        // doesn't share with the disk.
        disk.setRows(key, rows);
        db().accLoadLocal(key, disk.rows(key));
        // A list read before the load is not handed back after it.
        earlier.remove(key);
        return u"accLoadLocal %1 rows"_s.arg(rows.size());
    }

    QString randomStep(const QString &key, TwinRng &r)
    {
        // The limits below are running totals in percent: 18 prepend, 16 replace, 14 remove, 18
        // write a list, 2 tidy, 4 keep a read, 6 write as the server, 6 fail a commit, 3 throw, 5
        // nest, 5 load and 3 turn the event loop.
        const quint32 kind = below(r, 100);
        if (kind < 18)
            return prependStep(key, r);
        if (kind < 34)
            return replaceStep(key, r);
        if (kind < 48)
            return removeStep(key, r);
        if (kind < 66)
            return writeStep(key, r, true);
        if (kind < 68) {
            // Every id once, none without: the collection is plain again.
            List tidy;
            QSet<QString> seen;
            for (const Value &v : db().accReadAll(key)) {
                const auto id = rowIdOf(v.toMap());
                // The first record with an id is kept and later ones with the same id text are
                // dropped.
                if (id && !seen.contains(*id)) {
                    seen.insert(*id);
                    tidy.append(v);
                }
            }
            db().accWriteAll(key, tidy);
            return u"tidied"_s;
        }
        if (kind < 72) {
            // Kept per key, because the two lists share no data even though they are equal. Later
            // steps use it for old records and old lists.
            earlier.insert(key, db().accReadAll(key));
            return u"read kept for later"_s;
        }
        QStringList parts;
        const quint32 count = 1 + below(r, 3);
        if (kind < 78) {
            // Lasts to the end of this block, so the parts below all run as writes from the
            // server.
            AccountingDB::ServerWrites server(db());
            for (quint32 i = 0; i < count; ++i)
                parts << mixedStep(key, r);
            return u"server writes: "_s + parts.join(u"; "_s);
        }
        if (kind < 84) {
            // Set before the operation begins. The commit happens when op goes out of scope, still
            // inside the try, so its failure is caught here and the parts already done stay in the
            // text.
            disk.failNextCommit = true;
            try {
                AccountingDB::Operation op(db());
                for (quint32 i = 0; i < count; ++i)
                    parts << mixedStep(key, r);
            } catch (const acc::AccError &e) {
                parts << u"failed: "_s + e.message;
            }
            disk.failNextCommit = false; // an operation that wrote nothing commits nothing
            return u"failing commit: "_s + parts.join(u"; "_s);
        }
        if (kind < 87) {
            try {
                // The exception leaves while the operation is open, so it ends without reaching a
                // normal commit. The check of rows against books in twinStep then shows whether
                // both were put back.
                AccountingDB::Operation op(db());
                for (quint32 i = 0; i < count; ++i)
                    parts << mixedStep(key, r);
                throw std::runtime_error("stopped half way");
            } catch (const std::runtime_error &) {
                parts << u"thrown"_s;
            }
            return u"operation left by an exception: "_s + parts.join(u"; "_s);
        }
        if (kind < 92) {
            {
                // Writes before, inside and after the inner operation, so that work still follows
                // once the inner one has ended.
                AccountingDB::Operation outer(db());
                parts << mixedStep(key, r);
                {
                    AccountingDB::Operation inner(db());
                    for (quint32 i = 0; i < count; ++i)
                        parts << mixedStep(key, r);
                }
                parts << mixedStep(key, r);
            }
            return u"nested operations: "_s + parts.join(u"; "_s);
        }
        if (kind < 97)
            return loadStep(key, r);
        // Lets whatever waits in the event loop run now; its effects are gathered like those of
        // any other step.
        QCoreApplication::processEvents();
        return u"event loop turn"_s;
    }

    // The sequence tests set this per case. Odd shapes then range from rare at 4 to frequent at
    // 50.
    int oddness = 30; // percent of draws that make odd shapes
    TwinDisk disk;
    QList<BooksChange> commits;
    QHash<QString, List> earlier; // per key: a list read some steps ago
};

// ---- a long random sequence ---------------------------------------------------------

struct TwinSeedCase
{
    const char *name;
    quint32 seed;
    int steps;
    int oddness;
};

class PackedTwinSequence : public PackedTwin, public ::testing::WithParamInterface<TwinSeedCase>
{};

TEST_P(PackedTwinSequence, EveryStepLeavesJournalAndPlainCollectionAlike)
{
    // This generator does nothing but hand out one seed per step, so the number of draws a step
    // makes doesn't shift the steps after it.
    TwinRng rng(GetParam().seed);
    oddness = GetParam().oddness;
    for (int step = 0; step < GetParam().steps; ++step) {
        const quint32 stepSeed = rng();
        // Time moves one second per step and stands still between the two runs of a step, so the
        // stamps of both keys can be compared exactly.
        clock.setMs(kNowMs + step * 1000);
        const TwinOp op = [this, stepSeed](const QString &key) {
            // Started anew for each key. One generator shared by both runs would give the plain
            // collection other draws than the journal.
            TwinRng r(stepSeed);
            return randomStep(key, r);
        };
        // After a difference the books are no longer equal, and each later step would fail as a
        // consequence.
        if (!twinStep(op, u"step %1"_s.arg(step)))
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Store, PackedTwinSequence,
                         ::testing::Values(TwinSeedCase{"mostly_plain", 1, 400, 4},
                                           TwinSeedCase{"some_odd_shapes", 20260315, 400, 15},
                                           TwinSeedCase{"many_odd_shapes", 777, 300, 50}),
                         vamlor::test::CaseName());

// ---- hand-written cases ------------------------------------------------------------------

// Stored before each case (newest first): je1..je4, 5 as a number, "6" as text.
List twinBase()
{
    // The positions matter to the cases below: 0 je1, 1 je2, 2 je3, 3 the number 5, 4 the text
    // "6", 5 je4. The fixed seed gives both keys the same contents.
    List l;
    TwinRng r(42);
    for (const Value &id : {Value(u"je1"_s), Value(u"je2"_s), Value(u"je3"_s), Value(5), Value(u"6"_s),
                            Value(u"je4"_s)}) {
        Record e = twinEntry(r, id, true);
        e.insert(u"pharmacyId"_s, 7);
        l.append(e);
    }
    return l;
}

struct TwinCase
{
    const char *name;
    // A plain function pointer, so a case can't capture anything and has to take the key, store
    // and disk it is given. The text it returns is compared between the two runs.
    QString (*run)(const QString &key, AccountingDB &db, TwinDisk &disk);
};

Record twinStored(AccountingDB &db, const QString &key, qsizetype i) { return db.accReadAll(key).at(i).toMap(); }

Record twinFresh(const Value &id)
{
    // The seed is the same on every call, so two fresh records with different ids differ in
    // nothing but the id.
    TwinRng r(7);
    Record e = twinEntry(r, id, true);
    e.insert(u"pharmacyId"_s, 7);
    return e;
}

QString boolText(bool b) { return b ? u"true"_s : u"false"_s; }

// Reads the list, lets the caller change it and writes it back whole, so the store sees the result
// and not which edit led to it.
QString writeEdited(AccountingDB &db, const QString &key, void (*edit)(List &), bool local = false)
{
    List l = db.accReadAll(key);
    edit(l);
    if (local)
        db.accWriteAllLocal(key, l);
    else
        db.accWriteAll(key, l);
    return u"written"_s;
}

const TwinCase kTwinCases[] = {
    {"prepend_new_id", [](const QString &k, AccountingDB &db, TwinDisk &) -> QString {
         db.accPrepend(k, twinFresh(u"je9"_s));
         return u""_s;
     }},
    {"prepend_repeated_id", [](const QString &k, AccountingDB &db, TwinDisk &) -> QString {
         // je3 is already in the base at position 2.
         db.accPrepend(k, twinFresh(u"je3"_s));
         db.accPrepend(k, twinFresh(u"je10"_s)); // after the repeat
         return u""_s;
     }},
    {"prepend_without_id", [](const QString &k, AccountingDB &db, TwinDisk &) -> QString {
         // The removal by id has to cope with a record at the front that has none.
         db.accPrepend(k, twinFresh(Value()));
         return boolText(db.accRemove(k, u"je2"_s));
     }},
    {"prepend_number_beside_text", [](const QString &k, AccountingDB &db, TwinDisk &) -> QString {
         // The base holds 5 as a number. Removing by number and then by text shows which of the
         // two each call takes.
         db.accPrepend(k, twinFresh(u"5"_s));
         return boolText(db.accRemove(k, 5)) + boolText(db.accRemove(k, u"5"_s));
     }},
    {"replace_as_read", [](const QString &k, AccountingDB &db, TwinDisk &) -> QString {
         return boolText(db.accReplace(k, twinStored(db, k, 2)));
     }},
    {"replace_equal_copy", [](const QString &k, AccountingDB &db, TwinDisk &) -> QString {
         return boolText(db.accReplace(k, deepCopyRecord(twinStored(db, k, 2))));
     }},
    {"replace_changed", [](const QString &k, AccountingDB &db, TwinDisk &) -> QString {
         Record e = twinStored(db, k, 2);
         e.insert(u"description"_s, u"قيد معدل"_s);
         e.insert(u"gone"_s, js::jsUndefined());
         return boolText(db.accReplace(k, e));
     }},
    {"replace_changed_and_put_back", [](const QString &k, AccountingDB &db, TwinDisk &) -> QString {
         return boolText(db.accReplace(k, changedAndBack(twinStored(db, k, 0))));
     }},
    {"replace_absent", [](const QString &k, AccountingDB &db, TwinDisk &) -> QString {
         return boolText(db.accReplace(k, twinFresh(u"je77"_s))) + boolText(db.accReplace(k, twinFresh(Value())));
     }},
    {"replace_number_given_as_text", [](const QString &k, AccountingDB &db, TwinDisk &) -> QString {
         Record e = twinStored(db, k, 3);
         e.insert(u"id"_s, u"5"_s);
         e.insert(u"note"_s, u"نص"_s);
         // First the text "5" is tried against the stored number, then the number itself; both
         // answers go into the result.
         const bool asText = db.accReplace(k, e);
         e.insert(u"id"_s, 5);
         return boolText(asText) + boolText(db.accReplace(k, e));
     }},
    {"replace_text_given_as_number", [](const QString &k, AccountingDB &db, TwinDisk &) -> QString {
         Record e = twinStored(db, k, 4);
         e.insert(u"id"_s, 6);
         e.insert(u"note"_s, u"رقم"_s);
         return boolText(db.accReplace(k, e));
     }},
    {"replace_after_middle_removal", [](const QString &k, AccountingDB &db, TwinDisk &) -> QString {
         // With je2 gone the rest moves up: position 3 is now "6" and position 4 is je4. Replacing
         // both shows whether the store still finds records behind a gap.
         const bool removed = db.accRemove(k, u"je2"_s);
         Record e = twinStored(db, k, 3);
         e.insert(u"note"_s, u"بعد الحذف"_s);
         return boolText(removed) + boolText(db.accReplace(k, e)) + boolText(db.accReplace(k, twinStored(db, k, 4)));
     }},
    {"remove_front_middle_back", [](const QString &k, AccountingDB &db, TwinDisk &) -> QString {
         return boolText(db.accRemove(k, u"je1"_s)) + boolText(db.accRemove(k, u"je3"_s)) +
                boolText(db.accRemove(k, u"je4"_s));
     }},
    {"remove_absent_and_mistyped", [](const QString &k, AccountingDB &db, TwinDisk &) -> QString {
         // No id here is stored in just this form: je99 is unknown, the base has 5 as a number and
         // "6" as text, and the last two are null and undefined.
         return boolText(db.accRemove(k, u"je99"_s)) + boolText(db.accRemove(k, u"5"_s)) +
                boolText(db.accRemove(k, 6)) + boolText(db.accRemove(k, Value(nullptr))) +
                boolText(db.accRemove(k, Value()));
     }},
    {"remove_repeated_id", [](const QString &k, AccountingDB &db, TwinDisk &) -> QString {
         List l = db.accReadAll(k);
         l.append(twinFresh(u"je2"_s));
         db.accWriteAll(k, l);
         // The second answer tells whether the first call removed one of the two records or both.
         return boolText(db.accRemove(k, u"je2"_s)) + boolText(db.accRemove(k, u"je2"_s));
     }},
    {"write_unchanged", [](const QString &k, AccountingDB &db, TwinDisk &) -> QString {
         return writeEdited(db, k, [](List &) {});
     }},
    {"write_reordered", [](const QString &k, AccountingDB &db, TwinDisk &) -> QString {
         return writeEdited(db, k, [](List &l) {
             const Value first = l.at(0);
             l.removeAt(0);
             l.append(first);
         });
     }},
    {"write_added_front_back_middle", [](const QString &k, AccountingDB &db, TwinDisk &) -> QString {
         writeEdited(db, k, [](List &l) { l.prepend(twinFresh(u"je20"_s)); });
         writeEdited(db, k, [](List &l) { l.append(twinFresh(u"je21"_s)); });
         // By now je20 is in front, so position 3 is that of je3 and je22 goes in between je2 and
         // je3.
         return writeEdited(db, k, [](List &l) { l.insert(3, twinFresh(u"je22"_s)); });
     }},
    {"write_removed_and_changed", [](const QString &k, AccountingDB &db, TwinDisk &) -> QString {
         return writeEdited(db, k, [](List &l) {
             l.removeAt(1);
             // After je2 is taken out, position 3 holds the record with the text id "6". One write
             // thus carries a removal and a change behind it.
             Record e = l.at(3).toMap();
             e.insert(u"ref"_s, u"INV-9"_s);
             l[3] = e;
         });
     }},
    {"write_equal_copies", [](const QString &k, AccountingDB &db, TwinDisk &) -> QString {
         return writeEdited(db, k, [](List &l) {
             for (qsizetype i = 0; i < l.size(); ++i)
                 l[i] = deepCopy(l.at(i));
         });
     }},
    {"write_duplicate_then_without_id", [](const QString &k, AccountingDB &db, TwinDisk &) -> QString {
         // Puts "6" in a second time at position 2. The next write adds a record without an id,
         // and the single-record calls after that work on a list with both odd shapes.
         writeEdited(db, k, [](List &l) { l.insert(2, l.at(4)); });
         writeEdited(db, k, [](List &l) { l.insert(1, twinFresh(Value())); });
         db.accPrepend(k, twinFresh(u"je30"_s));
         return boolText(db.accReplace(k, twinFresh(u"je1"_s)));
     }},
    {"write_local_from_server", [](const QString &k, AccountingDB &db, TwinDisk &) -> QString {
         return writeEdited(db, k, [](List &l) { l.prepend(twinFresh(u"je40"_s)); }, true);
     }},
    {"server_writes_scope", [](const QString &k, AccountingDB &db, TwinDisk &) -> QString {
         AccountingDB::ServerWrites server(db);
         db.accPrepend(k, twinFresh(u"je50"_s));
         // With je50 in front, position 1 is je1.
         Record e = twinStored(db, k, 1);
         e.insert(u"note"_s, u"من الخادم"_s);
         return boolText(db.accReplace(k, e)) + boolText(db.accRemove(k, u"je3"_s));
     }},
    {"loaded_then_written", [](const QString &k, AccountingDB &db, TwinDisk &disk) -> QString {
         List rows = disk.rows(k);
         rows.insert(2, twinFresh(Value()));
         disk.setRows(k, rows);
         db.accLoadLocal(k, disk.rows(k));
         db.accPrepend(k, twinFresh(u"je60"_s));
         // The row without an id sits at position 2 after loading and at 3 after the prepend, so
         // position 4 is je3.
         Record e = twinStored(db, k, 4);
         e.insert(u"note"_s, u"بعد التحميل"_s);
         return boolText(db.accReplace(k, e)) + boolText(db.accRemove(k, u"je4"_s));
     }},
    {"loaded_clean_then_fast_writes", [](const QString &k, AccountingDB &db, TwinDisk &disk) -> QString {
         db.accLoadLocal(k, disk.rows(k));
         db.accPrepend(k, twinFresh(u"je61"_s));
         // Six loaded rows and one new record make seven; position 6 is the last, je4.
         Record e = twinStored(db, k, 6);
         e.insert(u"note"_s, u"آخر قيد"_s);
         return boolText(db.accReplace(k, e)) + boolText(db.accRemove(k, u"je2"_s));
     }},
    {"failed_commit", [](const QString &k, AccountingDB &db, TwinDisk &disk) -> QString {
         disk.failNextCommit = true;
         // The commit runs as op leaves this block, so the failure arrives only after all three
         // writes have been made.
         try {
             AccountingDB::Operation op(db);
             db.accPrepend(k, twinFresh(u"je70"_s));
             db.accRemove(k, u"je2"_s);
             writeEdited(db, k, [](List &l) { l.append(twinFresh(u"je71"_s)); });
         } catch (const acc::AccError &e) {
             // The books are back as stored: work goes on from there.
             db.accPrepend(k, twinFresh(u"je72"_s));
             return e.message;
         }
         return u"committed"_s;
     }},
    {"nested_operations", [](const QString &k, AccountingDB &db, TwinDisk &) -> QString {
         AccountingDB::Operation outer(db);
         db.accPrepend(k, twinFresh(u"je80"_s));
         {
             AccountingDB::Operation inner(db);
             db.accRemove(k, u"je1"_s);
             // je80 is in front and je1 is gone, so position 2 is je3.
             Record e = twinStored(db, k, 2);
             e.insert(u"note"_s, u"داخلية"_s);
             db.accReplace(k, e);
         }
         return writeEdited(db, k, [](List &l) { l.removeLast(); });
     }},
};

class PackedTwinCases : public PackedTwin, public ::testing::WithParamInterface<TwinCase>
{};

TEST_P(PackedTwinCases, JournalBehavesAsThePlainCollection)
{
    const TwinCase &c = GetParam();
    // The base goes through twinStep too, so a case starts only when both collections are known to
    // agree.
    ASSERT_TRUE(twinStep([this](const QString &key) -> QString {
        db().accWriteAll(key, twinBase());
        return u"base"_s;
    }, u"base"_s));
    ASSERT_TRUE(twinStep([this, &c](const QString &key) { return c.run(key, db(), disk); }, QString::fromUtf8(c.name)));
    // And what follows still agrees: a read list handed back, one add.
    ASSERT_TRUE(twinStep([this](const QString &key) -> QString {
        db().accWriteAll(key, db().accReadAll(key));
        db().accPrepend(key, twinFresh(u"je90"_s));
        return u"after"_s;
    }, u"after"_s));
}

INSTANTIATE_TEST_SUITE_P(Store, PackedTwinCases, ::testing::ValuesIn(kTwinCases), vamlor::test::CaseName());

// ---- both keys in one operation --------------------------------------------------------

TEST_F(PackedTwin, FailedCommitPutsBothCollectionsBack)
{
    ASSERT_TRUE(twinStep([this](const QString &key) -> QString {
        db().accWriteAll(key, twinBase());
        return u"base"_s;
    }, u"base"_s));
    // Read from the journal alone but used for both keys, as the step above has shown their lists
    // to be equal.
    const List before = db().accReadAll(journalKey());
    const qsizetype commitsBefore = commits.size();
    disk.failNextCommit = true;
    const auto both = [this] {
        // Ends with the lambda, so one commit covers the changes to both keys and its failure has
        // to undo both.
        AccountingDB::Operation op(db());
        for (const QString &key : {journalKey(), plainKey()}) {
            db().accPrepend(key, twinFresh(u"je70"_s));
            // Behind the new je70, position 3 is je3. Together with the removal and the list
            // write, each key has seen the four ways of changing it before the commit fails.
            Record e = twinStored(db(), key, 3);
            e.insert(u"note"_s, u"لن يحفظ"_s);
            db().accReplace(key, e);
            db().accRemove(key, u"je1"_s);
            List l = db().accReadAll(key);
            l.append(twinFresh(u"je71"_s));
            db().accWriteAll(key, l);
        }
    };
    EXPECT_THROW(both(), acc::AccError);
    EXPECT_EQ(commits.size(), commitsBefore); // nobody is told of a change that was undone
    EXPECT_EQ(db().accReadAll(journalKey()), before);
    EXPECT_EQ(db().accReadAll(plainKey()), before);
    // The upload marks have to be undone with the records; a mark left behind would stand for a
    // record the books no longer hold.
    EXPECT_FALSE(db().uploadMarkOf(journalKey(), u"je70"_s).has_value());
    EXPECT_FALSE(db().uploadMarkOf(plainKey(), u"je70"_s).has_value());
    // Both go on alike from the stored state.
    ASSERT_TRUE(twinStep([this](const QString &key) -> QString {
        db().accPrepend(key, twinFresh(u"je73"_s));
        // Position 2 is je2 behind je73 and je1, so the record changed here is the one removed in
        // the next line.
        Record e = twinStored(db(), key, 2);
        e.insert(u"note"_s, u"محفوظ"_s);
        return boolText(db().accReplace(key, e)) + boolText(db().accRemove(key, u"je2"_s));
    }, u"after the failure"_s));
}

TEST_F(PackedTwin, OneOperationOverBothKeysTellsEachTheSame)
{
    ASSERT_TRUE(twinStep([this](const QString &key) -> QString {
        db().accWriteAll(key, twinBase());
        return u"base"_s;
    }, u"base"_s));
    const qsizetype w0 = disk.writes.size();
    const qsizetype c0 = commits.size();
    {
        AccountingDB::Operation outer(db());
        for (const QString &key : {journalKey(), plainKey()}) {
            // Ending the inner operation must not report anything yet; the count after the block
            // expects a single report for both keys.
            AccountingDB::Operation inner(db());
            db().accPrepend(key, twinFresh(u"je74"_s));
            db().accRemove(key, 5);
            // je74 is in front and 5 stood further back, so position 2 is je2.
            Record e = twinStored(db(), key, 2);
            e.insert(u"note"_s, u"معا"_s);
            db().accReplace(key, e);
        }
    }
    ASSERT_EQ(commits.size(), c0 + 1);
    const BooksChange &change = commits.last();
    const BooksChange::Ids j = change.collections.value(journalKey());
    const BooksChange::Ids p = change.collections.value(plainKey());
    EXPECT_EQ(j.changed, p.changed);
    EXPECT_EQ(j.removed, p.removed);
    // Changed ids hold both the new and the edited record, and the number 5 appears among the
    // removed as text.
    EXPECT_EQ(j.changed, (QSet<QString>{u"je74"_s, u"je2"_s}));
    EXPECT_EQ(j.removed, QSet<QString>{u"5"_s});
    // The operation mixes the writes of both keys in one list, so they are split before comparing.
    // The labels count the entries gathered so far, not the writes, and thus stay equal as long as
    // both sides grow alike.
    TwinEntries wj, wp;
    for (qsizetype i = w0; i < disk.writes.size(); ++i) {
        const CollectionChange &c = disk.writes.at(i);
        if (c.key == journalKey())
            addTwinChange(wj, u"write %1"_s.arg(wj.size()), c, journalKey());
        else
            addTwinChange(wp, u"write %1"_s.arg(wp.size()), c, plainKey());
    }
    const auto d = firstTwinDifference(wj, wp);
    EXPECT_FALSE(d.has_value()) << d.value_or(std::string());
    const auto s = firstTwinDifference(stateOf(journalKey()), stateOf(plainKey()));
    EXPECT_FALSE(s.has_value()) << s.value_or(std::string());
}

} // namespace
} // namespace vamlor::test::core::packed_diff
