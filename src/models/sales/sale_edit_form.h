#pragma once

#include "acc/op_result.h"
#include "core/js/value.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

namespace vamlor::models {

// The header-only edit of a sale: customer name, payment method, total,
// paid amount and note. The lines, the customer id, the date, the number
// and the user are never changed here.
//
// Before writing it checks the member's access, reads the amounts as finite
// numbers, refuses a negative total or paid amount, and refuses money left
// owed unless the sale belongs to a registered customer (the same rule as a
// new credit sale). A sale that has gone meanwhile is reported, not saved.
class SaleEditForm
{
public:
    SaleEditForm(js::Value pharmacyId, js::Record sale);

    const js::Record &sale() const { return sale_; }
    QString title() const;

    // Initial values of the fields.
    QString name() const;
    QString method() const;
    QString total() const;
    QString paid() const;
    QString note() const;
    // The four methods of sales, and a stored method that is none of them
    // (so that saving without touching the select keeps it).
    QStringList methodOptions() const;

    struct Input
    {
        QString name;
        QString method;
        QString total;
        QString paid;
        QString note;
    };
    // The patch the input gives, or the refusal of the input itself.
    acc::OpResult<js::Record> patchOf(const Input &input) const;
    // Access check, validation, then the store's update. The merged sale on
    // success.
    QCoro::Task<acc::OpResult<js::Record>> save(Input input) const;

    static QString savedMessage() { return QStringLiteral("تم تحديث الفاتورة"); }
    static QString goneMessage();
    static QString negativeTotalMessage() { return QStringLiteral("الإجمالي لا يمكن أن يكون سالبًا"); }
    // The total typed is below what the sale's returns refunded.
    static QString belowRefundsMessage(double refunded);
    static QString negativePaidMessage() { return QStringLiteral("المدفوع لا يمكن أن يكون سالبًا"); }
    static QString hint()
    {
        return QStringLiteral("💡 لتعديل أصناف الفاتورة نفسها، احذفها وأنشئ فاتورة جديدة.");
    }

private:
    js::Value pid_;
    js::Record sale_;
};

} // namespace vamlor::models
