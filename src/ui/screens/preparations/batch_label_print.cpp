/*
 * Turns a produced batch into print blocks and sends them to the print layer as one job. The model
 * decides the lines and the page measures; the code here only maps them to block types.
 */
#include "ui/screens/preparations/batch_label_print.h"

#include "models/preparations/batch_label.h"
#include "ui/print/print_document.h"

namespace vamlor::ui {

using models::BatchLabel;

PageFormat BatchLabelPrint::pageFormat()
{
    return PageFormat{BatchLabel::kWidth, BatchLabel::kHeight}.withMargin(BatchLabel::kMargin);
}

// Keeps the order of the model's lines. A gap uses the line's size as its height, and a kind other
// than divider or gap is set as text.
QList<PrintBlock> BatchLabelPrint::blocks(const js::Record &batch, const QString &pharmacyName)
{
    QList<PrintBlock> out;
    for (const BatchLabel::Line &line : BatchLabel::lines(batch, pharmacyName)) {
        switch (line.kind) {
        case BatchLabel::Line::Kind::divider:
            out.append(PrintDivider{});
            break;
        case BatchLabel::Line::Kind::gap:
            out.append(PrintSpace{line.size});
            break;
        default: {
            PrintText t;
            t.text = line.text;
            t.size = line.size;
            t.bold = line.bold;
            t.color = line.color;
            t.align = line.centered ? PrintAlign::center : PrintAlign::start;
            t.marginBottom = 3;
            out.append(t);
        }
        }
    }
    return out;
}

QCoro::Task<> BatchLabelPrint::print(js::Record batch, QString pharmacyName)
{
    // Built once before the job starts, so the page builder can ignore its context and return the
    // same blocks.
    const QList<PrintBlock> content = blocks(batch, pharmacyName);
    auto job = printDocument(BatchLabel::title(batch), pageFormat(), [content](const PrintContext &) { return content; });
    co_await std::move(job);
}

} // namespace vamlor::ui
