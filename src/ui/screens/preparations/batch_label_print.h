#pragma once

#include "core/js/value.h"
#include "ui/print/page_format.h"
#include "ui/print/print_block.h"

#include <QCoro/QCoroTask>

namespace vamlor::ui {

// The 300 x 375 point label of a produced batch, as print blocks, and its
// printing through the print layer.
class BatchLabelPrint
{
public:
    BatchLabelPrint() = delete;
    static PageFormat pageFormat();
    static QList<PrintBlock> blocks(const js::Record &batch, const QString &pharmacyName);
    static QCoro::Task<> print(js::Record batch, QString pharmacyName);
};

} // namespace vamlor::ui
