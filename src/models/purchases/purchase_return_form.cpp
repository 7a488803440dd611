/*
 * Drives the entry of goods returned to a supplier, from finding the bought item to storing the
 * return. Typed text is matched against an index of purchase lines; hits with quantity left are
 * grouped by item, and picking a group lists its purchase lines as options. An accepted option
 * becomes a table row, and saving turns the rows into one record for the purchases book. What a
 * line has left is its bought quantity less stored returns and less the rows in the table, so it
 * is measured again at each step. Two caches carry this: the line index, shared with a background
 * task, and the totals of stored returns, rebuilt whenever returnsIndexed_ is false.
 */
#include "models/purchases/purchase_return_form.h"

#include "acc/acc_notifiers.h"
#include "acc/books_copy.h"
#include "acc/books_loading.h"
#include "acc/lookup_warmup.h"
#include "acc/purchases_book.h"
#include "acc/stock_book.h"
#include "acc/stock_name_lookups.h"
#include "acc/store_core.h"
#include "acc/views/purchase_view.h"
#include "acc/views/stock_item_view.h"
#include "core/async/detach.h"
#include "core/async/off_thread.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "core/js/number_text.h"
#include "core/platform/clock.h"
#include "models/kit/given_text.h"
#include "models/kit/number_reader.h"

#include <QCoro/QCoroFuture>
#include <QDebug>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vamlor::models {

using namespace Qt::StringLiterals;
using acc::PurchaseLineView;
using acc::PurchaseView;

namespace {

// A number typed in the form (NumberReader): unreadable as 0; an infinite
// one is no number (NaN), so that every check refuses it.
double returnNum(const QString &text)
{
    // NaN fails each comparison made with it, so callers test for it first or rely on checks such
    // as isfinite and "not greater than zero".
    return NumberReader::read(text).value_or(std::numeric_limits<double>::quiet_NaN());
}

// The keys of the small maps the groups and options are sorted through.
constexpr QLatin1StringView kSortPlace{"i"};
constexpr QLatin1StringView kSortExact{"exact"};
constexpr QLatin1StringView kSortDate{"date"};

// The separator keeps pairs apart that would otherwise join to the same text: purchase 1 with key
// 23 and purchase 12 with key 3 would both read 123.
QString returnPairKey(const QString &purchaseId, const QString &key)
{
    return purchaseId + QChar(0x1F) + key;
}

} // namespace

// The index sits behind a shared pointer because makeIndex may still be running when the form is
// gone.
PurchaseReturnForm::PurchaseReturnForm(js::Value pharmacyId)
    : reason(u"تلف"_s), date(js::dateISO()), pid_(std::move(pharmacyId)), lineIndex_(std::make_shared<LineIndex>())
{
    LineIndex *index = lineIndex_.get();
    // The guard object inside the index is the connection's context, so the connection ends with
    // the index and the raw pointer cannot outlive it. A shared pointer captured here would keep
    // the index alive for as long as the connection.
    QObject::connect(&acc::AccNotifiers::instance(), &acc::AccNotifiers::booksChanged, &index->guard,
                     [index](const acc::BooksChange &change) {
                         // Stock matters as well as purchases, because the entries cache stock ids
                         // that were looked up in the stock book.
                         if (change.touches(acc::CollectionKeys::kPurchases()) ||
                             change.touches(acc::CollectionKeys::kStock())) {
                             index->dirty = true;
                             // The flag is cleared by each rebuild, but the counter only grows.
                             // makeIndex compares it to learn whether a change arrived while its
                             // copy was being read.
                             ++index->notices;
                         }
                     });
}

// A cheap fingerprint of the books: both collection sizes and the first and last purchase ids. An
// edit inside a purchase leaves it unchanged, so such a change is seen only through the change
// notice.
PurchaseReturnForm::BooksShape PurchaseReturnForm::shapeOf(const acc::PurchasesBook &db)
{
    // Only the ids are read off the purchases' bytes: a keystroke must not
    // decode every purchase of the years to learn that none changed.
    const acc::StoreCore::FieldsSnapshot ids = db.accFieldsSnapshot(acc::CollectionKeys::kPurchases(), {PurchaseView::kId});
    auto idAt = [&ids](qsizetype i) {
        // Covers both calls below when there are no purchases, where the last index would be -1.
        if (ids.size() == 0)
            return QString();
        js::Record idOnly;
        if (const js::Value id = ids.fieldsAt(i).at(0); !id.isUndefined())
            idOnly.insert(PurchaseView::kId, id);
        return PurchaseView(idOnly).id();
    };
    return {ids.size(), db.accCount(acc::CollectionKeys::kStock()), idAt(0), idAt(ids.size() - 1)};
}

