/*
 * Backs the form for a new sale invoice: it keeps the lines, shows running totals and saves the
 * result as a sale. Totals and saving read the same lines but differ in strictness: totals skips a
 * line it cannot count, while buildSale refuses the invoice with a message that names the item.
 * save runs buildSale twice, once as a check before it waits for the user name and the invoice
 * number, and once for the record it stores. After a successful save the lines are reset for the
 * next invoice.
 */
#include "models/sales/sale_invoice_model.h"

#include "acc/admin_book.h"
#include "acc/parties_book.h"
#include "acc/sales_book.h"
#include "acc/store_core.h"
#include "acc/einvoice.h"
#include "acc/views/customer_view.h"
#include "acc/views/sale_view.h"
#include "acc/views/stock_item_view.h"
#include "core/async/detach.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "core/js/number_text.h"
#include "core/platform/clock.h"
#include "models/access/current_session.h"
#include "models/kit/line_money.h"
#include "models/kit/number_reader.h"
#include "models/sales/sale_docs.h"

#include <QPointer>

#include <cmath>

using namespace Qt::StringLiterals;

namespace vamlor::models {

namespace {

using Field = InvoiceLine::Field;

QString quoted(const QString &name)
{
    return u"\""_s + name + u"\""_s;
}

} // namespace

// The customers are read once here, so one added later does not show up in this model. The list of
// lines starts with one line, which clear relies on.
SaleInvoiceModel::SaleInvoiceModel(js::Value pharmacyId, QObject *parent)
    : QObject(parent), pid_(std::move(pharmacyId)),
      customers_(acc::partiesBook().getCustomers(pid_)), day_(js::dateISO()),
      method_(SaleDocs::cash())
{
    lines_.append(new InvoiceLine(this));
}

QList<QPair<QString, QString>> SaleInvoiceModel::customerOptions() const
{
    // The first option, with an empty id, is the cash customer; buildSale reads an empty selection
    // as no customer.
    QList<QPair<QString, QString>> out{{QString(), SaleDocs::cashCustomer()}};
    for (const js::Value &v : customers_) {
        const acc::CustomerView c(v.toMap());
        out.append({c.id(), c.name()});
    }
    return out;
}

QStringList SaleInvoiceModel::methodOptions()
{
    return {SaleDocs::cash(), SaleDocs::card(), SaleDocs::credit()};
}

InvoiceLine *SaleInvoiceModel::addLine()
{
    InvoiceLine::Init init;
    // Marks the line as added by hand, which is what removeLine requires before it lets a line go.
    init.typed = true;
    auto *line = new InvoiceLine(init, this);
    lines_.append(line);
    emit linesChanged();
    return line;
}

bool SaleInvoiceModel::removeLine(InvoiceLine *line)
{
    // The membership test refuses a line that was removed before or belongs to another model, so
    // no line is deleted twice from here.
    if (!line || !line->typed() || !lines_.contains(line))
        return false;
    lines_.removeOne(line);
    // The line leaves the list at once, but the object lives until the event loop runs again, so
    // handlers of linesChanged may still hold it.
    line->deleteLater();
    emit linesChanged();
    return true;
}

// Resets the lines only; the chosen customer, day and payment method stay as they are for the next
// invoice.
void SaleInvoiceModel::clear()
{
    // Drops lines from the end and keeps the first one, because first() below needs a list that is
    // not empty.
    while (lines_.size() > 1)
        lines_.takeLast()->deleteLater();
    InvoiceLine *first = lines_.first();
    first->setText(Field::Name, QString());
    first->setText(Field::Qty, u"1"_s);
    first->setText(Field::Price, u"0.00"_s);
    first->setText(Field::Discount, u"0"_s);
    js::Record data = first->data();
    // Overwrites the stock id of the item picked before; otherwise the next name typed here would
    // stay bound to that item.
    data.insert(acc::SaleLineView::kStockId, QString());
    first->setData(data);
    emit linesChanged();
}

// Shows a figure for whatever is typed, without the name and range checks of keptAmounts, so a
// line can display a total that the invoice totals leave out.
QString SaleInvoiceModel::lineTotalText(const InvoiceLine &line)
{
    const double q = js::nb(js::Value(line.qty()));
    const double p = js::nb(js::Value(line.price()));
    const double d = js::nb(js::Value(line.discount()));
    return js::toFixed(2, LineMoney::of(q, p, d).total) + u" ل.س"_s;
}

// Gives the amounts of a line that counts, or none for a line without a name or with amounts out
// of range.
std::optional<SaleInvoiceModel::Amounts> SaleInvoiceModel::keptAmounts(const InvoiceLine &line)
{
    if (line.name().trimmed().isEmpty())
        return std::nullopt;
    const auto q = NumberReader::finite(line.qty());
    const auto p = NumberReader::finite(line.price());
    const auto d = NumberReader::finite(line.discount());
    // The quantity must be above 0, while a price of 0 and discounts of exactly 0 or 100 are
    // accepted.
    if (!q || !(*q > 0) || !p || !d || *p < 0 || *d < 0 || *d > 100)
        return std::nullopt;
    Amounts a;
    a.qty = *q;
    a.price = *p;
    a.discount = *d;
    const LineMoney money = LineMoney::of(*q, *p, *d);
    a.gross = money.gross;
    a.discountAmount = money.discount;
    a.net = money.total;
    return a;
}

SaleInvoiceModel::Totals SaleInvoiceModel::totals() const
{
    Totals t;
    for (const InvoiceLine *line : lines_) {
        const auto a = keptAmounts(*line);
        if (!a)
            continue;
        t.discount += a->discountAmount;
        // Prices include the tax, so the 15% share is taken out of the net amount, not added to
        // it: 115 contains 115 * 0.15 / 1.15 = 15.
        t.vat += a->net * 0.15 / 1.15;
        t.net += a->net;
    }
    return t;
}

QString SaleInvoiceModel::unboundMessage(const QString &name)
{
    return u"الصنف "_s + quoted(name) + u" غير مرتبط بمادة موجودة في المخزون — اختره من الاقتراحات أولاً"_s;
}

QString SaleInvoiceModel::discountRangeMessage(const QString &name)
{
    return u"الخصم يجب أن يكون بين 0 و100 — الصنف "_s + quoted(name);
}

QString SaleInvoiceModel::negativePriceMessage(const QString &name)
{
    return u"السعر لا يمكن أن يكون سالبًا — الصنف "_s + quoted(name);
}

// Builds the complete sale record from the form without writing it. The first line that cannot be
// sold stops the build, so a sale is never built with a faulty line silently dropped.
acc::OpResult<js::Record> SaleInvoiceModel::buildSale(const QString &userName, const QString &invoiceNo) const
{
    using Result = acc::OpResult<js::Record>;
    acc::SalesBook &store = acc::salesBook();
    js::List items;
    double total = 0;
    for (const InvoiceLine *line : lines_) {
        const QString name = line->name().trimmed();
        // Nameless lines are skipped before their numbers are read, so leftovers in an unused line
        // cannot block the invoice.
        if (name.isEmpty())
            continue;
        const auto q = NumberReader::finite(line->qty());
        if (!q)
            return Result::refused(NumberReader::notANumberMessage() + u" — الصنف "_s + quoted(name));
        // A quantity of 0 or less means the line is not sold. It is skipped before price and
        // discount are read, so errors in those do not matter.
        if (!(*q > 0))
            continue;
        const auto p = NumberReader::finite(line->price());
        const auto d = NumberReader::finite(line->discount());
        if (!p || !d)
            return Result::refused(NumberReader::notANumberMessage() + u" — الصنف "_s + quoted(name));
        if (*d < 0 || *d > 100)
            return Result::refused(discountRangeMessage(name));
        if (*p < 0)
            return Result::refused(negativePriceMessage(name));
        const acc::SaleLineView picked(line->data());
        std::optional<js::Record> item;
        // The item is read again from the store, not taken from the line's data, so one that has
        // vanished or belongs to another pharmacy counts as not bound.
        if (picked.hasStockId()) {
            item = store.findById(acc::CollectionKeys::kStock(), picked.stockIdValue());
            if (item && acc::StockItemView(*item).pharmacyIdValue() != pid_)
                item.reset();
        }
        if (!item)
            return Result::refused(unboundMessage(name));
        const double lineTotal = LineMoney::of(*q, *p, *d).total;
        using Line = acc::SaleLineView;
        js::Record out;
        const acc::StockItemView stock(*item);
        out.insert(Line::kStockId, stock.idValue());
        // The name is the one typed on the line, while id and cost come from the stock record.
        out.insert(Line::kName, name);
        out.insert(Line::kQty, acc::jn(*q));
        out.insert(Line::kUnitPrice, acc::jn(*p));
        // Writes the item's cost at this moment into the line, so the sale carries its own figure
        // next to the price.
        out.insert(Line::kUnitCost, acc::jn(stock.costPrice()));
        out.insert(Line::kDiscount, acc::jn(*d));
        out.insert(Line::kLineTotal, acc::jn(lineTotal));
        items.append(out);
        total += lineTotal;
    }
    if (items.isEmpty())
        return Result::refused(noLineMessage());

    std::optional<acc::CustomerView> customer;
    if (!customer_.isEmpty()) {
        for (const js::Value &v : customers_) {
            const acc::CustomerView c(v.toMap());
            // The selection is text while a stored id may be a number, so the two are compared
            // with sameId.
            if (js::sameId(c.idValue(), js::Value(customer_))) {
                customer = c;
                break;
            }
        }
    }
    // Without a chosen customer, or with one that has no usable id, the sale carries an explicit
    // null.
    const js::Value customerId = customer && js::present(customer->idValue()) ? customer->idValue() : js::Value(nullptr);
    if (method_ == SaleDocs::credit()) {
        // Asks with a total of 1 and nothing paid, so the rule sees money owed even when the lines
        // add up to 0.
        if (const auto refusal = store.creditSaleCustomerError(pid_, js::Value(1), js::Value(0), customerId))
            return Result::refused(*refusal);
    }

    const QString date = js::documentDate(day_);

    using acc::SaleView;
    js::Record sale;
    sale.insert(SaleView::kPharmacyId, pid_);
    sale.insert(SaleView::kDate, date);
    sale.insert(SaleView::kCustomerId, customerId);
    const QString name = customer ? customer->name() : QString();
    sale.insert(SaleView::kCustomerName, name.isEmpty() ? SaleDocs::cashCustomer() : name);
    sale.insert(SaleView::kInvoiceNo, invoiceNo);
    sale.insert(SaleView::kUserName, userName);
    sale.insert(SaleView::kItems, items);
    // The sum is rounded once, after all lines are added, and the same value serves as total and
    // as paid amount.
    const js::Value totalValue = acc::jn(js::roundMoney(total));
    sale.insert(SaleView::kTotalAmount, totalValue);
    // A credit sale starts with nothing paid and any other method counts as paid in full: a total
    // of 250 is stored with 0 or 250 paid.
    sale.insert(SaleView::kPaidAmount, method_ == SaleDocs::credit() ? js::Value(0) : totalValue);
    sale.insert(SaleView::kPaymentMethod, method_);
    return Result::ok(sale);
}

// Everything after a co_await may run when the model is already destroyed, so each wait is
// followed by a test of the guarded pointer before a member is touched.
QCoro::Task<acc::OpResult<QString>> SaleInvoiceModel::save()
{
    using Result = acc::OpResult<QString>;
    // A second call during a running save is turned away with an empty message, which keeps a
    // double click from storing the invoice twice.
    if (saving_)
        co_return Result::refused(QString());
    // Refusals of the lines and the customer come before any waiting.
    const acc::OpResult<js::Record> check = buildSale(QString(), QString());
    // This first record is thrown away, which is why it gets no user name or number. A refusal
    // here comes before a number is reserved and before the saving flag is set.
    if (!check)
        co_return Result::refused(check.msg());

    const QPointer<SaleInvoiceModel> self(this);
    const js::Value pid = pid_;
    saving_ = true;
    const QString userName = co_await CurrentSession::currentUserName(js::jsStr(pid));
    if (!self)
        co_return Result::refused(QString());
    // The number the server hands out is kept by the store, which gives it
    // out through nextInvoiceNumber; an unreachable server falls back to the
    // local counter.
    co_await acc::adminBook().reserveNumber(pid, u"sale"_s);
    if (!self)
        co_return Result::refused(QString());
    // Nothing is awaited from here to the end, so the flag can be released and the members used
    // without further tests.
    saving_ = false;

    // Built anew because lines, customer or stock may have changed during the waits; the stored
    // sale reflects the form as it is now.
    const acc::OpResult<js::Record> built =
        buildSale(userName, acc::adminBook().nextInvoiceNumber(pid_));
    if (!built)
        co_return Result::refused(built.msg());
    const acc::OpResult<js::Record> added =
        acc::refusingOnError([&] { return acc::salesBook().addSale(built.value()); });
    if (!added)
        co_return Result::refusalOf(added);
    const js::Record &sale = added.value();
    // Works on its own copy and is not awaited, so the sale counts as saved whatever becomes of
    // the e-invoice.
    async::detach(acc::EInvoice::record(acc::cloneRecord(sale)));
    // Clearing the lines does not touch the sale, which lives in the result above, so its number
    // can still be read for the message.
    clear();
    co_return Result::ok(u"تم حفظ فاتورة #"_s + SaleDocs::saleNo(sale));
}

} // namespace vamlor::models
