/*
 * Records, edits and deletes sales while keeping the stock and the journal in step with them.
 * addSale runs its checks on credit, stock and balance before the first write, then stores the
 * sale, takes the goods out, posts the entries and creates the refill reminders. saleEntries is
 * the one place that turns a sale into journal entries, for new, edited and reposted sales alike.
 * deleteSale undoes a sale's postings and stock moves, but refuses while customer payments or
 * returns still depend on it. Lookups by customer, sale and ticket spare these checks a pass over
 * whole collections.
 */
#include "acc/accounting_db.h"
#include "acc/posting_entries.h"
#include "acc/record_helpers.h"
#include "acc/store_indexes.h"

#include "core/js/js_values.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace vamlor::acc {

using namespace Qt::StringLiterals;

namespace {

using namespace records;

// The types that saleEntries writes and that an edit or a deletion removes. A type added there but
// not here would leave its old entry in the journal after each edit.
const QStringList &saleEntryTypes()
{
    static const QStringList types{u"sale"_s, u"cogs"_s};
    return types;
}

// Secondary lookups of this area. The names are our own so that another
// area's index of the same field cannot take their place.
const QString &returnsBySaleIndex()
{
    static const QString name = u"sales.returnsBySaleId"_s;
    return name;
}

const QString &salesByCustomerIndex()
{
    static const QString name = u"sales.salesByCustomerId"_s;
    return name;
}

// Keys are the text of the id, and records without one are left out. Different values can share a
// text, such as the number 5 and the string "5", so deleteSale compares the ids again on what it
// finds. It also calls this before its lookups.
void defineSalesIndexes(AccountingDB &db)
{
    auto textOf = [](const QString &field) {
        return [field](const js::Record &r) {
            const js::Value v = r.value(field);
            return given(v) ? QStringList{js::jsStr(v)} : QStringList();
        };
    };
    db.accDefineIndex(AccountingDB::kSalesReturns(), returnsBySaleIndex(), textOf(u"saleId"_s), {"saleId"_L1});
    db.accDefineIndex(AccountingDB::kSales(), salesByCustomerIndex(), textOf(u"customerId"_s), {"customerId"_L1});
}

// Defining the index and looking it up both go through this name, so the two cannot drift apart.
const QString &salesByTicketIndex()
{
    static const QString name = u"sales.salesByTicketToken"_s;
    return name;
}

// The sale entry and the cost entry, in posting order. The cost follows the
// goods: a sale given away (a total of 0) still posts it, and only the sale
// entry is left out. Every amount is posted in cents.
QList<js::Record> saleEntries(const AccountingDB &db, const js::Value &pharmacyId, const js::Record &sale)
{
    QList<js::Record> entries;
    // The reference ties the entries to their sale: updateSale and deleteSale find the old entries
    // by it.
    const QString ref = AccountingDB::refOf(sale);
    const QString shortRef = AccountingDB::short4(sale);
    const double total = round2(js::pf(sale.value("totalAmount"_L1)));
    if (total > 0) {
        // A paid amount above the total is capped: 120 paid on 100 posts 100 in cash and no debt.
        // With 30 paid, cash takes 30 and the receivable 70, against sales of 100. A paid amount
        // of -5 would give a receivable of 105 against 100, which the balance check in addSale and
        // updateSale turns away.
        const double paid = round2(std::min(js::pf(sale.value("paidAmount"_L1)), total));
        js::List lines;
        if (paid > 0)
            lines.append(journalLine(AccountingDB::acc("CASH"_L1), paid, 0));
        // Rounded again because subtracting two cent amounts can leave a binary remainder: 0.3 -
        // 0.1 gives 0.19999999999999998, not 0.2.
        if (total - paid > 0)
            lines.append(journalLine(AccountingDB::acc("AR"_L1), round2(total - paid), 0));
        lines.append(journalLine(AccountingDB::acc("SALES"_L1), 0, total));
        entries.append(
            journalEntry(sale.value("date"_L1), ref, u"sale"_s, QString(u"فاتورة بيع #"_s + shortRef), lines));
    }

    const double cost = db.postedCOGS(pharmacyId, sale);
    if (cost > 0) {
        js::List costLines;
        costLines.append(journalLine(AccountingDB::acc("COGS"_L1), cost, 0));
        costLines.append(journalLine(AccountingDB::acc("INVENTORY"_L1), 0, cost));
        entries.append(journalEntry(sale.value("date"_L1), ref, u"cogs"_s,
                                    QString(u"تكلفة بضاعة مباعة — فاتورة #"_s + shortRef), costLines));
    }
    return entries;
}

// What the lines of one sale ask of one stock item. Pack lines take whole
// packs first; loose lines are served from the loose units on hand and the
// packs the pack lines leave. Only positive quantities add up, so that a
// line can never make room for another.
struct ItemDemand
{
    double packs = 0; // sum of the positive pack quantities
    double loose = 0; // sum of the positive loose quantities
};

// The requested figure is the item's demand summed over the sale's lines of the same kind, so it
// can be larger than the quantity on the line that was refused.
QString quantityMessage(const js::Record &item, double requested, double available)
{
    return u"الكمية المطلوبة من \""_s + js::escStr(item.value("name"_L1)) + u"\" ("_s +
           acc::jsNumStr(requested) + u") أكبر من المتوفر فعليًا ("_s +
           acc::jsNumStr(available) + u")"_s;
}

// The refusal of the first line the stock cannot serve, none when every line
// can be served. Items whose packs may go below zero are added to the set.
std::optional<QString> stockRefusal(const AccountingDB &db, const js::Record &sale,
                                    QSet<QString> &mayGoNegative)
{
    // The first pass finds the items and adds up the demand, the second compares each line with
    // it. Two lines of 3 packs each pass alone against 5 available, but their sum of 6 is refused
    // at the first of them.
    const js::List lines = itemsOf(sale);
    QList<std::optional<js::Record>> items;
    QHash<QString, ItemDemand> demand;
    for (const js::Value &v : lines) {
        const js::Record line = v.toMap();
        const js::Value stockId = line.value("stockId"_L1);
        std::optional<js::Record> item;
        if (given(stockId))
            item = db.findById(AccountingDB::kStock(), stockId);
        // Appended even when no item was found, so that items and lines keep the same positions
        // for the second pass.
        items.append(item);
        if (!item)
            continue;
        // Keyed by the item's own id, so that all lines that resolve to one item share one demand.
        ItemDemand &d = demand[js::jsStr(item->value("id"_L1))];
        const double q = std::max(js::pf(line.value("qty"_L1)), 0.0);
        (isLoose(line) ? d.loose : d.packs) += q;
    }

    const bool allowOutOfStock = given(sale.value("allowOutOfStock"_L1));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const js::Record line = lines.at(i).toMap();
        // A line without a stockId ends up here too: it has no item, and the whole sale is
        // refused.
        if (!items.at(i))
            return u"الصنف \""_s + js::escStr(line.value("name"_L1)) +
                   u"\" غير موجود في المخزون ولا يمكن بيعه"_s;
        const js::Record &item = *items.at(i);
        const ItemDemand d = demand.value(js::jsStr(item.value("id"_L1)));
        const bool loose = isLoose(line);
        const double own = js::pf(line.value("qty"_L1));
        const double summed = loose ? d.loose : d.packs;
        // When the summed demand is zero, the line's own quantity is compared instead.
        const double requested = summed > 0 ? summed : own;
        double available = 0;
        if (loose) {
            // With 3 packs available, 2 of them asked for by pack lines, 10 units per pack and 4
            // loose units on hand, loose lines can have 4 + (3 - 2) * 10 = 14 units. The floor of
            // 0 keeps pack lines that ask for more than there is from eating into the loose units.
            available = d.packs > 0 ? js::pf(item.value("looseQty"_L1)) +
                                          std::max(0.0, AccountingDB::availableQty(item) - d.packs) *
                                              AccountingDB::unitsPerPack(item)
                                    : AccountingDB::looseAvailableUnits(item);
        } else {
            available = AccountingDB::availableQty(item);
        }
        if (!(requested > available))
            continue;
        // Only packs may be oversold. A loose line is refused even when the sale allows items that
        // are out of stock.
        if (allowOutOfStock && !loose) {
            mayGoNegative.insert(js::jsStr(item.value("id"_L1)));
            continue;
        }
        return quantityMessage(item, requested, available);
    }
    return std::nullopt;
}

} // namespace