// Works only on its arguments, since makeIndex runs it on another thread against a copy of the
// books. With a stock book given, it also resolves each entry's stock id and key; with null, keyOf
// fills them in on first use.
PurchaseReturnForm::IndexedLines PurchaseReturnForm::readLines(const acc::PurchasesBook &db,
                                                               const acc::StockBook *items, const js::Value &pid)
{
    IndexedLines out;
    out.shape = shapeOf(db);
    out.purchases = db.getPurchases(pid);
    for (qsizetype p = 0; p < out.purchases.size(); ++p) {
        // The position in this list is what an entry keeps as its purchase, so lines and purchases
        // must be replaced together, as take does.
        const PurchaseView purchase(out.purchases.at(p).toMap());
        const QString supplier = purchase.supplierId();
        const js::List lines = purchase.items();
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const PurchaseLineView line(lines.at(i).toMap());
            LineEntry entry{int(p), int(i), line.record(), supplier, line.givenName().toLower(),
                            line.givenBarcode(), std::nullopt, js::Value()};
            if (items) {
                // As keyOf finds it.
                entry.stockId = stockIdIn(*items, pid, entry.line);
                // This must give the same key as keyOf and itemKeyOf, or one item would split into
                // several groups. A line with stock id 5 gets "5"; one without gets "n:" and its
                // name.
                entry.key = js::truthy(entry.stockId) && !entry.stockId.isUndefined()
                                ? js::jsStr(entry.stockId)
                                : u"n:"_s + line.givenName();
            }
            out.lines.append(std::move(entry));
        }
    }
    return out;
}

// Replaces the content as a whole. The notice counter is left alone, because a running makeIndex
// may still have to compare it.
void PurchaseReturnForm::LineIndex::take(IndexedLines read)
{
    purchases = std::move(read.purchases);
    lines = std::move(read.lines);
    shape = read.shape;
    // One empty slot for each purchase, filled by purchaseTime on demand. It is sized from the
    // member, as the list in the argument has been moved from.
    times = QList<std::optional<double>>(purchases.size());
    dirty = false;
}

// Returns the index, reading the books again on the calling thread if it is stale. The rebuild
// happens in place, so references to entries from an earlier call must not be kept across this
// one.
const PurchaseReturnForm::LineIndex &PurchaseReturnForm::lineIndex() const
{
    LineIndex &index = *lineIndex_;
    acc::PurchasesBook &db = acc::purchasesBook();
    // Change notices mark the index stale; without them (books written
    // outside an operation) the shape of the collections still tells.
    if (!index.dirty && index.shape == shapeOf(db))
        return index;
    // No stock book is passed, so the stock lookup is paid only for entries that a search or pick
    // really reaches.
    index.take(readLines(db, nullptr, pid_));
    return index;
}

// Callers that come while a preparation is running share it. After it is done a new one starts,
// which ends early if the index is still current.
async::SharedTask<> PurchaseReturnForm::prepare()
{
    LineIndex &index = *lineIndex_;
    if (!index.making.isValid() || index.making.isDone())
        index.making = async::SharedTask<>(makeIndex(lineIndex_, pid_));
    return index.making;
}

// Builds the index away from the calling thread. The parameters are taken by value, so the
// coroutine owns its share of the index and never touches the form.
QCoro::Task<> PurchaseReturnForm::makeIndex(std::shared_ptr<LineIndex> index, js::Value pharmacyId)
{
    try {
        // A copy taken while start-up still reads the books would take them
        // whole at once, here. Unread books have nothing to prepare: the
        // search says so itself.
        QCoro::Task<acc::OpResult<>> whole = acc::booksReady();
        if (!co_await whole)
            co_return;
        QCoro::Task<> lookups = lookupsReady();
        co_await lookups;
        if (!index->dirty && index->shape == shapeOf(acc::purchasesBook()))
            co_return; // a search made it meanwhile
        // Read before the copy is taken, so that a change arriving after this point makes the
        // counts differ and the result is dropped.
        const quint64 notices = index->notices;
        auto copy = std::make_shared<acc::BooksCopy>(acc::BooksCopy::take());
        QFuture<IndexedLines> reading = async::offThread([copy = std::move(copy), pharmacyId]() mutable {
            const acc::AccountingDB &books = copy->open();
            IndexedLines read = readLines(acc::purchasesOf(books), &acc::stockOf(books), pharmacyId);
            // The books were opened from this copy, so nothing may read them after this line. Only
            // the finished result leaves the thread.
            copy.reset();
            return read;
        });
        IndexedLines read = co_await reading;
        // Kept only when the books are as the copy had them.
        if (index->notices == notices && read.shape == shapeOf(acc::purchasesBook()))
            index->take(std::move(read));
    } catch (...) {
        // The search then reads the books itself.
        qWarning().noquote() << "UNCAUGHT: the returns' search was not prepared:" << async::describe(std::current_exception());
    }
}

// The constructor sets the first of these as the starting reason, so the two texts must stay the
// same.
QStringList PurchaseReturnForm::reasons()
{
    return {u"تلف"_s, u"قرب انتهاء صلاحية"_s, u"خطأ توريد"_s};
}

