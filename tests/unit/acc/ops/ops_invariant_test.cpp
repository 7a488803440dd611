/*
 * Drives the accounting store through long random runs and compares it with a small model kept in
 * the fixture. After seed() has filled both pharmacies, each turn moves the clock, lets step()
 * choose one op method by weight, and runs checkBooks(). An op draws its input from gen_, calls
 * the store, updates the model when the call went through, and returns a problem text, empty when
 * the outcome is allowed. Allowed refusals are compared with a snapshot() taken before the call,
 * and ops_ collects the history that context() prints on failure.
 */
#include "acc/acc_error.h"
#include "acc/accounting_db.h"
#include "core/js/js_values.h"
#include "core/js/number_text.h"
#include "support/acc_store_test.h"
#include "support/books_check.h"

#include <QHash>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>

// A seeded random stretch of a pharmacy's work at the counter and the back
// office: sales (cash and credit, packs and loose units, one item on two
// lines), returns and their edits, purchases (known and new items, free
// packs), returns to suppliers, payments both ways, counts, write-offs,
// header edits and deletions, and a moving dollar rate. After every step the
// books must agree with themselves; a refused operation must leave every
// collection exactly as it was.

using namespace vamlor;
using acc::AccountingDB;
using js::List;
using js::Record;
using js::Value;
using namespace Qt::StringLiterals;

namespace {

const Value kPid{7};
// A second pharmacy of the same store, with items of the same names and
// barcodes: nothing it does may reach the first one's books.
const Value kOtherPid{8};

using test::accstore::db;
using test::accstore::localMs;

double num(const Value &v)
{
    return js::pf(v);
}

// Collections an operation may touch; a refusal must leave them as they were.
QStringList watchedKeys()
{
    // A collection that a new operation writes has to be added here, or snapshot() and
    // unchangedSince() will not look at it.
    return {AccountingDB::kStock(),           AccountingDB::kSales(),
            AccountingDB::kSalesReturns(),    AccountingDB::kPurchases(),
            AccountingDB::kPurchaseReturns(), AccountingDB::kCustomerPayments(),
            AccountingDB::kSupplierPayments(), AccountingDB::kJournal(),
            AccountingDB::kMovements(),       AccountingDB::kRefill()};
}

// Holds whole collections, since accReadAll() is given no pharmacy. Take it right before the call
// under test, after the op's own preparations have written what they need.
QHash<QString, List> snapshot()
{
    QHash<QString, List> out;
    for (const QString &key : watchedKeys())
        out.insert(key, db().accReadAll(key));
    return out;
}

class OpsInvariant : public test::accstore::StoreTest<::testing::TestWithParam<unsigned>>
{
protected:
    // Early March, so that the steps cross New York's spring clock change.
    OpsInvariant() : StoreTest(localMs(2026, 3, 5, 9, 0), 977) {}

    // Single source of randomness, seeded from the test parameter. One more pick() anywhere shifts
    // the draws after it, and a known seed then gives another run.
    std::mt19937 gen_{GetParam()};

    // Gives 0 to n - 1; n must be positive, so ops that draw from a list which can be empty return
    // early. The plain remainder gives the same draw with every standard library, which the std
    // distributions do not promise.
    int pick(int n) { return int(gen_() % unsigned(n)); }
    bool chance(int percent) { return pick(100) < percent; }

    // ---- what the test knows besides the store ----------------------------------
    QList<Value> customers_;
    QList<Value> suppliers_;
    // Grows when a purchase brings in a new name and is never shortened, so an item stays under
    // check after the purchase that created it is deleted.
    QStringList itemIds_;
    QStringList otherItemIds_;
    // Per item: packs it held when it came into the books, plus the changes of
    // operations that are not ledger documents (counts and write-offs), in
    // packs (loose units as the fraction of a pack).
    QHash<QString, double> base_;
    // Sales still stored. A deleted one must be removed, since the ops dereference what findById()
    // gives for an id drawn from here.
    QStringList saleIds_;
    QHash<QString, int> returnsOfSale_;
    QStringList returnIds_;
    QStringList purchaseIds_;
    QHash<QString, int> returnsOfPurchase_;
    QHash<QString, double> returnedOfPurchase_; // what its returns took back, in cents
    QStringList ops_;
    int purchaseNo_ = 0;
    int newItemNo_ = 0;