// Returns the message to show, or nullopt when the sale may go ahead. The margin of half a cent
// ignores rounding: 100 against 99.996 counts as paid, while 100 against 99.99 needs a registered
// customer of this pharmacy.
std::optional<QString> SalesBook::creditSaleCustomerError(const Value &pharmacyId,
                                                             const Value &totalAmount,
                                                             const Value &paidAmount,
                                                             const Value &customerId) const
{
    const double unpaid = js::pf(totalAmount) - js::pf(paidAmount);
    if (!(unpaid > 0.005))
        return std::nullopt;
    if (customerOf(self(), pharmacyId, customerId))
        return std::nullopt;
    return u"البيع الآجل يتطلب اختيار عميل مسجَّل — لا يمكن تسجيل دين على \"عميل نقدي\". اختر العميل أولاً"_s;
}

OpResult<AccountingDB::Record> SalesBook::addSale(Record sale)
{
    Operation op(self());
    const Value pid = sale.value("pharmacyId"_L1);
    // The refusals come before accPrepend, so a refused sale leaves no record, stock move or entry
    // behind.
    if (const auto message = creditSaleCustomerError(
            pid, sale.value("totalAmount"_L1), sale.value("paidAmount"_L1), sale.value("customerId"_L1)))
        return OpResult<Record>::refused(*message);

    QSet<QString> mayGoNegative;
    if (const auto message = stockRefusal(self(), sale, mayGoNegative))
        return OpResult<Record>::refused(*message);

    // A random tail keeps two devices that record a sale in the same
    // millisecond from writing one document over the other.
    sale.insert("id"_L1, newIdBase36(u"sl"_s));
    // Filled in before the entries are built, since saleEntries copies the date into them and the
    // reminders count from it.
    if (!given(sale.value("date"_L1)))
        sale.insert("date"_L1, iso());
    double rate = js::pf(sale.value("exchangeRate"_L1));
    // A rate of zero means none was given. The rate found now is kept in the sale, so the record
    // carries the rate of its own time.
    if (rate == 0)
        rate = self().getCurrentRate(pid);
    sale.insert("exchangeRate"_L1, jn(rate));
    // Only an explicit false switches this off; a sale without the field is stored with true.
    sale.insert("pegToUSD"_L1, !sale.value("pegToUSD"_L1).isFalse());

    // Only a paid amount below zero can unbalance the sale entry; the sale is
    // refused then rather than kept without its posting.
    const QList<Record> entries = saleEntries(self(), pid, sale);
    for (const Record &entry : entries)
        if (!AccountingDB::journalLinesBalance(entry.value("lines"_L1)))
            return OpResult<Record>::refused(AccountingDB::unbalancedPostingMessage());

    accPrepend(kSales(), cloneRecord(sale));

    // stockRefusal has already found an item for every line, so a missing stockId is not tested
    // here as it is in deleteSale. Packs may drop below zero only for items in mayGoNegative.
    for (const Value &v : itemsOf(sale)) {
        const Record line = v.toMap();
        const Value stockId = line.value("stockId"_L1);
        const double qty = js::nb(line.value("qty"_L1));
        if (isLoose(line))
            self().deductLooseUnits(pid, stockId, u"بيع فرط"_s, jn(qty));
        else
            self().adjustQty(stockId, -qty, QString(), mayGoNegative.contains(js::jsStr(stockId)));
    }

    // Posts the entries that were built and checked before the stock moved, rather than building
    // them anew from the changed stock.
    for (const Record &entry : entries)
        self().postJournalEntry(pid, entry);

    createRefillRemindersForSale(pid, sale);
    return OpResult<Record>::ok(sale);
}

