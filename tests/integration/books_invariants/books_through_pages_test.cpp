// Seeded random books made the way the screens make them: sales at the
// counter with line and invoice discounts, returns in parts and their edits,
// sale edits, customers' payments, the till, purchases, returns to
// suppliers and stock counts, all through the page models, with amounts of
// half cents and thirds. After every batch of actions the books must hold
// together: money to the cent, no sale refunding more than its total, the
// till's balance its opening plus its movements, each item's stock its
// opening plus its movements, the item ledger adding up, and the trial
// balance balanced. A failure names the seed and the action to replay.

#include "unit/pos_models/pos_fixture.h"

#include "core/js/number_text.h"
#include "models/customers/customer_payment_form.h"
#include "models/purchases/purchase_invoice_form.h"
#include "models/purchases/purchase_return_form.h"
#include "models/returns/return_edit_model.h"
#include "models/returns/sales_returns_model.h"
#include "models/sales/sale_edit_form.h"
#include "models/sales/sale_invoice_model.h"
#include "models/sales/sales_list_model.h"
#include "models/sales/sales_access.h"
#include "models/kit/invoice_line.h"
#include "models/stock/item_ledger_model.h"
#include "models/stock/stock_count_model.h"
#include "models/till/till_model.h"
#include "support/books_check.h"

#include <QHash>
#include <QStringList>

#include <cmath>
#include <random>

namespace vamlor::test::pos {
namespace {

using acc::AccountingDB;
using namespace Qt::StringLiterals;

double amountOf(const Value &v)
{
    return js::pf(v);
}

// More than two decimals, beyond what a double's own error gives.
bool pastTheCent(double x)
{
    return std::isfinite(x) && std::abs(x * 100 - std::round(x * 100)) > 1e-6 * std::max(1.0, std::abs(x));
}

// Keys of the books that hold money (amounts, totals, balances, postings);
// prices per unit are rates and may carry more.
const QStringList &moneyKeys()
{
    static const QStringList keys{u"totalAmount"_s,  u"paidAmount"_s,     u"taxTotal"_s,  u"lineTotal"_s,
                                  u"amount"_s,       u"debit"_s,          u"credit"_s,    u"openingBalance"_s,
                                  u"currentBalance"_s, u"actualBalance"_s, u"diff"_s,      u"vatAmount"_s};
    return keys;
}

// Every money value of a record, nested lists and records included, that
// carries more than two decimals: "path = value", one a line.
void findPastTheCent(const Value &v, const QString &path, QStringList &out)
{
    if (v.isMap()) {
        const Record r = v.toMap();
        for (auto it = r.cbegin(); it != r.cend(); ++it) {
            const QString key = it.key().toString();
            const Value &child = it.value();
            if ((child.isDouble() || child.isInteger()) && moneyKeys().contains(key) && pastTheCent(child.toDouble()))
                out << u"%1.%2 = %3"_s.arg(path, key).arg(child.toDouble(), 0, 'g', 17);
            else if (child.isMap() || child.isArray())
                findPastTheCent(child, path + u'.' + key, out);
        }
    } else if (v.isArray()) {
        const List l = v.toArray();
        for (qsizetype i = 0; i < l.size(); ++i)
            findPastTheCent(l.at(i), path + u'[' + QString::number(i) + u']', out);
    }
}

// Awkward amounts: half cents, thirds, a hair past the cent.
const QStringList &awkwardAmounts()
{
    static const QStringList amounts{u"0.005"_s, u"10.075"_s, u"33.33"_s, u"1.005"_s, u"2.675"_s,
                                     u"99.995"_s, u"0.01"_s,  u"12.5"_s,  u"7.777"_s, u"100"_s};
    return amounts;
}

struct ItemSeed
{
    const char *id;
    const char *name;
    double qty;
    double price;
    double cost;
    double perPack; // units a pack holds, sold loose too when above 1
};

// Prices of every awkward kind: thirds, half cents, a cent. Units per pack
// whose fractions are whole cents of a pack, as the ledger counts them.
const ItemSeed kItems[] = {
    {"i1", "باراسيتامول", 40, 33.33, 20, 1},   {"i2", "أموكسيسيلين", 40, 10.075, 6.5, 1},
    {"i3", "إيبوبروفين", 30, 9.99, 5.005, 1},  {"i4", "سيتريزين", 25, 100, 61.115, 1},
    {"i5", "أوميبرازول", 30, 1.005, 0.6, 10}, {"i6", "فيتامين د", 20, 2.675, 1.335, 4},
};

class BooksThroughPages : public PosModelTest, public ::testing::WithParamInterface<unsigned>
{
protected:
    void SetUp() override
    {
        PosModelTest::SetUp();
        models::SalesAccess::setCheckForTests([](const Value &) { return true; });
        for (const ItemSeed &s : kItems) {
            const QString id = QString::fromLatin1(s.id);
            Record extra;
            if (s.perPack > 1)
                extra.insert("unitsPerPack"_L1, s.perPack);
            addItem(id, QString::fromUtf8(s.name), s.qty, s.price, s.cost, extra);
            itemIds_ << id;
            base_.insert(id, s.qty);
        }
        addCustomer(u"c1"_s, u"منى"_s);
        addCustomer(u"c2"_s, u"خالد"_s);
        // A customer whose id is a number, picked on the screen as text.
        List customers = db().accReadAll(AccountingDB::kCustomers());
        customers.append(rec(R"({"id":5,"pharmacyId":42,"name":"سلمى","phone":""})"));
        db().accWriteAllLocal(AccountingDB::kCustomers(), customers);
        customers_ = {Value(u"c1"_s), Value(u"c2"_s), Value(5)};
        for (const char *name : {"شركة الشفاء", "مستودع النور"}) {
            Record s;
            s.insert("pharmacyId"_L1, kPosPid);
            s.insert("name"_L1, QString::fromUtf8(name));
            suppliers_ << db().addSupplier(s).value("id"_L1);
        }
        cashierId_ = js::jsStr(db().addUser(rec(R"({"pharmacyId":42,"name":"سارة","role":"cashier"})")).value("id"_L1));
        const auto opened = till_.open(cashierId_, u"100.005"_s, u"سارة"_s);
        ASSERT_TRUE(opened.isOk()) << opened.msg().toStdString();
    }
    void TearDown() override
    {
        models::SalesAccess::setCheckForTests({});
        PosModelTest::TearDown();
    }

