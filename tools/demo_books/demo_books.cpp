// The demo pharmacy's three months, day by day: each document goes through
// the store operation the pages use, at its own moment of the store's clock,
// so the journal, stock, counters and party balances agree as they do for a
// pharmacist's own books.

#include "demo_books.h"
#include "demo_seeds.h"

#include "acc/accounting_db.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "core/platform/clock.h"

#include <QDateTime>
#include <QDebug>
#include <QScopeGuard>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>

namespace vamlor::demo {

using acc::AccountingDB;
using js::List;
using js::Record;
using js::Value;
using namespace Qt::StringLiterals;

namespace {

// Rounds to two decimals, halves away from zero: 1234.567 becomes 1234.57. Amounts pass through
// here before they are stored or summed into a total, so a line and the sum of its lines are built
// from the same rounded figures.
double cents(double v) { return std::round(v * 100) / 100; }

using namespace seeds;

// Plays the days from -90 to 0 against the store. run() puts a settable clock in place, setUp()
// fills the store and places the opening purchases, then recordDay() opens the till, makes the
// sales, does the evening's back office and closes the till. Methods share the items_, suppliers_
// and customers_ lists filled in setUp(), and recentSales_, which sale() fills and salesReturn()
// draws from. Time only moves forward, so steps must run in the order of their moments.
class Recorder
{
public:
    Recorder(const DemoStart &start, const QDate &today, qint64 nowMs, unsigned seed)
        : start_(start), pid_(start.pharmacyId), today_(today), nowMs_(nowMs), day_(seed)
    {
    }

    // Returns the number of sales stored. An exception from setUp() is not caught here and reaches
    // the caller, but the guard below still gives the clock and random source back first.
    int run()
    {
        // The clock and random numbers of whoever called are theirs again
        // afterwards.
        platform::Clock *clockBefore = &platform::Clock::instance();
        platform::RandomSource *randomBefore = &platform::RandomSource::instance();
        // Both the clock and the random source live on this stack frame, and clock_ points at the
        // first, so the helpers that read clock_ work only while run() is active.
        platform::FixedClock clock(dayMs(-90, 8, 0));
        clock_ = &clock;
        platform::Clock::setInstance(&clock);
        DayRandom random(day_.seed());
        platform::RandomSource::setInstance(&random);
        // Declared after clock and random, so it is destroyed before them: the earlier instances
        // are back in place before the two locals go away. Moving it above them would leave the
        // global instances pointing at dead objects for a moment.
        const auto restore = qScopeGuard([&] {
            platform::Clock::setInstance(clockBefore);
            platform::RandomSource::setInstance(randomBefore);
        });
        setUp();
        // Ninety-one days, both ends included. Day 0 is today and may be cut short by at().
        for (int d = -90; d <= 0; ++d)
            recordDay(d);
        return sales_;
    }

private:
    AccountingDB &db() { return AccountingDB::instance(); }

    qint64 dayMs(int d, int h, int m) const
    {
        // The hour and minute are local time, so opening hours read as the pharmacist would see
        // them.
        return QDateTime(today_.addDays(d), QTime(h, m)).toMSecsSinceEpoch();
    }
    // Moves the clock to the moment; false when it lies after now.
    bool at(int d, int h, int m)
    {
        // A moment after now is refused before the clock is touched, so a caller that gets false
        // leaves the time where the last document put it.
        const qint64 ms = dayMs(d, h, m);
        if (ms > nowMs_)
            return false;
        // Each accepted moment lands at least one millisecond after the last, so documents keep a
        // strict order. Two sales drawn for 10:15 get 10:15:00.000 and 10:15:00.001. A moment
        // earlier than the clock's time is not honoured either: it becomes the clock's time plus
        // one, which is why callers sort their times first.
        clock_->setMs(std::max(ms, clock_->nowMs() + 1));
        return true;
    }