// Only builds and posts. It neither removes earlier entries of the sale nor checks the balance, as
// updateSale does around its own posting.
void SalesBook::postSaleEntry(const Value &pharmacyId, const Record &sale)
{
    Operation op(self());
    for (const Record &entry : saleEntries(self(), pharmacyId, sale))
        self().postJournalEntry(pharmacyId, entry);
}

// Gives code outside this unit the entries a sale would post, without posting them.
QList<js::Record> saleEntriesOf(const AccountingDB &books, const js::Value &pharmacyId, const js::Record &sale)
{
    return saleEntries(books, pharmacyId, sale);
}

QString SalesBook::saleGoneMessage()
{
    return u"لم تعد هذه الفاتورة موجودة — ربما حُذفت من جهاز آخر"_s;
}

// Fields missing from the patch keep their stored values, so a patch can overwrite a field but not
// remove it. An unknown id or unbalanced entries are refused before anything is written.
OpResult<AccountingDB::Record> SalesBook::updateSale(const Value &id, const Record &patch)
{
    Operation op(self());
    const std::optional<Record> stored = findById(kSales(), id);
    if (!stored)
        return OpResult<Record>::refused(saleGoneMessage());
    Record merged = *stored;
    for (auto it = patch.cbegin(); it != patch.cend(); ++it)
        merged.insert(it.key(), it.value());
    // The stored record is replaced by id; a patch must not make it unreachable.
    merged.insert("id"_L1, stored->value("id"_L1));
    merged = cloneRecord(merged);

    const Value oldPid = stored->value("pharmacyId"_L1);
    const Value pid = merged.value("pharmacyId"_L1);
    const QList<Record> entries = saleEntries(self(), pid, merged);
    for (const Record &entry : entries)
        if (!AccountingDB::journalLinesBalance(entry.value("lines"_L1)))
            return OpResult<Record>::refused(AccountingDB::unbalancedPostingMessage());

    accReplace(kSales(), merged);
    // Looked up by the stored record's pharmacy and reference, because the patch may have changed
    // the pharmacy. The removal must come before the posting: the new entries have the same types
    // and could otherwise be removed with the old ones.
    removeEntries(self(), oldPid, Value(AccountingDB::refOf(*stored)), saleEntryTypes());
    for (const Record &entry : entries)
        self().postJournalEntry(pid, entry);
    return OpResult<Record>::ok(merged);
}