    std::mt19937 gen_{GetParam()};
    int pick(int n) { return n <= 0 ? 0 : int(gen_() % unsigned(n)); }
    bool chance(int percent) { return pick(100) < percent; }
    template <class T> const T &anyOf(const QList<T> &list) { return list.at(pick(int(list.size()))); }
    QString awkward() { return anyOf(awkwardAmounts()); }

    Record item(const QString &id) const { return db().findById(AccountingDB::kStock(), Value(id)).value_or(Record()); }
    double onHand(const QString &id) const { return AccountingDB::availableQty(item(id)); }

    // ---- actions (each says what it did) ---------------------------------------

    QString sale()
    {
        PosController &p = pos();
        p.clearCart();
        QStringList ids = itemIds_;
        std::shuffle(ids.begin(), ids.end(), gen_);
        const int lines = 1 + pick(3);
        QStringList did;
        for (const QString &id : ids.mid(0, lines)) {
            const double per = AccountingDB::unitsPerPack(item(id));
            const bool loose = per > 1 && chance(40);
            // Loose units may open a pack: up to two packs' worth.
            const double have = loose ? std::min(AccountingDB::looseAvailableUnits(item(id)), 2 * per) : std::min(onHand(id), 3.0);
            if (have < 1)
                continue;
            p.addToCart(Value(id), loose ? u"loose"_s : u"pack"_s);
            const int at = p.cartSize() - 1;
            const QString qty = QString::number(1 + pick(int(have)));
            p.updateCartLine(at, u"qty"_s, qty);
            did << id + u'×' + qty + (loose ? u" loose"_s : QString());
            if (chance(30)) {
                const QString price = awkward();
                p.updateCartLine(at, u"unitPrice"_s, price);
                did << u"price "_s + price;
            }
            if (chance(30)) {
                const QString d = anyOf(QStringList{u"10"_s, u"33.333"_s, u"12.5"_s, u"0.5"_s});
                p.updateCartLine(at, u"discount"_s, d);
                did << u"disc% "_s + d;
            }
        }
        if (p.cartSize() == 0)
            return u"sale: nothing on hand"_s;
        if (chance(30)) {
            // A typed invoice discount: a round amount, a half cent, or a
            // third of the gross.
            double gross = 0;
            for (const Value &v : p.cart())
                gross += amountOf(v.toMap().value("qty"_L1)) * amountOf(v.toMap().value("unitPrice"_L1));
            const QString d = chance(50) ? QString::number(gross / 3, 'g', 15) : anyOf(QStringList{u"10"_s, u"0.005"_s, u"1.005"_s});
            p.setTotalDiscount(d);
            did << u"invoice disc "_s + d;
        }
        // The ticket keeps its customer and method from the sale before.
        const bool credit = chance(35);
        QString customer;
        if (credit || chance(30)) {
            customer = js::jsStr(anyOf(customers_));
            did << u"customer "_s + customer;
        }
        p.setTicketField(u"customerId"_s, customer);
        p.setTicketField(u"payMethod"_s, credit ? u"credit"_s : u"cash"_s);
        const Settled<PosController::SaveOutcome> s = settle(p.saveActiveTicket([](QString) { return posAnswer(false); }));
        const bool saved = s.ok() && s.value->kind == PosController::SaveKind::Saved;
        if (saved)
            saleIds_ << js::jsStr(db().getSales(kPosPid).first().toMap().value("id"_L1));
        else
            p.clearCart();
        return u"sale%1 [%2]: %3"_s.arg(credit ? u" on credit"_s : QString(), did.join(u", "_s),
                                       saved ? u"saved"_s : u"refused " + (s.value ? s.value->message : QString()));
    }

