/*
 * Keeps the account of goods and cash between a pharmacy and its neighbours. A send, a return or a
 * cash settlement each becomes one transaction record, with a journal entry of the same amount
 * when that amount is above zero. All three judge their input and check the journal lines before
 * they write anything; stock then moves first, and the transaction and its entry follow. No
 * balance is stored: the balance and the tally by item are worked out anew from the transactions.
 * A send debits NEIGHBOR, a return or cash credits it, so the journal account moves the same way
 * as the balance.
 */
#include "acc/accounting_db.h"
#include "acc/record_helpers.h"

#include "core/js/books_limit.h"
#include "core/js/js_values.h"

#include <QHash>
#include <QSet>

#include <cmath>

namespace vamlor::acc {

using namespace Qt::StringLiterals;

namespace {

using namespace records;

const QString &sendReason()
{
    static const QString r = u"إرسال كدَين لصيدلية مجاورة"_s;
    return r;
}

// Serves both adjustQty and the movement logged for a newly created item, so the two kinds of
// return carry the same reason text.
const QString &returnReason()
{
    static const QString r = u"إرجاع من صيدلية مجاورة (سداد دَين)"_s;
    return r;
}

// Text that holds no number parses to NaN, which would spread through every sum it enters; here it
// becomes 0. Infinity passes unchanged, so callers still have to test the size.
double orZero(double x)
{
    return std::isnan(x) ? 0 : x;
}

// Packs on a line; a negative entry counts as positive, 0 skips the line.
double lineQty(const js::Record &line)
{
    return std::fabs(orZero(js::parseFloatJs(line.value("qty"_L1))));
}

// Value of one pack: the line's own, else the item's cost.
double lineValue(const js::Record &line, const std::optional<js::Record> &item)
{
    const js::Value v = line.value("unitValue"_L1);
    // Only a missing, null or empty entry falls back to the item's cost. An entered 0 stays 0, so
    // goods can move at no charge, and unreadable text also gives 0 rather than the cost.
    if (v.isUndefined() || v.isNull() || (v.isString() && v.toString().isEmpty()))
        return item ? orZero(js::parseFloatJs(item->value("unitCostPrice"_L1))) : 0;
    return orZero(js::parseFloatJs(v));
}

// Name and pack value are copied into the line, so a later change to the stock item leaves past
// transactions as they were.
js::Record txLine(const js::Value &stockId, const js::Value &name, double qty, double unitValue)
{
    js::Record l;
    l.insert("stockId"_L1, stockId);
    l.insert("name"_L1, name);
    l.insert("qty"_L1, acc::jn(qty));
    l.insert("unitValue"_L1, acc::jn(unitValue));
    return l;
}

js::Record transaction(const js::Value &pharmacyId, const js::Value &neighborId, const QString &type,
                       const js::List &items, double total, const js::Value &notes)
{
    js::Record t;
    // This id and the date below are also handed to the journal entry, so the transaction has to
    // be built before postNeighborEntry can run.
    t.insert("id"_L1, acc::newId(u"ntx"_s));
    t.insert("pharmacyId"_L1, pharmacyId);
    t.insert("neighborId"_L1, neighborId);
    t.insert("type"_L1, type);
    t.insert("items"_L1, items);
    t.insert("totalValue"_L1, acc::jn(total));
    t.insert("notes"_L1, notes);
    t.insert("date"_L1, acc::iso());
    return t;
}

js::Record pushNeighborTx(AccountingDB &db, const js::Record &tx)
{
    db.accPrepend(AccountingDB::kNeighborTx(), tx);
    return tx;
}

// Debit and credit lines of one amount.
js::List entryLines(QLatin1StringView debit, QLatin1StringView credit, double amount)
{
    // The debit goes before the credit in journalLine; one amount on both sides keeps the entry
    // balanced.
    js::List lines;
    lines.append(journalLine(AccountingDB::acc(debit), amount, 0));
    lines.append(journalLine(AccountingDB::acc(credit), 0, amount));
    return lines;
}

void postNeighborEntry(AccountingDB &db, const js::Value &pharmacyId, const js::Record &tx, const QString &type,
                       QString description, const js::List &lines)
{
    // The name is added only when this pharmacy has a card for the neighbour; otherwise the entry
    // is posted with the bare description.
    if (const auto nb = ownRecord(db, AccountingDB::kNeighbors(), pharmacyId, tx.value("neighborId"_L1)))
        description += u" — "_s + js::jsStr(nb->value("name"_L1));
    db.postJournalEntry(pharmacyId,
                        journalEntry(tx.value("date"_L1), tx.value("id"_L1), type, description, lines));
}

} // namespace

AccountingDB::Record PreparationsBook::addNeighbor(Record neighbor)
{
    Operation op(self());
    // An id passed in by the caller is always replaced, while a createdAt that was given is kept.
    neighbor.insert("id"_L1, newId(u"nb"_s));
    if (!given(neighbor.value("createdAt"_L1)))
        neighbor.insert("createdAt"_L1, iso());
    accPrepend(kNeighbors(), cloneRecord(neighbor));
    return neighbor;
}

bool PreparationsBook::updateNeighbor(const Value &pharmacyId, const Value &id, const Record &patch)
{
    // Card ids come from the page's location: another pharmacy's card named
    // there must not be written from this one.
    if (!pharmacyRecord(self(), kNeighbors(), pharmacyId, id))
        return false;
    Record kept = patch;
    // Neither field may change: a new id would cut the card off from the transactions that name
    // it, and a new pharmacyId would move it to another pharmacy.
    kept.remove("id"_L1);
    kept.remove("pharmacyId"_L1);
    Operation op(self());
    // This call is given no pharmacy, so the ownership test above has to come first.
    patchById(self(), kNeighbors(), id, kept);
    return true;
}

AccountingDB::List PreparationsBook::getNeighborTransactions(const Value &pharmacyId, const Value &neighborId) const
{
    List mine;
    // Without a neighbour the list covers all neighbours of this pharmacy, and neighborBalance
    // then gives one sum over them.
    const bool all = !given(neighborId);
    for (const Value &v : recordsOf(kNeighborTx(), pharmacyId))
        if (all || v.toMap().value("neighborId"_L1) == neighborId)
            mine.append(v);
    const QString date = u"date"_s;
    return sorted(mine, [&date](const Value &a, const Value &b) { return compareDateDesc(a, b, date); });
}

// Above zero the neighbour owes this pharmacy, below zero it has given back or paid more than it
// received. A send of 100, a return of 30 and cash of 50 leave 100 - 30 - 50 = 20.
double PreparationsBook::neighborBalance(const Value &pharmacyId, const Value &neighborId) const
{
    double balance = 0;
    for (const Value &v : getNeighborTransactions(pharmacyId, neighborId)) {
        const Record t = v.toMap();
        const double amount = js::nb(t.value("totalValue"_L1));
        // Only a send adds. Any other type subtracts, so a new type that should raise the debt
        // needs its own case here.
        balance += t.value("type"_L1) == Value(u"send"_s) ? amount : -amount;
    }
    return balance;
}

AccountingDB::List PreparationsBook::neighborItemTally(const Value &pharmacyId, const Value &neighborId) const
{
    QHash<QString, double> sent;
    QHash<QString, double> returned;
    QStringList order; // names as first sent
    for (const Value &v : getNeighborTransactions(pharmacyId, neighborId)) {
        const Record t = v.toMap();
        const QString type = js::jsStr(t.value("type"_L1));
        // Cash settlements carry no items and have no place in a tally of goods.
        if (type != "send"_L1 && type != "return"_L1)
            continue;
        for (const Value &lv : t.value("items"_L1).toArray()) {
            const Record l = lv.toMap();
            const Value qty = l.value("qty"_L1);
            const double q = given(qty) ? js::parseFloatJs(qty) : 0;
            const QString name = js::jsStr(l.value("name"_L1));
            if (type == "send"_L1) {
                if (!sent.contains(name))
                    order.append(name);
                sent[name] += q;
            } else {
                returned[name] += q;
            }
        }
    }
    // Items are matched by name only; names returned but never sent give no row.
    List rows;
    for (const QString &name : order) {
        const double s = sent.value(name);
        // The negated test also drops a name whose sum is NaN because a stored quantity could not
        // be read; s <= 0 would let it through.
        if (!(s > 0))
            continue;
        const double r = returned.value(name);
        const double remaining = s - r;
        Record row;
        row.insert("name"_L1, name);
        row.insert("sentQty"_L1, jn(s));
        row.insert("returnedQty"_L1, jn(r));
        // A neighbour may return more than it was sent: 5 sent and 7 returned show as 5, 7 and 0
        // remaining, not -2.
        row.insert("remainingQty"_L1, jn(remaining < 0 ? 0 : remaining));
        rows.append(row);
    }
    return rows;
}

// Sends the lines that pass and skips the rest; it refuses only when none is left. The result
// carries the positions of the skipped lines in the caller's list, so the caller can tell which
// ones stayed behind.
OpResult<PreparationsBook::NeighborSend> PreparationsBook::sendToNeighbor(const Value &pharmacyId,
                                                                          const Value &neighborId, const List &lines)
{
    Operation op(self());
    // Every line is judged first against the items as they stand before this
    // send, so a refusal writes nothing and the posting is checked in time.
    QHash<QString, std::optional<Record>> items;
    // Keyed by the item's own id, so several lines for one item draw on the same free quantity.
    // With 10 in stock and 2 reserved, 8 are free: a line of 5 leaves 3, a following line of 4 is
    // skipped, and one of 3 still fits.
    QHash<QString, double> remaining;
    List kept;
    QList<qsizetype> skipped;
    double total = 0;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const Record line = lines.at(i).toMap();
        const Value stockId = line.value("stockId"_L1);
        const QString idText = js::jsStr(stockId);
        // A failed lookup is kept too, as an empty entry, so an unknown id repeated on later lines
        // is searched for once.
        if (!items.contains(idText))
            items.insert(idText, ownRecord(self(), kStock(), pharmacyId, stockId));
        const std::optional<Record> &item = items[idText];
        if (!item) {
            skipped.append(i);
            continue;
        }
        const QString itemId = js::jsStr(item->value("id"_L1));
        if (!remaining.contains(itemId))
            remaining.insert(itemId, js::pf(item->value("qty"_L1)) - js::pf(item->value("reservedQty"_L1)));
        const double q = lineQty(line);
        const double value = lineValue(line, item);
        if (q == 0 || q > remaining.value(itemId) || !js::withinBooksLimit(value)) {
            skipped.append(i);
            continue;
        }
        // Taken off only after the line has passed every test, so a skipped line uses up nothing.
        remaining[itemId] -= q;
        kept.append(txLine(item->value("id"_L1), item->value("name"_L1), q, value));
        total += q * value;
    }
    if (kept.isEmpty())
        return OpResult<NeighborSend>::refused(u"لم يُحدَّد أي صنف صالح للإرسال (تحقّق من الكمية المتاحة)"_s);
    // The books hold cents: what the neighbour owes is posted and kept to the
    // cent, so a settlement in cash can clear it.
    total = round2(total);
    const List entry = entryLines("NEIGHBOR"_L1, "INVENTORY"_L1, total);
    // Goods worth nothing still leave the stock and are recorded as a transaction; only the
    // journal is left out, here and at the posting below.
    if (total > 0)
        AccountingDB::checkJournalLines(entry);

