#include "acc/accounting_db.h"
#include "acc/date_range.h"
#include "acc/time_order.h"

#include "acc/acc_collections.h"
#include "acc/server_record_check.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "core/js/json.h"
#include "core/js/packed_fields.h"
#include "core/js/number_text.h"
#include "core/platform/clock.h"
#include "core/platform/random_source.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <vector>

namespace vamlor::acc {

using namespace Qt::StringLiterals;
using js::jsStr;
using js::sharesData;
using Value = js::Value;
using Record = js::Record;
using List = js::List;

namespace {

// The text form of a record id, none when it has none.
std::optional<QString> idTextOf(const js::Record &record)
{
    const js::Value id = record.value("id"_L1);
    if (id.isUndefined() || id.isNull())
        return std::nullopt;
    return jsStr(id);
}

// The values of top-level fields of a map, as packedFields reads them of bytes.
QList<js::Value> fieldValues(const js::Record &record, const QList<QLatin1StringView> &fields)
{
    QList<js::Value> values;
    values.reserve(fields.size());
    for (const QLatin1StringView field : fields)
        values.append(record.value(field));
    return values;
}

QString keyText(const js::Value &key)
{
    return key.isString() ? key.toString() : jsStr(key);
}

// Copies a value the way the store stores it: text keys, map entries holding
// the absent-key marker left out, marker list elements as null, doubles
// through jn when `numbers`. Data that needs no change is returned shared.
js::Value normalised(const js::Value &value, bool numbers, bool &changed);

js::Record normalisedMap(const js::Record &map, bool numbers, bool &changed)
{
    bool any = false;
    for (auto it = map.cbegin(); it != map.cend() && !any; ++it) {
        const js::Value k = it.key();
        const js::Value v = it.value();
        if (!k.isString() || v.isUndefined()) {
            any = true;
            break;
        }
        bool inner = false;
        (void)normalised(v, numbers, inner);
        any = inner;
    }
    if (!any)
        return map;
    changed = true;
    js::Record out;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const js::Value v = it.value();
        if (v.isUndefined())
            continue;
        bool inner = false;
        out.insert(keyText(it.key()), normalised(v, numbers, inner));
    }
    return out;
}

js::Value normalised(const js::Value &value, bool numbers, bool &changed)
{
    if (value.isMap()) {
        bool inner = false;
        js::Record m = normalisedMap(value.toMap(), numbers, inner);
        if (!inner)
            return value;
        changed = true;
        return m;
    }
    if (value.isArray()) {
        const js::List list = value.toArray();
        bool any = false;
        js::List out;
        for (qsizetype i = 0; i < list.size(); ++i) {
            const js::Value e = list.at(i);
            bool inner = false;
            js::Value n = e.isUndefined() ? js::Value(nullptr) : normalised(e, numbers, inner);
            if (e.isUndefined())
                inner = true;
            if (inner && !any) {
                any = true;
                for (qsizetype k = 0; k < i; ++k)
                    out.append(list.at(k));
            }
            if (any)
                out.append(n);
        }
        if (!any)
            return value;
        changed = true;
        return out;
    }
    if (numbers && value.isDouble()) {
        js::Value n = acc::jn(value.toDouble());
        if (n.isInteger()) {
            changed = true;
            return n;
        }
    }
    return value;
}

// Whether a and b are copies of one list or map that neither has changed
// since (see js::sharesData); false says nothing about their values.
bool sameData(const js::Value &a, const js::Value &b)
{
    if (a.isMap() && b.isMap())
        return js::sharesData(a.toMap(), b.toMap());
    if (a.isArray() && b.isArray()) {
        const js::List x = a.toArray();
        const js::List y = b.toArray();
        return !x.isEmpty() && x.constBegin() == y.constBegin();
    }
    return false;
}

// The record with each of its lists cut to the elements that the stored
// version does not hold, as they are, in the same place counted from the
// end (a list grown at its front) or from the start. What the stored
// version held was cleaned and checked when it was written.
js::Record notAsStored(const js::Record &record, const js::Record &stored)
{
    js::Record out = record;
    for (auto it = record.cbegin(); it != record.cend(); ++it) {
        const js::Value now = it.value();
        if (!now.isArray())
            continue;
        const js::Value was = stored.value(it.key());
        if (!was.isArray())
            continue;
        const js::List list = now.toArray();
        const js::List before = was.toArray();
        const qsizetype shift = list.size() - before.size();
        js::List left;
        for (qsizetype i = 0; i < list.size(); ++i) {
            const js::Value e = list.at(i);
            const qsizetype fromEnd = i - shift;
            const bool kept = (fromEnd >= 0 && fromEnd < before.size() && sameData(e, before.at(fromEnd))) ||
                              (i < before.size() && sameData(e, before.at(i)));
            if (!kept)
                left.append(e);
        }
        if (left.size() < list.size())
            out.insert(it.key(), left);
    }
    return out;
}

} // namespace

// ---- values --------------------------------------------------------------------

js::Value jsNums(const js::Value &value)
{
    bool changed = false;
    return normalised(value, true, changed);
}

QByteArray syncJson(const js::Record &record)
{
    return js::toJson(jsNums(record));
}

js::Value clone(const js::Value &value)
{
    bool changed = false;
    return normalised(value, false, changed);
}

js::Record cloneRecord(const js::Record &record)
{
    bool changed = false;
    return normalisedMap(record, false, changed);
}

js::List recordsOfPharmacy(const js::List &records, const js::Value &pharmacyId)
{
    const QString p = pidText(pharmacyId);
    js::List out;
    for (const Value &v : records)
        if (pidText(v.toMap().value("pharmacyId"_L1)) == p)
            out.append(v);
    return out;
}

QString accEntityOf(const QString &key)
{
    if (key == CollectionKeys::kCustomers())
        return u"customers"_s;
    return deltaEntityOf(key).value_or(key);
}

// ---- time ------------------------------------------------------------------------

qint64 nowMs()
{
    return platform::Clock::instance().nowMs();
}

QString iso()
{
    return js::toIsoJs(QDateTime::fromMSecsSinceEpoch(nowMs(), Qt::UTC));
}

DateRange::DateRange(const js::Value &range)
{
    if (!range.isMap())
        return;
    const Value from = range.toMap().value("from"_L1);
    const Value to = range.toMap().value("to"_L1);
    const bool hasFrom = js::truthy(from) && !from.isUndefined();
    const bool hasTo = js::truthy(to) && !to.isUndefined();
    if (!hasFrom && !hasTo)
        return;
    all_ = false;
    if (hasFrom)
        if (const auto f = js::localDayStartMs(jsStr(from)))
            start_ = double(*f);
    if (hasTo)
        if (const auto u = js::localNextDayStartMs(jsStr(to)))
            end_ = double(*u);
}

bool DateRange::contains(const js::Value &date) const
{
    if (all_)
        return true;
    const double t = js::jsTime(date);
    if (std::isnan(t))
        return true;
    // The day `to` lasts until just before the next local midnight, so a
    // record at 23:59:59.500 of that day is inside.
    return !(start_ && t < *start_) && !(end_ && t >= *end_);
}

bool inRange(const js::Value &date, const js::Value &range)
{
    return DateRange(range).contains(date);
}

// ---- sorting -----------------------------------------------------------------------

namespace {
void mergeSort(QList<js::Value> &items, QList<js::Value> &tmp, qsizetype lo, qsizetype hi,
               const Compare &compare)
{
    if (hi - lo < 2)
        return;
    const qsizetype mid = lo + (hi - lo) / 2;
    mergeSort(items, tmp, lo, mid, compare);
    mergeSort(items, tmp, mid, hi, compare);
    qsizetype i = lo, j = mid, k = lo;
    // The left element wins ties, so equal elements keep their order even
    // when the comparator is not a strict ordering (unreadable dates).
    while (i < mid && j < hi)
        tmp[k++] = compare(items[j], items[i]) < 0 ? items[j++] : items[i++];
    while (i < mid)
        tmp[k++] = items[i++];
    while (j < hi)
        tmp[k++] = items[j++];
    for (k = lo; k < hi; ++k)
        items[k] = tmp[k];
}
} // namespace