    // The manual sale invoice: whole packs at typed prices and discounts.
    QString manualInvoice()
    {
        models::SaleInvoiceModel m(kPosPid);
        const bool credit = chance(40);
        const QString customer = credit || chance(30) ? js::jsStr(anyOf(customers_)) : QString();
        m.setCustomer(customer);
        m.setMethod(credit ? models::SaleInvoiceModel::methodOptions().last() : models::SaleInvoiceModel::methodOptions().first());
        QStringList did;
        QStringList ids = itemIds_;
        std::shuffle(ids.begin(), ids.end(), gen_);
        for (const QString &id : ids.mid(0, 1 + pick(2))) {
            if (onHand(id) < 1)
                continue;
            models::InvoiceLine *line = did.isEmpty() ? m.lines().first() : m.addLine();
            const QString qty = QString::number(1 + pick(int(std::min(onHand(id), 3.0))));
            const QString price = chance(50) ? awkward() : u"33.33"_s;
            const QString discount = anyOf(QStringList{u"0"_s, u"10"_s, u"33.333"_s, u"12.5"_s});
            line->setText(models::InvoiceLine::Field::Name, js::jsStr(item(id).value("name"_L1)));
            line->setText(models::InvoiceLine::Field::Qty, qty);
            line->setText(models::InvoiceLine::Field::Price, price);
            line->setText(models::InvoiceLine::Field::Discount, discount);
            Record data;
            data.insert("stockId"_L1, id);
            line->setData(data);
            did << u"%1×%2 @ %3 −%4%"_s.arg(id, qty, price, discount);
        }
        if (did.isEmpty())
            return u"manual invoice: nothing on hand"_s;
        const Settled<acc::OpResult<QString>> s = settle(m.save());
        const bool saved = s.ok() && s.value->isOk();
        if (saved)
            saleIds_ << js::jsStr(db().getSales(kPosPid).first().toMap().value("id"_L1));
        return u"manual invoice%1 [%2]%3: %4"_s.arg(credit ? u" on credit"_s : QString(), did.join(u", "_s),
                                                   customer.isEmpty() ? QString() : u" customer "_s + customer,
                                                   saved ? u"saved"_s : u"refused " + (s.value ? s.value->msg() : QString()));
    }

    QString deleteSale()
    {
        if (saleIds_.isEmpty())
            return u"delete: no sale"_s;
        const QString id = anyOf(saleIds_);
        const models::SalesListModel list(kPosPid);
        const Settled<acc::OpResult<>> s = settle(list.deleteSale(Value(id)));
        const bool done = s.ok() && s.value->isOk();
        if (done)
            saleIds_.removeAll(id);
        return u"delete sale %1: %2"_s.arg(id, done ? u"done"_s : u"refused " + (s.value ? s.value->msg() : QString()));
    }

