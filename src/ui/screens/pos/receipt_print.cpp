#include "ui/screens/pos/receipt_print.h"

#include "acc/accounting_db.h"
#include "core/auth/pharmacy_auth.h"
#include "core/js/bidi_text.h"
#include "core/platform/clock.h"
#include "ui/print/page_format.h"
#include "ui/print/print_document.h"

namespace vamlor::ui {

using namespace Qt::StringLiterals;
using acc::AccountingDB;
using models::ReceiptContent;

namespace {

QDateTime nowLocal()
{
    return QDateTime::fromMSecsSinceEpoch(platform::Clock::instance().nowMs());
}

} // namespace

QList<PrintBlock> receiptBlocks(const ReceiptContent &c)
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
    // The middle column is wide enough for "10×1250.00" on one line.
    table.columns = {PrintColumn{1.15, PrintAlign::start, false}, PrintColumn{1.05, PrintAlign::left, true},
                     PrintColumn{0.8, PrintAlign::left, true}};
    for (const ReceiptContent::Row &r : c.rows)
        table.rows.append({r.name, r.qtyPrice, r.total});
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
    PageBuilder builder = [content](const PrintContext &) { return receiptBlocks(content); };
    QCoro::Task<> printing = printDocument(title, PageFormat::roll80(PageFormat::mm(5)), std::move(builder));
    co_await printing;
}

QString receiptPharmacyName(const js::Value &pharmacyId)
{
    const js::Value settingsName = AccountingDB::instance().getSettings(pharmacyId).value("name"_L1);
    const auto signedIn = auth::PharmacyAuth::instance().pharmacy();
    return ReceiptContent::pharmacyNameOf(settingsName, signedIn ? signedIn->name : QString());
}

QCoro::Task<> printPosAs(js::List cart, js::Value pharmacyId, QString title)
{
    ReceiptContent content = ReceiptContent::fromCart(cart, title, receiptPharmacyName(pharmacyId), nowLocal());
    QCoro::Task<> printing = printReceipt(std::move(content));
    co_await printing;
}

QCoro::Task<bool> printSaleReceipt(js::Value pharmacyId, js::Value saleId, QString title)
{
    const auto sale = AccountingDB::instance().findById(AccountingDB::kSales(), saleId);
    if (!sale || sale->value("pharmacyId"_L1) != pharmacyId)
        co_return false;
    ReceiptContent content = ReceiptContent::fromSale(*sale, title, receiptPharmacyName(pharmacyId), nowLocal());
    QCoro::Task<> printing = printReceipt(std::move(content));
    co_await printing;
    co_return true;
}

} // namespace vamlor::ui