js::List sorted(const js::List &list, const Compare &compare)
{
    QList<Value> items;
    items.reserve(list.size());
    for (const Value &v : list)
        items.append(v);
    QList<Value> tmp(items.size());
    mergeSort(items, tmp, 0, items.size(), compare);
    js::List out;
    for (const Value &v : items)
        out.append(v);
    return out;
}

QList<qsizetype> stableTimeOrder(const std::vector<double> &times, bool descending)
{
    js::List order;
    for (size_t i = 0; i < times.size(); ++i)
        order.append(qsizetype(i));
    order = sorted(order, [&times, descending](const Value &a, const Value &b) {
        const double ta = times[size_t(a.toInteger())];
        const double tb = times[size_t(b.toInteger())];
        if (std::isnan(ta) || std::isnan(tb) || ta == tb)
            return 0;
        return (descending ? tb < ta : ta < tb) ? -1 : 1;
    });
    QList<qsizetype> out;
    out.reserve(order.size());
    for (const Value &i : order)
        out.append(qsizetype(i.toInteger()));
    return out;
}

int compareDateDesc(const js::Value &a, const js::Value &b, const QString &field)
{
    const double ta = js::jsTime(a.toMap().value(field));
    const double tb = js::jsTime(b.toMap().value(field));
    if (std::isnan(ta) || std::isnan(tb) || ta == tb)
        return 0;
    return tb < ta ? -1 : 1;
}

// ---- identifiers ---------------------------------------------------------------------

namespace {

// The millisecond part of the last id handed out or loaded.
qint64 &lastIdMs()
{
    static qint64 last = 0;
    return last;
}

// The millisecond part of an id of our making (letters, then 13 digits of
// milliseconds, then whatever the kind of id adds); none for other ids.
std::optional<qint64> idMsOf(const QString &id)
{
    constexpr int kMsDigits = 13;
    qsizetype i = 0;
    while (i < id.size() && id.at(i).isLetter() && id.at(i).unicode() < 128)
        ++i;
    if (id.size() - i < kMsDigits)
        return std::nullopt;
    qint64 ms = 0;
    for (qsizetype end = i + kMsDigits; i < end; ++i) {
        const char16_t c = id.at(i).unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        ms = ms * 10 + (c - u'0');
    }
    return ms;
}

} // namespace

qint64 nextIdMs()
{
    // Several records made within one millisecond (an import, a preset list)
    // must not share an id: deletions remove every record with the id. So a
    // burst of work runs the ids ahead of the clock; the books loaded at
    // start-up raise the floor (accLoadLocal), so that a start soon after,
    // or with the clock set back, never makes a stored id again.
    qint64 &last = lastIdMs();
    last = std::max(nowMs(), last + 1);
    return last;
}

QString newId(const QString &prefix)
{
    return prefix + QString::number(nextIdMs());
}

QString newIdRand3(const QString &prefix)
{
    return newId(prefix) + QString::number(platform::RandomSource::instance().bounded(1000));
}

QString newIdBase36(const QString &prefix)
{
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    QString out = newId(prefix);
    for (int i = 0; i < 4; ++i)
        out += QLatin1Char(digits[platform::RandomSource::instance().bounded(36)]);
    return out;
}

// ---- collections ----------------------------------------------------------------------

AccountingDB::Collection *StoreCore::collectionFor(const QString &key)
{
    if (!loadingKeys_.isEmpty() && loadingKeys_.contains(key))
        wholeBooks();
    auto it = collections_.find(key);
    return it == collections_.end() ? nullptr : &it.value();
}

const AccountingDB::Collection *StoreCore::collectionFor(const QString &key) const
{
    if (!loadingKeys_.isEmpty() && loadingKeys_.contains(key))
        wholeBooks();
    auto it = collections_.constFind(key);
    return it == collections_.cend() ? nullptr : &it.value();
}

AccountingDB::List StoreCore::accReadAll(const QString &key) const
{
    // Copy on write makes this a deep copy for the caller at no cost: a
    // change the caller makes detaches from what the store holds.
    const Collection *c = collectionFor(key);
    if (!c)
        return List();
    if (!c->packed)
        return c->list;
    List out;
    for (const QByteArray &row : c->rows)
        out.append(js::unpackRecord(row));
    return out;
}

void StoreCore::accForEach(const QString &key, const std::function<void(const Record &)> &visit) const
{
    const Collection *c = collectionFor(key);
    if (!c)
        return;
    if (c->packed) {
        for (const QByteArray &row : c->rows)
            visit(js::unpackRecord(row));
        return;
    }
    for (const Value &v : c->list)
        visit(v.toMap());
}

void StoreCore::accForEach(const QString &key, const Value &pharmacyId,
                              const std::function<void(const Record &)> &visit) const
{
    if (const Collection *c = collectionFor(key); c && c->packed) {
        // Another pharmacy's records are passed over on their bytes.
        for (const QByteArray &row : c->rows)
            if (js::packedFields(row, {"pharmacyId"_L1}).at(0) == pharmacyId)
                visit(js::unpackRecord(row));
        return;
    }
    accForEach(key, [&](const Record &r) {
        if (r.value("pharmacyId"_L1) == pharmacyId)
            visit(r);
    });
}

void StoreCore::accForEachWhere(const QString &key, const QList<QLatin1StringView> &fields,
                                   const std::function<bool(const QList<Value> &)> &wanted,
                                   const std::function<void(const Record &)> &visit) const
{
    const Collection *c = collectionFor(key);
    if (!c)
        return;
    if (c->packed) {
        for (const QByteArray &row : c->rows)
            if (wanted(js::packedFields(row, fields)))
                visit(js::unpackRecord(row));
        return;
    }
    for (const Value &v : c->list) {
        const Record r = v.toMap();
        if (wanted(fieldValues(r, fields)))
            visit(r);
    }
}

void StoreCore::accForEachFields(const QString &key, const QList<QLatin1StringView> &fields,
                                    const std::function<void(const QList<Value> &)> &visit) const
{
    accForEachWhere(key, fields, [&visit](const QList<Value> &values) {
        visit(values);
        return false; // nothing more of the record is wanted
    }, {});
}

AccountingDB::FieldsSnapshot StoreCore::accFieldsSnapshot(const QString &key,
                                                             const QList<QLatin1StringView> &fields) const
{
    FieldsSnapshot out;
    out.fields_ = fields;
    if (const Collection *c = collectionFor(key)) {
        out.packed_ = c->packed;
        out.rows_ = c->rows;
        out.list_ = c->list;
    }
    return out;
}

QList<js::Value> StoreCore::FieldsSnapshot::fieldsAt(qsizetype i) const
{
    return packed_ ? js::packedFields(rows_.at(i), fields_) : fieldValues(list_.at(i).toMap(), fields_);
}

AccountingDB::Record StoreCore::FieldsSnapshot::recordAt(qsizetype i) const
{
    return packed_ ? js::unpackRecord(rows_.at(i)) : list_.at(i).toMap();
}

void StoreCore::FieldsSnapshot::itemFieldsAt(qsizetype i, QLatin1StringView listKey,
                                             const QList<QLatin1StringView> &itemKeys,
                                             const std::function<void(const QList<Value> &)> &visit) const
{
    if (packed_) {
        js::packedItemFields(rows_.at(i), listKey, itemKeys, visit);
        return;
    }
    const Value items = list_.at(i).toMap().value(listKey);
    if (!items.isArray())
        return;
    for (const Value &item : items.toArray())
        visit(fieldValues(item.toMap(), itemKeys));
}

void StoreCore::FieldsSnapshot::readAt(qsizetype i, js::PackedFields &fields) const
{
    if (packed_) {
        // A walk reads the records in order, each from its own block of the
        // heap: the bytes of one a few places on are asked for now, so that
        // the walk does not wait for memory at every record.
        constexpr qsizetype kAhead = 8;
        if (i + kAhead < rows_.size()) {
            const QByteArray &next = rows_.at(i + kAhead);
            for (qsizetype at = 0; at < next.size(); at += 64)
                __builtin_prefetch(next.constData() + at);
        }
        fields.read(rows_.at(i));
    } else
        fields.hold(js::packRecord(list_.at(i).toMap()));
}

qsizetype StoreCore::accCount(const QString &key) const
{
    const Collection *c = collectionFor(key);
    return c ? sizeOf(*c) : 0;
}