QString PurchaseReturnForm::clearConfirmText()
{
    return u"إلغاء المرتجع الحالي؟"_s;
}

// Orders newest first: with times 100 for a and 300 for b the difference is 200 and the result 1,
// which puts b ahead. An unreadable date gives NaN and counts as equal.
int PurchaseReturnForm::cmpDesc(const js::Value &a, const js::Value &b)
{
    const double d = js::jsTime(b) - js::jsTime(a);
    if (std::isnan(d))
        return 0;
    return d > 0 ? 1 : d < 0 ? -1 : 0;
}

QString PurchaseReturnForm::purchaseNo(const js::Record &purchase)
{
    return PurchaseView(purchase).shortNo();
}

js::Value PurchaseReturnForm::stockIdOf(const js::Record &line) const
{
    return stockIdIn(acc::stockBook(), pid_, line);
}

// The id stored on the line wins; only without one is the stock searched by name or barcode. The
// result is undefined when nothing matches, and callers must allow for that.
js::Value PurchaseReturnForm::stockIdIn(const acc::StockBook &stock, const js::Value &pid, const js::Record &line)
{
    const PurchaseLineView l(line);
    if (l.hasStockId())
        return l.stockIdValue();
    const std::optional<js::Record> found = stock.findStockByNameOrBarcode(pid, l.name(), l.barcode());
    return found ? acc::StockItemView(*found).idValue() : js::Value();
}

// Same rule as keyOf, but worked out from a bare line without caching.
QString PurchaseReturnForm::itemKeyOf(const js::Record &line) const
{
    const js::Value sid = stockIdOf(line);
    if (js::truthy(sid) && !sid.isUndefined())
        return js::jsStr(sid);
    return u"n:"_s + PurchaseLineView(line).givenName();
}

double PurchaseReturnForm::unitCostOf(const js::Record &line)
{
    return PurchaseLineView(line).unitCost();
}

// Adds up the stored returns once, so that measuring many lines needs only map lookups. It does
// nothing while returnsIndexed_ is true, so entry points that need current figures clear that flag
// first.
void PurchaseReturnForm::indexReturns() const
{
    if (returnsIndexed_)
        return;
    returnedByLine_.clear();
    returnedByStock_.clear();
    returnedByName_.clear();
    for (const js::Value &v : acc::purchasesBook().getPurchaseReturns(pid_)) {
        const acc::PurchaseReturnView ret(v.toMap());
        for (const js::Value &iv : ret.items()) {
            const acc::PurchaseReturnItemView item(iv.toMap());
            // One return may draw on several purchases, so the item's own purchase id goes before
            // that of the whole return.
            const QString p = js::jsStr(item.hasPurchaseId() ? item.purchaseIdValue() : ret.purchaseIdValue());
            const double q = item.qty();
            // An item that names its purchase line counts against that line alone. Adding it under
            // the stock id as well would deduct it twice.
            if (const std::optional<int> line = item.purchaseLine())
                returnedByLine_[returnPairKey(p, QString::number(*line))] += q;
            else if (item.hasStockId())
                returnedByStock_[returnPairKey(p, js::jsStr(item.stockIdValue()))] += q;
            else {
                // No stock id: it counts against a line without one, or a
                // line of the same name.
                returnedByStock_[returnPairKey(p, QString())] += q;
                // The same quantity goes into two maps, but a line reads only one of them: the
                // empty stock key if it has no stock id, the name if it has one.
                returnedByName_[returnPairKey(p, item.name())] += q;
            }
        }
    }
    returnsIndexed_ = true;
}

// Sums what stored returns took from this line: 2 recorded against its line number and 1 under its
// stock id give 3. The overload of remainingOf for index entries repeats this sum and must change
// with it.
double PurchaseReturnForm::alreadyReturned(const js::Record &line, const js::Record &purchase, int lineIndex) const
{
    indexReturns();
    const QString p = js::jsStr(PurchaseView(purchase).idValue());
    const js::Value sid = stockIdOf(line);
    const QString s = givenText(sid);
    double sum = returnedByLine_.value(returnPairKey(p, QString::number(lineIndex)));
    sum += returnedByStock_.value(returnPairKey(p, s));
    // A line without a stock id has already counted these items through the empty key above, so
    // adding them by name would count them twice.
    if (!s.isEmpty())
        sum += returnedByName_.value(returnPairKey(p, PurchaseLineView(line).name()));
    return sum;
}