    void setUp()
    {
        at(-90, 8, 0);
        // Settings and an exchange rate go in before any purchase or sale is recorded.
        db().saveSettings(pid_, start_.settings);
        db().recordExchangeRate(pid_, u"manual"_s, Value(13000));
        List stock;
        for (const Value &v : start_.stock) {
            Record item = v.toMap();
            // The shelves start empty whatever quantity the given stock carries. The goods come in
            // through the opening purchases at the end of setUp(), so each quantity has a document
            // behind it.
            item.insert("qty"_L1, 0);
            item.insert("looseQty"_L1, 0);
            stock.append(item);
        }
        db().accWriteAllLocal(AccountingDB::kStock(), stock);
        db().accWriteAllLocal(AccountingDB::kCustomers(), start_.customers);
        for (const Value &c : start_.customers)
            customers_.append(c.toMap().value("id"_L1));

        // suppliers_ is filled in the order of kSuppliers, and later code uses one index for both:
        // the id from suppliers_, the name from kSuppliers. Keep the two in step.
        for (const auto &s : kSuppliers) {
            Record r;
            r.insert("pharmacyId"_L1, pid_);
            r.insert("name"_L1, QString::fromUtf8(s[0]));
            r.insert("phone"_L1, QString::fromUtf8(s[1]));
            suppliers_.append(db().addSupplier(r).value("id"_L1));
        }
        // The items the server held: their expiry and supplier from their
        // place in the list.
        int n = 0;
        for (const Value &v : stock) {
            const Record item = v.toMap();
            // A missing or unreadable date gives an invalid QDate, which expiredOn() takes as not
            // expiring and purchase() leaves off the line.
            const QDate expiry = QDate::fromString(js::jsStr(item.value("expiryDate"_L1)), Qt::ISODate);
            // The place n in the list gives supplier n % 3 and popularity 4 + n % 3: item 0 gets 0
            // and 4, item 1 gets 1 and 5, item 2 gets 2 and 6, item 3 starts again. This needs at
            // least three suppliers in kSuppliers.
            items_.append({item.value("id"_L1), expiry, n % 3, 4 + n % 3});
            ++n;
        }
        for (const ItemSeed &s : kItems) {
            Record item;
            item.insert("pharmacyId"_L1, pid_);
            item.insert("name"_L1, QString::fromUtf8(s.name));
            item.insert("barcode"_L1, QString::fromLatin1(s.barcode));
            item.insert("category"_L1, QString::fromUtf8(s.category));
            item.insert("form"_L1, QString::fromUtf8(s.form));
            item.insert("unit"_L1, u"علبة"_s);
            item.insert("materialId"_L1, Value(nullptr));
            item.insert("qty"_L1, 0);
            item.insert("looseQty"_L1, 0);
            item.insert("reservedQty"_L1, 0);
            item.insert("unitsPerPack"_L1, s.unitsPerPack);
            item.insert("unitCostPrice"_L1, s.cost);
            item.insert("unitSalePrice"_L1, s.sale);
            item.insert("reorderLevel"_L1, 5);
            item.insert("expiryDate"_L1, today_.addDays(s.expiryDays).toString(Qt::ISODate));
            // Only an item the store accepted joins items_, so the indexes used elsewhere refer to
            // stored items.
            const auto added = db().addStockItem(item);
            if (added)
                items_.append({added->value("id"_L1), today_.addDays(s.expiryDays), s.supplier, s.popularity});
        }
        // Each item's index is repeated as often as its popularity, so an even draw from weighted_
        // favours popular items: one with popularity 6 comes up one and a half times as often as
        // one with 4. The entries are positions in items_, so items_ must not be reordered or
        // shortened afterwards.
        for (int i = 0; i < items_.size(); ++i)
            for (int w = 0; w < items_.at(i).popularity; ++w)
                weighted_.append(i);

        Record neighbour;
        neighbour.insert("pharmacyId"_L1, pid_);
        neighbour.insert("name"_L1, u"صيدلية النور المجاورة"_s);
        neighbour.insert("phone"_L1, u"0933445566"_s);
        neighbour.insert("notes"_L1, u"تبادل أصناف عند النقص"_s);
        neighbour_ = db().addNeighbor(neighbour).value("id"_L1);

        // The opening order: every item from its supplier, some on credit.
        for (int s = 0; s < suppliers_.size(); ++s) {
            QList<int> lines;
            for (int i = 0; i < items_.size(); ++i)
                if (items_.at(i).supplier == s)
                    lines.append(i);
            // The first supplier is paid in full and the others half, which leaves supplier
            // balances for supplierPayment() to work on.
            purchase(s, lines, s == 0 ? 1.0 : 0.5);
        }
    }