    // Must run before the first step(), because the ops pick from lists that are filled here.
    void seed()
    {
        List customers;
        const QList<Value> ids{Value(101), Value(u"c-202"_s), Value(303)};
        int n = 0;
        for (const Value &id : ids) {
            Record c;
            c.insert("id"_L1, id);
            c.insert("pharmacyId"_L1, kPid);
            c.insert("name"_L1, u"عميل %1"_s.arg(++n));
            c.insert("phone"_L1, QString());
            c.insert("loyaltyPoints"_L1, 0);
            customers.append(c);
            customers_.append(id);
        }
        db().accWriteAllLocal(AccountingDB::kCustomers(), customers);

        for (int i = 0; i < 3; ++i) {
            Record s;
            s.insert("pharmacyId"_L1, kPid);
            s.insert("name"_L1, u"مورد %1"_s.arg(i + 1));
            suppliers_.append(db().addSupplier(s).value("id"_L1));
        }

        // Units per pack whose fractions are whole cents of a pack, so that
        // the ledger's rounding of loose lines loses nothing.
        const double pers[] = {1, 2, 4, 5, 10};
        for (int i = 0; i < 10; ++i) {
            // Each pack size comes twice. Items 0 and 5, with one unit per pack, are stored
            // without unitsPerPack and start without loose units.
            const double per = pers[i % 5];
            Record item;
            item.insert("pharmacyId"_L1, kPid);
            item.insert("name"_L1, u"Item-%1"_s.arg(QChar(u'A' + i)));
            item.insert("barcode"_L1, u"62100%1"_s.arg(i));
            const double qty = pick(15);
            const double loose = per > 1 && chance(40) ? pick(int(per)) : 0;
            item.insert("qty"_L1, qty);
            item.insert("looseQty"_L1, loose);
            if (per > 1)
                item.insert("unitsPerPack"_L1, per);
            // Prices are multiples of 20, which 1, 2, 4, 5 and 10 divide evenly: a pack at 1180
            // with 10 units gives 118 a unit. Costs run from 200 to 1180 and sale prices from 1400
            // to 2380.
            item.insert("unitCostPrice"_L1, 20 * (10 + pick(50)));
            item.insert("unitSalePrice"_L1, 20 * (70 + pick(50)));
            item.insert("reservedQty"_L1, 0);
            const Record stored = *db().addStockItem(item);
            const QString id = js::jsStr(stored.value("id"_L1));
            itemIds_.append(id);
            // Opening packs in fractions: 7 packs and 3 loose units of a 4-unit pack give 7.75.
            // checkBooks() passes this on as the item's starting point.
            base_.insert(id, qty + loose / per);
        }
        db().recordExchangeRate(kPid, u"manual"_s, 14000);

        for (int i = 0; i < 4; ++i) {
            Record item;
            item.insert("pharmacyId"_L1, kOtherPid);
            item.insert("name"_L1, u"Item-%1"_s.arg(QChar(u'A' + i)));
            item.insert("barcode"_L1, u"62100%1"_s.arg(i));
            item.insert("qty"_L1, 50);
            item.insert("unitCostPrice"_L1, 100);
            item.insert("unitSalePrice"_L1, 200);
            otherItemIds_.append(js::jsStr(db().addStockItem(item)->value("id"_L1)));
        }
    }

    // Reads the item from the store again at each call, so a copy taken before an operation can be
    // compared with the state after it.
    std::optional<Record> item(const QString &id) const
    {
        return db().findById(AccountingDB::kStock(), Value(id));
    }

    // ---- invariants --------------------------------------------------------------
    QString context(int step) const
    {
        return u"seed %1, step %2, operations:\n  "_s.arg(GetParam()).arg(step) + ops_.join(u"\n  "_s);
    }

    // Empty when the books agree, else what disagrees.
    QString checkBooks() const
    {
        return test::books::checkBooks(db(), {kPid, itemIds_, base_, customers_, suppliers_, {kOtherPid}});
    }

    // Empty when every watched collection is as in `before`.
    static QString unchangedSince(const QHash<QString, List> &before)
    {
        // Lists are compared record by record and in order, so a refusal that merely reordered a
        // collection is reported as well.
        QStringList changed;
        for (const QString &key : watchedKeys())
            if (db().accReadAll(key) != before.value(key))
                changed << key;
        return changed.isEmpty() ? QString() : u"changed by a refusal: "_s + changed.join(u", "_s);
    }

    // ---- operations (each returns a problem text, empty when fine) ------------------
    Record saleLine(const Record &it, bool loose, double qty)
    {
        // For a loose line qty counts single units, and price and cost are per unit, so qty times
        // price holds in both cases. A pack line carries no unit field, by which opEditReturn()
        // tells the two apart.
        const double per = AccountingDB::unitsPerPack(it);
        Record l;
        l.insert("stockId"_L1, it.value("id"_L1));
        l.insert("name"_L1, it.value("name"_L1));
        l.insert("qty"_L1, qty);
        if (loose) {
            l.insert("unit"_L1, u"loose"_s);
            l.insert("unitsPerPack"_L1, per);
        }
        l.insert("price"_L1, acc::jn(loose ? AccountingDB::loosePrice(it) : num(it.value("unitSalePrice"_L1))));
        l.insert("unitCost"_L1, acc::jn(loose ? AccountingDB::looseCost(it) : num(it.value("unitCostPrice"_L1))));
        return l;
    }