// Counts what the unsaved rows take from one purchase line. The row at exceptRow is left out, so
// that a row being edited is not held against itself.
double PurchaseReturnForm::inTable(const js::Record &purchase, int lineIndex, int exceptRow) const
{
    const js::Value id = PurchaseView(purchase).idValue();
    double sum = 0;
    for (int i = 0; i < rows_.size(); ++i) {
        if (i == exceptRow)
            continue;
        const Row &r = rows_[i];
        // Rows whose quantity is NaN or not positive take nothing; a single NaN would otherwise
        // turn the whole sum into NaN.
        if (PurchaseView(r.purchase).idValue() == id && r.lineIndex == lineIndex && std::isfinite(r.qty) && r.qty > 0)
            sum += r.qty;
    }
    return sum;
}

// With 10 bought, 3 returned and 2 in the table, 5 are left. The result is not held at zero, so
// callers must allow for a negative one.
double PurchaseReturnForm::remainingOf(const js::Record &line, const js::Record &purchase, int lineIndex,
                                       int exceptRow) const
{
    double bought = PurchaseLineView(line).qty();
    if (!std::isfinite(bought))
        bought = 0;
    return bought - alreadyReturned(line, purchase, lineIndex) - inTable(purchase, lineIndex, exceptRow);
}

// Parses a purchase's date once per index, since many lines share a purchase. An unreadable date
// is kept as NaN and is not parsed again.
double PurchaseReturnForm::purchaseTime(const LineIndex &index, int purchase) const
{
    std::optional<double> &t = index.times[purchase];
    if (!t)
        t = js::jsTime(PurchaseView(index.purchases.at(purchase).toMap()).date());
    return *t;
}

// Resolves the stock id and the key together and keeps both on the entry until the index is next
// rebuilt.
const QString &PurchaseReturnForm::keyOf(const LineEntry &entry) const
{
    if (!entry.key) {
        entry.stockId = stockIdOf(entry.line);
        entry.key = js::truthy(entry.stockId) && !entry.stockId.isUndefined()
                        ? js::jsStr(entry.stockId)
                        : u"n:"_s + PurchaseLineView(entry.line).givenName();
    }
    return *entry.key;
}

// The same measure as for a bare line, but with the stock id cached on the entry, so a search does
// not look up the stock again for each hit.
double PurchaseReturnForm::remainingOf(const LineEntry &entry, const js::Record &purchase) const
{
    keyOf(entry); // resolves the entry's stock id
    indexReturns();
    const PurchaseLineView line(entry.line);
    double bought = line.qty();
    if (!std::isfinite(bought))
        bought = 0;
    const QString p = js::jsStr(PurchaseView(purchase).idValue());
    const QString s = js::truthy(entry.stockId) && !entry.stockId.isUndefined() ? js::jsStr(entry.stockId) : QString();
    double returned = returnedByLine_.value(returnPairKey(p, QString::number(entry.lineIndex)));
    returned += returnedByStock_.value(returnPairKey(p, s));
    if (!s.isEmpty())
        returned += returnedByName_.value(returnPairKey(p, line.name()));
    return bought - returned - inTable(purchase, entry.lineIndex);
}

js::List PurchaseReturnForm::supplierPurchases() const
{
    const js::List all = acc::purchasesBook().getPurchases(pid_);
    if (supplierId.isEmpty())
        return all;
    js::List out;
    for (const js::Value &v : all)
        if (PurchaseView(v.toMap()).supplierId() == supplierId)
            out.append(v);
    return out;
}

// Drops the unfinished entry on success, as its options may belong to another supplier. Table rows
// are not touched, and a locked supplier leaves everything as it was.
bool PurchaseReturnForm::chooseSupplier(const QString &id)
{
    if (supplierLocked())
        return false;
    supplierId = id;
    resetEntry();
    return true;
}

QCoro::Task<> PurchaseReturnForm::lookupsReady()
{
    return acc::LookupWarmup::warm(acc::stockBook(), acc::stockNameLookups());
}

QString PurchaseReturnForm::preparingText()
{
    return u"جارٍ تجهيز البحث في المخزون..."_s;
}

// Puts the search off while the index or the lookups are still being made, so that a keystroke
// does not have to wait for them. Blank text goes straight on, because searchNow then reads no
// books.
void PurchaseReturnForm::search(const QString &text)
{
    const LineIndex &index = *lineIndex_;
    // If the index is no longer dirty, it can be used even though the task has not yet finished.
    const bool making = index.making.isValid() && !index.making.isDone() && index.dirty;
    if (!js::jsTrim(text).isEmpty() &&
        (making || acc::LookupWarmup::wouldWait(acc::stockBook(), acc::stockNameLookups()))) {
        itemText = text;
        picked_.reset();
        groups_.clear();
        // The search is not queued here. The text is kept and the flag stays set until searchNow
        // or resetEntry clears it.
        preparing_ = true;
        return;
    }
    searchNow(text);
}

