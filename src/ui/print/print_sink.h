#pragma once

#include "ui/print/print_job.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace vamlor::ui {

// Where finished documents go. The system one opens the print dialog (not
// blocking: the event loop keeps running) and prints the pages when the user
// accepts; tests record the jobs instead.
class PrintSink
{
public:
    virtual ~PrintSink() = default;

    // Completes when the dialog has closed, printed or cancelled. The pages
    // keep the document's own page size whatever paper the dialog proposes.
    virtual QCoro::Task<> print(PrintJob job) = 0;

    static PrintSink &instance();
    // Replaces the process sink; nullptr restores the system one. Not owned.
    static void setInstance(PrintSink *sink);
    static std::unique_ptr<PrintSink> createSystem();
};

} // namespace vamlor::ui