AccountingDB::List StoreCore::recordsOf(const QString &key, const Value &pharmacyId) const
{
    List out;
    accForEach(key, pharmacyId, [&out](const Record &r) { out.append(r); });
    return out;
}

std::optional<AccountingDB::Record> StoreCore::findById(const QString &key, const Value &id) const
{
    const Collection *c = collectionFor(key);
    if (!c || id.isNull() || id.isUndefined())
        return std::nullopt;
    auto it = c->byId.constFind(jsStr(id));
    if (it == c->byId.cend())
        return std::nullopt;
    Record found = recordOf(*c, *it);
    if (found.value("id"_L1) != id)
        return std::nullopt;
    return found;
}

AccountingDB::Record StoreCore::recordOf(const Collection &c, const Slot &slot)
{
    return c.packed ? js::unpackRecord(slot.packed) : slot.record;
}

AccountingDB::Record StoreCore::recordAt(const Collection &c, qsizetype i)
{
    return c.packed ? js::unpackRecord(c.rows.at(i)) : c.list.at(i).toMap();
}

StoreCore::FieldsSnapshot StoreCore::snapshotOf(const Collection &c, const QList<const Slot *> &chosen,
                                                const QList<QLatin1StringView> &fields)
{
    FieldsSnapshot s;
    s.packed_ = c.packed;
    s.fields_ = fields;
    for (const Slot *slot : chosen) {
        if (c.packed)
            s.rows_.append(slot->packed);
        else
            s.list_.append(slot->record);
    }
    return s;
}

qsizetype StoreCore::sizeOf(const Collection &c)
{
    return c.packed ? c.rows.size() : c.list.size();
}

namespace {
AccountingDB::List filterBy(const AccountingDB::List &records, const QString &field, const js::Value &value)
{
    AccountingDB::List out;
    for (const js::Value &v : records)
        if (v.toMap().value(field) == value)
            out.append(v);
    return out;
}
} // namespace

AccountingDB::List StockBook::getStock(const Value &p) const { return recordsOf(kStock(), p); }
AccountingDB::List SalesBook::getSales(const Value &p) const { return recordsOf(kSales(), p); }
AccountingDB::List SalesBook::getSalesReturns(const Value &p) const { return recordsOf(kSalesReturns(), p); }
AccountingDB::List PurchasesBook::getPurchases(const Value &p) const { return recordsOf(kPurchases(), p); }
AccountingDB::List PurchasesBook::getPurchaseReturns(const Value &p) const { return recordsOf(kPurchaseReturns(), p); }
AccountingDB::List PartiesBook::getSuppliers(const Value &p) const { return recordsOf(kSuppliers(), p); }
AccountingDB::List PartiesBook::getCustomers(const Value &p) const { return recordsOf(kCustomers(), p); }
AccountingDB::List JournalBook::getExpenses(const Value &p) const { return recordsOf(kExpenses(), p); }
AccountingDB::List TillBook::getTillSessions(const Value &p) const { return recordsOf(kTill(), p); }
AccountingDB::List JournalBook::getReceiptVouchers(const Value &p) const { return recordsOf(kReceiptVouchers(), p); }
AccountingDB::List JournalBook::getPaymentVouchers(const Value &p) const { return recordsOf(kPaymentVouchers(), p); }
AccountingDB::List PreparationsBook::getNeighbors(const Value &p) const { return recordsOf(kNeighbors(), p); }
AccountingDB::List PreparationsBook::getFormulas(const Value &p) const { return recordsOf(kFormulas(), p); }

AccountingDB::List PartiesBook::getCustomerPayments(const Value &p, const Value &customerId) const
{
    // A customer's documents carry his id as text or as a number, depending
    // on the screen that made them: ids are compared as ids, as the ledger
    // does, so that no payment drops out of what is asked about him.
    List out;
    for (const js::Value &v : recordsOf(kCustomerPayments(), p))
        if (js::sameId(v.toMap().value("customerId"_L1), customerId))
            out.append(v);
    return out;
}

AccountingDB::List PartiesBook::getSupplierPayments(const Value &p, const Value &supplierId) const
{
    return filterBy(recordsOf(kSupplierPayments(), p), u"supplierId"_s, supplierId);
}

// ---- write path ------------------------------------------------------------------------

AccountingDB::Record StoreCore::cleanRecord(const Value &value)
{
    if (!value.isMap())
        throw std::invalid_argument("accounting records must be maps");
    bool changed = false;
    return normalisedMap(value.toMap(), false, changed);
}

QString StoreCore::badNumberMessage(const QString &field)
{
    return u"لم يُحفَظ شيء: قيمة الحقل «%1» ليست رقمًا صالحًا أو تتجاوز الحد المسموح به"_s.arg(field);
}

void StoreCore::refuseBadNumbers(const QString &key, const Record &record)
{
    if (const std::optional<QString> field = ServerRecordCheck::unholdableNumberField(key, record))
        throw AccError(badNumberMessage(*field));
}

void StoreCore::accWriteAll(const QString &key, const List &records)
{
    Operation op(self());
    beginWrite(key);
    finishWrite(storeList(key, records, false));
}

void StoreCore::finishWrite(const CollectionChange &change)
{
    finishWrite(change, QSet<QString>(change.changedIds.cbegin(), change.changedIds.cend()),
                QSet<QString>(change.removedIds.cbegin(), change.removedIds.cend()));
}

void StoreCore::finishWrite(const CollectionChange &change, QSet<QString> changed, QSet<QString> removed)
{
    BooksChange::Ids &ids = opChange_.collections[change.key];
    for (auto [into, from] : {std::pair{&ids.changed, &changed}, std::pair{&ids.removed, &removed}}) {
        if (into->isEmpty())
            *into = std::move(*from);
        else
            into->unite(*from);
    }
    opChange_.fromServer = opChange_.fromServer && change.localOnly;
    if (!change.localOnly)
        lastLocalWriteMs.insert(change.key, nowMs());
    if (persistence) {
        // A stage the operation commits is let go of if the operation fails.
        if (change.staged)
            opStages_.push_back(*change.staged);
        persist([this, &change] { persistence->listWritten(change); });
    }
    if (!change.localOnly)
        self().markChanges(change);
}

namespace {

// Files the record under one lookup (add) or takes it out of it; true when
// the lookup asks to be made again.
bool fileUnder(store::SecondaryIndex &ix, const store::IndexDef &def, const QString &id, const Record &record,
               bool add)
{
    ix.drop(id);
    ix.filedSince += add ? 1 : 0;
    const bool rebuild = ix.wantsRebuild();
    for (const QString &text : def.keysOf(record)) {
        if (add) {
            ix.ids[text].insert(id);
        } else if (auto e = ix.ids.find(text); e != ix.ids.end()) {
            e->remove(id);
            if (e->isEmpty())
                ix.ids.erase(e);
        }
    }
    return rebuild;
}

// Whether a lookup files the record under the same keys before and after a
// change. A lookup of grams compares its codes, which cost no text each.
bool sameKeys(const store::IndexDef &def, const Record &before, const Record &after)
{
    if (def.gramsOf) {
        std::vector<quint64> was, is;
        def.gramsOf(before, was);
        def.gramsOf(after, is);
        return was == is;
    }
    return def.keysOf(before) == def.keysOf(after);
}

// Files a changed record again under each built lookup of its collection;
// true when one of them asks to be made again. A lookup whose keys the change
// leaves as they were holds the record rightly already (it finds records by
// id): a sale changes an item's quantity, not the texts it is found by.
bool refiled(const std::map<QString, store::IndexDef> &defs, store::Collection &c, const QString &id,
             const Record &before, const Record &after)
{
    bool rebuild = false;
    for (auto ix = c.indexes.begin(); ix != c.indexes.end(); ++ix) {
        const auto def = defs.find(ix.key());
        if (def == defs.end())
            continue;
        if (sameKeys(def->second, before, after)) {
            // Counted as written all the same: when the bulk form is made
            // again still follows the writes.
            ++ix->filedSince;
            rebuild = ix->wantsRebuild() || rebuild;
            continue;
        }
        rebuild = fileUnder(*ix, def->second, id, before, false) || rebuild;
        rebuild = fileUnder(*ix, def->second, id, after, true) || rebuild;
    }
    return rebuild;
}

} // namespace