// Filters the lines by supplier and text, gathers those with quantity left into groups by item
// key, then sorts and cuts the list.
void PurchaseReturnForm::searchNow(const QString &text)
{
    preparing_ = false;
    returnsIndexed_ = false;
    itemText = text;
    picked_.reset();
    const QString q = js::jsTrim(text);
    const QString ql = q.toLower();
    groups_.clear();
    if (q.isEmpty())
        return;
    QHash<QString, int> at;
    QList<Group> found;
    QList<double> lastTimes;
    const LineIndex &index = lineIndex();
    for (const LineEntry &entry : index.lines) {
        if (!supplierId.isEmpty() && entry.supplierId != supplierId)
            continue;
        // Names are compared in lower case on both sides, the barcode exactly as typed; either may
        // match in part.
        if (!entry.nameLower.contains(ql) && !entry.barcode.contains(q))
            continue;
        const js::Record purchase = index.purchases.at(entry.purchase).toMap();
        const PurchaseView bought(purchase);
        const QString key = keyOf(entry);
        const double left = remainingOf(entry, purchase);
        if (!(left > 0))
            continue;
        const QString name = PurchaseLineView(entry.line).givenName();
        const QString supplierName = bought.givenSupplierName();
        const QString label = supplierName.isEmpty() ? u"—"_s : supplierName;
        const double time = purchaseTime(index, entry.purchase);
        const auto it = at.constFind(key);
        if (it == at.cend()) {
            at.insert(key, int(found.size()));
            // The first matching line gives the group its name and barcode. Later lines add only
            // quantity, supplier and a newer date, so lines with 3 and 4 left make one group with
            // 7 available.
            found.append({key, name, entry.barcode, left, 1, bought.date(), {label}});
            lastTimes.append(time);
        } else {
            Group &g = found[*it];
            g.available += left;
            g.invoices += 1;
            if (!g.suppliers.contains(label))
                g.suppliers.append(label);
            // An unreadable date never replaces the kept one.
            if (time > lastTimes[*it]) {
                g.lastDate = bought.date();
                lastTimes[*it] = time;
            }
        }
    }
    std::stable_sort(found.begin(), found.end(), [&q](const Group &a, const Group &b) {
        const bool ea = a.barcode == q, eb = b.barcode == q;
        if (ea != eb)
            return ea;
        return false;
    });
    // Within the exact-barcode and the other groups, newest first. A merge
    // sort over the pairwise comparator keeps unreadable dates where they
    // were (they compare equal to every date).
    js::List asValues;
    for (int i = 0; i < found.size(); ++i) {
        js::Record r;
        // The position in the already sorted list, used below to get from the sorted map back to
        // its group.
        r.insert(kSortPlace, i);
        r.insert(kSortExact, found[i].barcode == q);
        r.insert(kSortDate, found[i].lastDate);
        asValues.append(r);
    }
    const js::List order = acc::sorted(asValues, [](const js::Value &a, const js::Value &b) {
        const bool ea = a.toMap().value(kSortExact).toBool(), eb = b.toMap().value(kSortExact).toBool();
        if (ea != eb)
            return ea ? -1 : 1;
        return cmpDesc(a.toMap().value(kSortDate), b.toMap().value(kSortDate));
    });
    for (const js::Value &v : order) {
        // The cut comes after sorting, so exact barcodes and newer purchases are not lost to the
        // order in which the books list them.
        if (groups_.size() == 10)
            break;
        groups_.append(found[int(v.toMap().value(kSortPlace).toInteger())]);
    }
}

// Gives one option for each purchase line with quantity left, newest purchase first. It uses the
// return totals as they stand, which is why pick clears their flag before calling it.
QList<PurchaseReturnForm::Option> PurchaseReturnForm::optionsForItem(const QString &key) const
{
    QList<Option> options;
    js::List dates;
    const LineIndex &index = lineIndex();
    for (const LineEntry &entry : index.lines) {
        if (!supplierId.isEmpty() && entry.supplierId != supplierId)
            continue;
        if (keyOf(entry) != key)
            continue;
        const js::Record purchase = index.purchases.at(entry.purchase).toMap();
        const double remaining = remainingOf(entry, purchase);
        if (remaining > 0) {
            js::Record r;
            // Taken before the append below, so the size is the index this option is about to get.
            r.insert(kSortPlace, options.size());
            r.insert(kSortDate, PurchaseView(purchase).date());
            dates.append(r);
            options.append({entry.line, purchase, remaining, entry.lineIndex});
        }
    }
    QList<Option> sorted;
    for (const js::Value &v : acc::sorted(dates, [](const js::Value &a, const js::Value &b) {
             return cmpDesc(a.toMap().value(kSortDate), b.toMap().value(kSortDate));
         }))
        sorted.append(options[int(v.toMap().value(kSortPlace).toInteger())]);
    return sorted;
}

