#pragma once

#include "acc/op_result.h"
#include "core/js/value.h"
#include "models/returns/sale_refunds.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vamlor::models {

// The edit of a recorded sales return: its quantities per line and its day.
// The store then moves stock by the differences only and posts the return
// again.
//
// Each line of the sale is matched with this return's items one to one
// (ReturnableQty), so a sale with two lines of one item opens with each
// line's own quantity and an unchanged save changes nothing. A line may go
// up to what it sold less what the other returns of the sale took; without
// the sale (deleted) the return's own lines can only go down. Refunds are
// what the customer paid, as the return screen gives them (SaleRefunds),
// counting the sale's other returns. The save checks the member's access, and
// a return that has vanished meanwhile is reported as such.
class ReturnEditModel
{
public:
    ReturnEditModel(js::Value pharmacyId, js::Record ret);

    const js::Record &record() const { return ret_; }
    bool hasSale() const { return sale_.has_value(); }
    const js::List &lines() const { return lines_; }
    int lineCount() const { return int(lines_.size()); }

    double others(int i) const { return others_.value(i); }
    double ceiling(int i) const { return max_.value(i); }
    double current(int i) const { return current_.value(i); }
    const QString &qtyText(int i) const { return qty_[i]; }
    // The text the field should show after this input (see SalesReturnsModel).
    QString setQty(int i, const QString &text);
    double q(int i) const;
    // What line i refunds at the quantities as they stand.
    // What the customer paid for one unit of line i (its discount taken
    // off), the price its refund is counted at.
    double unitPrice(int i) const;
    double lineTotal(int i) const;
    double total() const;

    const QString &day() const { return day_; }
    void setDay(const QString &day) { day_ = day; }

    QString customerText() const;
    QString invoiceText() const;
    static QStringList columns();
    static QString note();

    // The patch {items, totalAmount, date}, or the refusal of the input.
    acc::OpResult<js::Record> patch() const;

    enum class Outcome { saved, refused, vanished };
    struct SaveResult
    {
        Outcome outcome = Outcome::refused;
        QString message;
    };
    QCoro::Task<SaveResult> save() const;
    static QString vanishedMessage();

private:
    QList<double> lineTotals() const;

    js::Value pid_;
    js::Record ret_;
    std::optional<js::Record> sale_;
    std::optional<SaleRefunds> refunds_; // with the sale: its other returns counted
    js::List lines_;
    QList<double> others_;
    QList<double> current_;
    QList<double> max_;
    QList<QString> qty_;
    QString day_;
};

} // namespace vamlor::models