void StoreCore::accPrepend(const QString &key, const Record &record)
{
    Collection *c = collectionFor(key);
    const Record clean = cleanRecord(record);
    refuseBadNumbers(key, clean);
    const std::optional<QString> id = idTextOf(clean);
    // Anything unusual goes the whole-list way, which handles every shape.
    if (!c || c->hasUnindexed || !id || c->byId.contains(*id)) {
        List list = accReadAll(key);
        list.prepend(clean);
        writeWhole(key, list);
        return;
    }
    Operation op(self());
    beginWrite(key);
    CollectionChange change;
    change.key = key;
    change.localOnly = localWriteDepth_ > 0;
    change.newAtFront = true;
    change.changedIds.append(*id);
    change.changedRecords.append(clean);
    if (c->packed) {
        const QByteArray row = js::packRecord(clean);
        c->rows.prepend(row);
        c->byId.insert(*id, Slot{{}, --c->frontSeq, row});
    } else {
        c->list.prepend(clean);
        c->firsts.prepend(clean.constBegin());
        c->byId.insert(*id, Slot{clean, --c->frontSeq, {}});
    }
    indexRecord(key, *c, *id, clean, true);
    // Server data is never cut by a cap, as a whole-list write of it is not.
    const int cap = change.localOnly ? 0 : capOf(key);
    while (cap > 0 && sizeOf(*c) > cap) {
        // The tail is indexed (no unindexed records here), so it has an id.
        const QString cut = idTextOf(recordAt(*c, sizeOf(*c) - 1)).value_or(QString());
        if (c->packed) {
            c->rows.removeLast();
        } else {
            c->firsts.removeLast();
            c->list.removeLast();
        }
        if (auto it = c->byId.find(cut); it != c->byId.end()) {
            indexRecord(key, *c, cut, recordOf(*c, *it), false);
            c->byId.erase(it);
            c->texts.remove(cut);
        }
        change.removedIds.append(cut);
        change.trimmedIds.append(cut);
    }
    change.list = c->list; // a packed collection tells its list only with a whole write
    finishWrite(change);
}

bool StoreCore::accReplace(const QString &key, const Record &record)
{
    Collection *c = collectionFor(key);
    // A record of the books changed in one place keeps the rest of its lists
    // as stored (a till session's movements, a count's lines): only what is
    // not as stored is cleaned and checked, at the cost of the change.
    // (A packed record is decoded anew at every read: nothing of it is shared.)
    const std::optional<QString> givenId = c && !c->packed ? idTextOf(record) : std::nullopt;
    const auto known = givenId ? c->byId.constFind(*givenId) : QHash<QString, Slot>::const_iterator();
    const std::optional<Record> fresh = givenId && known != c->byId.cend()
                                            ? std::optional<Record>(notAsStored(record, recordOf(*c, *known)))
                                            : std::nullopt;
    bool unclean = false;
    if (fresh)
        (void)normalisedMap(*fresh, false, unclean);
    const Record clean = fresh && !unclean ? record : cleanRecord(record);
    const std::optional<QString> id = idTextOf(clean);
    if (!c || !id)
        return false;
    if (!fresh || unclean || ServerRecordCheck::unholdableNumberField(key, *fresh))
        refuseBadNumbers(key, clean);
    auto it = c->byId.find(*id);
    if (it == c->byId.end())
        return c->hasUnindexed && replaceByWalk(key, clean);
    const Record stored = recordOf(*c, *it);
    // The id must match as stored (5 is not "5"), and the first record of
    // the id must be the indexed one.
    if (c->hasUnindexed || stored.value("id"_L1) != clean.value("id"_L1))
        return replaceByWalk(key, clean);
    const qsizetype pos = positionOf(*c, *it);
    if (pos < 0)
        return replaceByWalk(key, clean);

    Operation op(self());
    beginWrite(key);
    CollectionChange change;
    change.key = key;
    change.localOnly = localWriteDepth_ > 0;
    const bool same = stored == clean;
    if (!same) {
        change.changedIds.append(*id);
        change.changedRecords.append(clean);
        change.previous.insert(*id, stored);
    }
    if (c->packed) {
        const QByteArray row = same ? it->packed : js::packRecord(clean);
        c->rows[pos] = row;
        *it = Slot{{}, it->seq, row};
    } else {
        c->list[pos] = clean;
        c->firsts[pos] = clean.constBegin();
        *it = Slot{clean, it->seq, {}};
    }
    if (!same)
        c->texts.remove(*id);
    if (const auto defs = indexDefs_.constFind(key);
        defs != indexDefs_.cend() && refiled(*defs, *c, *id, stored, clean))
        wantRebuild(key);
    change.list = c->list;
    finishWrite(change);
    return true;
}

bool StoreCore::accPrependToList(const QString &key, const Value &id, QLatin1StringView field, const Record &element,
                                 const Record &set)
{
    Collection *c = collectionFor(key);
    const bool plainId = !id.isUndefined() && !id.isNull();
    const auto it = c && plainId && !c->packed && !c->hasUnindexed ? c->byId.find(jsStr(id)) : QHash<QString, Slot>::iterator();
    const bool held = c && plainId && !c->packed && !c->hasUnindexed && it != c->byId.end();
    const qsizetype pos = held ? positionOf(*c, *it) : -1;
    if (pos < 0 || it->record.value("id"_L1) != id || !it->record.value(field).isArray() || set.contains(field) ||
        set.contains("id"_L1)) {
        // Any other shape: the record read, changed and replaced whole.
        std::optional<Record> record = findById(key, id);
        if (!record)
            return false;
        const Value was = record->value(field);
        List list = was.isArray() ? was.toArray() : List();
        list.prepend(element);
        record->insert(field, list);
        for (auto f = set.cbegin(); f != set.cend(); ++f)
            record->insert(f.key(), f.value());
        return accReplace(key, *record);
    }
    const Record cleanElement = cleanRecord(element);
    const Record cleanSet = cleanRecord(set);
    {
        // What the record held was checked when it was written.
        Record fresh = cleanSet;
        fresh.insert(field, List{cleanElement});
        refuseBadNumbers(key, fresh);
    }
    const QString idText = it.key();

    Operation op(self());
    beginWrite(key);
    CollectionChange change;
    change.key = key;
    change.localOnly = localWriteDepth_ > 0;
    change.grownAtFront = field;
    const auto defs = indexDefs_.constFind(key);
    const bool indexed = defs != indexDefs_.cend() && !c->indexes.isEmpty();
    // The version before is kept only for whoever reads it; otherwise the
    // books let go of the record, so that the list, held nowhere else,
    // takes the element where it is instead of being copied whole.
    std::optional<Record> before;
    if (indexed || (!change.localOnly && self().wantsPrevious(key, idText)))
        before = it->record;
    if (before)
        change.previous.insert(idText, *before);
    Record record = std::exchange(it->record, Record());
    c->list[pos] = Value();
    {
        QCborValueRef place = record[field];
        List list = place.toArray();
        place = Value();
        list.prepend(cleanElement);
        place = list;
    }
    for (auto f = cleanSet.cbegin(); f != cleanSet.cend(); ++f)
        record.insert(f.key(), f.value());
    c->list[pos] = record;
    c->firsts[pos] = record.constBegin();
    it->record = record;
    c->texts.remove(idText);
    if (indexed && refiled(*defs, *c, idText, *before, record))
        wantRebuild(key);
    change.changedIds.append(idText);
    change.changedRecords.append(record);
    change.list = c->list;
    finishWrite(change);
    return true;
}

bool StoreCore::accRemove(const QString &key, const Value &id)
{
    Collection *c = collectionFor(key);
    if (!c || id.isUndefined() || id.isNull())
        return c && removeByWalk(key, id);
    const QString idText = jsStr(id);
    auto it = c->byId.find(idText);
    if (it == c->byId.end())
        return c->hasUnindexed && removeByWalk(key, id);
    const Record stored = recordOf(*c, *it);
    if (c->hasUnindexed || stored.value("id"_L1) != id)
        return removeByWalk(key, id);
    const qsizetype pos = positionOf(*c, *it);
    if (pos < 0)
        return removeByWalk(key, id);

    Operation op(self());
    beginWrite(key);
    CollectionChange change;
    change.key = key;
    change.localOnly = localWriteDepth_ > 0;
    change.removedIds.append(idText);
    change.previous.insert(idText, stored);
    indexRecord(key, *c, idText, stored, false);
    c->byId.erase(it);
    c->texts.remove(idText);
    if (c->packed) {
        c->rows.removeAt(pos);
    } else {
        c->firsts.removeAt(pos);
        c->list.removeAt(pos);
    }
    change.list = c->list;
    finishWrite(change);
    return true;
}