    // Rounds the sum to cents with halves going up: 10.125 gives floor(1012.5 + 0.5) / 100 =
    // 10.13. Sales, sales returns and their edits take their total from here, so the header fits
    // its lines.
    static double linesTotal(const List &lines)
    {
        double total = 0;
        for (const Value &v : lines)
            total += num(v.toMap().value("qty"_L1)) * num(v.toMap().value("price"_L1));
        return std::floor(total * 100 + 0.5) / 100;
    }

    QString opSale()
    {
        List lines;
        const int n = 1 + pick(3);
        for (int i = 0; i < n; ++i) {
            const std::optional<Record> it = item(itemIds_.at(pick(int(itemIds_.size()))));
            const double per = AccountingDB::unitsPerPack(*it);
            const bool loose = per > 1 && chance(40);
            // Now and then more than the shelf holds: the sale must be refused.
            const double qty = loose ? 1 + pick(int(per) * 2) : 1 + pick(chance(10) ? 20 : 3);
            lines.append(saleLine(*it, loose, qty));
            // The same item once more, in the same or the other unit.
            if (chance(20))
                lines.append(saleLine(*it, per > 1 && chance(50), 1 + pick(2)));
        }
        const double total = linesTotal(lines);
        Record sale;
        sale.insert("pharmacyId"_L1, kPid);
        // About half the sales bring a number drawn from the store, the others leave the field
        // out. It is drawn before the snapshot below, so drawing it is not mistaken for a change
        // made by the sale.
        if (chance(50))
            sale.insert("invoiceNo"_L1, db().nextInvoiceNumber(kPid));
        sale.insert("items"_L1, lines);
        sale.insert("totalAmount"_L1, total);
        // Kinds 0 to 3 are credit sales to a customer, 4 to 7 cash without one, 8 credit without
        // one, and 9 cash with a customer on the sale.
        const int kind = pick(10);
        std::optional<Value> customer;
        if (kind < 4 || kind == 9)
            customer = customers_.at(pick(int(customers_.size())));
        double paid = total;
        // pick(100) stops at 99, so these sales are never fully paid: with a total of 2800 and a
        // draw of 50, 1400 is paid and 1400 stays open.
        if (kind < 4 || kind == 8) // credit, partly or wholly; 8: without a customer (refused)
            paid = std::floor(total * pick(100) / 100.0);
        sale.insert("paidAmount"_L1, paid);
        sale.insert("paymentMethod"_L1, paid < total ? u"دين (آجل)"_s : u"نقدي"_s);
        if (customer)
            sale.insert("customerId"_L1, *customer);

        const auto before = snapshot();
        const acc::OpResult<js::Record> result = db().addSale(sale);
        if (!result.isOk()) {
            ops_ << u"sale refused (%1 lines, total %2, paid %3, customer %4): %5"_s.arg(lines.size())
                        .arg(total)
                        .arg(paid)
                        .arg(customer ? js::jsStr(*customer) : u"-"_s, result.msg());
            // The missing customer has to be named even when the same sale also asks for more than
            // the shelf holds, so this message takes precedence over a stock shortage.
            if (kind == 8 && paid < total - 0.005 &&
                result.msg() != *db().creditSaleCustomerError(kPid, total, paid, Value()))
                return u"credit sale without customer refused with another message"_s;
            return unchangedSince(before);
        }
        if (kind == 8 && paid < total - 0.005)
            return u"credit sale without a customer was accepted"_s;
        const QString id = js::jsStr(result.value().value("id"_L1));
        saleIds_.append(id);
        ops_ << u"sale %1 (%2 lines, total %3, paid %4, customer %5)"_s.arg(id)
                    .arg(lines.size())
                    .arg(total)
                    .arg(paid)
                    .arg(customer ? js::jsStr(*customer) : u"-"_s);
        return {};
    }

    // Copies stored lines of a random sale, so unit, price and cost are those of the sale.
    // Quantities run from 1 to what the line sold, without subtracting earlier returns.
    QString opSalesReturn()
    {
        if (saleIds_.isEmpty())
            return {};
        const QString saleId = saleIds_.at(pick(int(saleIds_.size())));
        const Record sale = *db().findById(AccountingDB::kSales(), Value(saleId));
        List lines;
        for (const Value &v : sale.value("items"_L1).toArray()) {
            if (!chance(60))
                continue;
            Record l = v.toMap();
            l.insert("qty"_L1, 1 + pick(int(num(l.value("qty"_L1)))));
            lines.append(l);
        }
        if (lines.isEmpty())
            return {};
        Record ret;
        ret.insert("pharmacyId"_L1, kPid);
        ret.insert("saleId"_L1, saleId);
        if (sale.contains("invoiceNo"_L1))
            ret.insert("invoiceNo"_L1, sale.value("invoiceNo"_L1));
        if (sale.contains("customerId"_L1))
            ret.insert("customerId"_L1, sale.value("customerId"_L1));
        ret.insert("items"_L1, lines);
        ret.insert("totalAmount"_L1, linesTotal(lines));
        ret.insert("reason"_L1, u"تالف"_s);
        const Record stored = db().addSalesReturn(ret);
        const QString id = js::jsStr(stored.value("id"_L1));
        returnIds_.append(id);
        returnsOfSale_[saleId] += 1;
        ops_ << u"sales return %1 of sale %2 (%3 lines, total %4)"_s.arg(id, saleId)
                    .arg(lines.size())
                    .arg(linesTotal(lines));
        return {};
    }

