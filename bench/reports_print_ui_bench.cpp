// A report tab on paper at the size of the reports benchmarks' books (see
// report_books.h): the sales tab of its last 16 days, printed through the page's own
// print path (layout on A4 with 2 cm margins, fonts embedded, the PDF) and
// written to a file, as a print to a PDF printer ends. Its CSV beside it is
// ReportsCsv in reports_models_bench. No goal: the figures are reported.

#include "bench_widgets_main.h"

#include "models/reports/report_tabs.h"
#include "models/reports/reports_model.h"
#include "report_books.h"
#include "ui/print/print_sink.h"
#include "ui/screens/reports/report_print.h"

#include <QFile>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

namespace {

using namespace vamlor;
namespace rep = vamlor::models::reports;
using namespace Qt::StringLiterals;

// What a PDF printer does with the job: the document written to its file.
class FileSink final : public ui::PrintSink
{
public:
    explicit FileSink(QString path) : path_(std::move(path)) {}

    QCoro::Task<> print(ui::PrintJob job) override
    {
        QFile file(path_);
        if (!file.open(QIODevice::WriteOnly) || file.write(job.pdf) != job.pdf.size())
            throw std::runtime_error("the PDF could not be written");
        bytes = job.pdf.size();
        pages = job.pages ? job.pages->pageCount() : 0;
        co_return;
    }

    qint64 bytes = 0;
    int pages = 0;

private:
    QString path_;
};

void BM_ReportsSalesPdf(benchmark::State &state)
{
    bench::ReportBooks books(bench::salesOf(state));
    const int sales = int(rep::TabIndex::sales);
    const QList<rep::ReportTab> tabs =
        rep::computeReportTabs(acc::AccountingDB::instance(), bench::monthContext(), u"day"_s);
    const QString title = rep::reportTabs().at(sales).printTitle;
    QTemporaryDir folder;
    FileSink sink(folder.filePath(QStringLiteral("sales.pdf")));
    ui::PrintSink::setInstance(&sink);
    for (auto _ : state)
        QCoro::waitFor(ui::printReport(title, tabs.at(sales).tables));
    ui::PrintSink::setInstance(nullptr);
    state.counters["pdf_bytes"] = double(sink.bytes);
    state.counters["pages"] = sink.pages;
}
BENCHMARK(BM_ReportsSalesPdf)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

VAMLOR_WIDGETS_BENCHMARK_MAIN();