    std::optional<Record> someSale()
    {
        if (saleIds_.isEmpty())
            return std::nullopt;
        return db().findById(AccountingDB::kSales(), Value(anyOf(saleIds_)));
    }

    QString returnInParts()
    {
        const std::optional<Record> sale = someSale();
        if (!sale)
            return u"return: no sale"_s;
        models::SalesReturnsModel m(kPosPid);
        const QString no = js::jsStr(sale->value("invoiceNo"_L1));
        if (!m.lookupSale(no))
            return u"return: sale "_s + no + u" not found"_s;
        QStringList did;
        for (int row = 0; row < m.rows().size(); ++row) {
            const double left = m.rows().at(row).returnable;
            if (left <= 0 || chance(40))
                continue;
            // Mostly one unit at a time: a line comes back in parts.
            const QString qty = QString::number(chance(70) ? 1 : 1 + pick(int(left)));
            m.setRowQty(row, qty);
            did << u"line %1 × %2"_s.arg(row).arg(qty);
        }
        if (did.isEmpty())
            return u"return of "_s + no + u": nothing to return"_s;
        const auto saved = m.save();
        return u"return of %1 [%2]: %3"_s.arg(no, did.join(u", "_s), saved ? u"saved"_s : u"refused " + saved.msg());
    }

    QString editReturn()
    {
        const List returns = db().getSalesReturns(kPosPid);
        if (returns.isEmpty())
            return u"return edit: none"_s;
        const Record ret = returns.at(pick(int(returns.size()))).toMap();
        models::ReturnEditModel m(kPosPid, ret);
        QStringList did;
        for (int i = 0; i < m.lineCount(); ++i) {
            if (chance(50))
                continue;
            const QString qty = QString::number(pick(int(m.ceiling(i)) + 1));
            m.setQty(i, qty);
            did << u"line %1 → %2"_s.arg(i).arg(qty);
        }
        const Settled<models::ReturnEditModel::SaveResult> s = settle(m.save());
        const bool saved = s.ok() && s.value->outcome == models::ReturnEditModel::Outcome::saved;
        return u"return edit %1 [%2]: %3"_s.arg(js::jsStr(ret.value("id"_L1)), did.join(u", "_s),
                                                saved ? u"saved"_s : u"refused " + (s.value ? s.value->message : QString()));
    }

    QString editSale()
    {
        const std::optional<Record> sale = someSale();
        if (!sale)
            return u"sale edit: no sale"_s;
        const models::SaleEditForm form(kPosPid, *sale);
        const double lines = amountOf(sale->value("totalAmount"_L1));
        models::SaleEditForm::Input in{form.name(), form.method(), form.total(), form.paid(), form.note()};
        const QString total = chance(50) ? QString::number(lines * (50 + pick(60)) / 100.0 + 0.005, 'g', 15) : awkward();
        in.total = total;
        const bool owes = js::truthy(sale->value("customerId"_L1));
        in.paid = owes && chance(50) ? awkward() : total;
        const Settled<acc::OpResult<Record>> s = settle(form.save(in));
        return u"sale edit %1: total %2, paid %3: %4"_s.arg(js::jsStr(sale->value("invoiceNo"_L1)), total, in.paid,
                                                           s.ok() && s.value->isOk() ? u"saved"_s
                                                                                     : u"refused " + (s.value ? s.value->msg() : QString()));
    }

    QString payment()
    {
        const Value c = anyOf(customers_);
        const double debt = db().customerBalance(kPosPid, c);
        const QString amount = chance(40) && debt > 0 ? QString::number(debt / 3, 'g', 15) : awkward();
        const auto paid = models::CustomerPaymentForm::pay(kPosPid, c, amount, u"نقدي"_s, QString(), QString());
        return u"payment of %1 by %2: %3"_s.arg(amount, js::jsStr(c), paid ? u"saved"_s : u"refused " + paid.msg());
    }