    QString opEditReturn()
    {
        if (returnIds_.isEmpty())
            return {};
        const QString id = returnIds_.at(pick(int(returnIds_.size())));
        const Record ret = *db().findById(AccountingDB::kSalesReturns(), Value(id));
        List lines;
        QHash<QString, double> packsOut; // packs the edit takes back out, per item
        QHash<QString, double> looseOut; // loose units the edit takes back out, per item
        for (const Value &v : ret.value("items"_L1).toArray()) {
            Record l = v.toMap();
            const double old = num(l.value("qty"_L1));
            // A quarter of the lines go to 0, the others to 1 to 4 whatever the old quantity was.
            // About half of the zero lines are left out of the patch and the rest stay with
            // quantity 0, so both ways of emptying a line are tried.
            const double next = chance(25) ? 0 : 1 + pick(4);
            const bool loose = l.value("unit"_L1) == Value(u"loose"_s);
            // Counted before the line can be dropped below, because a dropped line takes back its
            // full old quantity. Increases of the same item are not set off against this.
            if (next < old)
                (loose ? looseOut : packsOut)[js::jsStr(l.value("stockId"_L1))] += old - next;
            if (next == 0 && chance(50))
                continue; // the line is dropped
            l.insert("qty"_L1, next);
            lines.append(l);
        }
        if (lines.isEmpty())
            return {};
        // A pack line taken back out below the shelf would be clamped at zero
        // by the store (documented); such edits are left out here, counting
        // the packs that loose units of the same item may open first.
        for (auto it = packsOut.cbegin(); it != packsOut.cend(); ++it) {
            const auto stock = item(it.key());
            // Loose units are rounded up to whole packs: 6 units of a 4-unit pack may open 2, so 3
            // packs taken out need 5 on the shelf. An item with loose decreases alone is not
            // screened and may reach the refusal below.
            const double opened = std::ceil(looseOut.value(it.key()) / AccountingDB::unitsPerPack(*stock));
            if (num(stock->value("qty"_L1)) < it.value() + opened)
                return {};
        }
        Record patch;
        patch.insert("items"_L1, lines);
        patch.insert("totalAmount"_L1, linesTotal(lines));
        const auto before = snapshot();
        if (const acc::OpResult<Record> edited = db().updateSalesReturn(Value(id), patch); !edited) {
            ops_ << u"sales return edit %1 refused: %2"_s.arg(id, edited.msg());
            if (edited.msg() != u"الكمية الفردية (فرط) المتوفرة غير كافية"_s)
                return u"unexpected refusal text"_s;
            return unchangedSince(before);
        }
        ops_ << u"sales return %1 edited (%2 lines, total %3)"_s.arg(id).arg(lines.size()).arg(linesTotal(lines));
        return {};
    }

