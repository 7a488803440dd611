#include "models/stock/stock_item_ops.h"

#include "acc/accounting_db.h"
#include "core/js/js_values.h"
#include "models/stock/stock_value.h"
#include "models/kit/number_reader.h"

namespace vamlor::models {

using namespace Qt::StringLiterals;
using acc::AccountingDB;

std::optional<js::Record> StockItemOps::findItem(const js::Value &pharmacyId, const js::Value &id)
{
    const std::optional<js::Record> found = AccountingDB::instance().findById(AccountingDB::kStock(), id);
    if (found && found->value("pharmacyId"_L1) == pharmacyId)
        return found;
    for (const js::Value &v : AccountingDB::instance().getStock(pharmacyId))
        if (v.toMap().value("id"_L1) == id)
            return v.toMap();
    return std::nullopt;
}

StockItemOps::ShelfTexts StockItemOps::shelfTexts(const js::Record &item)
{
    auto text = [&item](QLatin1StringView key, const QString &otherwise) {
        const js::Value v = item.value(key);
        return StockValue::truthy(v) ? js::jsStr(v) : otherwise;
    };
    return {text("shelfLocation"_L1, {}), text("reorderLevel"_L1, u"0"_s), text("maxLevel"_L1, u"0"_s)};
}

QString StockItemOps::shelfNote(const js::Record &item)
{
    QString out = js::escStr(item.value("name"_L1));
    if (item.value("materialType"_L1) == js::Value(u"drug"_s))
        out += u" — 🔗 دواء من الكتالوج"_s;
    return out + u"\nبيانات محلية خاصة بصيدليتك — لا تؤثّر على الكتالوج المشترك."_s;
}

QStringList StockItemOps::shelfSuggestions(const js::Value &pharmacyId)
{
    QStringList out;
    for (const js::Value &v : AccountingDB::instance().getStock(pharmacyId)) {
        const js::Value shelf = v.toMap().value("shelfLocation"_L1);
        if (StockValue::truthy(shelf) && !out.contains(js::jsStr(shelf)))
            out.append(js::jsStr(shelf));
    }
    return out;
}

acc::OpResult<QString> StockItemOps::saveShelf(const js::Value &pharmacyId, const js::Value &id,
                                               const ShelfTexts &texts)
{
    using Result = acc::OpResult<QString>;
    const std::optional<double> min = NumberReader::read(texts.min, 0);
    const std::optional<double> max = NumberReader::read(texts.max, 0);
    if (!min || !max)
        return Result::refused(NumberReader::notANumberMessage());
    if (!findItem(pharmacyId, id))
        return Result::refused(vanishedMessage());
    js::Record patch;
    patch.insert("shelfLocation"_L1, js::jsTrim(texts.shelf));
    patch.insert("reorderLevel"_L1, AccountingDB::jn(*min));
    patch.insert("maxLevel"_L1, AccountingDB::jn(*max));
    return acc::refusingOnError([&] {
        AccountingDB::instance().updateStockItem(id, patch);
        return u"تم حفظ موقع الرف والحدود"_s;
    });
}

acc::OpResult<> StockItemOps::canDelete(const js::Value &pharmacyId, const js::Value &id)
{
    const std::optional<js::Record> item = findItem(pharmacyId, id);
    if (!item)
        return acc::OpResult<>::refused(vanishedMessage());
    const double qty = js::nb(item->value("qty"_L1));
    const double loose = js::nb(item->value("looseQty"_L1));
    if (qty != 0 || loose != 0) {
        QString held = AccountingDB::jsNumStr(qty) + u" عبوة"_s;
        if (loose != 0)
            held += u" و"_s + AccountingDB::jsNumStr(loose) + u" وحدة فرط"_s;
        return acc::OpResult<>::refused(
            u"لا يمكن حذف صنف ما زال له رصيد في المخزون ("_s + held
            + u") — أتلف الرصيد أولًا (🗑 إتلاف من صفحة الصلاحية) أو صحّحه بالجرد، ثم احذف الصنف."_s);
    }
    return acc::OpResult<>::ok();
}

acc::OpResult<QString> StockItemOps::deleteItem(const js::Value &pharmacyId, const js::Value &id)
{
    const acc::OpResult<> allowed = canDelete(pharmacyId, id);
    if (!allowed)
        return acc::OpResult<QString>::refusalOf(allowed);
    return acc::refusingOnError([&] {
        AccountingDB::instance().deleteStockItem(id);
        return u"تم الحذف"_s;
    });
}

} // namespace vamlor::models