qsizetype StoreCore::positionOf(const Collection &c, const Slot &slot)
{
    // Records added at either end and cut at the tail keep their places
    // numbered without gaps, so the place follows from the number. After a
    // removal in the middle the numbers have gaps: then it is searched.
    const qint64 guess = slot.seq - c.frontSeq;
    if (c.packed) {
        // A row and its slot share their bytes, so the data tells the row.
        const char *data = slot.packed.constData();
        if (guess >= 0 && guess < c.rows.size() && c.rows.at(guess).constData() == data)
            return qsizetype(guess);
        for (qsizetype i = 0; i < c.rows.size(); ++i)
            if (c.rows.at(i).constData() == data)
                return i;
        return -1;
    }
    if (guess >= 0 && guess < c.firsts.size() && sharesData(slot.record, c.firsts.at(guess)))
        return qsizetype(guess);
    for (qsizetype i = 0; i < c.firsts.size(); ++i)
        if (sharesData(slot.record, c.firsts.at(i)))
            return i;
    return -1;
}

bool StoreCore::replaceByWalk(const QString &key, const Record &record)
{
    const Value id = record.value("id"_L1);
    List list = accReadAll(key);
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list.at(i).toMap().value("id"_L1) == id) {
            list[i] = record;
            writeWhole(key, list);
            return true;
        }
    }
    return false;
}

bool StoreCore::removeByWalk(const QString &key, const Value &id)
{
    List kept;
    bool found = false;
    for (const Value &v : accReadAll(key)) {
        if (v.toMap().value("id"_L1) == id) {
            found = true;
            continue;
        }
        kept.append(v);
    }
    if (found)
        writeWhole(key, kept);
    return found;
}

void StoreCore::accDefineIndex(const QString &key, const QString &index, IndexKeys keysOf,
                                  QList<QLatin1StringView> reads)
{
    indexDefs_[key].try_emplace(index, IndexDef{std::move(keysOf), std::move(reads), {}});
}

void StoreCore::accDefineGramIndex(const QString &key, const QString &index, IndexKeys keysOf, GramCodes gramsOf)
{
    indexDefs_[key].try_emplace(index, IndexDef{std::move(keysOf), {}, std::move(gramsOf)});
}

void StoreCore::indexRecord(const QString &key, Collection &c, const QString &id, const Record &record,
                               bool add) const
{
    if (c.indexes.isEmpty())
        return;
    const auto defs = indexDefs_.constFind(key);
    if (defs == indexDefs_.cend())
        return;
    for (auto ix = c.indexes.begin(); ix != c.indexes.end(); ++ix) {
        const auto def = defs->find(ix.key());
        if (def == defs->end())
            continue;
        if (fileUnder(*ix, def->second, id, record, add))
            wantRebuild(key);
    }
}

AccountingDB::List StoreCore::accLookup(const QString &key, const QString &index, const QString &text) const
{
    return accLookupWhere(key, index, QStringList{text}, {}, {});
}

AccountingDB::List StoreCore::accLookupWhere(const QString &key, const QString &index, const QString &text,
                                                const QList<QLatin1StringView> &fields,
                                                const std::function<bool(const QList<Value> &)> &wanted) const
{
    return accLookupWhere(key, index, QStringList{text}, fields, wanted);
}

QList<const store::Slot *> StoreCore::slotsUnder(const Collection &c, const SecondaryIndex &ix,
                                                 const QStringList &texts, bool oneTextEach)
{
    QList<const Slot *> hits;
    QSet<const Slot *> seen;
    for (const QString &text : texts) {
        ix.forEachId(text, [&](const QString &id) {
            const auto it = c.byId.constFind(id);
            if (it == c.byId.cend())
                return;
            // A record found under one text is found under it once.
            if (texts.size() > 1 && !oneTextEach) {
                if (seen.contains(&*it))
                    return;
                seen.insert(&*it);
            }
            hits.append(&*it);
        });
    }
    std::sort(hits.begin(), hits.end(), [](const Slot *a, const Slot *b) { return a->seq < b->seq; });
    return hits;
}

AccountingDB::List StoreCore::accLookupWhere(const QString &key, const QString &index, const QStringList &texts,
                                                const QList<QLatin1StringView> &fields,
                                                const std::function<bool(const QList<Value> &)> &wanted) const
{
    List out;
    const Collection *c = collectionFor(key);
    const IndexDef *def = indexDefOf(key, index);
    if (!c || !def)
        return out;
    if (c->hasUnindexed) {
        // Records without an id (or with a repeated one) have no place in
        // the index; such a collection is searched the long way.
        for (qsizetype i = 0; i < sizeOf(*c); ++i) {
            const Record r = recordAt(*c, i);
            const QStringList keys = def->keysOf(r);
            const bool named = std::any_of(texts.cbegin(), texts.cend(),
                                           [&](const QString &t) { return keys.contains(t); });
            if (named && (!wanted || wanted(fieldValues(r, fields))))
                out.append(r);
        }
        return out;
    }
    for (const Slot *slot : slotsUnder(*c, *indexOf(*c, index, *def), texts)) {
        if (!wanted) {
            out.append(recordOf(*c, *slot));
        } else if (c->packed) {
            if (wanted(js::packedFields(slot->packed, fields)))
                out.append(recordOf(*c, *slot));
        } else if (wanted(fieldValues(slot->record, fields))) {
            out.append(slot->record);
        }
    }
    return out;
}

AccountingDB::SecondaryIndex StoreCore::indexRecords(const QHash<QString, Slot> &byId, bool packed,
                                                        const IndexDef &def)
{
    SecondaryIndex ix;
    const bool fieldsOnly = packed && !def.reads.isEmpty();
    auto keysRecord = [&](const Slot &slot) {
        if (!fieldsOnly)
            return packed ? js::unpackRecord(slot.packed) : slot.record;
        // The fields the keys are made of, read without decoding the rest.
        Record r;
        const QList<Value> values = js::packedFields(slot.packed, def.reads);
        for (qsizetype k = 0; k < values.size(); ++k)
            if (!values.at(k).isUndefined())
                r.insert(def.reads.at(k), values.at(k));
        return r;
    };
    std::vector<std::pair<const QString *, const Slot *>> filed;
    filed.reserve(size_t(byId.size()));
    for (auto it = byId.cbegin(); it != byId.cend(); ++it)
        filed.emplace_back(&it.key(), &*it);
    const auto idAt = [&](qsizetype n) { return *filed[size_t(n)].first; };
    if (def.gramsOf) {
        ix.grams = store::GramPostings::build(
            qsizetype(filed.size()), idAt, [&](qsizetype n) { return keysRecord(*filed[size_t(n)].second); },
            def.gramsOf);
        return ix;
    }
    ix.texts = store::TextPostings::build(qsizetype(filed.size()), idAt, [&](qsizetype n) {
        return def.keysOf(keysRecord(*filed[size_t(n)].second));
    });
    return ix;
}

const StoreCore::IndexDef *StoreCore::indexDefOf(const QString &key, const QString &index) const
{
    const auto defs = indexDefs_.constFind(key);
    if (defs == indexDefs_.cend())
        return nullptr;
    const auto def = defs->find(index);
    return def == defs->end() ? nullptr : &def->second;
}

AccountingDB::SecondaryIndex *StoreCore::indexOf(const Collection &c, const QString &index, const IndexDef &def)
{
    // Built on the first lookup, then kept up to date by every write.
    auto ix = c.indexes.find(index);
    if (ix == c.indexes.end())
        ix = c.indexes.insert(index, indexRecords(c.byId, c.packed, def));
    return &*ix;
}