    // Reads the record afresh on each call, so quantities reflect the documents recorded so far.
    // The result is dereferenced at once: the item must still be in the stock store.
    Record item(int i) { return *db().findById(AccountingDB::kStock(), items_.at(i).id); }
    QDate clockDate() const { return QDateTime::fromMSecsSinceEpoch(clock_->nowMs()).date(); }
    bool expiredOn(int i, const QDate &day) const
    {
        // An item may still be sold on its expiry date itself: with expiry 10 May, 10 May gives
        // false and 11 May gives true. An invalid date never counts as expired.
        return items_.at(i).expiry.isValid() && items_.at(i).expiry < day;
    }

    // A purchase of these items from the supplier, paid in part.
    void purchase(int supplier, const QList<int> &lines, double paidShare)
    {
        List items;
        double total = 0;
        for (int i : lines) {
            const Record it = item(i);
            // Between 20 and 49 packs, well above the level of 6 at which restock() orders again.
            const double qty = 20 + day_.pick(30);
            const double cost = js::pf(it.value("unitCostPrice"_L1));
            Record l;
            l.insert("name"_L1, it.value("name"_L1));
            l.insert("barcode"_L1, it.value("barcode"_L1));
            l.insert("qty"_L1, qty);
            // Gift packs are named on the line but add nothing to the total, which counts only the
            // paid quantity.
            if (day_.chance(15))
                l.insert("giftQty"_L1, 1 + day_.pick(3));
            l.insert("unitCost"_L1, cost);
            l.insert("unitSale"_L1, it.value("unitSalePrice"_L1));
            // The item's own expiry is repeated on each purchase, so a restocked item does not get
            // a later date. restock() leaves out items near expiry for that reason.
            if (items_.at(i).expiry.isValid())
                l.insert("expiryDate"_L1, items_.at(i).expiry.toString(Qt::ISODate));
            l.insert("batchNo"_L1, u"B%1"_s.arg(100 + day_.pick(900)));
            items.append(l);
            total += qty * cost;
        }
        // Leaves before the invoice number is taken, so an empty order uses up no number.
        if (items.isEmpty())
            return;
        Record p;
        p.insert("pharmacyId"_L1, pid_);
        p.insert("supplierId"_L1, suppliers_.at(supplier));
        p.insert("supplierName"_L1, QString::fromUtf8(kSuppliers[supplier][0]));
        // The counter is raised first, so the first purchase is numbered 1401, the next 1402.
        p.insert("invoiceNo"_L1, u"ف-%1"_s.arg(++purchaseNo_ + 1400));
        p.insert("items"_L1, items);
        p.insert("totalAmount"_L1, cents(total));
        // The paid part is cut down to a whole amount: of 100001 at a share of 0.5, 50000 is paid
        // and 50001 stays owed.
        p.insert("paidAmount"_L1, cents(std::floor(total * paidShare)));
        db().addPurchase(p);
    }

    void recordDay(int d)
    {
        // On today's date before 8:45 nothing is recorded at all, not even a till opening.
        if (!at(d, 8, 45))
            return;
        // The rate moves now and then; from yesterday on it is the one the
        // settings hold.
        if ((d + 90) % 15 == 0 || d == -1)
            db().recordExchangeRate(pid_, u"manual"_s, Value(d == -1 ? 13500 : 13000 + (90 + d) * 5));
        const auto opened = db().openTillSession(tillOpening());
        // From 8 to 18 visits, each at a minute from 9:00 to 20:59, so the last one still comes
        // before the back office at 21:05.
        const int count = 8 + day_.pick(11);
        QList<int> minutes;
        for (int i = 0; i < count; ++i)
            minutes.append(9 * 60 + day_.pick(12 * 60));
        // Without the sort, at() would push an early visit drawn after a late one to just behind
        // the late one. Sorting also makes the break below right: once one moment lies after now,
        // the rest do too.
        std::sort(minutes.begin(), minutes.end());
        for (int m : minutes) {
            if (!at(d, m / 60, m % 60))
                break;
            // Each sale is guarded on its own, so one refusal costs only that sale and the day
            // goes on.
            skippingRefusal([this] { sale(); });
        }
        // The evening is guarded as one call: an exception in one step also skips the steps after
        // it, but the till below still closes.
        if (at(d, 21, 5))
            skippingRefusal([this, d] { backOffice(d); });
        // When today is recorded before 21:30 the till stays open, as it would in a pharmacy still
        // at work.
        if (opened && at(d, 21, 30)) {
            const Value id = opened->value("id"_L1);
            // The session is read again because the one returned at opening does not have the
            // day's movements.
            const auto session = db().findById(AccountingDB::kTill(), id);
            const double expected = session ? AccountingDB::tillExpectedBalance(*session) : 0;
            // About 15 days in 100 close short by 500 to 2000. On other days the counted cash
            // equals the expected balance and the note stays empty.
            const double diff = day_.chance(15) ? -500.0 * (1 + day_.pick(4)) : 0;
            db().closeTillSession(id, Value(expected + diff), Value(diff < 0 ? u"نقص في الصندوق"_s : QString()));
        }
    }

