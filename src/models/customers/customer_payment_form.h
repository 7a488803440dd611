#pragma once

#include "acc/op_result.h"
#include "core/js/value.h"

#include <QString>
#include <QStringList>

namespace vamlor::models {

// The payment a customer hands over against his debt: the quick dialog of
// the debtors page and the inline form of the profile build their records
// here.
class CustomerPaymentForm
{
public:
    CustomerPaymentForm() = delete;

    static QStringList methods(); // "نقدي", "تحويل", "بطاقة"
    // The dialog's starting amount: the debt with two decimals, "0.00" when
    // nothing is owed.
    static QString initialAmount(double debt);
    // The record to store {pharmacyId, customerId, amount, method, note,
    // date}, or the refusal of the amount. The note is kept as given (the
    // dialog trims it, the profile does not). The picked day is dated as
    // every document is (js::documentDate): today's payment carries the
    // moment it is taken, so it follows the day's sales in the statement.
    static acc::OpResult<js::Record> record(const js::Value &pharmacyId, const js::Value &customerId,
                                            const QString &amountText, const QString &method,
                                            const QString &note, const QString &day);
    // Records it in the store; the refusal of the amount stores nothing.
    static acc::OpResult<js::Record> pay(const js::Value &pharmacyId, const js::Value &customerId,
                                         const QString &amountText, const QString &method, const QString &note,
                                         const QString &day);
    static QString paidMessage(); // "تم تسجيل الدفعة"
    static QString dialogTitle(const js::Record &customer);
};

} // namespace vamlor::models