std::shared_ptr<AccountingDB::IndexBuild> StoreCore::accIndexBuild(const QString &key, const QString &index) const
{
    const Collection *c = collectionFor(key);
    const IndexDef *def = indexDefOf(key, index);
    if (!c || c->hasUnindexed || c->indexes.contains(index) || !def)
        return nullptr;
    auto build = std::make_shared<IndexBuild>();
    build->key_ = key;
    build->index_ = index;
    build->packed_ = c->packed;
    build->byId_ = c->byId;
    build->def_ = *def;
    return build;
}

void StoreCore::IndexBuild::build()
{
    built_ = indexRecords(byId_, packed_, def_);
    done_ = true;
}

bool StoreCore::accAdoptIndex(const IndexBuild &build)
{
    const Collection *c = collectionFor(build.key_);
    // Any write since the records were taken gave the collection a table of
    // its own: the index would miss it.
    if (!build.done_ || !c || c->hasUnindexed || c->indexes.contains(build.index_) != build.replaces_
        || !c->byId.isSharedWith(build.byId_) || opDepth_ > 0)
        return false;
    c->indexes.insert(build.index_, build.built_);
    return true;
}

StoreCore::FieldsSnapshot StoreCore::accLookupFields(const QString &key, const QString &index, const QString &text,
                                                     const QList<QLatin1StringView> &fields) const
{
    const Collection *c = collectionFor(key);
    const IndexDef *def = indexDefOf(key, index);
    if (!c || !def)
        return {};
    if (c->hasUnindexed) {
        // The long way, as accLookup takes it, over the records decoded.
        const Collection plain;
        QList<Slot> found;
        for (const Value &v : accLookup(key, index, text))
            found.append(Slot{v.toMap()});
        QList<const Slot *> hits;
        for (const Slot &slot : std::as_const(found))
            hits.append(&slot);
        return snapshotOf(plain, hits, fields);
    }
    return snapshotOf(*c, slotsUnder(*c, *indexOf(*c, index, *def), {text}), fields);
}

qsizetype StoreCore::accLookupCount(const QString &key, const QString &index, const QString &text) const
{
    const Collection *c = collectionFor(key);
    const IndexDef *def = indexDefOf(key, index);
    if (!c || !def)
        return 0;
    if (c->hasUnindexed)
        return accLookup(key, index, text).size();
    return indexOf(*c, index, *def)->countOf(text);
}

AccountingDB::List StoreCore::accLookupEvery(const QString &key, const QString &index, const QStringList &texts) const
{
    List out;
    const Collection *c = collectionFor(key);
    const IndexDef *def = indexDefOf(key, index);
    if (!c || texts.isEmpty() || !def)
        return out;
    if (c->hasUnindexed) {
        // Those found under the first text (the long way) that have the others.
        for (const Value &v : accLookup(key, index, texts.first())) {
            const QStringList keys = def->keysOf(v.toMap());
            if (std::all_of(texts.cbegin(), texts.cend(), [&](const QString &t) { return keys.contains(t); }))
                out.append(v);
        }
        return out;
    }
    QList<const Slot *> hits;
    indexOf(*c, index, *def)->forEachIdUnderAll(texts, [&](const QString &id) {
        if (const auto it = c->byId.constFind(id); it != c->byId.cend())
            hits.append(&*it);
    });
    std::sort(hits.begin(), hits.end(), [](const Slot *a, const Slot *b) { return a->seq < b->seq; });
    for (const Slot *slot : std::as_const(hits))
        out.append(recordOf(*c, *slot));
    return out;
}

qsizetype StoreCore::accLookupEveryCount(const QString &key, const QString &index, const QStringList &texts) const
{
    const Collection *c = collectionFor(key);
    const IndexDef *def = indexDefOf(key, index);
    if (!c || texts.isEmpty() || !def)
        return 0;
    if (c->hasUnindexed)
        return accLookupEvery(key, index, texts).size();
    return indexOf(*c, index, *def)->countUnderAll(texts);
}

void StoreCore::accLoadLocal(const QString &key, const List &records)
{
    if (isPackedKey(key)) {
        QList<js::PackedRecord> packed;
        packed.reserve(records.size());
        for (const Value &v : records) {
            if (!v.isMap())
                throw std::invalid_argument("accounting records must be maps");
            packed.append(js::packedOf(v.toMap()));
        }
        accLoadPacked(key, std::move(packed));
        return;
    }
    ++booksGeneration_;
    ++keyWrites_[key];
    qint64 newestIdMs = 0;
    collections_.insert(key, loadedCollection(records, newestIdMs));
    raiseIdFloor(newestIdMs);
    wantFrontRoom(key, !records.isEmpty());
}

AccountingDB::Collection StoreCore::loadedCollection(const List &records, qint64 &newestIdMs)
{
    // Rows parsed from the local database (or a server's answer) hold only
    // text keys and JSON values, so they are kept as they are: no cleaning
    // copy, no change detection. Start-up time is mostly this loop.
    Collection c;
    c.byId.reserve(records.size());
    c.firsts.reserve(records.size());
    qint64 seq = -1;
    for (const Value &v : records) {
        ++seq;
        if (!v.isMap())
            throw std::invalid_argument("accounting records must be maps");
        const Record m = v.toMap();
        c.firsts.append(m.constBegin());
        fileLoaded(c, idTextOf(m), Slot{m, seq, {}}, newestIdMs);
    }
    c.list = records;
    c.frontSeq = 0;
    c.backSeq = seq;
    return c;
}

void StoreCore::accLoadPacked(const QString &key, QList<js::PackedRecord> records)
{
    ++booksGeneration_;
    ++keyWrites_[key];
    const bool any = !records.isEmpty();
    qint64 newestIdMs = 0;
    collections_.insert(key, loadedPackedCollection(std::move(records), newestIdMs));
    raiseIdFloor(newestIdMs);
    wantFrontRoom(key, any);
}

AccountingDB::Collection StoreCore::loadedPackedCollection(QList<js::PackedRecord> records, qint64 &newestIdMs)
{
    Collection c;
    c.packed = true;
    // The read records go before the lookup is built: at start-up the
    // lookup of a large collection is what the books' memory peaks on.
    const qsizetype count = records.size();
    c.rows.reserve(count);
    std::vector<std::optional<QString>> ids;
    ids.reserve(size_t(count));
    for (js::PackedRecord &r : records) {
        c.rows.append(std::move(r.bytes));
        ids.push_back(std::move(r.idText));
    }
    records = {};
    c.byId.reserve(count);
    for (qsizetype seq = 0; seq < count; ++seq)
        fileLoaded(c, ids[size_t(seq)], Slot{{}, seq, c.rows.at(seq)}, newestIdMs);
    c.frontSeq = 0;
    c.backSeq = count - 1;
    return c;
}

void StoreCore::fileLoaded(Collection &c, const std::optional<QString> &id, Slot slot, qint64 &newestIdMs)
{
    if (!id) {
        c.hasUnindexed = true;
        return;
    }
    // One lookup: a repeated id finds the slot of its first record.
    const qsizetype before = c.byId.size();
    Slot &filed = c.byId[*id];
    if (c.byId.size() == before) {
        c.hasUnindexed = true;
        return;
    }
    filed = std::move(slot);
    if (const std::optional<qint64> ms = idMsOf(*id); ms && *ms > newestIdMs)
        newestIdMs = *ms;
}

void StoreCore::raiseIdFloor(qint64 idMs)
{
    if (idMs > lastIdMs())
        lastIdMs() = idMs;
}

void StoreCore::wantFrontRoom(const QString &key, bool loaded)
{
    // Records are added at the front (accPrepend); the first sale after
    // start-up should not pay for moving the loaded lists.
    if (!loaded || !QCoreApplication::instance())
        return;
    if (roomWanted_.isEmpty())
        QMetaObject::invokeMethod(life_.get(), [this] { makeFrontRoom(); }, Qt::QueuedConnection);
    roomWanted_.insert(key);
}

void StoreCore::makeFrontRoom()
{
    // Taking one place at the front and giving it back leaves the lists
    // with free room there, which later adds only take.
    for (const QString &key : std::exchange(roomWanted_, {})) {
        if (Collection *c = collectionFor(key))
            giveFrontRoom(*c);
    }
}