    // A document the store will not take is left out (its operation rolled
    // back): the demo must start whatever day it is recorded on.
    template<typename F>
    static void skippingRefusal(F &&record)
    {
        // Catches only what derives from std::exception; anything else ends the recording.
        try {
            record();
        } catch (const std::exception &e) {
            qWarning().noquote() << "demo books: a document left out:" << e.what();
        }
    }

    Record tillOpening() const
    {
        Record s;
        s.insert("pharmacyId"_L1, pid_);
        // Each day opens with the same float, whatever the evening before was closed with.
        s.insert("openingBalance"_L1, 100000);
        if (!start_.cashier.isEmpty()) {
            s.insert("cashierId"_L1, start_.cashier.value("id"_L1));
            s.insert("cashierName"_L1, start_.cashier.value("name"_L1));
        }
        s.insert("openedBy"_L1, pid_);
        // Taken from the simulated clock, so the session carries its own day's opening time.
        s.insert("openTime"_L1, js::toIsoJs(QDateTime::fromMSecsSinceEpoch(clock_->nowMs())));
        return s;
    }

    Record saleLine(const Record &it, bool loose, double qty)
    {
        const double per = AccountingDB::unitsPerPack(it);
        // qty counts loose units when loose is set and whole packs otherwise; price and cost below
        // follow the same choice.
        const double price = loose ? AccountingDB::loosePrice(it) : js::pf(it.value("unitSalePrice"_L1));
        Record l;
        l.insert("stockId"_L1, it.value("id"_L1));
        l.insert("name"_L1, it.value("name"_L1));
        l.insert("barcode"_L1, it.value("barcode"_L1));
        l.insert("qty"_L1, qty);
        l.insert("unitPrice"_L1, cents(price));
        l.insert("unitCost"_L1, cents(loose ? AccountingDB::looseCost(it) : js::pf(it.value("unitCostPrice"_L1))));
        l.insert("unit"_L1, loose ? u"loose"_s : u"pack"_s);
        if (loose)
            l.insert("unitsPerPack"_L1, per);
        l.insert("discount"_L1, 0);
        // Uses the rounded unit price, so quantity times the shown price gives the line total
        // exactly: three units at 333.333 make 3 × 333.33 = 999.99, not 1000.
        l.insert("lineTotal"_L1, cents(qty * cents(price)));
        return l;
    }

