/*
 * Turns the content of a dosage label into print blocks and sends them to the print layer as an A6
 * page. The two entry points that stamp a label read the app's clock, build a DosageLabelContent
 * from their input and await the same print coroutine, so both labels share one layout. The blocks
 * are listed from top to bottom.
 */
#include "ui/screens/pos/dosage_label_print.h"

#include "models/pos/receipt_content.h"
#include "core/js/bidi_text.h"
#include "core/platform/clock.h"
#include "ui/print/page_format.h"
#include "ui/print/print_document.h"

#include <QDateTime>

namespace vamlor::ui {

using models::DosageLabelContent;

namespace {

constexpr QRgb kLabelGrey = 0xFF757575;
constexpr QRgb kWarning = 0xFFA52222;

} // namespace

QList<PrintBlock> dosageLabelBlocks(const DosageLabelContent &c)
{
    QList<PrintBlock> blocks;
    blocks.append(PrintText{.text = c.pharmacyName, .size = 19, .bold = true});
    blocks.append(PrintSpace{6});
    blocks.append(PrintText{.text = c.itemName, .size = 18, .bold = true});
    blocks.append(PrintSpace{8});
    blocks.append(PrintDivider{.thickness = 1, .color = 0xFF000000, .spaceAbove = 0, .spaceBelow = 4});
    blocks.append(PrintText{.text = DosageLabelContent::usageHeading(), .size = 14, .color = kLabelGrey});
    blocks.append(PrintSpace{4});
    blocks.append(PrintText{.text = c.dosage, .size = 17, .bold = true, .lineSpacing = 4});
    // An empty warning adds no block, and as the space above it is the text's own margin, no gap
    // is left either.
    if (!c.warning.isEmpty())
        blocks.append(PrintText{.text = c.warning, .size = 14, .color = kWarning, .marginTop = 8});
    // Isolated as left-to-right, so the stamp keeps its order beside right-to-left text.
    blocks.append(PrintText{.text = js::isolateLtr(c.stamp), .size = 13, .color = kLabelGrey, .marginTop = 14});
    return blocks;
}

// Taken by value: the coroutine may resume after the caller's object is gone, and the builder
// holds its own copy.
QCoro::Task<> printDosageLabelContent(DosageLabelContent content)
{
    // Awaited as a named task: GCC 12 mishandles temporaries in co_await.
    PageBuilder builder = [content](const PrintContext &) { return dosageLabelBlocks(content); };
    QCoro::Task<> printing =
        printDocument(DosageLabelContent::documentTitle(), PageFormat::a6(PageFormat::mm(10)), std::move(builder));
    co_await printing;
}

QCoro::Task<> printDosageLabel(QString dosage, QString itemName, QString pharmacyName, QString warning)
{
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(platform::Clock::instance().nowMs());
    QCoro::Task<> printing = printDosageLabelContent(DosageLabelContent::of(dosage, itemName, pharmacyName, warning, now));
    co_await printing;
}

} // namespace vamlor::ui

namespace vamlor::ui {

QCoro::Task<> printDosageLabelForLine(js::Record line, js::Value pharmacyId)
{
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(platform::Clock::instance().nowMs());
    // The pharmacy's name is looked up by id here, as the line does not supply it.
    const js::Value settingsName = models::ReceiptContent::settingsName(pharmacyId);
    QCoro::Task<> printing = printDosageLabelContent(DosageLabelContent::forLine(line, settingsName, now));
    co_await printing;
}

} // namespace vamlor::ui
