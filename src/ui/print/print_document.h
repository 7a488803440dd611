#pragma once

#include "ui/print/page_format.h"
#include "ui/print/print_block.h"
#include "ui/print/print_context.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>

namespace vamlor::ui {

// Makes the blocks of a document for the page it will be printed on.
using PageBuilder = std::function<QList<PrintBlock>(const PrintContext &)>;

// Lays out a document (right to left, the print fonts embedded, as many pages
// of the format as the blocks need), turns it into PDF and hands it to the
// print sink under the title, which is also the PDF's title and the job's
// name. Completes when the print dialog has closed. Font, layout and dialog
// failures reach the caller.
QCoro::Task<> printDocument(QString title, PageFormat format, PageBuilder builder);

} // namespace vamlor::ui