// The group is taken by value because groups_ is cleared below, which would destroy an element
// passed in from that list. On refusal the earlier pick and the groups stay as they were.
PurchaseReturnForm::Outcome PurchaseReturnForm::pick(Group group)
{
    returnsIndexed_ = false;
    const QList<Option> options = optionsForItem(group.key);
    if (options.isEmpty())
        return {false, u"لا توجد كمية قابلة للإرجاع من هذا الصنف"_s};
    groups_.clear();
    picked_ = Picked{group.key, group.name, options};
    itemText = group.name;
    qtyText = u"1"_s;
    // Must follow the quantity of 1, since it lowers that when less is left: with 0.5 remaining
    // the field shows 0.5.
    selectOption(0);
    return {true, {}, -1, false};
}

void PurchaseReturnForm::selectOption(int index)
{
    // Stored before the range check, so an index out of range is remembered too, and addEntry then
    // refuses it.
    selected_ = index;
    if (!picked_ || index < 0 || index >= picked_->options.size())
        return;
    const Option &o = picked_->options[index];
    costText = js::fmt(js::Value(unitCostOf(o.line)));
    // The quantity is only ever lowered: 5 typed with 3 remaining becomes 3, while 2 stays 2.
    if (js::nb(js::Value(qtyText)) > o.remaining)
        qtyText = js::jsStr(acc::jn(o.remaining));
}

QString PurchaseReturnForm::optionLabel(const Option &o) const
{
    const PurchaseView purchase(o.purchase);
    const QString supplier = purchase.supplierName();
    return u"#"_s + purchase.shortNo() + u" — "_s + js::shortDate(purchase.date()) + u" — "_s +
           (supplier.isEmpty() ? u"—"_s : supplier) + u" — متاح "_s + js::jsStr(acc::jn(o.remaining));
}

// Clears the entry fields only; rows, supplier, reason and date are kept.
void PurchaseReturnForm::resetEntry()
{
    preparing_ = false;
    picked_.reset();
    groups_.clear();
    itemText.clear();
    qtyText = u"1"_s;
    costText = u"0.00"_s;
}

// Checks the picked option and moves it into the table. Each refusal returns before anything but
// the totals flag has changed, so the typed values stay for correction.
PurchaseReturnForm::Outcome PurchaseReturnForm::addEntry()
{
    returnsIndexed_ = false;
    if (!picked_ || selected_ < 0 || selected_ >= picked_->options.size())
        return {false, u"امسح باركود الصنف المرتجَع أو اكتب اسمه أولاً"_s, -1, true};
    // A reference into picked_, so resetEntry may run only after its last use.
    const Option &picked = picked_->options[selected_];
    // What is left is measured now, not when the item was picked: rows added
    // since then draw on the same line.
    const double remaining = remainingOf(picked.line, picked.purchase, picked.lineIndex);
    const double qty = returnNum(qtyText);
    const double cost = returnNum(costText);
    // Tested first because NaN would also fail the next check and bring the wrong message.
    if (std::isnan(qty) || std::isnan(cost))
        return {false, NumberReader::notANumberMessage()};
    if (!(qty > 0))
        return {false, u"الكمية يجب أن تكون أكبر من صفر"_s};
    if (qty > remaining)
        return {false, u"الكمية أكبر من المتاح للإرجاع من هذه الفاتورة ("_s +
                           js::jsStr(acc::jn(remaining)) + u")"_s};
    if (cost < 0)
        return {false, u"سعر الوحدة لا يمكن أن يكون سالبًا"_s};
    const PurchaseView pickedPurchase(picked.purchase);
    // Comparing with the first row is enough, since each later row had to pass this same check.
    // buildRecord relies on it when it takes the supplier from the first row.
    if (!rows_.isEmpty() &&
        js::jsStr(PurchaseView(rows_.first().purchase).supplierIdValue()) != js::jsStr(pickedPurchase.supplierIdValue()))
        return {false, u"المرتجع الواحد لمورّد واحد — احفظ هذا المرتجع أولاً ثم سجّل مرتجع المورّد الآخر"_s};

    // With no supplier chosen, the first row sets one, so later searches offer only that
    // supplier's purchases.
    if (supplierId.isEmpty() && pickedPurchase.has(PurchaseView::kSupplierId))
        supplierId = pickedPurchase.supplierId();
    const QString key = picked_->key;
    bool merged = false;
    for (Row &r : rows_) {
        // Rows merge only for the same purchase line at the same cost: 2 and then 3 become one row
        // of 5. Another cost gets its own row, though both draw on the same line.
        if (PurchaseView(r.purchase).idValue() == pickedPurchase.idValue() && r.lineIndex == picked.lineIndex &&
            r.unitCost == cost && std::isfinite(r.qty) && r.qty > 0) {
            // No new limit check is needed, as remaining had already deducted this row's quantity.
            r.qty += qty;
            r.qtyText = js::jsStr(acc::jn(r.qty));
            merged = true;
            break;
        }
    }
    if (!merged) {
        Row r;
        // Neither removing rows nor clearing the form resets this counter, so a uid is not used
        // again.
        r.uid = nextUid_++;
        r.key = key;
        r.stockId = stockIdOf(picked.line);
        r.name = PurchaseLineView(picked.line).name();
        r.qty = qty;
        r.qtyText = js::jsStr(acc::jn(qty));
        r.unitCost = cost;
        r.costText = js::fmt(js::Value(cost));
        r.line = picked.line;
        r.purchase = picked.purchase;
        r.lineIndex = picked.lineIndex;
        rows_.append(r);
    }
    resetEntry();
    return {true, {}, -1, true};
}