void StoreCore::giveFrontRoom(Collection &c)
{
    if (sizeOf(c) == 0)
        return;
    if (c.packed) {
        c.rows.prepend(QByteArray());
        c.rows.removeFirst();
        return;
    }
    c.list.prepend(Value());
    c.list.removeFirst();
    c.firsts.prepend(c.firsts.first());
    c.firsts.removeFirst();
}

void StoreCore::writeWhole(const QString &key, const List &records)
{
    if (localWriteDepth_ > 0)
        accWriteAllLocal(key, records);
    else
        accWriteAll(key, records);
}

void StoreCore::accWriteAllLocal(const QString &key, const List &records)
{
    Operation op(self());
    beginWrite(key);
    finishWrite(storeList(key, records, true));
}

QByteArray StoreCore::syncJsonOf(const QString &key, const Record &record)
{
    Collection *c = collectionFor(key);
    if (c) {
        if (const auto id = idTextOf(record)) {
            auto it = c->byId.constFind(*id);
            if (it != c->byId.cend()) {
                const Record stored = recordOf(*c, *it);
                if (sharesData(stored, record) || stored == record) {
                    QByteArray &json = c->texts[*id];
                    if (json.isEmpty()) {
                        // Kept with the record: only its bytes, not the room
                        // the writer grew into (up to four times the text).
                        json = syncJson(stored);
                        json.squeeze();
                    }
                    return json;
                }
            }
        }
    }
    return syncJson(record);
}

CollectionChange StoreCore::storeList(const QString &key, const List &records, bool localOnly)
{
    if (!isPackedKey(key))
        return storePlainList(key, records, localOnly);
    // A whole-list write of a packed collection (a download, a purge, an
    // import) works on maps and packs the result: it reads every record
    // anyway, and it is rare.
    if (Collection *c = collectionFor(key))
        unpackCollection(*c);
    CollectionChange change;
    try {
        change = storePlainList(key, records, localOnly);
    } catch (...) {
        packCollection(*collectionFor(key));
        throw;
    }
    packCollection(*collectionFor(key));
    return change;
}

void StoreCore::unpackCollection(Collection &c)
{
    if (!c.packed)
        return;
    c.list = List();
    c.firsts.clear();
    c.firsts.reserve(c.rows.size());
    // Each slot takes the map of its own row, as a loaded collection holds it.
    QHash<const char *, Slot *> slotOfRow;
    slotOfRow.reserve(c.byId.size());
    for (auto it = c.byId.begin(); it != c.byId.end(); ++it)
        slotOfRow.insert(it->packed.constData(), &*it);
    for (const QByteArray &row : std::as_const(c.rows)) {
        const Record m = js::unpackRecord(row);
        c.list.append(m);
        c.firsts.append(c.list.last().toMap().constBegin());
        if (Slot *slot = slotOfRow.value(row.constData())) {
            slot->record = c.list.last().toMap();
            slot->packed = QByteArray();
        }
    }
    c.rows.clear();
    c.packed = false;
}

void StoreCore::packCollection(Collection &c)
{
    if (c.packed)
        return;
    c.rows.clear();
    c.rows.reserve(c.list.size());
    for (qsizetype i = 0; i < c.list.size(); ++i) {
        const Record m = c.list.at(i).toMap();
        c.rows.append(js::packRecord(m));
        if (const std::optional<QString> id = idTextOf(m)) {
            auto it = c.byId.find(*id);
            if (it != c.byId.end() && it->packed.isNull() && sharesData(it->record, m)) {
                it->packed = c.rows.last();
                it->record = Record();
            }
        }
    }
    c.list = List();
    c.firsts.clear();
    c.packed = true;
}

