#pragma once

#include "acc/op_result.h"
#include "core/js/value.h"
#include "models/kit/invoice_line.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace vamlor::models {

// The manual sale invoice: lines typed and bound to stock items through the
// line field, a customer, a day and a payment method; saving records the sale
// through the store like any other (stock, journal, number from the counter)
// and hands it to the electronic invoice. Every line sells whole packs.
//
// A kept line (a name and a quantity above 0) must be bound to a stock item
// of the pharmacy, carry finite numbers, a price of at least 0 and a
// discount between 0 and 100; the first line that does not is refused with a
// message naming it. The totals strip counts exactly the lines a save keeps.
class SaleInvoiceModel : public QObject
{
    Q_OBJECT

public:
    explicit SaleInvoiceModel(js::Value pharmacyId, QObject *parent = nullptr);

    const js::Value &pharmacyId() const { return pid_; }

    // Customers as read when the page opened: ("", "عميل نقدي") first, then
    // (id as text, name) in the store's order.
    QList<QPair<QString, QString>> customerOptions() const;
    static QStringList methodOptions();

    const QString &customer() const { return customer_; }
    const QString &day() const { return day_; }
    const QString &method() const { return method_; }
    void setCustomer(const QString &id) { customer_ = id; }
    void setDay(const QString &day) { day_ = day; }
    void setMethod(const QString &method) { method_ = method; }

    // The first line (built untyped) stays; lines added later can go.
    const QList<InvoiceLine *> &lines() const { return lines_; }
    InvoiceLine *addLine();
    bool removeLine(InvoiceLine *line);
    // Back to one empty line; customer, day and method stay.
    void clear();

    // "125.00 ل.س": q × p less the discount, with unreadable numbers as 0.
    static QString lineTotalText(const InvoiceLine &line);

    struct Totals
    {
        double discount = 0;
        double vat = 0; // shown only: net × 0.15 / 1.15
        double net = 0;
    };
    // Over the lines that a save keeps (see keptAmounts).
    Totals totals() const;

    // What a line gives when saved: none when it is skipped (no name, a
    // quantity not above 0) or refused (numbers); q, p, d and the total.
    struct Amounts
    {
        double qty = 0;
        double price = 0;
        double discount = 0;
        double gross = 0;
        double discountAmount = 0;
        double net = 0;
    };
    static std::optional<Amounts> keptAmounts(const InvoiceLine &line);

    bool saving() const { return saving_; }
    // Validates, records and submits the sale; the success text ("تم حفظ
    // فاتورة #…") or the refusal. A save while another waits is ignored: it
    // gives a refusal with an empty message.
    QCoro::Task<acc::OpResult<QString>> save();

    // The record that save would hand to the store now (for tests), or the
    // refusal of the lines.
    acc::OpResult<js::Record> buildSale(const QString &userName, const QString &invoiceNo) const;

    static QString noLineMessage() { return QStringLiteral("أضف صنفًا واحدًا على الأقل"); }
    static QString unboundMessage(const QString &name);
    static QString discountRangeMessage(const QString &name);
    static QString negativePriceMessage(const QString &name);
    static QString addedLineMessage() { return QStringLiteral("أُضيف سطر جديد"); }

signals:
    void linesChanged();

private:
    js::Value pid_;
    js::List customers_;
    QString customer_;
    QString day_;
    QString method_;
    QList<InvoiceLine *> lines_;
    bool saving_ = false;
};

} // namespace vamlor::models
