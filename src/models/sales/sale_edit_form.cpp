/*
 * Fills the edit form from a stored sale and turns the typed values back into a patch of five
 * fields. patchOf checks the input and builds the patch without writing anything; save calls it
 * first, then waits for the access check, and only then updates the store. The form holds its own
 * copy of the sale, so its initial values stay those of the moment it was opened. Each refusal
 * carries the message to show.
 */
#include "models/sales/sale_edit_form.h"

#include "acc/sales_book.h"
#include "acc/views/return_view.h"
#include "acc/views/sale_view.h"
#include "core/format/money.h"
#include "core/js/js_values.h"
#include "core/js/number_text.h"
#include "models/kit/number_reader.h"
#include "models/returns/returnable_qty.h"
#include "models/sales/sale_docs.h"
#include "models/sales/sales_access.h"

using namespace Qt::StringLiterals;

namespace vamlor::models {

namespace {

QStringList knownMethods()
{
    return {SaleDocs::cash(), SaleDocs::card(), SaleDocs::credit(), SaleDocs::counterCredit()};
}

} // namespace

// Takes both values over, so the form does not depend on the caller's record staying alive.
SaleEditForm::SaleEditForm(js::Value pharmacyId, js::Record sale)
    : pid_(std::move(pharmacyId)), sale_(std::move(sale))
{
}

QString SaleEditForm::belowRefundsMessage(double refunded)
{
    return u"الإجمالي لا يمكن أن يقل عمّا رُدّ في مرتجعات هذه الفاتورة ("_s +
           format::money(acc::jn(refunded)) + u")"_s;
}

QString SaleEditForm::title() const
{
    return u"تعديل فاتورة #"_s + SaleDocs::saleNo(sale_);
}

QString SaleEditForm::name() const
{
    return acc::SaleView(sale_).customerName();
}

QString SaleEditForm::method() const
{
    return SaleDocs::methodOf(sale_);
}

QString SaleEditForm::total() const
{
    return acc::SaleView(sale_).totalAmountText();
}

QString SaleEditForm::paid() const
{
    // A sale stored without a paid amount starts the field at "0" instead of blank.
    const QString paid = acc::SaleView(sale_).paidAmountText();
    return paid.isEmpty() ? u"0"_s : paid;
}

QString SaleEditForm::note() const
{
    return acc::SaleView(sale_).note();
}

QStringList SaleEditForm::methodOptions() const
{
    QStringList options = knownMethods();
    const QString stored = method();
    // A method outside the known four is added at the end; without it the select could not show
    // the stored value.
    if (!options.contains(stored))
        options.append(stored);
    return options;
}

// The checks run in a fixed order and the first that fails decides the message: readable numbers,
// signs, refunds, then the customer for money left owed.
acc::OpResult<js::Record> SaleEditForm::patchOf(const Input &input) const
{
    using Result = acc::OpResult<js::Record>;
    std::optional<double> total = NumberReader::finite(input.total);
    std::optional<double> paid = NumberReader::finite(input.paid);
    if (!total || !paid)
        return Result::refused(NumberReader::notANumberMessage());
    // The signs are tested before rounding, so -0.001 is refused instead of slipping through as 0.
    if (*total < 0)
        return Result::refused(negativeTotalMessage());
    if (*paid < 0)
        return Result::refused(negativePaidMessage());
    // The books keep cents: 10.005 is stored and posted as 10.01, and what is
    // left owed is read from the amounts as stored.
    total = js::roundMoney(*total);
    paid = js::roundMoney(*paid);
    // A sale never gives back more than its total: the total cannot go below
    // what its returns have refunded already.
    double refunded = 0;
    for (const js::Value &r : ReturnableQty::returnsOfSale(pid_, acc::SaleView(sale_).idValue()))
        refunded += acc::ReturnView(r.toMap()).totalAmount();
    // The sum is rounded like the total, or binary fractions would refuse a valid edit: refunds of
    // 0.1 and 0.2 add up to 0.30000000000000004, which is above a total of 0.3.
    refunded = js::roundMoney(refunded);
    if (*total < refunded)
        return Result::refused(belowRefundsMessage(refunded));
    acc::SalesBook &store = acc::salesBook();
    // Money left owed needs a registered customer, as at the counter.
    if (const auto refusal = store.creditSaleCustomerError(pid_, js::Value(*total), js::Value(*paid),
                                                           acc::SaleView(sale_).customerIdValue()))
        return Result::refused(*refusal);

    // Only the fields the form edits go into the patch. Changing the name therefore leaves the
    // customer id as it was, and the credit check above uses that stored id, not the typed name.
    js::Record patch;
    using acc::SaleView;
    patch.insert(SaleView::kCustomerName, input.name.trimmed());
    patch.insert(SaleView::kPaymentMethod, input.method);
    patch.insert(SaleView::kTotalAmount, acc::jn(*total));
    patch.insert(SaleView::kPaidAmount, acc::jn(*paid));
    patch.insert(SaleView::kNote, input.note);
    return Result::ok(patch);
}

QCoro::Task<acc::OpResult<js::Record>> SaleEditForm::save(Input input) const
{
    using Result = acc::OpResult<js::Record>;
    // Copies: the form may close while the access is read.
    const js::Value pid = pid_;
    const js::Value id = acc::SaleView(sale_).idValue();
    // Built before the wait, from the form's members and the input. Bad input is refused without
    // asking for access.
    const Result patch = patchOf(input);
    if (!patch)
        co_return patch;
    if (!co_await SalesAccess::mayEditDelete(pid))
        co_return Result::refused(SalesAccess::deniedMessage());
    // After the wait only locals of the coroutine are used (id and patch), never the members,
    // because the form may be gone by now.
    co_return acc::refusingOnError([&] { return acc::salesBook().updateSale(id, patch.value()); });
}

QString SaleEditForm::goneMessage()
{
    return acc::SalesBook::saleGoneMessage();
}

} // namespace vamlor::models
