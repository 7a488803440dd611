/*
 * Computes new unit prices for a list of stock items from one mode and one typed value, and stores
 * them together. apply refuses unusable input first, then builds one patch per item through
 * newPrice, and opens the store operation only when all patches are ready. A refusal during the
 * computation therefore leaves the books untouched.
 */
#include "models/stock/bulk_price.h"

#include "acc/stock_book.h"
#include "acc/store_core.h"
#include "acc/views/stock_item_view.h"
#include "core/js/js_values.h"
#include "models/kit/number_reader.h"

#include <cmath>

namespace vamlor::models {

using namespace Qt::StringLiterals;
using Result = acc::OpResult<QString>;

// The first string of each pair is the key that newPrice compares against, so a key changed here
// must be changed there as well.
const QList<QPair<QString, QString>> &BulkPrice::modes()
{
    static const QList<QPair<QString, QString>> list{
        {u"pct_inc"_s, u"زيادة بنسبة %"_s},
        {u"pct_dec"_s, u"خصم بنسبة %"_s},
        {u"amt_inc"_s, u"زيادة بمبلغ ثابت (ل.س)"_s},
        {u"amt_dec"_s, u"خصم بمبلغ ثابت (ل.س)"_s},
        {u"set"_s, u"تحديد سعر ثابت للجميع (ل.س)"_s},
    };
    return list;
}

std::optional<js::Value> BulkPrice::newPrice(const QString &mode, double p, double v)
{
    // The value itself is the result for "set". An unknown mode ends up here too and would set the
    // price to the value, so callers should pass only keys from modes().
    double x = v;
    if (mode == u"pct_inc")
        x = p * (v / 100 + 1);
    else if (mode == u"pct_dec")
        x = p * (1 - v / 100);
    else if (mode == u"amt_inc")
        x = p + v;
    else if (mode == u"amt_dec")
        x = p - v;
    if (!std::isfinite(x))
        return std::nullopt;
    // Rounding goes through the decimal text and back to a number: 99.99 raised by 10 percent is
    // 109.989, which becomes "109.99" and then 109.99.
    double r = js::numberJs(js::Value(js::toFixed(2, x)));
    // Written as a negated test so that a NaN would become 0 as well. Taking 500 off a price of
    // 300 gives -200, which is stored as 0.
    if (!(r > 0))
        r = 0;
    return acc::jn(r);
}

QString BulkPrice::countLine(qsizetype n)
{
    return u"سيتم تطبيق التعديل على "_s + QString::number(n) + u" صنف"_s + (n == 1 ? QString() : u"اً"_s) + u"."_s;
}

Result BulkPrice::apply(const js::List &items, const QString &mode, const QString &valueText, bool salePrice,
                        bool costPrice)
{
    const std::optional<double> v = NumberReader::read(valueText, 0);
    if (!v)
        return Result::refused(NumberReader::notANumberMessage());
    if (!salePrice && !costPrice)
        return Result::refused(u"اختر سعر البيع أو سعر الشراء على الأقل"_s);

    struct Update
    {
        js::Value id;
        js::Record patch;
    };
    QList<Update> updates;
    int skipped = 0;
    for (const js::Value &value : items) {
        using acc::StockItemView;
        const StockItemView item(value.toMap());
        js::Record patch;
        if (salePrice) {
            // Only the sale price is passed over. The purchase price of the same drug is still
            // handled below, so skipped counts sale prices left alone, not items left unchanged.
            if (item.isDrug()) {
                ++skipped;
            } else {
                const auto price = newPrice(mode, item.salePrice(), *v);
                if (!price)
                    return Result::refused(NumberReader::notANumberMessage());
                patch.insert(StockItemView::kUnitSalePrice, *price);
            }
        }
        if (costPrice) {
            const auto price = newPrice(mode, item.costPrice(), *v);
            if (!price)
                return Result::refused(NumberReader::notANumberMessage());
            patch.insert(StockItemView::kUnitCostPrice, *price);
        }
        // A drug has an empty patch when only the sale price was ticked, and then no update is
        // made for it.
        if (!patch.isEmpty())
            updates.append({item.idValue(), patch});
    }
    // Every price is checked before the first is stored, and the whole
    // change is one durable operation: all prices or none.
    return acc::refusingOnError([&]() -> QString {
        acc::StockBook &db = acc::stockBook();
        // Lives until the lambda returns, so every update in the loop falls inside the one
        // operation.
        acc::StoreCore::Operation op(db);
        for (const Update &u : updates)
            db.updateStockItem(u.id, u.patch, reason());
        // With nothing skipped every item received a patch, so the size of the list is also the
        // number of items updated.
        if (skipped == 0)
            return u"تم تحديث أسعار "_s + QString::number(items.size()) + u" صنف"_s;
        return u"تم تحديث الأسعار — تم تجاهل سعر البيع لـ"_s + QString::number(skipped)
               + u" صنف دوائي (سعره مرجعي وثابت في كل الصيدليات)"_s;
    });
}

} // namespace vamlor::models