// The most this row may hold, its own quantity not counted: with 10 returnable and rows of 4 and 3
// on one line, the first may go up to 7.
double PurchaseReturnForm::rowMax(int i) const
{
    if (i < 0 || i >= rows_.size())
        return 0;
    return remainingOf(rows_[i].line, rows_[i].purchase, rows_[i].lineIndex, i);
}

void PurchaseReturnForm::setRowQtyText(int i, const QString &text)
{
    if (i < 0 || i >= rows_.size())
        return;
    returnsIndexed_ = false;
    Row &r = rows_[i];
    r.qtyText = text;
    r.qty = returnNum(text);
    const double max = rowMax(i);
    // An excess is cut to the limit and the text rewritten: 12 typed with a limit of 7 becomes 7.
    // NaN passes this comparison unchanged, so the text stays as typed and rowQtyValid reports the
    // row.
    if (r.qty > max) {
        r.qty = std::max(0.0, max);
        r.qtyText = js::jsStr(acc::jn(r.qty));
    }
}

void PurchaseReturnForm::setRowCostText(int i, const QString &text)
{
    if (i < 0 || i >= rows_.size())
        return;
    Row &r = rows_[i];
    r.costText = text;
    const double v = returnNum(text);
    // An unusable or negative cost counts as 0, while costText keeps what was typed.
    r.unitCost = std::isnan(v) || v < 0 ? 0 : v;
}

bool PurchaseReturnForm::rowQtyValid(int i) const
{
    return i >= 0 && i < rows_.size() && std::isfinite(rows_[i].qty) && rows_[i].qty > 0;
}

// The quantity becomes available again by itself, because inTable reads the rows each time.
void PurchaseReturnForm::removeRow(int i)
{
    if (i >= 0 && i < rows_.size())
        rows_.removeAt(i);
}

// Skips rows without a valid quantity, so the sum stays readable while one is being edited.
// Amounts are not rounded here, while buildRecord rounds each line.
double PurchaseReturnForm::total() const
{
    double t = 0;
    for (const Row &r : rows_)
        if (std::isfinite(r.qty) && r.qty > 0)
            t += r.qty * r.unitCost;
    return t;
}

void PurchaseReturnForm::clear()
{
    rows_.clear();
    resetEntry();
}

QString PurchaseReturnForm::returnMoment(const QString &isoDay)
{
    return js::documentDate(isoDay);
}

// Checks the rows and builds the record without storing it. On refusal it returns nothing and
// fills the outcome, if one was passed, with the message and the row at fault, or -1 when no
// single row is meant.
std::optional<js::Record> PurchaseReturnForm::buildRecord(Outcome *refusal) const
{
    auto refuse = [refusal](QString message, int row = -1) {
        if (refusal)
            *refusal = {false, std::move(message), row};
        return std::nullopt;
    };
    if (rows_.isEmpty())
        return refuse(u"أضف صنفًا واحدًا على الأقل للمرتجع"_s);
    returnsIndexed_ = false;
    js::List items;
    QStringList numbers;
    double total = 0;
    for (int i = 0; i < rows_.size(); ++i) {
        const Row &r = rows_[i];
        const QString prefix = u"السطر "_s + QString::number(i + 1) + u": "_s;
        if (!rowQtyValid(i))
            return refuse(prefix + u"الكمية يجب أن تكون أكبر من صفر"_s, i);
        // Checked again here: the books may have changed since the row was
        // typed (a return saved on another device), and rows of one purchase
        // line must not take more than it has left together.
        const double max = rowMax(i);
        // The small margin absorbs rounding in the subtraction: 0.3 less 0.1 leaves slightly under
        // 0.2 as a double, and a row of 0.2 must still pass.
        if (r.qty > max + 1e-9)
            return refuse(prefix + u"الكمية أكبر من المتاح للإرجاع من هذه الفاتورة ("_s +
                              js::jsStr(acc::jn(std::max(0.0, max))) + u")"_s,
                          i);
        using Item = acc::PurchaseReturnItemView;
        const PurchaseView purchase(r.purchase);
        js::Record item;
        item.insert(Item::kStockId, r.stockId.isUndefined() ? js::Value(nullptr) : r.stockId);
        item.insert(Item::kName, r.name);
        item.insert(Item::kQty, acc::jn(r.qty));
        item.insert(Item::kUnitCost, acc::jn(r.unitCost));
        // The line is rounded before it is added, so the stored total is the sum of the stored
        // line totals.
        const js::Value lineTotal = acc::jn(js::roundMoney(r.qty * r.unitCost));
        item.insert(Item::kLineTotal, lineTotal);
        total += js::nb(lineTotal);
        item.insert(Item::kPurchaseId, purchase.idValue());
        // This number is what lets indexReturns count the item against exactly this purchase line
        // later.
        item.insert(Item::kPurchaseLine, r.lineIndex);
        item.insert(Item::kInvoiceNo, purchase.hasInvoiceNo() ? purchase.invoiceNoValue() : js::Value(nullptr));
        items.append(item);
        const QString label = purchaseNo(r.purchase);
        if (!numbers.contains(label))
            numbers.append(label);
    }
    using Return = acc::PurchaseReturnView;
    const PurchaseView first(rows_.first().purchase);
    js::Record ret;
    ret.insert(Return::kPharmacyId, pid_);
    // The head carries only the first row's purchase, though the rows may come from several; each
    // item names its own.
    ret.insert(Return::kPurchaseId, first.idValue());
    ret.insert(Return::kInvoiceNo, numbers.join(u"، "_s));
    ret.insert(Return::kSupplierId, first.hasSupplierId() ? first.supplierIdValue() : js::Value(nullptr));
    ret.insert(Return::kSupplierName, first.hasSupplierName() ? first.supplierNameValue() : js::Value(u"—"_s));
    ret.insert(Return::kItems, items);
    ret.insert(Return::kTotalAmount, acc::jn(js::roundMoney(total)));
    ret.insert(Return::kReason, reason);
    ret.insert(Return::kDate, returnMoment(date));
    return ret;
}

