#include "acc/accounting_db.h"

#include "acc/acc_collections.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "core/js/json.h"
#include "core/js/number_text.h"
#include "core/platform/clock.h"
#include "core/platform/random_source.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vamlor::acc {

using namespace Qt::StringLiterals;
using js::jsStr;
using js::sharesData;

namespace {

// The text form of a record id, none when it has none.
std::optional<QString> idTextOf(const js::Record &record)
{
    const js::Value id = record.value("id"_L1);
    if (id.isUndefined() || id.isNull())
        return std::nullopt;
    return jsStr(id);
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
        js::Value n = AccountingDB::jn(value.toDouble());
        if (n.isInteger()) {
            changed = true;
            return n;
        }
    }
    return value;
}

} // namespace

// ---- keys --------------------------------------------------------------------

QString AccountingDB::kStock() { return u"zr_acc_stock"_s; }
QString AccountingDB::kSales() { return u"zr_acc_sales"_s; }
QString AccountingDB::kPurchases() { return u"zr_acc_purchases"_s; }
QString AccountingDB::kExpenses() { return u"zr_acc_expenses"_s; }
QString AccountingDB::kSuppliers() { return u"zr_acc_suppliers"_s; }
QString AccountingDB::kCustomers() { return u"zr_acc_customers"_s; }
QString AccountingDB::kCustomerPayments() { return u"zr_acc_customer_payments"_s; }
QString AccountingDB::kSalesReturns() { return u"zr_acc_sales_returns"_s; }
QString AccountingDB::kPurchaseReturns() { return u"zr_acc_purchase_returns"_s; }
QString AccountingDB::kMovements() { return u"zr_acc_stock_movements"_s; }
QString AccountingDB::kStockCounts() { return u"zr_acc_stock_counts"_s; }
QString AccountingDB::kTill() { return u"zr_acc_till_sessions"_s; }
QString AccountingDB::kUsers() { return u"zr_acc_users"_s; }
QString AccountingDB::kSettings() { return u"zr_acc_settings"_s; }
QString AccountingDB::kActivity() { return u"zr_acc_activity_log"_s; }
QString AccountingDB::kCategories() { return u"zr_acc_categories"_s; }
QString AccountingDB::kBranches() { return u"zr_acc_branches"_s; }
QString AccountingDB::kCounters() { return u"zr_acc_counters"_s; }
QString AccountingDB::kSupplierPayments() { return u"zr_acc_supplier_payments"_s; }
QString AccountingDB::kJournal() { return u"zr_acc_journal"_s; }
QString AccountingDB::kRates() { return u"zr_acc_exchange_rates"_s; }
QString AccountingDB::kReceiptVouchers() { return u"zr_acc_receipt_vouchers"_s; }
QString AccountingDB::kPaymentVouchers() { return u"zr_acc_payment_vouchers"_s; }
QString AccountingDB::kNeighbors() { return u"zr_acc_neighbors"_s; }
QString AccountingDB::kNeighborTx() { return u"zr_acc_neighbor_transactions"_s; }
QString AccountingDB::kFormulas() { return u"zr_acc_prep_formulas"_s; }
QString AccountingDB::kBatches() { return u"zr_acc_prep_batches"_s; }
QString AccountingDB::kRefill() { return u"zr_acc_refill_reminders"_s; }

// ---- values --------------------------------------------------------------------

AccountingDB::Value AccountingDB::normPid(const QString &text)
{
    // Only a plain optional sign and ASCII digits name a numeric pharmacy.
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+'))
        ++i;
    if (i == text.size())
        return text;
    for (qsizetype k = i; k < text.size(); ++k)
        if (text[k] < u'0' || text[k] > u'9')
            return text;
    bool ok = false;
    const qlonglong n = text.toLongLong(&ok, 10);
    return ok ? Value(qint64(n)) : Value(text);
}

AccountingDB::Value AccountingDB::normPid(const Value &pid)
{
    return pid.isString() ? normPid(pid.toString()) : pid;
}

AccountingDB::Value AccountingDB::jn(double x)
{
    constexpr double kTwo53 = 9007199254740992.0;
    if (std::isfinite(x) && std::trunc(x) == x && std::fabs(x) < kTwo53)
        return Value(qint64(x));
    return Value(x);
}

AccountingDB::Value AccountingDB::jn(const Value &x)
{
    return x.isDouble() ? jn(x.toDouble()) : x;
}