// One pass over the new list. A record that still shares the stored record's
// data is unchanged and costs an iterator comparison; only the others are
// cleaned, read for their id and indexed. The persistence learns which ids
// changed and which went, so it writes rows, not the whole collection.
CollectionChange StoreCore::storePlainList(const QString &key, const List &records, bool localOnly)
{
    CollectionChange change;
    change.key = key;
    change.localOnly = localOnly;

    Collection *old = collectionFor(key);
    const bool firstWrite = old == nullptr;
    if (firstWrite)
        old = &collections_[key];

    // The slot of m when m is a stored record carried along unchanged: the
    // record its id finds is a copy of it.
    auto storedSlotOf = [old](const Record &m) -> const Slot * {
        const std::optional<QString> id = idTextOf(m);
        if (!id)
            return nullptr;
        const auto it = old->byId.constFind(*id);
        return it != old->byId.cend() && sharesData(it->record, m) ? &*it : nullptr;
    };

    // Cap first: the cut tail leaves the local view only.
    const int cap = localOnly ? 0 : capOf(key);
    const qsizetype keep = (cap > 0 && records.size() > cap) ? cap : records.size();

    List out = records;
    if (keep < out.size()) {
        // Validate the cut tail too: a non-map is a caller's bug either way.
        for (qsizetype i = keep; i < records.size(); ++i)
            if (!records.at(i).isMap())
                throw std::invalid_argument("accounting records must be maps");
        while (out.size() > keep)
            out.removeLast();
    }

    struct Fresh
    {
        qsizetype pos;
        QString id;
        Record record;
        bool existed;
        bool same; // a new copy equal to the stored record: not a change
    };
    QList<Fresh> fresh;
    QSet<QString> freshIds;
    qsizetype j = 0;               // cursor in the old list
    qsizetype matchedOld = 0;      // old ids found again (kept or changed)
    bool wholeList = firstWrite || old->hasUnindexed;
    qsizetype firstKeptPos = -1, lastKeptPos = -1;
    const QList<Record::ConstIterator> &oldFirsts = old->firsts;
    const qsizetype oldSize = oldFirsts.size();
    // Stored records already placed in the new list. A later record with the
    // id of one is a repeated copy, not a change of that id: the id stays
    // with its first record, whether or not the caller's copies still share
    // the stored data.
    std::vector<char> keptOld(size_t(oldSize), 0);
    const auto placedBefore = [&](const Slot &slot) {
        const qsizetype at = positionOf(*old, slot);
        return at >= 0 && keptOld[size_t(at)];
    };
    QList<Record::ConstIterator> newFirsts;
    newFirsts.reserve(out.size());
    QList<std::pair<qsizetype, Record>> cleaned; // applied after the walk

    qsizetype i = -1;
    for (auto cit = out.cbegin(); cit != out.cend(); ++cit) {
        ++i;
        if (!cit->isMap())
            throw std::invalid_argument("accounting records must be maps");
        const Record m = cit->toMap();
        newFirsts.append(m.constBegin());
        if (!wholeList && j < oldSize && sharesData(m, oldFirsts.at(j))) {
            keptOld[size_t(j)] = 1;
            ++j;
            ++matchedOld;
            if (firstKeptPos < 0)
                firstKeptPos = i;
            lastKeptPos = i;
            continue;
        }
        const Slot *storedSlot = storedSlotOf(m);
        if (wholeList && storedSlot) {
            if (const qsizetype at = positionOf(*old, *storedSlot); at >= 0)
                keptOld[size_t(at)] = 1;
            ++matchedOld;
            continue;
        }
        if (!wholeList && storedSlot) {
            // A stored record out of step: the ones skipped are removed
            // or moved; a move is found when one of them comes back.
            while (j < oldSize && !sharesData(m, oldFirsts.at(j)))
                ++j;
            if (j < oldSize) {
                keptOld[size_t(j)] = 1;
                ++j;
                ++matchedOld;
                if (firstKeptPos < 0)
                    firstKeptPos = i;
                lastKeptPos = i;
                continue;
            }
            wholeList = true;
        }
        // New or changed.
        bool normalisedCopy = false;
        const Record clean = normalisedMap(m, false, normalisedCopy);
        if (normalisedCopy) {
            cleaned.append({i, clean});
            newFirsts[i] = clean.constBegin();
        }
        const std::optional<QString> id = idTextOf(clean);
        if (!id || freshIds.contains(*id)) {
            wholeList = true;
            continue;
        }
        const auto stored = old->byId.constFind(*id);
        const bool existed = stored != old->byId.cend();
        if (existed && placedBefore(*stored)) {
            wholeList = true;
            continue;
        }
        freshIds.insert(*id);
        if (existed && !wholeList) {
            // A changed record must sit where the stored one did.
            while (j < oldSize && !sharesData(stored->record, oldFirsts.at(j)))
                ++j;
            if (j == oldSize) {
                wholeList = true;
            } else {
                keptOld[size_t(j)] = 1;
                ++j;
            }
            ++matchedOld;
            if (firstKeptPos < 0)
                firstKeptPos = i;
            lastKeptPos = i;
        }
        const bool same = existed && stored->record == clean;
        fresh.append({i, *id, clean, existed, same});
    }

    // Nothing of the collection has changed yet: a refused record leaves it
    // as it was.
    for (const Fresh &f : std::as_const(fresh))
        if (!f.same)
            refuseBadNumbers(key, f.record);

    for (const auto &[pos, record] : std::as_const(cleaned))
        out[pos] = record;

    // Ids gone from the collection. Cheap when every stored id was met again.
    QSet<QString> present;
    const bool mayHaveRemoved = wholeList || matchedOld < old->byId.size();
    if (mayHaveRemoved) {
        for (const Value &v : out)
            if (const auto id = idTextOf(v.toMap()))
                present.insert(*id);
        for (auto it = old->byId.cbegin(); it != old->byId.cend(); ++it)
            if (!present.contains(it.key()))
                change.removedIds.append(it.key());
        if (keep < records.size()) {
            QSet<QString> cut;
            for (qsizetype i = keep; i < records.size(); ++i)
                if (const auto id = idTextOf(records.at(i).toMap()))
                    cut.insert(*id);
            for (const QString &id : std::as_const(change.removedIds))
                if (cut.contains(id))
                    change.trimmedIds.append(id);
        }
    }

    // New records must all come before or all after the kept ones for a
    // row-by-row write to keep the order; anything else rewrites the rows.
    bool front = true, back = true;
    for (const Fresh &f : std::as_const(fresh)) {
        if (f.existed)
            continue;
        if (firstKeptPos >= 0 && f.pos > firstKeptPos)
            front = false;
        if (lastKeptPos >= 0 && f.pos < lastKeptPos)
            back = false;
    }
    if (!front && !back)
        wholeList = true;
    change.newAtFront = front;

    // The versions before this write, for the base of an upload.
    if (!localOnly && deltaEntityOf(key)) {
        for (const Fresh &f : std::as_const(fresh))
            if (f.existed && !f.same)
                change.previous.insert(f.id, old->byId.value(f.id).record);
        for (const QString &id : std::as_const(change.removedIds))
            change.previous.insert(id, old->byId.value(id).record);
    }

    // Index: rebuild when the shape is unusual, otherwise patch what moved.
    Collection next;
    if (wholeList) {
        // Secondary indexes are rebuilt on their next lookup.
        qint64 seq = -1;
        for (const Value &v : std::as_const(out)) {
            ++seq;
            const Record m = v.toMap();
            const auto id = idTextOf(m);
            if (!id) {
                next.hasUnindexed = true;
                continue;
            }
            if (next.byId.contains(*id)) {
                next.hasUnindexed = true;
                continue;
            }
            next.byId.insert(*id, Slot{m, seq, {}});
            // Keep the text of a record that did not change.
            if (auto t = old->texts.constFind(*id); t != old->texts.cend()) {
                if (auto it = old->byId.constFind(*id);
                    it != old->byId.cend() && (sharesData(it->record, m) || it->record == m))
                    next.texts.insert(*id, *t);
            }
        }
        for (const Fresh &f : std::as_const(fresh)) {
            if (!f.same) {
                change.changedIds.append(f.id);
                change.changedRecords.append(f.record);
            }
        }
        next.frontSeq = 0;
        next.backSeq = seq;
        change.wholeList = true;
    } else {
        next.byId = std::move(old->byId);
        next.indexes = std::move(old->indexes);
        next.texts = std::move(old->texts);
        for (const QString &id : std::as_const(change.removedIds)) {
            auto it = next.byId.find(id);
            if (it != next.byId.end()) {
                indexRecord(key, next, id, it->record, false);
                next.byId.erase(it);
            }
            next.texts.remove(id);
        }
        // New records take places before the first or after the last.
        qsizetype added = 0;
        for (const Fresh &f : std::as_const(fresh))
            added += f.existed ? 0 : 1;
        next.frontSeq = old->frontSeq - (front ? added : 0);
        next.backSeq = old->backSeq + (front ? 0 : added);
        qint64 nextNew = front ? next.frontSeq : old->backSeq + 1;
        for (const Fresh &f : std::as_const(fresh)) {
            auto it = next.byId.find(f.id);
            qint64 seq = 0;
            // A record equal to the stored one is found under the same
            // texts (lookups read only a record's fields): its lookups stand.
            if (it != next.byId.end()) {
                if (!f.same)
                    indexRecord(key, next, f.id, it->record, false);
                seq = it->seq;
            } else {
                seq = nextNew++;
            }
            if (!f.same)
                next.texts.remove(f.id);
            next.byId.insert(f.id, Slot{f.record, seq, {}});
            if (!f.same)
                indexRecord(key, next, f.id, f.record, true);
            if (!f.same) {
                change.changedIds.append(f.id);
                change.changedRecords.append(f.record);
            }
        }
    }
    next.list = out;
    next.firsts = std::move(newFirsts);
    *old = std::move(next);
    change.list = out;
    return change;
}

// The edits' write: as storePlainList leaves a list that keeps every record
// of the collection in its place, without turning the rows into maps.
std::optional<CollectionChange> StoreCore::storeEdits(const QString &key,
                                                      const QList<std::pair<qsizetype, Record>> &replaced,
                                                      const List &added)
{
    Collection *c = collectionFor(key);
    if (!c || !c->packed || c->hasUnindexed || c->rows.isEmpty() || capOf(key) > 0)
        return std::nullopt;
    struct Edit
    {
        qsizetype pos; // -1: added
        QString id;
        Record record;
        Record stored;
    };
    QList<Edit> edits;
    qsizetype lastPos = -1;
    for (const auto &[pos, record] : replaced) {
        bool copied = false;
        const Record clean = normalisedMap(record, false, copied);
        const std::optional<QString> id = idTextOf(clean);
        const auto slot = id ? c->byId.constFind(*id) : c->byId.cend();
        if (pos <= lastPos || slot == c->byId.cend() || positionOf(*c, *slot) != pos)
            return std::nullopt;
        lastPos = pos;
        Record stored = js::unpackRecord(slot->packed);
        // The id must match as stored (5 is not "5").
        if (stored.value("id"_L1) != clean.value("id"_L1))
            return std::nullopt;
        if (stored != clean)
            edits.append({pos, *id, clean, std::move(stored)});
    }
    QSet<QString> addedIds;
    for (const Value &v : added) {
        if (!v.isMap())
            throw std::invalid_argument("accounting records must be maps");
        bool copied = false;
        const Record clean = normalisedMap(v.toMap(), false, copied);
        const std::optional<QString> id = idTextOf(clean);
        if (!id || c->byId.contains(*id) || addedIds.contains(*id))
            return std::nullopt;
        addedIds.insert(*id);
        edits.append({-1, *id, clean, {}});
    }
    // Nothing of the collection has changed yet: a refused record leaves it
    // as it was.
    for (const Edit &e : std::as_const(edits))
        refuseBadNumbers(key, e.record);

    CollectionChange change;
    change.key = key;
    change.newAtFront = added.isEmpty();
    const bool delta = deltaEntityOf(key).has_value();
    for (const Edit &e : std::as_const(edits)) {
        change.changedIds.append(e.id);
        change.changedRecords.append(e.record);
        const QByteArray row = js::packRecord(e.record);
        if (e.pos >= 0) {
            if (delta)
                change.previous.insert(e.id, e.stored);
            indexRecord(key, *c, e.id, e.stored, false);
            auto slot = c->byId.find(e.id);
            c->rows[e.pos] = row;
            *slot = Slot{{}, slot->seq, row};
            c->texts.remove(e.id);
        } else {
            c->rows.append(row);
            c->byId.insert(e.id, Slot{{}, ++c->backSeq, row});
        }
        indexRecord(key, *c, e.id, e.record, true);
    }
    return change;
}

} // namespace vamlor::acc