    // Buys one to three items by name alone, without stock id or barcode, so the store has to find
    // the item or create it. New items enter the model here.
    QString opPurchase()
    {
        List lines;
        const int n = 1 + pick(3);
        QStringList names;
        for (int i = 0; i < n; ++i) {
            Record l;
            QString name;
            if (chance(20) && newItemNo_ < 15) {
                name = u"New-%1"_s.arg(++newItemNo_);
            } else {
                name = js::jsStr(item(itemIds_.at(pick(int(itemIds_.size()))))->value("name"_L1));
                // The stock match ignores case and surrounding blanks.
                if (chance(30))
                    name = u"  "_s + name.toLower() + u" "_s;
            }
            // One line per item: Item-A and a lower-case spelling with blanks both have the key
            // item-a, and the second is skipped. The first draw always passes, so a purchase has
            // at least one line.
            if (names.contains(stockKey(name)))
                continue;
            names << stockKey(name);
            l.insert("name"_L1, name);
            l.insert("qty"_L1, 1 + pick(10));
            if (chance(25))
                l.insert("giftQty"_L1, 1 + pick(2));
            l.insert("unitCost"_L1, 20 * (10 + pick(50)));
            l.insert("unitSale"_L1, 20 * (70 + pick(50)));
            lines.append(l);
        }
        // Free packs stay out of the total: 5 packs at 300 with 2 free cost 1500, while 7 packs
        // come in.
        double total = 0;
        for (const Value &v : lines)
            total += num(v.toMap().value("qty"_L1)) * num(v.toMap().value("unitCost"_L1));
        Record p;
        p.insert("pharmacyId"_L1, kPid);
        p.insert("supplierId"_L1, suppliers_.at(pick(int(suppliers_.size()))));
        p.insert("invoiceNo"_L1, u"P-%1"_s.arg(++purchaseNo_));
        p.insert("items"_L1, lines);
        p.insert("totalAmount"_L1, total);
        const int pay = pick(3);
        p.insert("paidAmount"_L1, pay == 0 ? total : pay == 1 ? 0 : std::floor(total / 2));
        const Record stored = *db().addPurchase(p);
        const QString id = js::jsStr(stored.value("id"_L1));
        purchaseIds_.append(id);
        // Items the purchase brought into the books start from nothing.
        for (const Value &v : lines) {
            const QString name = v.toMap().value("name"_L1).toString();
            const auto found = db().findStockByNameOrBarcode(kPid, name, QString());
            if (!found)
                return u"purchase line %1 is in no stock item"_s.arg(name);
            const QString sid = js::jsStr(found->value("id"_L1));
            if (!itemIds_.contains(sid)) {
                itemIds_.append(sid);
                base_.insert(sid, 0);
            }
        }
        ops_ << u"purchase %1 (%2 lines, total %3, paid %4)"_s.arg(id)
                    .arg(lines.size())
                    .arg(total)
                    .arg(num(p.value("paidAmount"_L1)));
        return {};
    }

    static QString stockKey(const QString &name) { return name.trimmed().toLower(); }

    QString opPurchaseReturn()
    {
        if (purchaseIds_.isEmpty())
            return {};
        const QString pid = purchaseIds_.at(pick(int(purchaseIds_.size())));
        const Record purchase = *db().findById(AccountingDB::kPurchases(), Value(pid));
        List lines;
        double total = 0;
        for (const Value &v : purchase.value("items"_L1).toArray()) {
            const Record pl = v.toMap();
            const auto found = db().findStockByNameOrBarcode(kPid, pl.value("name"_L1).toString(), QString());
            if (!found || !chance(60))
                continue;
            // Never more than the shelf holds: the store would clamp at zero.
            const double most = std::min(num(pl.value("qty"_L1)), std::floor(num(found->value("qty"_L1))));
            if (most < 1)
                continue;
            Record l;
            l.insert("stockId"_L1, found->value("id"_L1));
            l.insert("name"_L1, found->value("name"_L1));
            l.insert("qty"_L1, 1 + pick(int(most)));
            l.insert("unitCost"_L1, pl.value("unitCost"_L1));
            total += num(l.value("qty"_L1)) * num(l.value("unitCost"_L1));
            lines.append(l);
        }
        if (lines.isEmpty())
            return {};
        Record ret;
        ret.insert("pharmacyId"_L1, kPid);
        ret.insert("purchaseId"_L1, pid);
        ret.insert("invoiceNo"_L1, purchase.value("invoiceNo"_L1));
        ret.insert("items"_L1, lines);
        ret.insert("totalAmount"_L1, total);
        // What the purchase has left to take back: more is refused.
        const double left = js::roundMoney(num(purchase.value("totalAmount"_L1))) - returnedOfPurchase_.value(pid);
        const bool beyond = js::roundMoney(total) > left + 0.005;
        const auto before = snapshot();
        const acc::OpResult<Record> added = db().addPurchaseReturn(ret);
        if (!added) {
            ops_ << u"purchase return of %1 (total %2, %3 left) refused: %4"_s.arg(pid).arg(total).arg(left).arg(added.msg());
            if (!beyond)
                return u"a purchase return within what its purchase has left was refused"_s;
            return unchangedSince(before);
        }
        if (beyond)
            return u"a purchase return beyond what its purchase has left was kept"_s;
        const Record stored = *added;
        returnsOfPurchase_[pid] += 1;
        // Added up after acceptance and rounded like the purchase total, so the two stay
        // comparable in the next return.
        returnedOfPurchase_[pid] += js::roundMoney(total);
        ops_ << u"purchase return %1 of %2 (%3 lines, total %4)"_s.arg(js::jsStr(stored.value("id"_L1)), pid)
                    .arg(lines.size())
                    .arg(total);
        return {};
    }

    // Amounts run from 10 to 5000 in tens, now and then with 0.25 added to bring in cents. The
    // debt is not looked at, so a payment may exceed what the customer owes.
    QString opCustomerPayment()
    {
        const Value c = customers_.at(pick(int(customers_.size())));
        Record p;
        p.insert("pharmacyId"_L1, kPid);
        p.insert("customerId"_L1, c);
        p.insert("amount"_L1, (1 + pick(500)) * 10 + (chance(30) ? 0.25 : 0));
        p.insert("note"_L1, u"دفعة"_s);
        const Record stored = db().addCustomerPayment(p);
        ops_ << u"customer payment %1 by %2: %3"_s.arg(js::jsStr(stored.value("id"_L1)), js::jsStr(c))
                    .arg(num(p.value("amount"_L1)));
        return {};
    }