PurchaseReturnForm::Outcome PurchaseReturnForm::save()
{
    // With an empty table the picked item is added here, so a return of one item can be saved
    // without adding it first. If that is refused, its message is the answer.
    if (picked_ && rows_.isEmpty()) {
        const Outcome added = addEntry();
        if (!added.ok && rows_.isEmpty())
            return added;
    }
    Outcome refusal;
    const std::optional<js::Record> record = buildRecord(&refusal);
    if (!record)
        return refusal;
    const acc::OpResult<js::Record> stored =
        acc::refusingOnError([&] { return acc::purchasesBook().addPurchaseReturn(*record); });
    if (!stored)
        return {false, stored.msg()};
    returnsIndexed_ = false;
    // Reached only after the record was stored, so a refusal leaves the rows in place to be
    // corrected.
    clear();
    return {true, u"تم حفظ مرتجع المورّد وخصم الكمية من المخزون"_s, -1, true};
}

ListPage PurchaseReturnForm::fetchLog(const js::Record &params) const
{
    const js::List all = acc::purchasesBook().getPurchaseReturns(pid_);
    const QString q = js::escStr(params.value(ListPage::kQuery)).toLower();
    const qsizetype n = all.size();
    js::List kept;
    for (qsizetype i = 0; i < n; ++i) {
        const acc::PurchaseReturnView ret(all.at(i).toMap());
        if (!q.isEmpty() && !ret.givenSupplierName().toLower().contains(q) &&
            !ret.givenInvoiceNo().toLower().contains(q))
            continue;
        js::Record item;
        // Numbered before filtering, so a return keeps its number while searching: of 5 returns,
        // the first listed gets 5 and the last 1.
        item.insert(kLogNo, n - i);
        item.insert(kLogReturn, ret.record());
        kept.append(item);
    }
    return ListPage::local(kept, params);
}

// Unpacks an item as fetchLog built it, so both must use the same two keys. Missing texts are
// shown as a dash.
PurchaseReturnForm::LogRow PurchaseReturnForm::logRowOf(const js::Value &item)
{
    const js::Record entry = item.toMap();
    const acc::PurchaseReturnView r(entry.value(kLogReturn).toMap());
    const QString supplier = r.supplierName();
    const QString reasonText = r.reason();
    return {js::jsStr(entry.value(kLogNo)),
            js::shortDate(r.date()),
            supplier.isEmpty() ? u"—"_s : supplier,
            r.hasInvoiceNo() ? QString(u"#"_s + r.invoiceNo()) : u"—"_s,
            QString::number(r.items().size()),
            QString(js::toFixed(2, r.totalAmount()) + u" ل.س"_s),
            reasonText.isEmpty() ? u"—"_s : reasonText};
}

QString PurchaseReturnForm::optionInfo(const Option &o)
{
    const QString supplier = PurchaseView(o.purchase).supplierName();
    return u"المورّد: "_s + (supplier.isEmpty() ? u"—"_s : supplier) + u" · اشتُري بالفاتورة: "_s +
           PurchaseLineView(o.line).qtyText() + u" · المتاح للإرجاع منها: "_s +
           js::jsStr(acc::jn(o.remaining));
}

} // namespace vamlor::models
