// The receipt as PDF, from the cart lines to the finished document (layout on
// the 80 mm roll, fonts embedded), for a small and a 30-line cart; and the
// same 30 lines with the layout only, to tell the layout from the PDF writer.
//
// Its input is its own, not the realistic books (real_books.h): a receipt
// holds one cart, whatever the books hold.

#include "core/services/services.h"
#include "models/pos/receipt_content.h"
#include "ui/print/page_format.h"
#include "ui/print/print_fonts.h"
#include "ui/print/print_layout.h"
#include "ui/screens/pos/receipt_print.h"

#include <QApplication>
#include <benchmark/benchmark.h>

using vamlor::models::ReceiptContent;
using namespace vamlor::ui;

namespace {

ReceiptContent receiptOf(int lines)
{
    vamlor::js::List cart;
    for (int i = 1; i <= lines; ++i) {
        vamlor::js::Record line;
        line.insert(QStringLiteral("name"), QStringLiteral("بانادول اكسترا 500 ملغ %1").arg(i));
        line.insert(QStringLiteral("qty"), 1 + i % 3);
        line.insert(QStringLiteral("unitPrice"), 12000.0 + 250 * i);
        line.insert(QStringLiteral("_total"), (1 + i % 3) * (12000.0 + 250 * i));
        cart.append(line);
    }
    return ReceiptContent::fromCart(cart, ReceiptContent::receiptTitle(), QStringLiteral("صيدلية الشفاء"),
                                    QDateTime(QDate(2026, 3, 15), QTime(10, 0)));
}

void receiptPdf(benchmark::State &state)
{
    const ReceiptContent content = receiptOf(int(state.range(0)));
    const PrintContext context{PageFormat::roll80(PageFormat::mm(5)), PrintFonts::theme()};
    qint64 bytes = 0;
    for (auto _ : state) {
        const PrintLayout layout(context.format, context.theme, receiptBlocks(content, context));
        const QByteArray pdf = layout.toPdf(content.title);
        bytes = pdf.size();
        benchmark::DoNotOptimize(pdf.data());
    }
    state.counters["pdf_bytes"] = double(bytes);
}
BENCHMARK(receiptPdf)->Arg(3)->Arg(30)->Unit(benchmark::kMillisecond);

void receiptLayoutOnly(benchmark::State &state)
{
    const ReceiptContent content = receiptOf(int(state.range(0)));
    const PrintContext context{PageFormat::roll80(PageFormat::mm(5)), PrintFonts::theme()};
    for (auto _ : state) {
        const PrintLayout layout(context.format, context.theme, receiptBlocks(content, context));
        benchmark::DoNotOptimize(layout.pageSize());
    }
}
BENCHMARK(receiptLayoutOnly)->Arg(30)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const auto services = vamlor::services::Services::forProgram();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