    QString tillMovement()
    {
        const QString amount = awkward();
        if (chance(25)) {
            for (const models::TillModel::MovementRow &row : till_.movementRows())
                if (!row.opening && !row.fromSale) {
                    const auto done = chance(50) ? till_.editMovement(till_.openSession()->value("id"_L1),
                                                                      row.movement.value("id"_L1), u"out"_s,
                                                                      amount, u"تصحيح"_s, u"سارة"_s)
                                                 : till_.deleteMovement(row.movement.value("id"_L1), u"سارة"_s);
                    return u"till correction to %1: %2"_s.arg(amount, done ? u"saved"_s : u"refused " + done.msg());
                }
        }
        if (chance(10)) {
            // The blind close with an awkward count, and a new session.
            const auto pinned = till_.closeStart();
            const auto closed = pinned ? till_.close(pinned.value().value("id"_L1), amount, QString(), u"سارة"_s)
                                       : acc::OpResult<models::TillModel::CloseOutcome>::refusalOf(pinned);
            const QString opening = awkward();
            const auto opened = till_.open(cashierId_, opening, u"سارة"_s);
            return u"till closed counting %1 (%2), opened with %3 (%4)"_s.arg(
                amount, closed ? u"saved"_s : u"refused " + closed.msg(), opening,
                opened ? u"saved"_s : u"refused " + opened.msg());
        }
        const QString kind = chance(50) ? u"in"_s : u"out"_s;
        const auto added = till_.addMovement(kind, amount, u"نثريات"_s, u"سارة"_s);
        return u"till %1 %2: %3"_s.arg(kind, amount, added ? u"saved"_s : u"refused " + added.msg());
    }

    QString purchase()
    {
        models::PurchaseInvoiceForm f(kPosPid);
        f.setDraftDelayMs(1 << 30);
        f.setSupplierId(js::jsStr(anyOf(suppliers_)));
        f.setMethod(chance(50) ? models::PurchaseInvoiceForm::credit() : models::PurchaseInvoiceForm::methods().first());
        QStringList did;
        QStringList ids = itemIds_;
        std::shuffle(ids.begin(), ids.end(), gen_);
        for (const QString &id : ids.mid(0, 1 + pick(2))) {
            const Record it = item(id);
            models::InvoiceLine *e = f.entry();
            e->setText(models::InvoiceLine::Field::Name, js::jsStr(it.value("name"_L1)));
            const QString qty = QString::number(1 + pick(8));
            const QString price = chance(50) ? awkward() : js::jsStr(it.value("unitCostPrice"_L1));
            const QString gift = chance(20) ? u"1"_s : u"0"_s;
            e->setText(models::InvoiceLine::Field::Qty, qty);
            e->setText(models::InvoiceLine::Field::Price, price);
            e->setText(models::InvoiceLine::Field::Gift, gift);
            // Two lines of one item: another batch.
            e->setText(models::InvoiceLine::Field::Batch, u"B"_s + QString::number(pick(3)));
            Record data;
            data.insert("barcode"_L1, it.value("barcode"_L1));
            e->setData(data);
            const auto added = f.addEntry();
            did << u"%1 %2+%3 @ %4%5"_s.arg(id, qty, gift, price, added.ok ? QString() : u" (" + added.message + u')');
        }
        const auto out = f.save();
        f.writeDraftNowSync();
        return u"purchase [%1]: %2"_s.arg(did.join(u", "_s), out.ok ? u"saved"_s : u"refused " + out.message);
    }

    QString purchaseReturn()
    {
        models::PurchaseReturnForm f(kPosPid);
        f.reason = models::PurchaseReturnForm::reasons().first();
        const Record it = item(anyOf(itemIds_));
        f.search(js::jsStr(it.value("barcode"_L1)));
        if (f.groups().isEmpty())
            return u"purchase return: nothing bought of "_s + js::jsStr(it.value("id"_L1));
        if (!f.pick(f.groups().first()).ok)
            return u"purchase return: nothing left of "_s + js::jsStr(it.value("id"_L1));
        const int option = pick(int(f.picked()->options.size()));
        f.selectOption(option);
        const double left = std::min(f.picked()->options.at(option).remaining, onHand(js::jsStr(it.value("id"_L1))));
        if (left < 1)
            return u"purchase return: line has nothing left"_s;
        f.qtyText = QString::number(1 + pick(int(left)));
        if (chance(30))
            f.costText = awkward();
        const QString what = u"purchase return of %1 × %2 @ %3 (option %4)"_s.arg(js::jsStr(it.value("id"_L1)), f.qtyText,
                                                                                  f.costText)
                                 .arg(option);
        const auto added = f.addEntry();
        const auto out = f.save();
        return u"%1: %2"_s.arg(what)
            .arg(out.ok ? u"saved"_s : u"refused " + (added.ok ? out.message : added.message));
    }