    QString opSupplierPayment()
    {
        const Value s = suppliers_.at(pick(int(suppliers_.size())));
        Record p;
        p.insert("pharmacyId"_L1, kPid);
        p.insert("supplierId"_L1, s);
        p.insert("amount"_L1, (1 + pick(500)) * 20);
        const Record stored = db().addSupplierPayment(p);
        ops_ << u"supplier payment %1 to %2: %3"_s.arg(js::jsStr(stored.value("id"_L1)), js::jsStr(s))
                    .arg(num(p.value("amount"_L1)));
        return {};
    }

    QString opCount()
    {
        const QString id = itemIds_.at(pick(int(itemIds_.size())));
        const Record before = *item(id);
        // Up to 3 packs above the book quantity. In one case of twenty 2 is taken off the draw,
        // which can make the count negative.
        const double actual = pick(int(num(before.value("qty"_L1))) + 4) - (chance(5) ? 2 : 0);
        const std::optional<Record> r = db().recordStockCount(kPid, Value(id), Value(actual));
        ops_ << u"count %1: %2 -> %3"_s.arg(id).arg(num(before.value("qty"_L1))).arg(actual);
        if (!r)
            return u"count of a known item answered none"_s;
        const Record after = *item(id);
        // A negative count is taken as zero: with 6 on the books and -1 counted, kept is 0 and
        // diff must be -6. Loose units are not part of the count and must stay as they were.
        const double kept = std::max(actual, 0.0);
        if (num(r->value("bookQty"_L1)) != num(before.value("qty"_L1)) || num(after.value("qty"_L1)) != kept ||
            num(r->value("diff"_L1)) != kept - num(before.value("qty"_L1)) ||
            num(after.value("looseQty"_L1)) != num(before.value("looseQty"_L1)))
            return u"count result %1 / %2 / %3, qty after %4"_s.arg(num(r->value("bookQty"_L1)))
                .arg(num(r->value("diff"_L1)))
                .arg(num(r->value("actualQty"_L1)))
                .arg(num(after.value("qty"_L1)));
        // The applied count is a row of the item's ledger: the base stays.
        return {};
    }

    QString opWriteOff()
    {
        const QString id = itemIds_.at(pick(int(itemIds_.size())));
        const Record before = *item(id);
        // Asks for 0 up to one pack more than the shelf holds, so both ends are met.
        const double q = pick(int(num(before.value("qty"_L1))) + 2);
        const auto snap = snapshot();
        const acc::OpResult<Record> done = db().writeOffStock(kPid, Value(id), Value(q), u"كسر"_s);
        if (!done) {
            ops_ << u"write-off %1 of %2 refused: %3"_s.arg(id).arg(q).arg(done.msg());
            return unchangedSince(snap);
        }
        const Record &r = *done;
        const double taken = num(r.value("qty"_L1));
        ops_ << u"write-off %1: %2 asked, %3 taken"_s.arg(id).arg(q).arg(taken);
        const Record after = *item(id);
        // The store may take less than asked but not more, and the shelf must fall by exactly what
        // it reports as taken.
        if (taken > q || num(after.value("qty"_L1)) != num(before.value("qty"_L1)) - taken)
            return u"write-off took %1 of %2, qty %3 -> %4"_s.arg(taken)
                .arg(q)
                .arg(num(before.value("qty"_L1)))
                .arg(num(after.value("qty"_L1)));
        // The write-off is a row of the item's ledger: the base stays.
        return {};
    }

    // Edits the header of a stored sale while its lines stay. Unlike in opSale(), the draw reaches
    // 100 percent, so an edit can settle the sale in full, and it may also hand it to another
    // customer.
    QString opUpdateSale()
    {
        if (saleIds_.isEmpty())
            return {};
        const QString id = saleIds_.at(pick(int(saleIds_.size())));
        const Record sale = *db().findById(AccountingDB::kSales(), Value(id));
        Record patch;
        patch.insert("notes"_L1, u"تعديل %1"_s.arg(ops_.size()));
        const double total = num(sale.value("totalAmount"_L1));
        // Debt stays with registered customers: only their sales change what is paid.
        if (sale.contains("customerId"_L1)) {
            patch.insert("paidAmount"_L1, std::floor(total * pick(101) / 100.0));
            if (chance(30))
                patch.insert("customerId"_L1, customers_.at(pick(int(customers_.size()))));
        }
        if (chance(20))
            patch.insert("invoiceNo"_L1, db().nextInvoiceNumber(kPid));
        const auto updated = db().updateSale(Value(id), patch);
        ops_ << u"sale %1 edited: paid %2, customer %3"_s.arg(id)
                    .arg(num(patch.value("paidAmount"_L1)))
                    .arg(js::jsStr(patch.value("customerId"_L1)));
        if (!updated)
            return u"updateSale of a stored sale was refused: "_s + updated.msg();
        return {};
    }

