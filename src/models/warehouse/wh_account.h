#pragma once

#include "acc/op_result.h"
#include "core/js/value.h"
#include "models/warehouse/wh_orders.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace vamlor::models {

// The ledger, payments and invoices panes' rules and texts.

// The balance header: its text and tone (red while the pharmacy owes, green
// while the warehouse owes, plain at 0 and before the first reply).
struct WhBalance
{
    QString text = QStringLiteral("0.00");
    WhTone tone = WhTone::plain;
};
WhBalance whBalanceOf(const js::Value &ledgerReply);

QString whLedgerTypeLabel(const QString &type);
QString whPaymentStatusLabel(const QString &status);
const QStringList &whPaymentMethods();

// The payment request body; refused without a finite amount above 0.
acc::OpResult<js::Record> whPaymentBody(const QString &amountText, const QString &method, const QString &note);
QString whPaymentNoTokenMessage();
QString whPaymentDoneMessage(const js::Value &reply);

// An invoice's order number ("—" without an order object) and its lines.
QString whInvoiceOrderNo(const js::Record &invoice);
struct WhInvoiceLine
{
    QString name;
    QString price;
    QString qty;
    QString total;
};
QList<WhInvoiceLine> whInvoiceLines(const js::Record &invoice);

} // namespace vamlor::models
