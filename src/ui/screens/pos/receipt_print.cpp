#include "ui/screens/pos/receipt_print.h"

#include "core/js/bidi_text.h"
#include "core/platform/clock.h"
#include "models/sales/sale_docs.h"
#include "ui/print/page_format.h"
#include "ui/print/print_document.h"

#include <QTextLayout>
#include <QImage>

#include <algorithm>

namespace vamlor::ui {

using namespace Qt::StringLiterals;
using models::ReceiptContent;

namespace {

QDateTime nowLocal()
{
    return QDateTime::fromMSecsSinceEpoch(platform::Clock::instance().nowMs());
}

// Width in points of the widest text at 12 pt in the font.
double widestText(const QFont &font, const QStringList &texts)
{
    QImage page(1, 1, QImage::Format_RGB32);
    // 72 dots per inch: one dot per point.
    page.setDotsPerMeterX(qRound(72 / 0.0254));
    page.setDotsPerMeterY(qRound(72 / 0.0254));
    QFont f = font;
    f.setPointSizeF(12);
    double widest = 0;
    for (const QString &t : texts) {
        // Measured as the print layout sets it: design metrics, left to right.
        QTextLayout layout(t, f, &page);
        QTextOption option;
        option.setUseDesignMetrics(true);
        option.setTextDirection(Qt::LeftToRight);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(1e6);
        layout.endLayout();
        widest = std::max(widest, line.naturalTextWidth());
    }
    return widest + 1;
}

} // namespace

QList<PrintBlock> receiptBlocks(const ReceiptContent &c, const PrintContext &context)
{
    QList<PrintBlock> blocks;
    blocks.append(PrintText{.text = c.pharmacyName, .size = 14, .bold = true, .align = PrintAlign::center,
                            .marginTop = 5, .marginBottom = 5});
    blocks.append(PrintText{.text = c.title, .size = 14, .bold = true, .align = PrintAlign::center,
                            .marginTop = 5, .marginBottom = 5});
    blocks.append(PrintDivider{});
    // The date reads left to right inside the Arabic line.
    blocks.append(PrintText{.text = ReceiptContent::dateCaption() + js::isolateLtr(c.date), .size = 12});
    blocks.append(PrintDivider{});
    PrintTable table;
    // Name at the reading start; the figures read left to right at the left.
    // The figures keep to one line: their columns are as wide as their widest
    // text (up to 40 % and 30 % of the roll); the name takes the rest and wraps.
    QStringList quantities;
    QStringList totals;
    for (const ReceiptContent::Row &r : c.rows) {
        table.rows.append({r.name, r.qtyPrice, r.total});
        quantities.append(r.qtyPrice);
        totals.append(r.total);
    }
    const double width = context.format.contentWidth();
    const double padding = table.paddingLeft + table.paddingRight + 2;
    const double qtyWidth = std::min(width * 0.4, widestText(context.theme.base, quantities) + padding);
    const double totalWidth = std::min(width * 0.3, widestText(context.theme.base, totals) + padding);
    table.columns = {PrintColumn{std::max(width - qtyWidth - totalWidth, width * 0.3), PrintAlign::start, false},
                     PrintColumn{qtyWidth, PrintAlign::left, true}, PrintColumn{totalWidth, PrintAlign::left, true}};
    table.size = 12;
    table.paddingLeft = 4;
    table.paddingRight = 4;
    table.paddingTop = 2;
    table.paddingBottom = 2;
    table.borderWidth = 0;
    blocks.append(table);
    blocks.append(PrintText{.text = c.totalLine, .size = 14, .bold = true, .align = PrintAlign::left,
                            .marginTop = 8, .paddingTop = 6, .topRule = PrintRule{2, 0xFF000000, 3, 3}});
    blocks.append(PrintDivider{});
    blocks.append(PrintText{.text = c.thanks, .size = 12, .align = PrintAlign::center, .marginTop = 15});
    return blocks;
}

QCoro::Task<> printReceipt(ReceiptContent content)
{
    const QString title = content.title;
    // Awaited as a named task: GCC 12 mishandles temporaries in co_await.
    PageBuilder builder = [content](const PrintContext &context) { return receiptBlocks(content, context); };
    QCoro::Task<> printing = printDocument(title, PageFormat::roll80(PageFormat::mm(5)), std::move(builder));
    co_await printing;
}

QCoro::Task<> printPosAs(js::List cart, js::Value pharmacyId, QString title)
{
    ReceiptContent content = ReceiptContent::fromCart(cart, title, ReceiptContent::pharmacyNameFor(pharmacyId), nowLocal());
    QCoro::Task<> printing = printReceipt(std::move(content));
    co_await printing;
}

QCoro::Task<bool> printSaleReceipt(js::Value pharmacyId, js::Value saleId, QString title)
{
    const std::optional<js::Record> sale = models::SaleDocs::findSale(pharmacyId, saleId);
    if (!sale)
        co_return false;
    ReceiptContent content = ReceiptContent::fromSale(*sale, title, ReceiptContent::pharmacyNameFor(pharmacyId), nowLocal());
    QCoro::Task<> printing = printReceipt(std::move(content));
    co_await printing;
    co_return true;
}

} // namespace vamlor::ui