QString AccountingDB::jsNumStr(double x)
{
    return jsStr(jn(x));
}

AccountingDB::Value AccountingDB::jsNums(const Value &value)
{
    bool changed = false;
    return normalised(value, true, changed);
}

QByteArray AccountingDB::syncJson(const Record &record)
{
    return js::toJson(jsNums(record));
}

AccountingDB::Value AccountingDB::clone(const Value &value)
{
    bool changed = false;
    return normalised(value, false, changed);
}

AccountingDB::Record AccountingDB::cloneRecord(const Record &record)
{
    bool changed = false;
    return normalisedMap(record, false, changed);
}

QString AccountingDB::pidText(const Value &pharmacyId)
{
    return pharmacyId.isUndefined() ? u"null"_s : jsStr(pharmacyId);
}

AccountingDB::List AccountingDB::recordsOfPharmacy(const List &records, const Value &pharmacyId)
{
    const QString p = pidText(pharmacyId);
    List out;
    for (const Value &v : records)
        if (pidText(v.toMap().value("pharmacyId"_L1)) == p)
            out.append(v);
    return out;
}

QString AccountingDB::accEntityOf(const QString &key)
{
    if (key == kCustomers())
        return u"customers"_s;
    return deltaEntityOf(key).value_or(key);
}

// ---- time ------------------------------------------------------------------------

qint64 AccountingDB::nowMs()
{
    return platform::Clock::instance().nowMs();
}

QString AccountingDB::iso()
{
    return js::toIsoJs(QDateTime::fromMSecsSinceEpoch(nowMs(), Qt::UTC));
}

bool AccountingDB::inRange(const Value &date, const Value &range)
{
    if (!range.isMap())
        return true;
    const Value from = range.toMap().value("from"_L1);
    const Value to = range.toMap().value("to"_L1);
    const bool hasFrom = js::truthy(from) && !from.isUndefined();
    const bool hasTo = js::truthy(to) && !to.isUndefined();
    if (!hasFrom && !hasTo)
        return true;
    const double t = js::jsTime(date);
    if (std::isnan(t))
        return true;
    // The day `to` lasts until just before the next local midnight, so a
    // record at 23:59:59.500 of that day is inside.
    if (hasFrom) {
        if (const auto f = js::localDayStartMs(jsStr(from)); f && t < double(*f))
            return false;
    }
    if (hasTo) {
        if (const auto u = js::localNextDayStartMs(jsStr(to)); u && t >= double(*u))
            return false;
    }
    return true;
}

// ---- sorting -----------------------------------------------------------------------

