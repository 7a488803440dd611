// The counter's side of the run: sales at the counter and by the manual
// invoice (given away whole now and then: a line at 100 %, an invoice
// discount as large as the sale, a price below half a cent), their edits
// and deletions, returns in parts and their edits (also after the goods
// came back and were sold again), and customers' payments.

#include "books_run.h"

#include "models/customers/customer_payment_form.h"
#include "models/kit/invoice_line.h"
#include "models/returns/return_edit_model.h"
#include "models/returns/sales_returns_model.h"
#include "models/sales/sale_edit_form.h"
#include "models/sales/sale_invoice_model.h"
#include "models/sales/sales_list_model.h"

#include <algorithm>

namespace vamlor::test::books_run {

// Each action draws its input from gen_, enters it in a page model and hands the save to
// attempt(), which tallies the outcome and, after a refusal, compares the books with their state
// before. saleIds_ ties the actions together: a saved sale adds its id, a saved deletion removes
// it, and returns and edits draw from what is left. lastSaved_ speaks of the latest attempt() or
// skipped() only, so it is read straight after the write. The draws are part of a seed's replay:
// one added, dropped or moved changes all that follows in the run.
std::optional<Record> BooksThroughPages::someSale()
{
    if (saleIds_.isEmpty())
        return std::nullopt;
    // Read from the store at each call, so the record carries the edits made since the sale; an id
    // the store does not find also gives no sale.
    return db().findById(AccountingDB::kSales(), Value(anyOf(saleIds_)));
}

// Fills the shared counter ticket with one to three different items, then perhaps an invoice
// discount and a customer, and saves it. Credit sales are tallied under their own kind, so the
// run's closing expectation of a saved "sale" is met by cash sales alone.
QString BooksThroughPages::sale()
{
    PosController &p = pos();
    p.clearCart();
    QStringList ids = itemIds_;
    std::shuffle(ids.begin(), ids.end(), gen_);
    const int lines = 1 + pick(3);
    QStringList did;
    for (const QString &id : ids.mid(0, lines)) {
        const double per = AccountingDB::unitsPerPack(item(id));
        // An item of one unit a pack is sold by the pack only, and no chance is drawn for it.
        const bool loose = per > 1 && chance(40);
        // Loose units may open a pack: up to two packs' worth.
        const double have =
            loose ? std::min(AccountingDB::looseAvailableUnits(item(id)), 2 * per) : std::min(onHand(id), 3.0);
        // Needed before the quantity is drawn: with less than one on hand pick() gets 0 and
        // returns 0, and the line would still ask for 1.
        if (have < 1)
            continue;
        p.addToCart(Value(id), loose ? u"loose"_s : u"pack"_s);
        // The line just added is taken to be the last one. The ids are distinct after the shuffle,
        // so no item comes twice in a cart, as a pack and loose for instance.
        const int at = p.cartSize() - 1;
        // Of 500 units a pack, a few units as often as a handful of hundreds.
        const QString qty = QString::number(1 + pick(int(chance(50) ? std::min(have, 5.0) : have)));
        // 1 + pick(n) runs from 1 to n, so the quantity stays within what is on hand: with 3 packs
        // it is 1, 2 or 3.
        p.updateCartLine(at, u"qty"_s, qty);
        did << id + u'×' + qty + (loose ? u" loose"_s : QString());
        if (chance(30)) {
            const QString price = awkward();
            p.updateCartLine(at, u"unitPrice"_s, price);
            did << u"price "_s + price;
        }
        if (chance(30)) {
            // 100 % gives the line away.
            const QString d = anyOf(QStringList{u"10"_s, u"33.333"_s, u"12.5"_s, u"0.5"_s, u"100"_s});
            p.updateCartLine(at, u"discount"_s, d);
            did << u"disc% "_s + d;
        }
    }
    // Reached when each item drawn had less than one to sell; nothing is written, so nothing is
    // tallied.
    if (p.cartSize() == 0)
        return skipped(u"sale"_s, u"nothing on hand"_s);
    if (chance(30)) {
        // A typed invoice discount: a round amount, a half cent, a third of
        // the gross, or the whole of it.
        double gross = 0;
        // The gross is taken before the line discounts, so a discount of the whole gross can be
        // more than the lines still come to: 2 × 33.33 with 10 % off leaves 59.994, while the
        // discount typed is 66.660.
        for (const Value &v : p.cart())
            gross += js::pf(v.toMap().value("qty"_L1)) * js::pf(v.toMap().value("unitPrice"_L1));
        // One in four is a third, one in four the whole, and the other half a fixed amount. A
        // third of 100 is typed as 33.3333333333333, far past the three decimals of the other
        // amounts.
        const int how = pick(4);
        const QString d = how == 0   ? QString::number(gross / 3, 'g', 15)
                          : how == 1 ? QString::number(gross, 'f', 3)
                                     : anyOf(QStringList{u"10"_s, u"0.005"_s, u"1.005"_s});
        p.setTotalDiscount(d);
        did << u"invoice disc "_s + d;
    }
    // The ticket keeps its customer and method from the sale before.
    const bool credit = chance(35);
    QString customer;
    // A credit sale needs someone to owe it, so it always gets a customer; a cash sale gets one in
    // about three of ten.
    if (credit || chance(30)) {
        customer = js::jsStr(anyOf(customers_));
        did << u"customer "_s + customer;
    }
    // Set even when empty, or a cash sale without a customer would be booked to the one before.
    p.setTicketField(u"customerId"_s, customer);
    p.setTicketField(u"payMethod"_s, credit ? u"credit"_s : u"cash"_s);
    const QString text = attempt(credit ? u"sale on credit"_s : u"sale"_s, [&] {
        // Whatever the save asks is answered with false. The outcome is looked at only once the
        // save has settled; one that did not end counts as refused.
        const Settled<PosController::SaveOutcome> s = settle(p.saveActiveTicket([](QString) { return posAnswer(false); }));
        const bool saved = s.ok() && s.value->kind == PosController::SaveKind::Saved;
        return Attempt{saved, s.value ? s.value->message : u"the save did not end"_s};
    });
    // The new sale's id is not handed back here, so it is taken from the head of the sales list;
    // this relies on the newest sale coming first.
    if (lastSaved_)
        saleIds_ << js::jsStr(db().getSales(kPosPid).first().toMap().value("id"_L1));
    else
        p.clearCart();
    return text + u" ["_s + did.join(u", "_s) + u']';
}

// The manual sale invoice: whole packs at typed prices and discounts.
QString BooksThroughPages::manualInvoice()
{
    models::SaleInvoiceModel m(kPosPid);
    const bool credit = chance(40);
    const QString customer = credit || chance(30) ? js::jsStr(anyOf(customers_)) : QString();
    m.setCustomer(customer);
    // The last method offered is taken as credit and the first as cash, so this depends on the
    // order of methodOptions().
    m.setMethod(credit ? models::SaleInvoiceModel::methodOptions().last()
                       : models::SaleInvoiceModel::methodOptions().first());
    QStringList did;
    QStringList ids = itemIds_;
    std::shuffle(ids.begin(), ids.end(), gen_);
    for (const QString &id : ids.mid(0, 1 + pick(2))) {
        if (onHand(id) < 1)
            continue;
        // The new invoice already has one line, which the first item fills. Going by did and not
        // by the loop keeps a skipped item from leaving an empty line behind.
        models::InvoiceLine *line = did.isEmpty() ? m.lines().first() : m.addLine();
        const QString qty = QString::number(1 + pick(int(std::min(onHand(id), 3.0))));
        const QString price = chance(50) ? awkward() : u"33.33"_s;
        const QString discount = anyOf(QStringList{u"0"_s, u"10"_s, u"33.333"_s, u"12.5"_s, u"100"_s});
        line->setText(models::InvoiceLine::Field::Name, js::jsStr(item(id).value("name"_L1)));
        line->setText(models::InvoiceLine::Field::Qty, qty);
        line->setText(models::InvoiceLine::Field::Price, price);
        line->setText(models::InvoiceLine::Field::Discount, discount);
        // The texts give only what is typed; the stock id in the line's data says which item it
        // is.
        Record data;
        data.insert("stockId"_L1, id);
        line->setData(data);
        did << u"%1×%2 @ %3 −%4%"_s.arg(id, qty, price, discount);
    }
    if (did.isEmpty())
        return skipped(u"manual invoice"_s, u"nothing on hand"_s);
    const QString text = attempt(u"manual invoice"_s, [&] {
        const Settled<acc::OpResult<QString>> s = settle(m.save());
        return Attempt{s.ok() && s.value->isOk(), s.value ? s.value->msg() : QString()};
    });
    if (lastSaved_)
        saleIds_ << js::jsStr(db().getSales(kPosPid).first().toMap().value("id"_L1));
    return text + u" ["_s + did.join(u", "_s) + (customer.isEmpty() ? QString() : u", customer "_s + customer) + u']';
}

QString BooksThroughPages::deleteSale()
{
    if (saleIds_.isEmpty())
        return skipped(u"sale delete"_s, u"no sale"_s);
    const QString id = anyOf(saleIds_);
    const models::SalesListModel list(kPosPid);
    const QString text = attempt(u"sale delete"_s, [&] {
        const Settled<acc::OpResult<>> s = settle(list.deleteSale(Value(id)));
        return Attempt{s.ok() && s.value->isOk(), s.value ? s.value->msg() : QString()};
    });
    // Only a saved deletion drops the id; after a refusal the sale still stands and may be drawn
    // again.
    if (lastSaved_)
        saleIds_.removeAll(id);
    return text + u' ' + id;
}

// Finds the sale by its invoice number, as the page does, and takes back part of some of its
// lines. Later calls may draw the same sale and go on from what is still returnable.
QString BooksThroughPages::returnInParts()
{
    const std::optional<Record> sale = someSale();
    if (!sale)
        return skipped(u"return"_s, u"no sale"_s);
    models::SalesReturnsModel m(kPosPid);
    const QString no = js::jsStr(sale->value("invoiceNo"_L1));
    if (!m.lookupSale(no))
        return skipped(u"return"_s, u"sale "_s + no + u" not found"_s);
    // Now and then dated a day or two back: before the sale's day it is
    // refused, on it it comes after the sale.
    if (chance(20))
        m.setReturnDay(recentDay());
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
    // Also the way out when goods are left but chance passed over each line.
    if (did.isEmpty())
        return skipped(u"return"_s, u"nothing to return of "_s + no);
    return attempt(u"return"_s, [&] {
               const auto saved = m.save();
               return Attempt{saved.isOk(), saved.isOk() ? QString() : saved.msg()};
           }) +
           u" of %1 on %2 [%3]"_s.arg(no, m.returnDay(), did.join(u", "_s));
}

// Redraws the quantities of about half the lines of any return. With no line drawn it still saves,
// so an edit that changes nothing is tried too.
QString BooksThroughPages::editReturn()
{
    const List returns = db().getSalesReturns(kPosPid);
    if (returns.isEmpty())
        return skipped(u"return edit"_s, u"no return"_s);
    const Record ret = returns.at(pick(int(returns.size()))).toMap();
    models::ReturnEditModel m(kPosPid, ret);
    QStringList did;
    for (int i = 0; i < m.lineCount(); ++i) {
        if (chance(50))
            continue;
        // The + 1 lets the ceiling itself be drawn: a ceiling of 3 gives 0 to 3, where 0 takes
        // back nothing on that line.
        const QString qty = QString::number(pick(int(m.ceiling(i)) + 1));
        m.setQty(i, qty);
        did << u"line %1 → %2"_s.arg(i).arg(qty);
    }
    return attempt(u"return edit"_s, [&] {
               const Settled<models::ReturnEditModel::SaveResult> s = settle(m.save());
               return Attempt{s.ok() && s.value->outcome == models::ReturnEditModel::Outcome::saved,
                              s.value ? s.value->message : QString()};
           }) +
           u" %1 [%2]"_s.arg(js::jsStr(ret.value("id"_L1)), did.join(u", "_s));
}

QString BooksThroughPages::sellAgain(const QStringList &ids, bool all)
{
    PosController &p = pos();
    p.clearCart();
    QStringList did;
    for (const QString &id : ids) {
        // A return can name one item on two lines; selling all on hand twice would ask for double
        // the stock.
        if (onHand(id) < 1 || did.contains(id))
            continue;
        p.addToCart(Value(id), u"pack"_s);
        p.updateCartLine(p.cartSize() - 1, u"qty"_s, all ? QString::number(int(onHand(id))) : u"1"_s);
        did << id;
    }
    if (did.isEmpty())
        return skipped(u"sale"_s, u"nothing on hand to sell again"_s);
    // The ticket keeps its fields between sales, so a credit sale before this one would otherwise
    // pass on its customer and method.
    p.setTicketField(u"customerId"_s, QString());
    p.setTicketField(u"payMethod"_s, u"cash"_s);
    const QString text = attempt(u"sale"_s, [&] {
        const Settled<PosController::SaveOutcome> s = settle(p.saveActiveTicket([](QString) { return posAnswer(false); }));
        return Attempt{s.ok() && s.value->kind == PosController::SaveKind::Saved, s.value ? s.value->message : QString()};
    });
    if (lastSaved_)
        saleIds_ << js::jsStr(db().getSales(kPosPid).first().toMap().value("id"_L1));
    else
        p.clearCart();
    return text + (all ? u" of all on hand ["_s : u" of a pack each ["_s) + did.join(u", "_s) + u']';
}

// The goods of a return are sold again, all that is on hand or a pack,
// then a line of two or more is edited down (not to nothing): the packs it
// would take back out may no longer be there.
QString BooksThroughPages::resellThenEditReturn()
{
    List returns;
    for (const Value &v : db().getSalesReturns(kPosPid))
        for (const Value &l : v.toMap().value("items"_L1).toArray())
            if (js::pf(l.toMap().value("qty"_L1)) >= 2) {
                // One line of two or more is enough; the break keeps a return from being listed,
                // and so drawn, more than once.
                returns.append(v);
                break;
            }
    if (returns.isEmpty())
        return skipped(u"return edit after resale"_s, u"no return of two"_s);
    const Record ret = returns.at(pick(int(returns.size()))).toMap();
    const Value id = ret.value("id"_L1);
    QStringList ids;
    for (const Value &v : ret.value("items"_L1).toArray())
        ids << js::jsStr(v.toMap().value("stockId"_L1));
    // Done as a statement of its own, so the goods are sold before the edit starts. The edit goes
    // ahead even if this sale was refused or skipped.
    const QString resold = sellAgain(ids, chance(50));
    // The return is read again by its id, so the edit starts from the store as the resale left it.
    models::ReturnEditModel m(kPosPid, *db().findById(AccountingDB::kSalesReturns(), id));
    QStringList did;
    for (int i = 0; i < m.lineCount(); ++i)
        if (m.current(i) >= 2) {
            // Draws from 1 to one less than now: 4 becomes 1, 2 or 3, and 2 always becomes 1. The
            // check for two or more keeps the range from being empty.
            const QString qty = QString::number(1 + pick(int(m.current(i)) - 1));
            m.setQty(i, qty);
            did << u"line %1 → %2"_s.arg(i).arg(qty);
        }
    return resold + u"; then "_s + attempt(u"return edit after resale"_s, [&] {
               const Settled<models::ReturnEditModel::SaveResult> s = settle(m.save());
               return Attempt{s.ok() && s.value->outcome == models::ReturnEditModel::Outcome::saved,
                              s.value ? s.value->message : QString()};
           }) + u" %1 [%2]"_s.arg(js::jsStr(id), did.join(u", "_s));
}

QString BooksThroughPages::editSale()
{
    const std::optional<Record> sale = someSale();
    if (!sale)
        return skipped(u"sale edit"_s, u"no sale"_s);
    const models::SaleEditForm form(kPosPid, *sale);
    const double lines = js::pf(sale->value("totalAmount"_L1));
    // Starts from what the form shows, so that only the total and the paid amount differ from the
    // stored sale.
    models::SaleEditForm::Input in{form.name(), form.method(), form.total(), form.paid(), form.note()};
    const int how = pick(10);
    // A share of the total with a third decimal, an awkward amount, or 0.
    const QString total = how < 5   ? QString::number(lines * (50 + pick(60)) / 100.0 + 0.005, 'f', 3)
                          : how < 9 ? awkward()
                                    : u"0"_s;
    in.total = total;
    const bool owes = js::truthy(sale->value("customerId"_L1));
    // Without a customer nobody can owe the rest, so paid equals the total. With one, half the
    // edits type an unrelated amount, which may be below or above the total.
    in.paid = owes && chance(50) ? awkward() : total;
    return attempt(u"sale edit"_s, [&] {
               const Settled<acc::OpResult<Record>> s = settle(form.save(in));
               return Attempt{s.ok() && s.value->isOk(), s.value ? s.value->msg() : QString()};
           }) +
           u" %1: total %2, paid %3"_s.arg(js::jsStr(sale->value("invoiceNo"_L1)), total, in.paid);
}

QString BooksThroughPages::payment()
{
    // Passed on as the stored Value, so the customer with a numeric id is paid for by number here,
    // while the sales pass that id as text.
    const Value c = anyOf(customers_);
    const double debt = db().customerBalance(kPosPid, c);
    // A third of the debt leaves an uneven rest: of 100, 33.333 is paid and 66.667 stays. The
    // awkward amounts ignore the debt and may exceed it.
    const QString amount = chance(40) && debt > 0 ? QString::number(debt / 3, 'f', 3) : awkward();
    // Four times in five the day is left empty; otherwise recentDay() also notes it in days_ for
    // the reports.
    const QString day = chance(20) ? recentDay() : QString();
    return attempt(u"customer payment"_s, [&] {
               const auto paid = models::CustomerPaymentForm::pay(kPosPid, c, amount, u"نقدي"_s, QString(), day);
               return Attempt{paid.isOk(), paid.isOk() ? QString() : paid.msg()};
           }) +
           u" of %1 by %2"_s.arg(amount, js::jsStr(c));
}

} // namespace vamlor::test::books_run
