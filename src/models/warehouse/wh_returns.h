#pragma once

#include "acc/op_result.h"
#include "core/js/value.h"
#include "models/warehouse/wh_values.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace vamlor::models {

// The return request form of the returns pane, without widgets: the chosen
// delivered order with a quantity per line, lines added by hand, the reason,
// and the body sent.
class WhReturnForm
{
public:
    struct ManualLine
    {
        QString name;
        QString unit;
        double unitPrice = 0;
        double qty = 0;
    };

    // Chooses an order ("" for none) and answers the ticket its lines must
    // come back with.
    quint64 chooseOrder(const QString &orderId);
    // The lines of the chosen order, applied only when the ticket is the
    // newest choice's: a late answer for an earlier choice is dropped, so
    // lines are never shown or sent under another order's id. Every line's
    // quantity starts at "0".
    bool setOrderLines(quint64 ticket, const QList<js::Record> &lines);
    bool setOrderLinesFailed(quint64 ticket, const QString &errorText);

    const QString &orderId() const { return orderId_; }
    bool loading() const { return loading_; }
    const QString &error() const { return error_; }
    const QList<js::Record> &orderLines() const { return orderLines_; }
    const QStringList &quantities() const { return quantities_; }
    void setQuantity(int line, const QString &text);

    // Adds a typed line; refused without a name or without a finite
    // quantity above 0, or with a price that is no finite number.
    acc::OpResult<> addManual(const QString &name, const QString &unit, const QString &priceText,
                              const QString &qtyText);
    const QList<ManualLine> &manualLines() const { return manual_; }
    void removeManual(int index);
    static QString manualLineText(const ManualLine &line);

    // The request body; refused without a line, or when a typed quantity is
    // an infinity or past the books' limit (such a number never leaves).
    acc::OpResult<js::Record> body(const QString &reason) const;
    static QString noTokenMessage();
    static QString doneMessage(const js::Value &reply);

    // Starts over: no order, no lines, no manual lines (typed fields are the
    // page's).
    void reset();

private:
    QString orderId_;
    bool loading_ = false;
    QString error_;
    QList<js::Record> orderLines_;
    QStringList quantities_;
    QList<ManualLine> manual_;
    WhLatest choice_;
};

// The earlier returns' list.
QString whReturnStatusLabel(const QString &status);
QString whReturnItemsText(const js::Record &ret);

} // namespace vamlor::models