namespace {
void mergeSort(QList<js::Value> &items, QList<js::Value> &tmp, qsizetype lo, qsizetype hi,
               const AccountingDB::Compare &compare)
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

AccountingDB::List AccountingDB::sorted(const List &list, const Compare &compare)
{
    QList<Value> items;
    items.reserve(list.size());
    for (const Value &v : list)
        items.append(v);
    QList<Value> tmp(items.size());
    mergeSort(items, tmp, 0, items.size(), compare);
    List out;
    for (const Value &v : items)
        out.append(v);
    return out;
}

int AccountingDB::compareDateDesc(const Value &a, const Value &b, const QString &field)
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

qint64 AccountingDB::nextIdMs()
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

QString AccountingDB::newId(const QString &prefix)
{
    return prefix + QString::number(nextIdMs());
}

QString AccountingDB::newIdRand3(const QString &prefix)
{
    return newId(prefix) + QString::number(platform::RandomSource::instance().bounded(1000));
}

QString AccountingDB::newIdBase36(const QString &prefix)
{
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    QString out = newId(prefix);
    for (int i = 0; i < 4; ++i)
        out += QLatin1Char(digits[platform::RandomSource::instance().bounded(36)]);
    return out;
}

// ---- collections ----------------------------------------------------------------------

AccountingDB::Collection *AccountingDB::collectionFor(const QString &key)
{
    auto it = collections_.find(key);
    return it == collections_.end() ? nullptr : &it.value();
}

const AccountingDB::Collection *AccountingDB::collectionFor(const QString &key) const
{
    auto it = collections_.constFind(key);
    return it == collections_.cend() ? nullptr : &it.value();
}

AccountingDB::List AccountingDB::accReadAll(const QString &key) const
{
    // Copy on write makes this a deep copy for the caller at no cost: a
    // change the caller makes detaches from what the store holds.
    const Collection *c = collectionFor(key);
    return c ? c->list : List();
}

AccountingDB::List AccountingDB::recordsOf(const QString &key, const Value &pharmacyId) const
{
    List out;
    const Collection *c = collectionFor(key);
    if (!c)
        return out;
    for (const Value &v : c->list)
        if (v.toMap().value("pharmacyId"_L1) == pharmacyId)
            out.append(v);
    return out;
}

std::optional<AccountingDB::Record> AccountingDB::findById(const QString &key, const Value &id) const
{
    const Collection *c = collectionFor(key);
    if (!c || id.isNull() || id.isUndefined())
        return std::nullopt;
    auto it = c->byId.constFind(jsStr(id));
    if (it == c->byId.cend() || it->record.value("id"_L1) != id)
        return std::nullopt;
    return it->record;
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

AccountingDB::List AccountingDB::getStock(const Value &p) const { return recordsOf(kStock(), p); }
AccountingDB::List AccountingDB::getSales(const Value &p) const { return recordsOf(kSales(), p); }
AccountingDB::List AccountingDB::getSalesReturns(const Value &p) const { return recordsOf(kSalesReturns(), p); }
AccountingDB::List AccountingDB::getPurchases(const Value &p) const { return recordsOf(kPurchases(), p); }
AccountingDB::List AccountingDB::getPurchaseReturns(const Value &p) const { return recordsOf(kPurchaseReturns(), p); }
AccountingDB::List AccountingDB::getSuppliers(const Value &p) const { return recordsOf(kSuppliers(), p); }
AccountingDB::List AccountingDB::getCustomers(const Value &p) const { return recordsOf(kCustomers(), p); }
AccountingDB::List AccountingDB::getExpenses(const Value &p) const { return recordsOf(kExpenses(), p); }
AccountingDB::List AccountingDB::getTillSessions(const Value &p) const { return recordsOf(kTill(), p); }
AccountingDB::List AccountingDB::getReceiptVouchers(const Value &p) const { return recordsOf(kReceiptVouchers(), p); }
AccountingDB::List AccountingDB::getPaymentVouchers(const Value &p) const { return recordsOf(kPaymentVouchers(), p); }
AccountingDB::List AccountingDB::getNeighbors(const Value &p) const { return recordsOf(kNeighbors(), p); }
AccountingDB::List AccountingDB::getFormulas(const Value &p) const { return recordsOf(kFormulas(), p); }

AccountingDB::List AccountingDB::getCustomerPayments(const Value &p, const Value &customerId) const
{
    return filterBy(recordsOf(kCustomerPayments(), p), u"customerId"_s, customerId);
}

AccountingDB::List AccountingDB::getSupplierPayments(const Value &p, const Value &supplierId) const
{
    return filterBy(recordsOf(kSupplierPayments(), p), u"supplierId"_s, supplierId);
}

// ---- write path ------------------------------------------------------------------------

AccountingDB::Record AccountingDB::cleanRecord(const Value &value)
{
    if (!value.isMap())
        throw std::invalid_argument("accounting records must be maps");
    bool changed = false;
    return normalisedMap(value.toMap(), false, changed);
}

void AccountingDB::accWriteAll(const QString &key, const List &records)
{
    Operation op(*this);
    beginWrite(key);
    finishWrite(storeList(key, records, false));
}

void AccountingDB::finishWrite(const CollectionChange &change)
{
    BooksChange::Ids &ids = opChange_.collections[change.key];
    ids.changed.unite(QSet<QString>(change.changedIds.cbegin(), change.changedIds.cend()));
    ids.removed.unite(QSet<QString>(change.removedIds.cbegin(), change.removedIds.cend()));
    opChange_.fromServer = opChange_.fromServer && change.localOnly;
    if (!change.localOnly)
        lastLocalWriteMs.insert(change.key, nowMs());
    if (persistence)
        persist([this, &change] { persistence->listWritten(change); });
    if (!change.localOnly)
        markChanges(change);
}

void AccountingDB::accPrepend(const QString &key, const Record &record)
{
    Collection *c = collectionFor(key);
    const Record clean = cleanRecord(record);
    const std::optional<QString> id = idTextOf(clean);
    // Anything unusual goes the whole-list way, which handles every shape.
    if (!c || c->hasUnindexed || !id || c->byId.contains(*id)) {
        List list = accReadAll(key);
        list.prepend(clean);
        writeWhole(key, list);
        return;
    }
    Operation op(*this);
    beginWrite(key);
    CollectionChange change;
    change.key = key;
    change.localOnly = localWriteDepth_ > 0;
    change.newAtFront = true;
    change.changedIds.append(*id);
    change.changedRecords.append(clean);
    c->list.prepend(clean);
    c->firsts.prepend(clean.constBegin());
    c->byId.insert(*id, Slot{clean, {}, --c->frontSeq});
    indexRecord(key, *c, *id, clean, true);
    // Server data is never cut by a cap, as a whole-list write of it is not.
    const int cap = change.localOnly ? 0 : capOf(key);
    while (cap > 0 && c->list.size() > cap) {
        // The tail is indexed (no unindexed records here), so it has an id.
        const QString cut = idTextOf(c->list.last().toMap()).value_or(QString());
        c->firsts.removeLast();
        c->list.removeLast();
        if (auto it = c->byId.find(cut); it != c->byId.end()) {
            indexRecord(key, *c, cut, it->record, false);
            c->byId.erase(it);
        }
        change.removedIds.append(cut);
        change.trimmedIds.append(cut);
    }
    change.list = c->list;
    finishWrite(change);
}

bool AccountingDB::accReplace(const QString &key, const Record &record)
{
    Collection *c = collectionFor(key);
    const Record clean = cleanRecord(record);
    const std::optional<QString> id = idTextOf(clean);
    if (!c || !id)
        return false;
    auto it = c->byId.find(*id);
    if (it == c->byId.end())
        return c->hasUnindexed && replaceByWalk(key, clean);
    // The id must match as stored (5 is not "5"), and the first record of
    // the id must be the indexed one.
    if (c->hasUnindexed || it->record.value("id"_L1) != clean.value("id"_L1))
        return replaceByWalk(key, clean);
    const qsizetype pos = positionOf(*c, it->seq, it->record);
    if (pos < 0)
        return replaceByWalk(key, clean);

    Operation op(*this);
    beginWrite(key);
    CollectionChange change;
    change.key = key;
    change.localOnly = localWriteDepth_ > 0;
    const bool same = it->record == clean;
    if (!same) {
        change.changedIds.append(*id);
        change.changedRecords.append(clean);
        change.previous.insert(*id, it->record);
    }
    indexRecord(key, *c, *id, it->record, false);
    c->list[pos] = clean;
    c->firsts[pos] = clean.constBegin();
    *it = Slot{clean, same ? it->json : QByteArray(), it->seq};
    indexRecord(key, *c, *id, clean, true);
    change.list = c->list;
    finishWrite(change);
    return true;
}

bool AccountingDB::accRemove(const QString &key, const Value &id)
{
    Collection *c = collectionFor(key);
    if (!c || id.isUndefined() || id.isNull())
        return c && removeByWalk(key, id);
    const QString idText = jsStr(id);
    auto it = c->byId.find(idText);
    if (it == c->byId.end())
        return c->hasUnindexed && removeByWalk(key, id);
    if (c->hasUnindexed || it->record.value("id"_L1) != id)
        return removeByWalk(key, id);
    const qsizetype pos = positionOf(*c, it->seq, it->record);
    if (pos < 0)
        return removeByWalk(key, id);

    Operation op(*this);
    beginWrite(key);
    CollectionChange change;
    change.key = key;
    change.localOnly = localWriteDepth_ > 0;
    change.removedIds.append(idText);
    change.previous.insert(idText, it->record);
    indexRecord(key, *c, idText, it->record, false);
    c->byId.erase(it);
    c->firsts.removeAt(pos);
    c->list.removeAt(pos);
    change.list = c->list;
    finishWrite(change);
    return true;
}

qsizetype AccountingDB::positionOf(const Collection &c, qint64 seq, const Record &record)
{
    // Records added at either end and cut at the tail keep their places
    // numbered without gaps, so the place follows from the number. After a
    // removal in the middle the numbers have gaps: then it is searched.
    const qint64 guess = seq - c.frontSeq;
    if (guess >= 0 && guess < c.firsts.size() && sharesData(record, c.firsts.at(guess)))
        return qsizetype(guess);
    for (qsizetype i = 0; i < c.firsts.size(); ++i)
        if (sharesData(record, c.firsts.at(i)))
            return i;
    return -1;
}

bool AccountingDB::replaceByWalk(const QString &key, const Record &record)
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

bool AccountingDB::removeByWalk(const QString &key, const Value &id)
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

void AccountingDB::accDefineIndex(const QString &key, const QString &index, IndexKeys keysOf)
{
    indexDefs_[key].try_emplace(index, std::move(keysOf));
}

void AccountingDB::indexRecord(const QString &key, Collection &c, const QString &id, const Record &record,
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
        for (const QString &text : def->second(record)) {
            if (add) {
                ix->ids[text].insert(id);
            } else if (auto e = ix->ids.find(text); e != ix->ids.end()) {
                e->remove(id);
                if (e->isEmpty())
                    ix->ids.erase(e);
            }
        }
    }
}

AccountingDB::List AccountingDB::accLookup(const QString &key, const QString &index, const QString &text) const
{
    List out;
    const Collection *c = collectionFor(key);
    const auto defs = indexDefs_.constFind(key);
    if (!c || defs == indexDefs_.cend())
        return out;
    const auto def = defs->find(index);
    if (def == defs->end())
        return out;
    if (c->hasUnindexed) {
        // Records without an id (or with a repeated one) have no place in
        // the index; such a collection is searched the long way.
        for (const Value &v : c->list)
            if (def->second(v.toMap()).contains(text))
                out.append(v);
        return out;
    }
    const auto ix = indexOf(*c, index, def->second);
    const auto found = ix->ids.constFind(text);
    if (found == ix->ids.cend())
        return out;
    QList<const Slot *> hits;
    for (const QString &id : *found)
        if (auto it = c->byId.constFind(id); it != c->byId.cend())
            hits.append(&*it);
    std::sort(hits.begin(), hits.end(), [](const Slot *a, const Slot *b) { return a->seq < b->seq; });
    for (const Slot *slot : std::as_const(hits))
        out.append(slot->record);
    return out;
}

AccountingDB::SecondaryIndex *AccountingDB::indexOf(const Collection &c, const QString &index,
                                                    const IndexKeys &keysOf)
{
    // Built on the first lookup, then kept up to date by every write.
    auto ix = c.indexes.find(index);
    if (ix == c.indexes.end()) {
        ix = c.indexes.insert(index, SecondaryIndex{});
        for (auto it = c.byId.cbegin(); it != c.byId.cend(); ++it)
            for (const QString &t : keysOf(it->record))
                ix->ids[t].insert(it.key());
    }
    return &*ix;
}

qsizetype AccountingDB::accLookupCount(const QString &key, const QString &index, const QString &text) const
{
    const Collection *c = collectionFor(key);
    const auto defs = indexDefs_.constFind(key);
    if (!c || defs == indexDefs_.cend())
        return 0;
    const auto def = defs->find(index);
    if (def == defs->end())
        return 0;
    if (c->hasUnindexed)
        return accLookup(key, index, text).size();
    const auto ix = indexOf(*c, index, def->second);
    const auto found = ix->ids.constFind(text);
    return found == ix->ids.cend() ? 0 : found->size();
}

void AccountingDB::accLoadLocal(const QString &key, const List &records)
{
    ++booksGeneration_;
    // Rows parsed from the local database hold only text keys and JSON
    // values, so they are kept as they are: no cleaning copy, no change
    // detection. Start-up time is mostly this loop.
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
        const std::optional<QString> id = idTextOf(m);
        if (!id || c.byId.contains(*id)) {
            c.hasUnindexed = true;
            continue;
        }
        c.byId.insert(*id, Slot{m, {}, seq});
        if (const std::optional<qint64> ms = idMsOf(*id); ms && *ms > lastIdMs())
            lastIdMs() = *ms;
    }
    c.list = records;
    c.frontSeq = 0;
    c.backSeq = seq;
    collections_.insert(key, std::move(c));
    // Records are added at the front (accPrepend); the first sale after
    // start-up should not pay for moving the loaded lists.
    if (!records.isEmpty() && QCoreApplication::instance()) {
        if (roomWanted_.isEmpty())
            QMetaObject::invokeMethod(QCoreApplication::instance(), [this] { makeFrontRoom(); },
                                      Qt::QueuedConnection);
        roomWanted_.insert(key);
    }
}