    void sale()
    {
        List lines;
        double total = 0;
        QList<int> taken;
        const int n = 1 + day_.pick(4);
        for (int k = 0; k < n; ++k) {
            const int i = weighted_.at(day_.pick(int(weighted_.size())));
            // A repeated or expired item is skipped and not drawn again, so a sale may have fewer
            // than n lines, or none. Keeping an item to one line also matters for the shelf check
            // below, which does not know of quantities taken by other lines.
            if (taken.contains(i) || expiredOn(i, clockDate()))
                continue;
            const Record it = item(i);
            const double per = AccountingDB::unitsPerPack(it);
            const double packs = js::pf(it.value("qty"_L1));
            const double loose = js::pf(it.value("looseQty"_L1));
            const bool byUnit = per > 1 && day_.chance(35);
            // Loose sales go up to half a pack: with 10 units to a pack, 1 to 5. Pack sales are
            // mostly a single pack, otherwise 1 to 3.
            const double qty = byUnit ? 1 + day_.pick(int(per) / 2) : 1 + day_.pick(day_.chance(80) ? 1 : 3);
            // Never more than the shelf holds, keeping a pack for loose units.
            if (byUnit ? packs * per + loose < qty + per : packs < qty + 1)
                continue;
            taken.append(i);
            const Record l = saleLine(it, byUnit, qty);
            lines.append(l);
            total += js::pf(l.value("lineTotal"_L1));
        }
        if (lines.isEmpty())
            return;
        total = cents(total);
        // One draw settles both questions: 0 to 9 is a customer buying on credit, 10 to 29 a
        // customer paying in full, 30 to 99 an unnamed cash buyer. With no customers on file, all
        // sales are cash.
        const int kind = day_.pick(100);
        const bool withCustomer = kind < 30 && !customers_.isEmpty();
        const bool credit = withCustomer && kind < 10;
        const Value customer = withCustomer ? customers_.at(day_.pick(int(customers_.size()))) : Value(nullptr);
        // A credit sale is paid either not at all or by about half, cut down to whole thousands:
        // of 7500, 3000 is paid. A total under 2000 gives 0.
        const double paid = credit ? (day_.chance(50) ? 0 : cents(std::floor(total / 2000) * 1000)) : total;

        Record s;
        s.insert("pharmacyId"_L1, pid_);
        s.insert("customerId"_L1, customer);
        s.insert("customerName"_L1, withCustomer ? customerName(customer) : u"عميل نقدي"_s);
        s.insert("invoiceNo"_L1, db().nextInvoiceNumber(pid_));
        s.insert("userName"_L1, u"د. سامر الأحمد"_s);
        s.insert("items"_L1, lines);
        s.insert("totalAmount"_L1, total);
        s.insert("taxTotal"_L1, 0);
        s.insert("paidAmount"_L1, paid);
        s.insert("paymentMethod"_L1, credit ? u"دين (آجل)"_s : u"نقدي"_s);
        s.insert("note"_L1, QString());
        s.insert("saleType"_L1, u"بيع مباشر"_s);
        // The sale, its till movement and the points, as the counter makes them.
        acc::StoreCore::Operation op(db());
        const acc::OpResult<Record> added = db().addSale(s);
        if (!added)
            return;
        const Value saleId = added->value("id"_L1);
        if (!credit) {
            if (const auto session = db().currentTillSession(pid_)) {
                Record movement;
                movement.insert("type"_L1, u"in"_s);
                movement.insert("amount"_L1, total);
                movement.insert("reason"_L1, QString(u"فاتورة بيع #"_s + js::jsStr(added->value("invoiceNo"_L1))));
                movement.insert("source"_L1, u"sale"_s);
                movement.insert("saleId"_L1, saleId);
                db().addTillMovement(session->value("id"_L1), movement);
            }
        }
        if (withCustomer)
            db().earnLoyaltyPoints(pid_, customer, total, saleId);
        // Reached only when all of the above went through, so a refused sale is neither counted
        // nor offered to salesReturn().
        ++sales_;
        recentSales_.append(saleId);
    }

    QString customerName(const Value &id)
    {
        const auto c = db().findById(AccountingDB::kCustomers(), id);
        return c ? js::jsStr(c->value("name"_L1)) : QString();
    }

    // The evening's back office: returns, payments, vouchers, expenses,
    // orders and the neighbour.
    void backOffice(int d)
    {
        const QDate date = today_.addDays(d);
        const int n = d + 90; // days since the first
        if (day_.chance(12))
            salesReturn();
        if (n % 6 == 3)
            customerPayment();
        // On days 27 and 87 this follows a customer payment on the same evening. The debtor is
        // looked up again, so the voucher starts from the balance after that payment.
        if (n % 20 == 7)
            receiptVoucher();
        // Every fifth day, and since 5 is odd the form alternates: day 2 by voucher, day 7 as a
        // plain payment, day 12 by voucher.
        if (n % 5 == 2)
            supplierPayment(n % 2 == 0);
        if (date.day() == 1)
            expense(0, 750000, u"إيجار الشهر"_s);
        // Day 28 exists in all months, so a month's salaries are not missed in February.
        if (date.day() == 28)
            expense(1, 1200000, u"رواتب الموظفين"_s);
        if (date.day() == 10)
            expense(2, 120000 + day_.pick(60) * 1000, u"كهرباء وماء وإنترنت"_s);
        // Categories 3 to 6, with an empty note that expense() replaces by the category's name.
        // kExpenseCategories must therefore have at least seven entries.
        if (day_.chance(8))
            expense(3 + day_.pick(4), 15000 + day_.pick(45) * 1000, QString());
        restock();
        // The neighbour's three steps build on each other: two items are sent, part comes back a
        // week later, and the settlement takes whatever balance is left then.
        if (d == -45)
            neighbourSend();
        if (d == -38)
            neighbourReturn();
        if (d == -30)
            db().settleNeighborCash(pid_, neighbour_, Value(u"تسوية نقدية"_s), Value(neighbourOwes()));
    }

