#pragma once

#include "ui/print/print_sink.h"

#include <QFile>
#include <QList>
#include <QString>

namespace vamlor::test {

// Keeps every job it is given instead of opening a print dialog, and writes
// the last PDF to a file when a path is set (for looking at it by hand).
class RecordingPrintSink final : public ui::PrintSink
{
public:
    QCoro::Task<> print(ui::PrintJob job) override
    {
        if (!pdfPath.isEmpty()) {
            QFile file(pdfPath);
            if (file.open(QIODevice::WriteOnly))
                file.write(job.pdf);
        }
        jobs.append(std::move(job));
        co_return;
    }

    QList<ui::PrintJob> jobs;
    QString pdfPath;
};

// Installs a sink for the lifetime of the object.
class ScopedPrintSink
{
public:
    explicit ScopedPrintSink(ui::PrintSink *sink) { ui::PrintSink::setInstance(sink); }
    ~ScopedPrintSink() { ui::PrintSink::setInstance(nullptr); }
    ScopedPrintSink(const ScopedPrintSink &) = delete;
    ScopedPrintSink &operator=(const ScopedPrintSink &) = delete;
};

} // namespace vamlor::test