void AccountingDB::makeFrontRoom()
{
    // Taking one place at the front and giving it back leaves the lists
    // with free room there, which later adds only take.
    for (const QString &key : std::exchange(roomWanted_, {})) {
        Collection *c = collectionFor(key);
        if (!c || c->list.isEmpty())
            continue;
        c->list.prepend(Value());
        c->list.removeFirst();
        c->firsts.prepend(c->firsts.first());
        c->firsts.removeFirst();
    }
}

void AccountingDB::writeWhole(const QString &key, const List &records)
{
    if (localWriteDepth_ > 0)
        accWriteAllLocal(key, records);
    else
        accWriteAll(key, records);
}

void AccountingDB::accWriteAllLocal(const QString &key, const List &records)
{
    Operation op(*this);
    beginWrite(key);
    finishWrite(storeList(key, records, true));
}

QByteArray AccountingDB::syncJsonOf(const QString &key, const Record &record)
{
    Collection *c = collectionFor(key);
    if (c) {
        if (const auto id = idTextOf(record)) {
            auto it = c->byId.constFind(*id);
            if (it != c->byId.cend()
                && (sharesData(it->record, record) || it->record == record)) {
                if (it->json.isEmpty()) {
                    // Kept with the record: only its bytes, not the room the
                    // writer grew into (up to four times the text).
                    it->json = syncJson(it->record);
                    it->json.squeeze();
                }
                return it->json;
            }
        }
    }
    return syncJson(record);
}

