/*
 * Holds one edit of a stored return from its opening to its save. The constructor works out for
 * each line what the other returns took, what this one took and the most it may take, in lists
 * that share the index of the lines. Quantities are kept as typed text, and q() is the one reading
 * of them that the totals, the field and the patch share. patch() turns the edit into the fields
 * to write without writing them, and save() adds the access check and the write.
 */
#include "models/returns/return_edit_model.h"

#include "acc/sales_book.h"
#include "acc/store_core.h"
#include "acc/views/return_view.h"
#include "core/js/arabic_digits.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "core/js/number_text.h"
#include "core/platform/clock.h"
#include "models/returns/return_day.h"
#include "models/returns/returnable_qty.h"
#include "models/kit/number_reader.h"
#include "models/sales/sale_docs.h"
#include "models/sales/sales_access.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace vamlor::models {

ReturnEditModel::ReturnEditModel(js::Value pharmacyId, js::Record ret)
    : pid_(std::move(pharmacyId)), ret_(std::move(ret))
{
    acc::StoreCore &store = acc::storeCore();
    const acc::ReturnView stored(ret_);
    const js::Value saleId = stored.saleIdValue();
    if (js::present(saleId)) {
        const auto sale = store.findById(acc::CollectionKeys::kSales(), saleId);
        // A sale that belongs to another pharmacy counts as no sale, and the edit falls back to
        // the return's own lines.
        if (sale && acc::SaleView(*sale).pharmacyIdValue() == pid_)
            sale_ = sale;
    }
    const js::List own = stored.items();
    if (sale_) {
        lines_ = acc::SaleView(*sale_).items();
        const js::List all = ReturnableQty::returnsOfSale(pid_, saleId);
        // The return's own id is left out, so its units are not counted against itself when the
        // ceilings are worked out.
        refunds_.emplace(*sale_, all, stored.idValue());
        for (qsizetype i = 0; i < lines_.size(); ++i)
            others_.append(refunds_->returned(int(i)));
        // This return's share of each line, after what the other returns
        // took (older items are spread over what they left).
        js::List left;
        for (qsizetype i = 0; i < lines_.size(); ++i) {
            js::Record line = lines_.at(i).toMap();
            // assign() reads a line's room from its quantity, so these copies carry only what the
            // other returns left: a line that sold 10 with 4 returned elsewhere goes in as 6.
            line.insert(acc::SaleLineView::kQty, std::max(0.0, ReturnableQty::soldOf(line) - others_.at(i)));
            left.append(line);
        }
        current_ = ReturnableQty::assign(left, own);
        for (qsizetype i = 0; i < lines_.size(); ++i)
            max_.append(std::max(0.0, ReturnableQty::soldOf(lines_.at(i).toMap()) - others_.at(i)));
    } else {
        lines_ = own;
        for (const js::Value &v : own) {
            // The sign is dropped, so a quantity stored as -3 opens as 3 and has 3 as its ceiling.
            const double q = std::abs(acc::SaleLineView(v.toMap()).qty());
            others_.append(0);
            current_.append(q);
            max_.append(q);
        }
    }
    for (const double c : current_)
        qty_.append(acc::jsNumStr(c));
    day_ = js::dateISO(stored.date());
}

// Leaves the text as typed while it reads as the number q() gives, and rewrites it when q() had to
// bring it into range: with a ceiling of 6, 8 becomes 6 and -1 becomes 0. Text that is no number
// stays in the field and is dealt with in patch().
QString ReturnEditModel::setQty(int i, const QString &text)
{
    if (i < 0 || i >= qty_.size())
        return text;
    // Must be stored before the check, because q() reads the quantity from this list.
    qty_[i] = text;
    const double x = js::numberJs(js::Value(js::latinDigits(text)));
    if (!std::isnan(x) && x != q(i))
        qty_[i] = acc::jsNumStr(q(i));
    return qty_[i];
}

// Unreadable or negative text counts as 0, and a number above the line's ceiling counts as the
// ceiling. An index out of range also gives 0.
double ReturnEditModel::q(int i) const
{
    if (i < 0 || i >= qty_.size())
        return 0;
    const double x = js::numberJs(js::Value(js::latinDigits(qty_[i])));
    if (std::isnan(x) || x < 0)
        return 0;
    return std::min(x, max_.value(i));
}

QList<double> ReturnEditModel::lineTotals() const
{
    QList<double> qty;
    for (int i = 0; i < lineCount(); ++i)
        qty.append(q(i));
    // All quantities go in together, because the lines draw on one remaining amount of the sale.
    if (refunds_)
        return refunds_->refunds(qty);
    // Without its sale the return's own lines refund what they did, pro rata.
    QList<double> out;
    for (int i = 0; i < lineCount(); ++i)
        out.append(ReturnableQty::refundOf(lines_.at(i).toMap(), qty.at(i)));
    return out;
}

