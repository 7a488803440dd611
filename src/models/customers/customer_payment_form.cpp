/*
 * Turns what was typed in a payment form into a stored payment. pay() has record() check the
 * amount and build the record, and hands it to the store only if that succeeded. No state is kept
 * between calls, and both kinds of failure come back as a refusal in the same result type.
 */
#include "models/customers/customer_payment_form.h"

#include "acc/parties_book.h"
#include "acc/views/customer_view.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "models/customers/amount_text.h"

namespace vamlor::models {

using namespace Qt::StringLiterals;

QStringList CustomerPaymentForm::methods()
{
    // These texts go into the record as they are; record() does not check the method against this
    // list.
    return {u"نقدي"_s, u"تحويل"_s, u"بطاقة"_s};
}

QString CustomerPaymentForm::initialAmount(double debt)
{
    // A debt of 12.5 gives "12.50"; a credit of -3 gives "0.00", as does NaN, which fails the
    // comparison.
    return debt > 0 ? js::toFixed(2, debt) : u"0.00"_s;
}

acc::OpResult<js::Record> CustomerPaymentForm::record(const js::Value &pharmacyId, const js::Value &customerId,
                                                      const QString &amountText, const QString &method,
                                                      const QString &note, const QString &day)
{
    const acc::OpResult<double> amount = AmountText::positive(amountText);
    // The refusal is carried over from a number result to a record result, before any field is
    // built.
    if (!amount)
        return acc::OpResult<js::Record>::refusalOf(amount);
    js::Record r;
    r.insert("pharmacyId"_L1, pharmacyId);
    r.insert("customerId"_L1, customerId);
    r.insert("amount"_L1, acc::jn(amount.value()));
    r.insert("method"_L1, method);
    r.insert("note"_L1, note);
    r.insert("date"_L1, js::documentDate(day));
    return acc::OpResult<js::Record>::ok(r);
}

acc::OpResult<js::Record> CustomerPaymentForm::pay(const js::Value &pharmacyId, const js::Value &customerId,
                                                   const QString &amountText, const QString &method,
                                                   const QString &note, const QString &day)
{
    const acc::OpResult<js::Record> r = record(pharmacyId, customerId, amountText, method, note, day);
    if (!r)
        return r;
    return acc::refusingOnError([&] { return acc::partiesBook().addCustomerPayment(r.value()); });
}

QString CustomerPaymentForm::paidMessage()
{
    return u"تم تسجيل الدفعة"_s;
}

QString CustomerPaymentForm::dialogTitle(const js::Record &customer)
{
    return u"سداد — "_s + acc::CustomerView(customer).name();
}

} // namespace vamlor::models