    QString opUpdatePurchase()
    {
        if (purchaseIds_.isEmpty())
            return {};
        const QString id = purchaseIds_.at(pick(int(purchaseIds_.size())));
        const Record p = *db().findById(AccountingDB::kPurchases(), Value(id));
        Record patch;
        patch.insert("paidAmount"_L1, std::floor(num(p.value("totalAmount"_L1)) * pick(101) / 100.0));
        if (chance(30))
            patch.insert("supplierId"_L1, suppliers_.at(pick(int(suppliers_.size()))));
        patch.insert("notes"_L1, u"تعديل"_s);
        const auto updated = db().updatePurchase(Value(id), patch);
        ops_ << u"purchase %1 edited: paid %2, supplier %3"_s.arg(id)
                    .arg(num(patch.value("paidAmount"_L1)))
                    .arg(js::jsStr(patch.value("supplierId"_L1)));
        if (!updated)
            return u"updatePurchase of a stored purchase was refused: "_s + updated.msg();
        return {};
    }

    // A sale with returns must be refused. Another refusal passes as long as it leaves the watched
    // collections as they were.
    QString opDeleteSale()
    {
        if (saleIds_.isEmpty())
            return {};
        const QString id = saleIds_.at(pick(int(saleIds_.size())));
        const auto before = snapshot();
        if (const acc::OpResult<> deleted = db().deleteSale(Value(id)); !deleted) {
            ops_ << u"sale %1 deletion refused: %2"_s.arg(id, deleted.msg());
            return unchangedSince(before);
        }
        ops_ << u"sale %1 deleted"_s.arg(id);
        if (returnsOfSale_.value(id) > 0)
            return u"a sale with returns was deleted"_s;
        if (db().findById(AccountingDB::kSales(), Value(id)))
            return u"deleted sale still stored"_s;
        saleIds_.removeAll(id);
        return {};
    }

    // With returns the store must refuse, and with its own fixed message. Without them the
    // deletion must go through, which is why cases that would hit the clamp are sorted out first.
    QString opDeletePurchase()
    {
        if (purchaseIds_.isEmpty())
            return {};
        const QString id = purchaseIds_.at(pick(int(purchaseIds_.size())));
        const Record p = *db().findById(AccountingDB::kPurchases(), Value(id));
        const bool hasReturns = returnsOfPurchase_.value(id) > 0;
        if (!hasReturns) {
            // Taking out packs that were sold since would be clamped at zero
            // by the store (documented); such deletions are left out here.
            QHash<QString, double> out;
            // Bought and free packs are summed per item: 5 bought and 2 free need 7 on the shelf,
            // and with 6 there the step ends without a deletion.
            for (const Value &v : p.value("items"_L1).toArray()) {
                const Record l = v.toMap();
                const auto found = db().findStockByNameOrBarcode(kPid, l.value("name"_L1).toString(), QString());
                if (found)
                    out[js::jsStr(found->value("id"_L1))] += num(l.value("qty"_L1)) + num(l.value("giftQty"_L1));
            }
            for (auto it = out.cbegin(); it != out.cend(); ++it)
                if (num(item(it.key())->value("qty"_L1)) < it.value())
                    return {};
        }
        const auto before = snapshot();
        if (const acc::OpResult<> deleted = db().deletePurchase(Value(id)); !deleted) {
            ops_ << u"purchase %1 deletion refused: %2"_s.arg(id, deleted.msg());
            if (!hasReturns || deleted.msg() != AccountingDB::purchaseHasReturnsMessage())
                return u"unexpected purchase deletion refusal"_s;
            return unchangedSince(before);
        }
        ops_ << u"purchase %1 deleted"_s.arg(id);
        if (hasReturns)
            return u"a purchase with returns was deleted"_s;
        purchaseIds_.removeAll(id);
        return {};
    }