double ReturnEditModel::unitPrice(int i) const
{
    if (i < 0 || i >= lines_.size())
        return 0;
    return ReturnableQty::unitRefund(lines_.at(i).toMap());
}

// Works out every line to give one, since with a sale a line's refund can depend on what the lines
// before it used up.
double ReturnEditModel::lineTotal(int i) const
{
    return lineTotals().value(i);
}

double ReturnEditModel::total() const
{
    double sum = 0;
    for (const double refund : lineTotals())
        sum += refund;
    // patch() rounds its sum the same way, so the total shown is the total stored.
    return js::roundMoney(sum);
}

QString ReturnEditModel::customerText() const
{
    const QString name = acc::ReturnView(ret_).customerName();
    return name.isEmpty() ? SaleDocs::cashCustomer() : name;
}

QString ReturnEditModel::invoiceText() const
{
    const QString no = acc::ReturnView(ret_).invoiceNo();
    return no.isEmpty() ? u"—"_s : no;
}

QStringList ReturnEditModel::columns()
{
    return {u"الصنف"_s, u"مباع"_s, u"في مرتجعات أخرى"_s, u"المرتجع"_s, u"سعر الوحدة"_s, u"الإجمالي"_s};
}

QString ReturnEditModel::note()
{
    return u"يُعدَّل المخزون بفرق الكمية فقط، ويُعاد ترحيل قيد المرتجع في دفتر اليومية بالقيم الجديدة."_s;
}

acc::OpResult<js::Record> ReturnEditModel::patch() const
{
    using Result = acc::OpResult<js::Record>;
    js::List items;
    double total = 0;
    const QList<double> refunds = lineTotals();
    for (int i = 0; i < lineCount(); ++i) {
        // Checked before the zero test below: q() reads unreadable text as 0, and the line would
        // otherwise drop out of the return without a word.
        if (!NumberReader::finite(qty_[i]))
            return Result::refused(NumberReader::notANumberMessage());
        const double qty = q(i);
        if (!(qty > 0))
            continue;
        const js::Record line = lines_.at(i).toMap();
        const double refund = refunds.at(i);
        js::Record item = ReturnableQty::returnItem(line, qty, refund);
        using acc::ReturnLineView;
        // With the sale, i is the line's position in it. Without the sale, i only counts the
        // return's own lines, so the position already stored is carried over, if there is one.
        if (sale_)
            item.insert(ReturnLineView::kSaleLine, qint64(i));
        else if (const js::Value at = ReturnLineView(line).raw(ReturnLineView::kSaleLine); !at.isUndefined())
            item.insert(ReturnLineView::kSaleLine, at);
        items.append(item);
        total += refund;
    }
    if (items.isEmpty())
        return Result::refused(u"أدخل كمية مرتجعة لصنف واحد على الأقل"_s);

    const js::Value stored = acc::ReturnView(ret_).date();
    js::Value date = stored;
    // An emptied or unchanged day keeps the stored date with its time of day; only a new day is
    // dated afresh and held against the sale.
    if (!day_.isEmpty() && day_ != js::dateISO(stored)) {
        // A return whose sale is gone has nothing left to follow.
        const acc::OpResult<QString> moved =
            sale_ ? ReturnDay::dateFor(day_, acc::SaleView(*sale_).date())
                  : acc::OpResult<QString>::ok(js::documentDate(day_));
        if (!moved)
            return Result::refused(moved.msg());
        date = moved.value();
    }
    js::Record p;
    p.insert(acc::ReturnView::kItems, items);
    p.insert(acc::ReturnView::kTotalAmount, acc::jn(js::roundMoney(total)));
    p.insert(acc::ReturnView::kDate, date);
    return Result::ok(p);
}

QCoro::Task<ReturnEditModel::SaveResult> ReturnEditModel::save() const
{
    const acc::OpResult<js::Record> p = patch();
    if (!p)
        co_return SaveResult{Outcome::refused, p.msg()};
    // The id and the patch are copied into locals before the wait, and no member is read after it,
    // so what is written is the edit as it stood when the save began.
    const js::Value pid = pid_;
    const js::Value id = acc::ReturnView(ret_).idValue();
    const js::Record body = p.value();
    if (!co_await SalesAccess::mayEditDelete(pid))
        co_return SaveResult{Outcome::refused, SalesAccess::deniedMessage()};
    const acc::OpResult<js::Record> updated =
        acc::refusingOnError([&] { return acc::salesBook().updateSalesReturn(id, body); });
    if (updated)
        co_return SaveResult{Outcome::saved, QString()};
    // A refusal writes nothing: the return is still there unless it vanished.
    if (!acc::salesBook().findById(acc::CollectionKeys::kSalesReturns(), id))
        co_return SaveResult{Outcome::vanished, updated.msg()};
    co_return SaveResult{Outcome::refused, updated.msg()};
}

QString ReturnEditModel::vanishedMessage()
{
    return acc::SalesBook::returnGoneMessage();
}

} // namespace vamlor::models
