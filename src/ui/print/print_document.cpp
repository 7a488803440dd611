/*
 * Each step feeds the next, so a font or layout failure ends the coroutine before the sink gets a
 * job; a null builder still yields one page without content.
 */
#include "ui/print/print_document.h"

#include "ui/print/print_fonts.h"
#include "ui/print/print_sink.h"

#include <memory>

namespace vamlor::ui {

QCoro::Task<> printDocument(QString title, PageFormat format, PageBuilder builder)
{
    const PrintTheme theme = PrintFonts::theme();
    const QList<PrintBlock> blocks = builder ? builder(PrintContext{format, theme}) : QList<PrintBlock>();
    auto pages = std::make_shared<const PrintLayout>(format, theme, blocks);
    PrintJob job{title, pages->toPdf(title), pages};
    co_await PrintSink::instance().print(std::move(job));
}

} // namespace vamlor::ui
