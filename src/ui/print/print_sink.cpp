#include "ui/print/print_sink.h"

#include <QApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>

#include <QCoro/QCoroSignal>

#include <stdexcept>

namespace vamlor::ui {
namespace {
PrintSink *g_printSinkOverride = nullptr;

// The outcome of a dialog: its result when it finishes, a rejection when it
// is destroyed first (its parent window went away), so that the print never
// waits for a signal that cannot come.
class DialogOutcome final : public QObject
{
    Q_OBJECT
public:
    explicit DialogOutcome(QDialog *dialog)
    {
        connect(dialog, &QDialog::finished, this, &DialogOutcome::settled);
        connect(dialog, &QObject::destroyed, this, [this] { emit settled(QDialog::Rejected); });
    }

signals:
    void settled(int result);
};

// The document's own page, without margins: the layout places everything.
QPageLayout pageLayoutOf(const PrintLayout &pages)
{
    return QPageLayout(QPageSize(pages.pageSize(), QPageSize::Point, QString(), QPageSize::FuzzyMatch),
                       QPageLayout::Portrait, QMarginsF());
}

class DialogPrintSink final : public PrintSink
{
public:
    QCoro::Task<> print(PrintJob job) override
    {
        if (!job.pages)
            co_return;
        QPrinter printer(QPrinter::HighResolution);
        printer.setDocName(job.title);
        printer.setFullPage(true);
        printer.setPageLayout(pageLayoutOf(*job.pages));
        printer.setFromTo(1, job.pages->pageCount());

        const QPointer<QPrintDialog> dialog = new QPrintDialog(&printer, QApplication::activeWindow());
        dialog->setWindowTitle(job.title);
        dialog->setMinMax(1, job.pages->pageCount());
        DialogOutcome outcome(dialog);
        dialog->open();
        const int result = co_await qCoro(&outcome, &DialogOutcome::settled);
        // Resumed from the event loop, not from inside the dialog's signal:
        // deleting it here is safe, and it stops being the active window now.
        delete dialog.data();
        if (result != QDialog::Accepted)
            co_return;

        // The dialog puts its own paper on the printer when it is accepted
        // (US Letter or A4, whatever the locale's is): an 80 mm receipt
        // would be drawn in a corner of it. The document keeps its page.
        printer.setPageLayout(pageLayoutOf(*job.pages));
        printPages(printer, *job.pages);
    }

private:
    static void printPages(QPrinter &printer, const PrintLayout &pages)
    {
        int from = 1;
        int to = pages.pageCount();
        if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
            from = std::max(1, printer.fromPage());
            to = std::min(to, printer.toPage() > 0 ? printer.toPage() : to);
        }
        QPainter painter;
        if (!painter.begin(&printer))
            throw std::runtime_error("the printer could not be started");
        // The layout's unit is the point; the printer counts device dots.
        const double scale = printer.resolution() / 72.0;
        painter.scale(scale, scale);
        for (int page = from; page <= to; ++page) {
            if (page > from)
                printer.newPage();
            pages.paintPage(painter, page - 1);
        }
        painter.end();
    }
};
} // namespace

PrintSink &PrintSink::instance()
{
    static const std::unique_ptr<PrintSink> system = createSystem();
    return g_printSinkOverride ? *g_printSinkOverride : *system;
}

void PrintSink::setInstance(PrintSink *sink) { g_printSinkOverride = sink; }

std::unique_ptr<PrintSink> PrintSink::createSystem() { return std::make_unique<DialogPrintSink>(); }

} // namespace vamlor::ui

#include "print_sink.moc"
