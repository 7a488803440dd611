#pragma once

#include "core/js/value.h"
#include "models/pos/dosage_label_content.h"
#include "ui/print/print_block.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

// The dosage label of one cart line on an A6 sheet with 10 mm margins.
// Failures of the print layer or the print dialog reach the caller.
namespace vamlor::ui {

QList<PrintBlock> dosageLabelBlocks(const models::DosageLabelContent &content);

QCoro::Task<> printDosageLabelContent(models::DosageLabelContent content);

// The four texts as the dosage pane gives them, stamped now.
QCoro::Task<> printDosageLabel(QString dosage, QString itemName, QString pharmacyName, QString warning);

// A cart line's label (its dosage text, name and warning, the pharmacy
// settings' name), stamped now.
QCoro::Task<> printDosageLabelForLine(js::Record line, js::Value pharmacyId);

} // namespace vamlor::ui
