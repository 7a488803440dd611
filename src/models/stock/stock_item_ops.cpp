/*
 * Reads and edits the shelf place, the two stock levels and the existence of a single stock item.
 * Both changing calls, saveShelf and deleteItem, first look the item up through findItem, refuse
 * with a message when it is gone, and only then write to the stock book inside refusingOnError.
 * The text helpers only read, and shelfTexts produces the same ShelfTexts that saveShelf takes
 * back.
 */
#include "models/stock/stock_item_ops.h"

#include "acc/stock_book.h"
#include "acc/store_core.h"
#include "acc/views/stock_item_view.h"
#include "core/js/js_values.h"
#include "models/kit/number_reader.h"

namespace vamlor::models {

using namespace Qt::StringLiterals;
using acc::StockItemView;

std::optional<js::Record> StockItemOps::findItem(const js::Value &pharmacyId, const js::Value &id)
{
    // The lookup by id covers the whole stock collection, so a hit counts only if it belongs to
    // this pharmacy. Otherwise the pharmacy's own stock is scanned for the same id.
    const std::optional<js::Record> found = acc::storeCore().findById(acc::CollectionKeys::kStock(), id);
    if (found && StockItemView(*found).pharmacyIdValue() == pharmacyId)
        return found;
    for (const js::Value &v : acc::stockBook().getStock(pharmacyId))
        if (StockItemView(v.toMap()).idValue() == id)
            return v.toMap();
    return std::nullopt;
}

StockItemOps::ShelfTexts StockItemOps::shelfTexts(const js::Record &item)
{
    const StockItemView view(item);
    auto orZero = [](const QString &given) { return given.isEmpty() ? u"0"_s : given; };
    return {view.givenShelfLocation(), orZero(view.givenReorderLevel()), orZero(view.givenMaxLevel())};
}

QString StockItemOps::shelfNote(const js::Record &item)
{
    const StockItemView view(item);
    QString out = view.name();
    if (view.isDrug())
        out += u" — 🔗 دواء من الكتالوج"_s;
    return out + u"\nبيانات محلية خاصة بصيدليتك — لا تؤثّر على الكتالوج المشترك."_s;
}

QStringList StockItemOps::shelfSuggestions(const js::Value &pharmacyId)
{
    QStringList out;
    for (const js::Value &v : acc::stockBook().getStock(pharmacyId)) {
        const QString shelf = StockItemView(v.toMap()).givenShelfLocation();
        if (!shelf.isEmpty() && !out.contains(shelf))
            out.append(shelf);
    }
    return out;
}

acc::OpResult<QString> StockItemOps::saveShelf(const js::Value &pharmacyId, const js::Value &id,
                                               const ShelfTexts &texts)
{
    using Result = acc::OpResult<QString>;
    // Both levels are parsed before the item is looked up, so an unreadable level is refused first
    // and nothing is written.
    const std::optional<double> min = NumberReader::read(texts.min, 0);
    const std::optional<double> max = NumberReader::read(texts.max, 0);
    if (!min || !max)
        return Result::refused(NumberReader::notANumberMessage());
    if (!findItem(pharmacyId, id))
        return Result::refused(vanishedMessage());
    js::Record patch;
    // The shelf is stored trimmed. The patch names just these three fields.
    patch.insert(StockItemView::kShelfLocation, js::jsTrim(texts.shelf));
    patch.insert(StockItemView::kReorderLevel, acc::jn(*min));
    patch.insert(StockItemView::kMaxLevel, acc::jn(*max));
    return acc::refusingOnError([&] {
        acc::stockBook().updateStockItem(id, patch);
        return u"تم حفظ موقع الرف والحدود"_s;
    });
}

acc::OpResult<> StockItemOps::canDelete(const js::Value &pharmacyId, const js::Value &id)
{
    const std::optional<js::Record> item = findItem(pharmacyId, id);
    if (!item)
        return acc::OpResult<>::refused(vanishedMessage());
    const double qty = StockItemView(*item).qty();
    const double loose = StockItemView(*item).looseQty();
    // Compared with zero rather than tested for being above it, so a negative balance blocks the
    // deletion too. With 3 packs and 5 loose units the message holds "3 عبوة و5 وحدة فرط"; with no
    // loose units the second part is left out.
    if (qty != 0 || loose != 0) {
        QString held = acc::jsNumStr(qty) + u" عبوة"_s;
        if (loose != 0)
            held += u" و"_s + acc::jsNumStr(loose) + u" وحدة فرط"_s;
        return acc::OpResult<>::refused(
            u"لا يمكن حذف صنف ما زال له رصيد في المخزون ("_s + held
            + u") — أتلف الرصيد أولًا (🗑 إتلاف من صفحة الصلاحية) أو صحّحه بالجرد، ثم احذف الصنف."_s);
    }
    return acc::OpResult<>::ok();
}

acc::OpResult<QString> StockItemOps::deleteItem(const js::Value &pharmacyId, const js::Value &id)
{
    // The check is repeated here, so a caller that skipped canDelete, or called it earlier, still
    // gets the refusal.
    const acc::OpResult<> allowed = canDelete(pharmacyId, id);
    if (!allowed)
        return acc::OpResult<QString>::refusalOf(allowed);
    return acc::refusingOnError([&] {
        acc::stockBook().deleteStockItem(id);
        return u"تم الحذف"_s;
    });
}

} // namespace vamlor::models
