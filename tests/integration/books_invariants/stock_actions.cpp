// The stock's side of the run: purchases with free packs and batches,
// their edits and deletions after their goods were sold, returns to
// suppliers, counts of packs and of loose units, and preparations made from
// raw materials of 500 units a pack.

#include "books_run.h"

#include "models/kit/invoice_line.h"
#include "models/preparations/batch_producer.h"
#include "models/preparations/formula_form.h"
#include "models/purchases/purchase_invoice_form.h"
#include "models/purchases/purchase_return_form.h"
#include "models/purchases/purchases_list_model.h"
#include "models/stock/stock_count_model.h"

#include <QObject>

#include <algorithm>

namespace vamlor::test::books_run {

QString BooksThroughPages::purchase()
{
    models::PurchaseInvoiceForm f(kPosPid);
    f.setDraftDelayMs(1 << 30);
    f.setSupplierId(js::jsStr(anyOf(suppliers_)));
    f.setMethod(chance(50) ? models::PurchaseInvoiceForm::credit() : models::PurchaseInvoiceForm::methods().first());
    QStringList did;
    QStringList ids = boughtIds_;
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
    const QString text = attempt(u"purchase"_s, [&] {
        const auto out = f.save();
        return Attempt{out.ok, out.message};
    });
    f.writeDraftNowSync();
    return text + u" ["_s + did.join(u", "_s) + u']';
}

QString BooksThroughPages::purchaseReturn()
{
    const List purchases = db().getPurchases(kPosPid);
    if (purchases.isEmpty())
        return skipped(u"purchase return"_s, u"nothing bought"_s);
    // An item of a purchase, found on the page by its barcode.
    const List lines = purchases.at(pick(int(purchases.size()))).toMap().value("items"_L1).toArray();
    const Value barcode = lines.at(pick(int(lines.size()))).toMap().value("barcode"_L1);
    const auto bought = std::find_if(boughtIds_.cbegin(), boughtIds_.cend(),
                                     [&](const QString &id) { return item(id).value("barcode"_L1) == barcode; });
    if (bought == boughtIds_.cend())
        return skipped(u"purchase return"_s, u"no item of barcode "_s + js::jsStr(barcode));
    const QString id = *bought;
    const Record it = item(id);
    models::PurchaseReturnForm f(kPosPid);
    f.reason = models::PurchaseReturnForm::reasons().first();
    f.search(js::jsStr(it.value("barcode"_L1)));
    if (f.groups().isEmpty())
        return skipped(u"purchase return"_s, u"nothing bought of "_s + id);
    if (!f.pick(f.groups().first()).ok)
        return skipped(u"purchase return"_s, u"nothing left of "_s + id);
    const int option = pick(int(f.picked()->options.size()));
    f.selectOption(option);
    const double left = std::min(f.picked()->options.at(option).remaining, onHand(id));
    if (left < 1)
        return skipped(u"purchase return"_s, u"nothing on hand of "_s + id);
    f.qtyText = QString::number(1 + pick(int(left)));
    if (chance(30))
        f.costText = awkward();
    return attempt(u"purchase return"_s, [&] {
               const auto added = f.addEntry();
               const auto out = f.save();
               return Attempt{out.ok, added.ok ? out.message : added.message};
           }) +
           u" of %1 × %2 @ %3 (option %4)"_s.arg(id, f.qtyText, f.costText).arg(option);
}

// The purchase edit of the purchases page: a total below what went back to
// the supplier is refused, a paid part may change.
QString BooksThroughPages::editPurchase()
{
    const List purchases = db().getPurchases(kPosPid);
    if (purchases.isEmpty())
        return skipped(u"purchase edit"_s, u"no purchase"_s);
    const Record p = purchases.at(pick(int(purchases.size()))).toMap();
    const models::PurchasesListModel m(kPosPid);
    models::PurchasesListModel::EditForm form = models::PurchasesListModel::editFormOf(p);
    const double total = js::pf(p.value("totalAmount"_L1));
    form.total = chance(60) ? QString::number(total * (40 + pick(80)) / 100.0 + 0.005, 'f', 3) : awkward();
    form.paid = chance(50) ? form.total : awkward();
    if (chance(30))
        form.method = models::PurchaseInvoiceForm::credit();
    return attempt(u"purchase edit"_s, [&] {
               const Settled<acc::OpResult<>> s = settle(m.saveEdit({}, p.value("id"_L1), form));
               return Attempt{s.ok() && s.value->isOk(), s.value ? s.value->msg() : QString()};
           }) +
           u" %1: total %2, paid %3"_s.arg(js::jsStr(p.value("id"_L1)), form.total, form.paid);
}

// Refused while its goods are not all on hand or while it has returns. The
// oldest purchase as often as any other: most has been sold since.
QString BooksThroughPages::deletePurchase()
{
    const List purchases = db().getPurchases(kPosPid);
    if (purchases.isEmpty())
        return skipped(u"purchase delete"_s, u"no purchase"_s);
    const Value id = purchases.at(chance(50) ? purchases.size() - 1 : pick(int(purchases.size()))).toMap().value("id"_L1);
    const models::PurchasesListModel m(kPosPid);
    return attempt(u"purchase delete"_s, [&] {
               const Settled<acc::OpResult<>> s = settle(m.remove({}, id));
               return Attempt{s.ok() && s.value->isOk(), s.value ? s.value->msg() : QString()};
           }) +
           u' ' + js::jsStr(id);
}

// A count of a few items, packs or loose units; now and then a sale comes
// between the report and the approval.
QString BooksThroughPages::count()
{
    models::StockCountModel m(kPosPid, {});
    m.startNew();
    QStringList did;
    QStringList ids = boughtIds_;
    std::shuffle(ids.begin(), ids.end(), gen_);
    for (const QString &id : ids.mid(0, 1 + pick(3))) {
        const Record it = item(id);
        const bool loose = AccountingDB::unitsPerPack(it) > 1 && chance(40);
        const double book = js::pf(it.value(loose ? "looseQty"_L1 : "qty"_L1));
        const int counted = std::max(0, int(book) + pick(5) - 2);
        const QString barcode = js::jsStr(it.value("barcode"_L1));
        // Now and then in two scans of one shelf.
        if (counted > 1 && chance(30)) {
            m.addScan(barcode, QString::number(counted / 2), QString(), loose);
            m.addScan(barcode, QString::number(counted - counted / 2), QString(), loose);
        } else {
            m.addScan(barcode, QString::number(counted), QString(), loose);
        }
        did << u"%1 book %2 counted %3%4"_s.arg(id).arg(book).arg(counted).arg(loose ? u" loose"_s : QString());
    }
    if (!m.openReport())
        return skipped(u"count"_s, u"no report ["_s + did.join(u", "_s) + u']');
    QString between;
    if (chance(30))
        between = u"; meanwhile "_s + sale() + u"; then "_s;
    return between + attempt(u"count"_s, [&] {
               const auto approved = m.approve();
               return Attempt{approved.isOk(), approved.isOk() ? QString() : approved.msg()};
           }) +
           u" ["_s + did.join(u", "_s) + u']';
}

// A zinc cream of 120 units of the 500-unit powder and two units of
// vitamin D a batch, made in the formula dialog.
void BooksThroughPages::makeFormula()
{
    models::FormulaForm f = models::FormulaForm::fromFormula(std::nullopt);
    f.name = u"كريم الزنك"_s;
    f.form = models::FormulaForm::forms().first();
    f.yieldQty = u"50"_s;
    f.yieldUnit = u"غرام"_s;
    f.shelf = u"30"_s;
    f.labor = u"2.005"_s;
    f.overhead = u"10"_s;
    f.markup = u"33.333"_s;
    const QList<QPair<QString, QString>> ingredients{{u"i7"_s, u"120"_s}, {u"i6"_s, u"2"_s}};
    for (const auto &[id, qty] : ingredients) {
        f.addRow();
        f.pickRow(int(f.rows.size() - 1), item(id));
        f.rows.last().qty = qty;
    }
    const models::FormulaForm::SaveResult saved = f.save(kPosPid);
    ASSERT_TRUE(saved.ok()) << saved.refusal->toStdString();
    const acc::OpResult<> written = f.write(saved.record);
    ASSERT_TRUE(written.isOk()) << written.msg().toStdString();
    formulaId_ = js::jsStr(db().getFormulas(kPosPid).first().toMap().value("id"_L1));
}

// A batch of the cream at a multiple of the formula: its raw materials go
// out as loose units, the product comes in as a new item sold by the gram.
QString BooksThroughPages::preparation()
{
    models::BatchProducer p(kPosPid);
    QString refusal;
    QObject::connect(&p, &models::BatchProducer::toast, [&refusal](const QString &message, models::ToastKind kind) {
        if (kind == models::ToastKind::error)
            refusal = message;
    });
    p.chooseFormula(formulaId_);
    // Multiples whose units stay whole and whose yield (25 to 200 grams)
    // the item ledger shows to the gram.
    const QString multiple = anyOf(QStringList{u"1"_s, u"2"_s, u"0.5"_s, u"4"_s});
    p.multiplierText = multiple;
    if (chance(30))
        p.salePriceText = awkward();
    std::optional<Record> batch;
    const QString text = attempt(u"preparation"_s, [&] {
        const Settled<std::optional<Record>> s = settle(p.produce());
        if (s.ok() && *s.value)
            batch = **s.value;
        return Attempt{batch.has_value(), refusal};
    });
    if (batch) {
        const QString product = js::jsStr(batch->value("stockItemId"_L1));
        itemIds_ << product;
        base_.insert(product, 0);
    }
    return text + u" × "_s + multiple;
}

} // namespace vamlor::test::books_run
