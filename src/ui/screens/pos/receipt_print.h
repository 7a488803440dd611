#pragma once

#include "core/js/value.h"
#include "models/pos/receipt_content.h"
#include "ui/print/print_block.h"
#include "ui/print/print_context.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

// The point of sale's receipt on an 80 mm roll: one continuous page, 5 mm
// margins, as tall as its content. Failures of the print layer or the print
// dialog reach the caller.
namespace vamlor::ui {

// The blocks of a receipt, top to bottom, for the page and fonts of context.
QList<PrintBlock> receiptBlocks(const models::ReceiptContent &content, const PrintContext &context);

// Prints the content under its title (also the job's name).
QCoro::Task<> printReceipt(models::ReceiptContent content);

// The live cart of a ticket (its lines as they stand), printed now under
// one of the point of sale's titles ("إيصال", "فاتورة ضريبية", "طباعة الباركود").
QCoro::Task<> printPosAs(js::List cart, js::Value pharmacyId, QString title);

// A stored sale of the pharmacy, printed again; false (nothing printed) when
// the pharmacy has no sale with this id.
QCoro::Task<bool> printSaleReceipt(js::Value pharmacyId, js::Value saleId, QString title);

} // namespace vamlor::ui