// Only non-empty text tokens are indexed, so sales made without a ticket take no place in the
// lookup.
void defineSalesTicketIndexes(StoreCore &store)
{
    store.accDefineIndex(
        AccountingDB::kSales(), salesByTicketIndex(),
        [](const js::Record &r) {
            const js::Value v = r.value("ticketToken"_L1);
            return v.isString() && !v.toString().isEmpty() ? QStringList{v.toString()} : QStringList();
        },
        {"ticketToken"_L1});
}

QList<LookupName> SalesBook::ticketLookups()
{
    return {{kSales(), salesByTicketIndex()}};
}

// The lookup finds the token in any pharmacy's sales, and the condition on pharmacyId keeps a
// match from another pharmacy from counting.
bool SalesBook::isTicketSold(const Value &pharmacyId, const QString &ticketToken)
{
    if (ticketToken.isEmpty())
        return false;
    const List sold = accLookupWhere(kSales(), salesByTicketIndex(), ticketToken, {"pharmacyId"_L1},
                                     [&pharmacyId](const QList<Value> &f) { return js::sameId(f.at(0), pharmacyId); });
    return !sold.isEmpty();
}

// An id that is not found still goes to accRemove and reports success, but moves no stock and
// touches no entries.
OpResult<> SalesBook::deleteSale(const Value &id)
{
    Operation op(self());
    const std::optional<Record> found = findById(kSales(), id);
    if (found) {
        defineSalesIndexes(self());
        const Value pid = found->value("pharmacyId"_L1);
        const Value customerId = found->value("customerId"_L1);
        if (given(customerId)) {
            // The customer's payments must still be covered by what the other sales owe. With 80
            // collected and 50 owed elsewhere, 80 > 50.01 refuses the deletion; with 80 owed
            // elsewhere it goes through.
            double payments = 0;
            for (const Value &v : self().getCustomerPayments(pid, customerId))
                payments += js::pf(v.toMap().value("amount"_L1));
            double cover = 0;
            for (const Value &v : accLookup(kSales(), salesByCustomerIndex(), js::jsStr(customerId))) {
                const Record other = v.toMap();
                if (!js::sameId(other.value("customerId"_L1), customerId) || other.value("id"_L1) == id)
                    continue;
                const double owed =
                    js::nb(other.value("totalAmount"_L1)) - js::nb(other.value("paidAmount"_L1));
                // A sale paid above its total adds nothing, so that it cannot reduce the cover
                // given by the others.
                if (owed > 0)
                    cover += owed;
            }
            if (payments > cover + 0.01)
                return OpResult<>::refused(
                    u"لا يمكن حذف هذه الفاتورة — يوجد دفعات تحصيل مسجَّلة على هذا العميل قد تفقد مرجعيتها بعد الحذف. صفّر المبلغ المدفوع لهذه الفاتورة (تعديل الفاتورة) بدلاً من حذفها إن أمكن."_s);
        }
        // A return has already put its goods back and booked its refund;
        // deleting the sale would restock them a second time.
        for (const Value &v : accLookup(kSalesReturns(), returnsBySaleIndex(), js::jsStr(id))) {
            // The index matched on text alone; sameId confirms that the return really belongs to
            // this sale.
            if (js::sameId(v.toMap().value("saleId"_L1), id))
                return OpResult<>::refused(
                    u"لا يمكن حذف هذه الفاتورة — توجد مرتجعات مسجَّلة عليها، وحذفها يعيد البضاعة المرتجعة إلى المخزون مرة ثانية."_s);
        }
    }

    accRemove(kSales(), id);
    if (!found)
        return OpResult<>::ok();

    // The copy read before accRemove supplies the reference and lines needed to undo the sale.
    const Record &sale = *found;
    const Value pid = sale.value("pharmacyId"_L1);
    removeEntries(self(), pid, Value(AccountingDB::refOf(sale)), saleEntryTypes());
    const QString reason = u"حذف فاتورة بيع #"_s + AccountingDB::short4(sale);
    for (const Value &v : itemsOf(sale)) {
        const Record line = v.toMap();
        const Value stockId = line.value("stockId"_L1);
        if (!given(stockId))
            continue;
        // The absolute value makes this step put goods back whatever the sign on the line. Loose
        // lines return as loose units and the others as packs, the way they were taken out.
        const double qty = std::abs(js::pf(line.value("qty"_L1)));
        if (isLoose(line))
            self().restockLooseUnits(pid, stockId, reason, jn(qty));
        else
            self().adjustQty(stockId, qty, reason);
    }
    return OpResult<>::ok();
}