    void salesReturn()
    {
        // The draw below reaches back five places from the end, so fewer than five sales would
        // give a negative index.
        if (recentSales_.size() < 5)
            return;
        // A sale is returned once at most: a second return of its line could
        // ask for more than it sold.
        const Value id = recentSales_.takeAt(recentSales_.size() - 1 - day_.pick(5));
        const auto sale = db().findById(AccountingDB::kSales(), id);
        if (!sale)
            return;
        const List lines = sale->value("items"_L1).toArray();
        // A recorded sale has at least one line, as sale() stores none without. The line is copied
        // with its unit and price, so a loose sale is returned as one loose unit.
        Record l = lines.at(day_.pick(int(lines.size()))).toMap();
        l.insert("qty"_L1, 1);
        // With a quantity of 1 and no discount, the line total is simply the unit price.
        l.insert("lineTotal"_L1, l.value("unitPrice"_L1));
        Record r;
        r.insert("pharmacyId"_L1, pid_);
        r.insert("saleId"_L1, id);
        r.insert("invoiceNo"_L1, sale->value("invoiceNo"_L1));
        r.insert("customerId"_L1, sale->value("customerId"_L1));
        r.insert("items"_L1, List{Value(l)});
        r.insert("totalAmount"_L1, l.value("unitPrice"_L1));
        r.insert("reason"_L1, day_.chance(50) ? u"تغيير الوصفة"_s : u"عبوة تالفة"_s);
        db().addSalesReturn(r);
    }

    // The customer who owes most pays part of it.
    std::optional<std::pair<Value, double>> topDebtor()
    {
        std::optional<std::pair<Value, double>> top;
        for (const Value &c : customers_) {
            const double owed = db().customerBalance(pid_, c);
            // Debts under 1000 are passed over, and on equal debts the earlier customer is kept.
            // No result means nobody owes enough.
            if (owed >= 1000 && (!top || owed > top->second))
                top = {c, owed};
        }
        return top;
    }

    void customerPayment()
    {
        const auto debtor = topDebtor();
        if (!debtor)
            return;
        Record p;
        p.insert("pharmacyId"_L1, pid_);
        p.insert("customerId"_L1, debtor->first);
        // About half the debt in whole thousands: 7500 gives 3000. A debt under 2000 gives 0,
        // which the check below keeps out of the books.
        p.insert("amount"_L1, cents(std::floor(debtor->second / 2000) * 1000));
        p.insert("note"_L1, u"دفعة من الحساب"_s);
        if (js::pf(p.value("amount"_L1)) > 0)
            db().addCustomerPayment(p);
    }

    void receiptVoucher()
    {
        const auto debtor = topDebtor();
        if (!debtor)
            return;
        Record v;
        v.insert("pharmacyId"_L1, pid_);
        // About a third in whole thousands, plus one thousand: 7500 gives 2000 + 1000 = 3000. As
        // topDebtor() returns only debts of 1000 or more, this never exceeds the debt; at exactly
        // 1000 it clears it.
        v.insert("amountSYP"_L1, cents(std::floor(debtor->second / 3000) * 1000 + 1000));
        v.insert("account"_L1, u"1020"_s);
        v.insert("customerId"_L1, debtor->first);
        v.insert("partyName"_L1, customerName(debtor->first));
        v.insert("method"_L1, u"نقدي"_s);
        v.insert("note"_L1, u"تسديد دين"_s);
        db().addReceiptVoucher(v);
    }