// One pass over the new list. A record that still shares the stored record's
// data is unchanged and costs an iterator comparison; only the others are
// cleaned, read for their id and indexed. The persistence learns which ids
// changed and which went, so it writes rows, not the whole collection.
CollectionChange AccountingDB::storeList(const QString &key, const List &records, bool localOnly)
{
    CollectionChange change;
    change.key = key;
    change.localOnly = localOnly;

    Collection *old = collectionFor(key);
    const bool firstWrite = old == nullptr;
    if (firstWrite)
        old = &collections_[key];

    // Whether m is a stored record carried along unchanged: the record its
    // id finds is a copy of it.
    auto isStored = [old](const Record &m) {
        const std::optional<QString> id = idTextOf(m);
        if (!id)
            return false;
        const auto it = old->byId.constFind(*id);
        return it != old->byId.cend() && sharesData(it->record, m);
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
            ++j;
            ++matchedOld;
            if (firstKeptPos < 0)
                firstKeptPos = i;
            lastKeptPos = i;
            continue;
        }
        if (wholeList && isStored(m)) {
            ++matchedOld;
            continue;
        }
        if (!wholeList && isStored(m)) {
            // A stored record out of step: the ones skipped are removed
            // or moved; a move is found when one of them comes back.
            while (j < oldSize && !sharesData(m, oldFirsts.at(j)))
                ++j;
            if (j < oldSize) {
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
        freshIds.insert(*id);
        const auto stored = old->byId.constFind(*id);
        const bool existed = stored != old->byId.cend();
        if (existed && !wholeList) {
            // A changed record must sit where the stored one did.
            while (j < oldSize && !sharesData(stored->record, oldFirsts.at(j)))
                ++j;
            if (j == oldSize)
                wholeList = true;
            else
                ++j;
            ++matchedOld;
            if (firstKeptPos < 0)
                firstKeptPos = i;
            lastKeptPos = i;
        }
        const bool same = existed && stored->record == clean;
        fresh.append({i, *id, clean, existed, same});
    }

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
            // Keep the text of a record that did not change.
            Slot slot{m, {}, seq};
            if (auto it = old->byId.constFind(*id);
                it != old->byId.cend() && (sharesData(it->record, m) || it->record == m))
                slot.json = it->json;
            next.byId.insert(*id, slot);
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
        for (const QString &id : std::as_const(change.removedIds)) {
            auto it = next.byId.find(id);
            if (it != next.byId.end()) {
                indexRecord(key, next, id, it->record, false);
                next.byId.erase(it);
            }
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
            QByteArray json;
            qint64 seq = 0;
            if (it != next.byId.end()) {
                indexRecord(key, next, f.id, it->record, false);
                if (f.same)
                    json = it->json;
                seq = it->seq;
            } else {
                seq = nextNew++;
            }
            next.byId.insert(f.id, Slot{f.record, json, seq});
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

void AccountingDB::resetForTests()
{
    ++booksGeneration_;
    activityCache_.reset();
    collections_.clear();
    roomWanted_.clear();
    marks_.clear();
    markSeq_ = 0;
    singletonBaselines_.clear();
    settingsByPharmacy = Record();
    counters = Record();
    lastLocalWriteMs.clear();
    persistence = nullptr;
    pharmacyId = Value();
    remoteEnabled = false;
    tokenTag.reset();
}

} // namespace vamlor::acc