// Keeps einvoiceError only beside the status "failed"; any other status removes it.
void SalesBook::setSaleEInvoiceStatus(const Value &saleId, const QString &status, const QString &error)
{
    Operation op(self());
    std::optional<Record> sale = findById(kSales(), saleId);
    if (!sale)
        return;
    const bool failed = status == "failed"_L1;
    // Skips the write when nothing would change: the same status with the same error for a
    // failure, or with no error left over otherwise.
    if (sale->value("einvoiceStatus"_L1) == Value(status) &&
        (failed ? sale->value("einvoiceError"_L1) == Value(error) : !sale->contains("einvoiceError"_L1)))
        return;
    sale->insert("einvoiceStatus"_L1, status);
    if (failed)
        sale->insert("einvoiceError"_L1, error);
    else
        sale->remove("einvoiceError"_L1);
    accReplace(kSales(), *sale);
}

AccountingDB::List SalesBook::getFailedEInvoices(const Value &pharmacyId) const
{
    List out;
    const Value failed(u"failed"_s);
    // The condition sees just the two named fields, and only sales that meet it are handed on as
    // records.
    accForEachWhere(
        kSales(), {"pharmacyId"_L1, "einvoiceStatus"_L1},
        [&](const QList<Value> &f) { return f.at(0) == pharmacyId && f.at(1) == failed; },
        [&out](const Record &sale) { out.append(sale); });
    return out;
}

} // namespace vamlor::acc
