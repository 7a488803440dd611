/*
 * Builds what the counter shows of one stock item: its card, reorder flag, price history and
 * ledger address. The functions are static and keep no state between calls. card() and
 * toggleNeedsReorder() look the item up afresh by pharmacy and id, while the history functions
 * read the record handed to them. Only the toggle writes to the store, and it waits for the books
 * first.
 */
#include "models/pos/item_quick_info.h"

#include "acc/books_loading.h"
#include "acc/stock_book.h"
#include "acc/views/price_change_view.h"
#include "acc/views/stock_item_view.h"
#include "core/format/money.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"

#include <QUrl>

namespace vamlor::models {

using namespace Qt::StringLiterals;
using js::Record;
using js::Value;

namespace {

using acc::StockItemView;

// Searches the list that getStock gives for this pharmacy, not the whole store, and returns a copy
// of the record, or nothing when no id matches.
std::optional<Record> stockItem(const Value &pharmacyId, const Value &stockId)
{
    for (const Value &v : acc::stockBook().getStock(pharmacyId))
        if (js::sameId(StockItemView(v.toMap()).idValue(), stockId))
            return v.toMap();
    return std::nullopt;
}

QString change(double from, double to, bool &rose)
{
    // The direction also goes back through rose, since priceHistory() keeps it for the sale price.
    // From 120 to 100 it is false and the text carries the down arrow.
    rose = to > from;
    return js::toFixed(2, from) + u" ← "_s + (rose ? u"▲"_s : u"▼"_s) + u' ' + js::toFixed(2, to) + u" ل.س"_s;
}

} // namespace

std::optional<ItemQuickInfo::Card> ItemQuickInfo::card(const Value &pharmacyId, const Value &stockId)
{
    const std::optional<Record> item = stockItem(pharmacyId, stockId);
    if (!item)
        return std::nullopt;
    const StockItemView view(*item);
    Card c;
    c.item = *item;
    c.title = view.name();
    c.barcode = view.givenBarcode();
    c.facts = {{u"الباركود"_s, QString()},
               {u"الشركة المصنّعة"_s, js::orDash(Value(view.givenManufacturer()))},
               {u"التركيز"_s, js::orDash(Value(view.givenStrength()))},
               {u"الشكل الصيدلاني"_s, js::orDash(Value(view.givenForm()))},
               {u"التصنيف"_s, js::orDash(Value(view.givenCategory()))},
               {u"سعر البيع"_s, format::money(view.salePriceLeading())},
               {u"المتوفر"_s, acc::jsNumStr(view.availableQty())}};
    c.flagged = view.needsReorder();
    c.reorderLabel = c.flagged ? u"✅ مُدرَج ضمن أصناف يجب طلبها — إزالة"_s : u"📋 إضافة إلى أصناف يجب طلبها"_s;
    return c;
}

QCoro::Task<acc::OpResult<QString>> ItemQuickInfo::toggleNeedsReorder(Value pharmacyId, Value stockId)
{
    QCoro::Task<acc::OpResult<>> ready = acc::booksReady();
    const acc::OpResult<> whole = co_await ready;
    if (!whole)
        co_return acc::OpResult<QString>::refusalOf(whole);
    // Looked up after the wait, so the flag is flipped from its value in the books now, not from
    // the one the card showed when it opened.
    const std::optional<Record> item = stockItem(pharmacyId, stockId);
    if (!item)
        co_return acc::OpResult<QString>::refused(QString());
    const StockItemView view(*item);
    const bool flag = !view.needsReorder();
    Record patch;
    patch.insert(StockItemView::kNeedsReorder, flag);
    const acc::OpResult<> saved = acc::refusingOnError([&] { acc::stockBook().updateStockItem(view.idValue(), patch); });
    if (!saved)
        co_return acc::OpResult<QString>::refusalOf(saved);
    co_return acc::OpResult<QString>::ok(flag ? u"أُضيف الصنف إلى قائمة أصناف يجب طلبها"_s
                                              : u"أُزيل الصنف من قائمة أصناف يجب طلبها"_s);
}

QString ItemQuickInfo::ledgerLocation(const QString &itemName)
{
    // Encoding comes before the blanks are replaced, so a plus sign in the name is already %2B by
    // then: "A+B C" becomes "A%2BB+C".
    QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(itemName));
    encoded.replace(u"%20"_s, u"+"_s);
    return u"/app/item-ledger?item="_s + encoded;
}

QList<ItemQuickInfo::PriceEntry> ItemQuickInfo::priceHistory(const Record &item, bool hideCost)
{
    QList<PriceEntry> out;
    const js::List list = StockItemView(item).priceHistory();
    // The latest change stands at the end of the stored list, so walking backwards gives the
    // newest first. Entries that are not records are passed over.
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
        if (!list.at(i).isMap())
            continue;
        const acc::PriceChangeView e(list.at(i).toMap());
        PriceEntry p;
        p.saleChanged = e.from() != e.to();
        p.costShown = !hideCost && e.hasCost();
        if (!p.saleChanged && !p.costShown)
            continue;
        p.when = js::shortDate(e.date()) + u' ' + js::shortTime(e.date());
        p.reason = e.reason();
        if (p.saleChanged)
            p.saleText = change(e.from(), e.to(), p.saleRose);
        if (p.costShown) {
            bool rose = false;
            p.costText = change(e.costFrom(), e.costTo(), rose);
        }
        out.append(p);
    }
    return out;
}

QString ItemQuickInfo::lastPricedAt(const Record &item)
{
    const StockItemView view(item);
    // The item's own date wins. Without it only the last history entry is asked; if that has no
    // date the answer is "", and earlier entries are not tried.
    if (const Value at = view.raw(StockItemView::kPriceUpdatedAt); js::present(at))
        return js::jsStr(at);
    const js::List history = view.priceHistory();
    if (!history.isEmpty()) {
        const Value last = history.last();
        if (last.isMap() && acc::PriceChangeView(last.toMap()).hasDate())
            return js::jsStr(acc::PriceChangeView(last.toMap()).date());
    }
    return {};
}

} // namespace vamlor::models