    // A count of a few items; now and then a sale comes between the report
    // and the approval.
    QString count()
    {
        models::StockCountModel m(kPosPid, {});
        m.startNew();
        QStringList did;
        QStringList ids = itemIds_;
        std::shuffle(ids.begin(), ids.end(), gen_);
        for (const QString &id : ids.mid(0, 1 + pick(3))) {
            const Record it = item(id);
            const double book = amountOf(it.value("qty"_L1));
            const int counted = std::max(0, int(book) + pick(5) - 2);
            const QString barcode = js::jsStr(it.value("barcode"_L1));
            // Now and then in two scans of one shelf.
            if (counted > 1 && chance(30)) {
                m.addScan(barcode, QString::number(counted / 2), QString());
                m.addScan(barcode, QString::number(counted - counted / 2), QString());
            } else {
                m.addScan(barcode, QString::number(counted), QString());
            }
            did << u"%1 book %2 counted %3"_s.arg(id).arg(book).arg(counted);
        }
        if (!m.openReport())
            return u"count [%1]: no report"_s.arg(did.join(u", "_s));
        QString between;
        if (chance(30))
            between = u"; meanwhile "_s + sale();
        const auto approved = m.approve();
        return u"count [%1]%2: %3"_s.arg(did.join(u", "_s), between,
                                        approved ? approved.value().first : u"refused " + approved.msg());
    }

    // One action, drawn by its weight (the weights add up to 100).
    QString act()
    {
        using Action = QString (BooksThroughPages::*)();
        static const QList<QPair<int, Action>> actions{
            {24, &BooksThroughPages::sale},          {4, &BooksThroughPages::manualInvoice},
            {2, &BooksThroughPages::deleteSale},     {18, &BooksThroughPages::returnInParts},
            {5, &BooksThroughPages::editReturn},     {8, &BooksThroughPages::editSale},
            {8, &BooksThroughPages::payment},        {6, &BooksThroughPages::tillMovement},
            {10, &BooksThroughPages::purchase},      {8, &BooksThroughPages::purchaseReturn},
            {7, &BooksThroughPages::count},
        };
        int r = pick(100);
        for (const auto &[weight, action] : actions) {
            if (r < weight)
                return (this->*action)();
            r -= weight;
        }
        return count();
    }

    // ---- invariants -------------------------------------------------------------