    // The other pharmacy buys and sells items named like ours, and takes a
    // payment under one of our customers' ids.
    QString opOtherPharmacy()
    {
        // Nothing here enters the model, since base_ and itemIds_ describe the first pharmacy
        // alone. The checkBooks() call after the step is what looks for a leak between the two.
        const int kind = pick(3);
        const QString id = otherItemIds_.at(pick(int(otherItemIds_.size())));
        const Record it = *item(id);
        if (kind == 0) {
            Record l;
            l.insert("name"_L1, it.value("name"_L1));
            l.insert("barcode"_L1, it.value("barcode"_L1));
            l.insert("qty"_L1, 1 + pick(5));
            l.insert("unitCost"_L1, 100);
            Record p;
            p.insert("pharmacyId"_L1, kOtherPid);
            p.insert("items"_L1, List{l});
            p.insert("totalAmount"_L1, 100 * num(l.value("qty"_L1)));
            p.insert("paidAmount"_L1, 0);
            const Record stored = *db().addPurchase(p);
            const auto found = db().findStockByNameOrBarcode(kOtherPid, it.value("name"_L1).toString(), QString());
            if (!found || found->value("id"_L1) != Value(id))
                return u"the other pharmacy's purchase went to item %1"_s.arg(js::jsStr(found->value("id"_L1)));
            ops_ << u"other pharmacy: purchase %1"_s.arg(js::jsStr(stored.value("id"_L1)));
        } else if (kind == 1) {
            if (num(it.value("qty"_L1)) < 1)
                return {};
            Record sale;
            sale.insert("pharmacyId"_L1, kOtherPid);
            sale.insert("items"_L1, List{saleLine(it, false, 1)});
            sale.insert("totalAmount"_L1, num(it.value("unitSalePrice"_L1)));
            sale.insert("paidAmount"_L1, num(it.value("unitSalePrice"_L1)));
            const acc::OpResult<js::Record> r = db().addSale(sale);
            if (!r.isOk())
                return u"the other pharmacy's sale was refused: "_s + r.msg();
            ops_ << u"other pharmacy: sale %1"_s.arg(js::jsStr(r.value().value("id"_L1)));
        } else {
            // The id belongs to a customer of the first pharmacy, but the payment is recorded
            // under the other one, so the first one's balance must not move.
            Record p;
            p.insert("pharmacyId"_L1, kOtherPid);
            p.insert("customerId"_L1, customers_.first());
            p.insert("amount"_L1, 500);
            db().addCustomerPayment(p);
            ops_ << u"other pharmacy: payment under customer %1"_s.arg(js::jsStr(customers_.first()));
        }
        return {};
    }

    QString opRate()
    {
        // Runs from 13000 to 15900 in steps of 100, around the 14000 that seed() records. What is
        // already booked must still agree afterwards.
        const double rate = 13000 + 100 * pick(30);
        db().recordExchangeRate(kPid, u"manual"_s, rate);
        ops_ << u"dollar at %1"_s.arg(rate);
        return {};
    }

    // The limits are running sums out of 100, so a weight is the gap to the limit before: 24 for
    // sales, 33 - 24 = 9 for sales returns, 2 for the other pharmacy at the end. A new branch has
    // to shift the limits after it, which changes the runs of the known seeds. An op that finds
    // nothing to work on returns an empty text, and the turn counts as passed.
    QString step()
    {
        const int r = pick(100);
        if (r < 24)
            return opSale();
        if (r < 33)
            return opSalesReturn();
        if (r < 38)
            return opEditReturn();
        if (r < 51)
            return opPurchase();
        if (r < 56)
            return opPurchaseReturn();
        if (r < 64)
            return opCustomerPayment();
        if (r < 70)
            return opSupplierPayment();
        if (r < 74)
            return opCount();
        if (r < 77)
            return opWriteOff();
        if (r < 84)
            return opUpdateSale();
        if (r < 88)
            return opUpdatePurchase();
        if (r < 94)
            return opDeleteSale();
        if (r < 97)
            return opDeletePurchase();
        if (r < 98)
            return opRate();
        return opOtherPharmacy();
    }
};

TEST_P(OpsInvariant, BooksAgreeAfterEveryStep)
{
    seed();
    ASSERT_EQ(checkBooks(), QString()) << context(0).toStdString();
    constexpr int kSteps = 250;
    for (int i = 1; i <= kSteps; ++i) {
        // Each step takes 20 to 109 minutes. Even the shortest run, 250 times 20 minutes, lasts
        // over 83 hours and so passes the clock change, which comes 65 hours after the start.
        clock_.advanceMs(qint64(20 + pick(90)) * 60 * 1000);
        const QString opProblem = step();
        // The op's own verdict is looked at first, as it names the direct cause. ASSERT_EQ ends
        // the run at the first problem, before later steps bury it.
        ASSERT_EQ(opProblem, QString()) << context(i).toStdString();
        ASSERT_EQ(checkBooks(), QString()) << context(i).toStdString();
    }
    // The run must have exercised what it is about.
    EXPECT_GE(saleIds_.size(), 5);
    EXPECT_GE(purchaseIds_.size(), 5);
}

// Five separate runs, one per seed. A name such as seed42 lets a single run be chosen with a test
// filter; GoogleTest wants plain alphanumeric names here.
INSTANTIATE_TEST_SUITE_P(Seeds, OpsInvariant, ::testing::Values(1u, 7u, 42u, 2026u, 90210u),
                         [](const ::testing::TestParamInfo<unsigned> &info) {
                             return "seed" + std::to_string(info.param);
                         });

} // namespace