    // Writing starts here. Nothing above has changed the stock or the books.
    for (const Value &kv : kept) {
        const Record k = kv.toMap();
        self().adjustQty(k.value("stockId"_L1), -js::pf(k.value("qty"_L1)), sendReason());
    }
    const Record tx = pushNeighborTx(self(), transaction(pharmacyId, neighborId, u"send"_s, kept, total, QString()));
    if (total > 0)
        postNeighborEntry(self(), pharmacyId, tx, u"neighbor_send"_s, u"إرسال أصناف كدَين لصيدلية مجاورة"_s, entry);
    return OpResult<NeighborSend>::ok(NeighborSend{tx, skipped});
}

OpResult<AccountingDB::Record> PreparationsBook::returnFromNeighbor(const Value &pharmacyId, const Value &neighborId,
                                                      const List &lines)
{
    Operation op(self());
    // The plan is made before anything is written. A line that names no item
    // creates one; a later line of the same name (letter case and blanks
    // aside) then adds to that new item, which stands first among its
    // namesakes.
    enum class Action { Existing, Create, UseCreated };
    // One accepted line and what is to be done with it. For Create and UseCreated the stockId
    // stays null, because the item does not exist while the plan is made.
    struct Step
    {
        Action action;
        Value stockId; // Existing
        QString nameKey;
        Value name;
        double q;
        double value;
    };
    QList<Step> steps;
    QSet<QString> createdNames;
    double total = 0;
    for (const Value &lv : lines) {
        const Record line = lv.toMap();
        const double q = lineQty(line);
        const Value name = line.value("name"_L1);
        // The quantity is not compared with what was sent, since goods may come back that were
        // never recorded as a send.
        if (q == 0 || !js::withinBooksLimit(q) || !given(name))
            continue;
        const QString nameText = js::jsStr(name);
        const QString key = nameText.trimmed().toLower();
        const Value stockId = line.value("stockId"_L1);
        Step step{Action::Create, Value(nullptr), key, name, q, 0};
        std::optional<Record> item;
        // A given id is looked up by id alone. If this pharmacy has no such item, the line stays a
        // Create under its own name, with no search by name.
        if (given(stockId)) {
            item = ownRecord(self(), kStock(), pharmacyId, stockId);
        } else if (createdNames.contains(key)) {
            step.action = Action::UseCreated;
        } else {
            item = self().findStockByNameOrBarcode(pharmacyId, nameText, QString());
        }
        if (item) {
            step.action = Action::Existing;
            step.stockId = item->value("id"_L1);
        } else if (step.action == Action::Create) {
            createdNames.insert(key);
        }
        // A new item costs nothing until a purchase prices it.
        step.value = lineValue(line, item);
        if (!js::withinBooksLimit(step.value)) {
            // The name is withdrawn with the line, or a later line of that name would be planned
            // as UseCreated and find no id in createdIds.
            if (step.action == Action::Create)
                createdNames.remove(key);
            continue;
        }
        total += q * step.value;
        steps.append(step);
    }
    if (steps.isEmpty())
        return OpResult<Record>::refused(u"لم يُحدَّد أي صنف صالح للإرجاع"_s);
    total = round2(total);
    // The accounts of a send, swapped: stock goes up and the neighbour's debt goes down.
    const List entry = entryLines("INVENTORY"_L1, "NEIGHBOR"_L1, total);
    if (total > 0)
        AccountingDB::checkJournalLines(entry);

    // Filled by the Create steps. Steps run in the order they were planned, so a UseCreated step
    // finds the id its Create step has left.
    QHash<QString, Value> createdIds;
    List kept;
    for (const Step &s : steps) {
        switch (s.action) {
        case Action::Existing:
            // The name is the one given in the return, not the stock item's, and neighborItemTally
            // matches it letter for letter with the names sent.
            kept.append(txLine(s.stockId, s.name, s.q, s.value));
            self().adjustQty(s.stockId, s.q, returnReason());
            break;
        case Action::UseCreated: {
            const Value id = createdIds.value(s.nameKey);
            kept.append(txLine(id, s.name, s.q, s.value));
            self().adjustQty(id, s.q, returnReason());
            break;
        }
        case Action::Create: {
            kept.append(txLine(Value(nullptr), s.name, s.q, s.value));
            Record item;
            item.insert("pharmacyId"_L1, pharmacyId);
            item.insert("name"_L1, s.name);
            item.insert("barcode"_L1, QString());
            item.insert("category"_L1, QString());
            item.insert("qty"_L1, jn(s.q));
            item.insert("unitCostPrice"_L1, 0);
            item.insert("unitSalePrice"_L1, 0);
            item.insert("expiryDate"_L1, QString());
            item.insert("productionDate"_L1, QString());
            item.insert("reorderLevel"_L1, 5);
            item.insert("reservedQty"_L1, 0);
            // The record is replaced by the stored one, whose id the movement and later UseCreated
            // steps need.
            item = valueOrRollBack(self().addStockItem(item));
            createdIds.insert(s.nameKey, item.value("id"_L1));
            // A new item starts with its quantity already set, so adjustQty is not called for it
            // and the movement is logged here instead.
            Record movement;
            movement.insert("stockId"_L1, item.value("id"_L1));
            movement.insert("itemName"_L1, item.value("name"_L1));
            movement.insert("type"_L1, u"in"_s);
            movement.insert("qty"_L1, jn(s.q));
            movement.insert("reason"_L1, returnReason());
            self().logMovement(pharmacyId, movement);
            break;
        }
        }
    }
    const Record tx =
        pushNeighborTx(self(), transaction(pharmacyId, neighborId, u"return"_s, kept, total, QString()));
    if (total > 0)
        postNeighborEntry(self(), pharmacyId, tx, u"neighbor_return"_s, u"إرجاع أصناف من صيدلية مجاورة"_s, entry);
    return OpResult<Record>::ok(tx);
}

// Records cash received from the neighbour. The amount is not held to the balance: 120 paid on a
// debt of 100 leaves -20, a credit for the neighbour.
OpResult<AccountingDB::Record> PreparationsBook::settleNeighborCash(const Value &pharmacyId, const Value &neighborId,
                                                      const Value &notes, const Value &amount)
{
    Operation op(self());
    const double a = js::pf(amount);
    // Written as !(a > 0) so that an unreadable amount, which parses to NaN, is refused along with
    // zero and negative ones.
    if (!(a > 0) || !js::withinBooksLimit(a))
        return OpResult<Record>::refused(u"أدخل مبلغًا صحيحًا"_s);
    const List entry = entryLines("CASH"_L1, "NEIGHBOR"_L1, a);
    AccountingDB::checkJournalLines(entry);
    const Record tx = pushNeighborTx(
        self(), transaction(pharmacyId, neighborId, u"cash"_s, List(), a, given(notes) ? notes : Value(QString())));
    postNeighborEntry(self(), pharmacyId, tx, u"neighbor_cash"_s, u"تسديد نقدي من صيدلية مجاورة"_s, entry);
    return OpResult<Record>::ok(tx);
}

} // namespace vamlor::acc