    QString checkBooks() const
    {
        QStringList problems;
        // Money to the cent everywhere.
        for (const QString &key : {AccountingDB::kSales(), AccountingDB::kSalesReturns(), AccountingDB::kPurchases(),
                                   AccountingDB::kPurchaseReturns(), AccountingDB::kCustomerPayments(),
                                   AccountingDB::kSupplierPayments(), AccountingDB::kJournal(), AccountingDB::kTill()})
            findPastTheCent(Value(db().accReadAll(key)), key, problems);

        // No sale refunds more than its total.
        QHash<QString, double> refunded;
        for (const Value &v : db().getSalesReturns(kPosPid))
            refunded[js::jsStr(v.toMap().value("saleId"_L1))] += amountOf(v.toMap().value("totalAmount"_L1));
        for (const Value &v : db().getSales(kPosPid)) {
            const Record s = v.toMap();
            const double back = refunded.value(js::jsStr(s.value("id"_L1)));
            if (back > amountOf(s.value("totalAmount"_L1)) + 1e-9)
                problems << u"sale %1 refunds %2 of its total %3"_s.arg(js::jsStr(s.value("invoiceNo"_L1)))
                                .arg(back, 0, 'f', 4)
                                .arg(amountOf(s.value("totalAmount"_L1)), 0, 'f', 4);
        }

        // The till: its balance is its opening plus its movements, and the
        // page's figures say the same.
        for (const Value &v : db().getTillSessions(kPosPid)) {
            const Record s = v.toMap();
            double sum = amountOf(s.value("openingBalance"_L1));
            for (const Value &m : s.value("movements"_L1).toArray())
                sum += models::TillModel::signedAmount(m.toMap());
            if (std::abs(js::roundMoney(sum) - amountOf(s.value("currentBalance"_L1))) > 1e-9)
                problems << u"till %1: opening and movements %2, balance %3"_s.arg(js::jsStr(s.value("id"_L1)))
                                .arg(sum, 0, 'f', 4)
                                .arg(amountOf(s.value("currentBalance"_L1)), 0, 'f', 4);
        }
        const models::TillModel::Stats st = till_.stats();
        if (std::abs(js::roundMoney(st.opening + st.receipts - st.payments) - st.current) > 1e-9)
            problems << u"till page: %1 + %2 − %3 ≠ %4"_s.arg(st.opening).arg(st.receipts).arg(st.payments).arg(st.current);

        // Stock: each item's quantity is its opening plus the movements
        // logged for it; the ledger page opens on the same opening, and its
        // opening plus its rows give the quantity.
        // Loose units count as the fraction of a pack they are.
        const auto packs = [this](const QString &id, double qty, bool loose) {
            return loose ? qty / AccountingDB::unitsPerPack(item(id)) : qty;
        };
        QHash<QString, double> moved;
        for (const Value &v : db().getMovements(kPosPid)) {
            const Record m = v.toMap();
            const QString id = js::jsStr(m.value("stockId"_L1));
            const double q = packs(id, amountOf(m.value("qty"_L1)), m.value("unit"_L1) == Value(u"loose"_s));
            moved[id] += m.value("type"_L1) == Value(u"out"_s) ? -q : q;
        }
        for (const QString &id : itemIds_) {
            const double qty = amountOf(item(id).value("qty"_L1)) + packs(id, amountOf(item(id).value("looseQty"_L1)), true);
            if (std::abs(base_.value(id) + moved.value(id) - qty) > 1e-6)
                problems << u"item %1 holds %2, opening %3 + movements %4"_s.arg(id).arg(qty).arg(base_.value(id)).arg(moved.value(id));
            models::ItemLedgerModel page(kPosPid, std::nullopt);
            if (!page.choose(item(id)) || !page.ledger()) {
                problems << u"item %1: the ledger page shows nothing"_s.arg(id);
                continue;
            }
            const Record ledger = *page.ledger();
            double balance = amountOf(ledger.value("opening"_L1));
            for (const Value &e : ledger.value("events"_L1).toArray())
                balance += amountOf(e.toMap().value("in"_L1)) - amountOf(e.toMap().value("out"_L1));
            if (std::abs(amountOf(ledger.value("opening"_L1)) - base_.value(id)) > 1e-6 || std::abs(balance - qty) > 1e-6)
                problems << u"item %1: ledger opening %2 (true %3), opening and rows %4, holds %5"_s.arg(id)
                                .arg(amountOf(ledger.value("opening"_L1)))
                                .arg(base_.value(id))
                                .arg(balance)
                                .arg(qty);
        }

        // The trial balance, each entry, and every party's balance.
        const QString books = test::books::checkBooks(db(), {kPosPid, itemIds_, base_, customers_, suppliers_, {}});
        if (!books.isEmpty())
            problems << books;
        return problems.join(u'\n');
    }

    models::TillModel till_{kPosPid};
    QString cashierId_;
    QStringList itemIds_;
    QHash<QString, double> base_;
    QList<Value> customers_;
    QList<Value> suppliers_;
    QStringList saleIds_;
};

constexpr int kActions = 150;
constexpr int kBatch = 10;

TEST_P(BooksThroughPages, HoldTogetherAfterEveryBatch)
{
    QStringList done;
    for (int i = 0; i < kActions; ++i) {
        clock_.advanceMs(60'000);
        done << u"#%1 %2"_s.arg(i).arg(act());
        if ((i + 1) % kBatch != 0 && i + 1 != kActions)
            continue;
        const QString problems = checkBooks();
        ASSERT_TRUE(problems.isEmpty()) << "seed " << GetParam() << ", after action " << i << ":\n"
                                        << problems.toStdString() << "\nactions:\n  "
                                        << done.join(u"\n  "_s).toStdString();
    }
    // The books saw every kind of action.
    EXPECT_FALSE(db().getSalesReturns(kPosPid).isEmpty());
    EXPECT_FALSE(db().getPurchaseReturns(kPosPid).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Seeds, BooksThroughPages, ::testing::Values(1u, 2u, 3u, 2026u, 424242u));

} // namespace
} // namespace vamlor::test::pos
