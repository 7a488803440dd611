#include "models/sales/sale_invoice_model.h"

#include "models/sales/doc_values.h"

#include "acc/accounting_db.h"
#include "acc/einvoice.h"
#include "core/async/detach.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "core/js/number_text.h"
#include "core/platform/clock.h"
#include "models/access/current_session.h"
#include "models/kit/given_text.h"
#include "models/kit/line_money.h"
#include "models/kit/number_reader.h"
#include "models/sales/sale_docs.h"

#include <QPointer>

#include <cmath>

using namespace Qt::StringLiterals;

namespace vamlor::models {

namespace {

using Field = InvoiceLine::Field;

double orZero(double x)
{
    return std::isnan(x) ? 0 : x;
}

QString quoted(const QString &name)
{
    return u"\""_s + name + u"\""_s;
}

} // namespace

SaleInvoiceModel::SaleInvoiceModel(js::Value pharmacyId, QObject *parent)
    : QObject(parent), pid_(std::move(pharmacyId)),
      customers_(acc::AccountingDB::instance().getCustomers(pid_)), day_(js::dateISO()),
      method_(SaleDocs::cash())
{
    lines_.append(new InvoiceLine(this));
}

QList<QPair<QString, QString>> SaleInvoiceModel::customerOptions() const
{
    QList<QPair<QString, QString>> out{{QString(), SaleDocs::cashCustomer()}};
    for (const js::Value &v : customers_) {
        const js::Record c = v.toMap();
        const js::Value name = c.value("name"_L1);
        out.append({js::jsStr(c.value("id"_L1)), givenText(name)});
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
    init.typed = true;
    auto *line = new InvoiceLine(init, this);
    lines_.append(line);
    emit linesChanged();
    return line;
}

bool SaleInvoiceModel::removeLine(InvoiceLine *line)
{
    if (!line || !line->typed() || !lines_.contains(line))
        return false;
    lines_.removeOne(line);
    line->deleteLater();
    emit linesChanged();
    return true;
}

void SaleInvoiceModel::clear()
{
    while (lines_.size() > 1)
        lines_.takeLast()->deleteLater();
    InvoiceLine *first = lines_.first();
    first->setText(Field::Name, QString());
    first->setText(Field::Qty, u"1"_s);
    first->setText(Field::Price, u"0.00"_s);
    first->setText(Field::Discount, u"0"_s);
    js::Record data = first->data();
    data.insert("stockId"_L1, QString());
    first->setData(data);
    emit linesChanged();
}

QString SaleInvoiceModel::lineTotalText(const InvoiceLine &line)
{
    const double q = js::nb(js::Value(line.qty()));
    const double p = js::nb(js::Value(line.price()));
    const double d = js::nb(js::Value(line.discount()));
    return js::toFixed(2, LineMoney::of(q, p, d).total) + u" ل.س"_s;
}

std::optional<SaleInvoiceModel::Amounts> SaleInvoiceModel::keptAmounts(const InvoiceLine &line)
{
    if (line.name().trimmed().isEmpty())
        return std::nullopt;
    const auto q = NumberReader::finite(line.qty());
    const auto p = NumberReader::finite(line.price());
    const auto d = NumberReader::finite(line.discount());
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

acc::OpResult<js::Record> SaleInvoiceModel::buildSale(const QString &userName, const QString &invoiceNo) const
{
    using Result = acc::OpResult<js::Record>;
    acc::AccountingDB &store = acc::AccountingDB::instance();
    js::List items;
    double total = 0;
    for (const InvoiceLine *line : lines_) {
        const QString name = line->name().trimmed();
        if (name.isEmpty())
            continue;
        const auto q = NumberReader::finite(line->qty());
        if (!q)
            return Result::refused(NumberReader::notANumberMessage() + u" — الصنف "_s + quoted(name));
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
        const js::Value stockId = line->data().value("stockId"_L1);
        std::optional<js::Record> item;
        if (given(stockId)) {
            item = store.findById(acc::AccountingDB::kStock(), stockId);
            if (item && item->value("pharmacyId"_L1) != pid_)
                item.reset();
        }
        if (!item)
            return Result::refused(unboundMessage(name));
        const double lineTotal = LineMoney::of(*q, *p, *d).total;
        js::Record out;
        out.insert("stockId"_L1, item->value("id"_L1));
        out.insert("name"_L1, name);
        out.insert("qty"_L1, acc::AccountingDB::jn(*q));
        out.insert("unitPrice"_L1, acc::AccountingDB::jn(*p));
        out.insert("unitCost"_L1,
                   acc::AccountingDB::jn(orZero(js::numberJs(item->value("unitCostPrice"_L1)))));
        out.insert("discount"_L1, acc::AccountingDB::jn(*d));
        out.insert("lineTotal"_L1, acc::AccountingDB::jn(lineTotal));
        items.append(out);
        total += lineTotal;
    }
    if (items.isEmpty())
        return Result::refused(noLineMessage());

    std::optional<js::Record> customer;
    if (!customer_.isEmpty()) {
        for (const js::Value &v : customers_) {
            if (js::sameId(v.toMap().value("id"_L1), js::Value(customer_))) {
                customer = v.toMap();
                break;
            }
        }
    }
    const js::Value customerId =
        customer && given(customer->value("id"_L1)) ? customer->value("id"_L1) : js::Value(nullptr);
    if (method_ == SaleDocs::credit()) {
        if (const auto refusal = store.creditSaleCustomerError(pid_, js::Value(1), js::Value(0), customerId))
            return Result::refused(*refusal);
    }

    const QString date = js::documentDate(day_);

    js::Record sale;
    sale.insert("pharmacyId"_L1, pid_);
    sale.insert("date"_L1, date);
    sale.insert("customerId"_L1, customerId);
    const js::Value name = customer ? customer->value("name"_L1) : js::Value();
    sale.insert("customerName"_L1, given(name) ? name : js::Value(SaleDocs::cashCustomer()));
    sale.insert("invoiceNo"_L1, invoiceNo);
    sale.insert("userName"_L1, userName);
    sale.insert("items"_L1, items);
    const js::Value totalValue = acc::AccountingDB::jn(js::roundMoney(total));
    sale.insert("totalAmount"_L1, totalValue);
    sale.insert("paidAmount"_L1, method_ == SaleDocs::credit() ? js::Value(0) : totalValue);
    sale.insert("paymentMethod"_L1, method_);
    return Result::ok(sale);
}

QCoro::Task<acc::OpResult<QString>> SaleInvoiceModel::save()
{
    using Result = acc::OpResult<QString>;
    if (saving_)
        co_return Result::refused(QString());
    // Refusals of the lines and the customer come before any waiting.
    const acc::OpResult<js::Record> check = buildSale(QString(), QString());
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
    co_await acc::AccountingDB::instance().reserveNumber(pid, u"sale"_s);
    if (!self)
        co_return Result::refused(QString());
    saving_ = false;

    const acc::OpResult<js::Record> built =
        buildSale(userName, acc::AccountingDB::instance().nextInvoiceNumber(pid_));
    if (!built)
        co_return Result::refused(built.msg());
    const acc::OpResult<js::Record> added =
        acc::refusingOnError([&] { return acc::AccountingDB::instance().addSale(built.value()); });
    if (!added)
        co_return Result::refused(added.msg());
    const js::Record result = added.value();
    if (result.value("ok"_L1) != js::Value(true))
        co_return Result::refused(js::jsStr(result.value("message"_L1)));
    const js::Record sale = result.value("sale"_L1).toMap();
    async::detach(acc::EInvoice::record(acc::AccountingDB::cloneRecord(sale)));
    clear();
    co_return Result::ok(u"تم حفظ فاتورة #"_s + SaleDocs::saleNo(sale));
}

} // namespace vamlor::models