    // The supplier owed most is paid half of it.
    void supplierPayment(bool asVoucher)
    {
        int s = -1;
        double owed = 0;
        for (int i = 0; i < suppliers_.size(); ++i) {
            const double o = db().supplierBalance(pid_, suppliers_.at(i));
            // Starting from 0, this passes over suppliers who are owed nothing or are in debt to
            // the pharmacy; s stays -1 when none is owed.
            if (o > owed) {
                owed = o;
                s = i;
            }
        }
        if (s < 0 || owed < 10000)
            return;
        const double amount = cents(std::floor(owed / 20000) * 10000);
        if (asVoucher) {
            Record v;
            v.insert("pharmacyId"_L1, pid_);
            v.insert("amountSYP"_L1, amount);
            v.insert("account"_L1, u"2010"_s);
            v.insert("supplierId"_L1, suppliers_.at(s));
            v.insert("partyName"_L1, QString::fromUtf8(kSuppliers[s][0]));
            v.insert("method"_L1, u"نقدي"_s);
            v.insert("note"_L1, u"دفعة على الحساب"_s);
            db().addPaymentVoucher(v);
        } else {
            Record p;
            p.insert("pharmacyId"_L1, pid_);
            p.insert("supplierId"_L1, suppliers_.at(s));
            p.insert("amount"_L1, amount);
            p.insert("note"_L1, u"دفعة للمورد"_s);
            db().addSupplierPayment(p);
        }
    }

    void expense(int category, double amount, const QString &note)
    {
        Record e;
        e.insert("pharmacyId"_L1, pid_);
        e.insert("category"_L1, QString::fromUtf8(kExpenseCategories[category]));
        e.insert("amount"_L1, amount);
        e.insert("note"_L1, note.isEmpty() ? QString::fromUtf8(kExpenseCategories[category]) : note);
        db().addExpense(e);
    }

    // Items low on the shelf are ordered from their supplier.
    void restock()
    {
        // One list for each supplier, so an evening makes at most one purchase from each.
        QList<QList<int>> bySupplier(suppliers_.size());
        // Nobody orders what expires within two months.
        for (int i = 0; i < items_.size(); ++i)
            if (js::pf(item(i).value("qty"_L1)) < 6 && !expiredOn(i, clockDate().addDays(60)))
                bySupplier[items_.at(i).supplier].append(i);
        for (int s = 0; s < bySupplier.size(); ++s)
            if (!bySupplier.at(s).isEmpty())
                purchase(s, bySupplier.at(s), day_.chance(60) ? 1.0 : 0.0);
    }

    void neighbourSend()
    {
        List lines;
        // Positions in items_, so at least two items must exist. neighbourReturn() gives back one
        // pack of the first of them.
        for (int i : {0, 1}) {
            const Record it = item(i);
            Record l;
            l.insert("stockId"_L1, it.value("id"_L1));
            l.insert("qty"_L1, 2);
            l.insert("unitValue"_L1, cents(js::pf(it.value("unitCostPrice"_L1))));
            lines.append(l);
        }
        db().sendToNeighbor(pid_, neighbour_, lines);
    }

    void neighbourReturn()
    {
        const Record it = item(0);
        Record l;
        l.insert("stockId"_L1, it.value("id"_L1));
        l.insert("name"_L1, it.value("name"_L1));
        l.insert("qty"_L1, 1);
        l.insert("unitValue"_L1, cents(js::pf(it.value("unitCostPrice"_L1))));
        db().returnFromNeighbor(pid_, neighbour_, List{Value(l)});
    }

    // Never below zero, so a balance in the neighbour's favour is settled as 0 and not as a
    // negative amount.
    double neighbourOwes() { return std::max(0.0, cents(db().neighborBalance(pid_, neighbour_))); }

    struct Item
    {
        Value id;
        QDate expiry;
        // A position in both suppliers_ and kSuppliers, not a store id.
        int supplier;
        int popularity;
    };

    // Held by reference: the caller's DemoStart must outlive the recorder.
    const DemoStart &start_;
    const Value pid_;
    const QDate today_;
    // The real present, the limit no requested moment may pass; the simulated time is in clock_.
    const qint64 nowMs_;
    DayPicks day_;
    platform::FixedClock *clock_ = nullptr;
    QList<Item> items_;
    QList<int> weighted_;
    QList<Value> customers_;
    QList<Value> suppliers_;
    // Sales not yet returned, oldest first; salesReturn() takes entries out near the end.
    QList<Value> recentSales_;
    Value neighbour_;
    int purchaseNo_ = 0;
    int sales_ = 0;
};

} // namespace

// The caller gets the number of sales stored, refused ones not counted. While it runs, the shared
// clock and random source are the recorder's own, so other code that asks for them in that time
// gets simulated values.
int recordDemoBooks(const DemoStart &start, const QDate &today, qint64 nowMs, unsigned seed)
{
    return Recorder(start, today, nowMs, seed).run();
}

} // namespace vamlor::demo
