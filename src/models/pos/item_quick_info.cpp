#include "models/pos/item_quick_info.h"

#include "acc/accounting_db.h"
#include "core/format/money.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"

#include <QUrl>

namespace vamlor::models {

using namespace Qt::StringLiterals;
using acc::AccountingDB;
using js::Record;
using js::Value;

namespace {

QString orDash(const Value &v)
{
    return js::present(v) ? js::jsStr(v) : u"—"_s;
}

std::optional<Record> stockItem(const Value &pharmacyId, const Value &stockId)
{
    for (const Value &v : AccountingDB::instance().getStock(pharmacyId))
        if (js::sameId(v.toMap().value("id"_L1), stockId))
            return v.toMap();
    return std::nullopt;
}

QString change(const Value &from, const Value &to, bool &rose)
{
    rose = js::nb(to) > js::nb(from);
    return js::fmt(from) + u" ← "_s + (rose ? u"▲"_s : u"▼"_s) + u' ' + js::fmt(to) + u" ل.س"_s;
}

} // namespace

std::optional<ItemQuickInfo::Card> ItemQuickInfo::card(const Value &pharmacyId, const Value &stockId)
{
    const std::optional<Record> item = stockItem(pharmacyId, stockId);
    if (!item)
        return std::nullopt;
    Card c;
    c.item = *item;
    c.title = js::jsStr(item->value("name"_L1).isString() ? item->value("name"_L1) : Value(QString()));
    c.barcode = js::present(item->value("barcode"_L1)) ? js::jsStr(item->value("barcode"_L1)) : QString();
    c.facts = {{u"الباركود"_s, QString()},
               {u"الشركة المصنّعة"_s, orDash(item->value("manufacturer"_L1))},
               {u"التركيز"_s, orDash(item->value("strength"_L1))},
               {u"الشكل الصيدلاني"_s, orDash(item->value("form"_L1))},
               {u"التصنيف"_s, orDash(item->value("category"_L1))},
               {u"سعر البيع"_s, format::money(item->value("unitSalePrice"_L1))},
               {u"المتوفر"_s, AccountingDB::jsNumStr(AccountingDB::availableQty(*item))}};
    c.flagged = js::present(item->value("needsReorder"_L1));
    c.reorderLabel = c.flagged ? u"✅ مُدرَج ضمن أصناف يجب طلبها — إزالة"_s : u"📋 إضافة إلى أصناف يجب طلبها"_s;
    return c;
}

std::optional<QString> ItemQuickInfo::toggleNeedsReorder(const Value &pharmacyId, const Value &stockId)
{
    const std::optional<Record> item = stockItem(pharmacyId, stockId);
    if (!item)
        return std::nullopt;
    const bool flag = !js::present(item->value("needsReorder"_L1));
    Record patch;
    patch.insert("needsReorder"_L1, flag);
    AccountingDB::instance().updateStockItem(item->value("id"_L1), patch);
    return flag ? u"أُضيف الصنف إلى قائمة أصناف يجب طلبها"_s : u"أُزيل الصنف من قائمة أصناف يجب طلبها"_s;
}

QString ItemQuickInfo::ledgerLocation(const QString &itemName)
{
    QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(itemName));
    encoded.replace(u"%20"_s, u"+"_s);
    return u"/app/item-ledger?item="_s + encoded;
}

QList<ItemQuickInfo::PriceEntry> ItemQuickInfo::priceHistory(const Record &item, bool hideCost)
{
    QList<PriceEntry> out;
    const Value history = item.value("priceHistory"_L1);
    if (!history.isArray())
        return out;
    const js::List list = history.toArray();
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
        if (!list.at(i).isMap())
            continue;
        const Record e = list.at(i).toMap();
        const Value costFrom = e.value("costFrom"_L1);
        const bool hasCost = !costFrom.isUndefined() && !costFrom.isNull();
        PriceEntry p;
        p.saleChanged = js::nb(e.value("from"_L1)) != js::nb(e.value("to"_L1));
        p.costShown = !hideCost && hasCost;
        if (!p.saleChanged && !p.costShown)
            continue;
        p.when = js::shortDate(e.value("date"_L1)) + u' ' + js::shortTime(e.value("date"_L1));
        p.reason = js::present(e.value("reason"_L1)) ? js::jsStr(e.value("reason"_L1)) : QString();
        if (p.saleChanged)
            p.saleText = change(e.value("from"_L1), e.value("to"_L1), p.saleRose);
        if (p.costShown) {
            bool rose = false;
            p.costText = change(costFrom, e.value("costTo"_L1), rose);
        }
        out.append(p);
    }
    return out;
}

QString ItemQuickInfo::lastPricedAt(const Record &item)
{
    if (js::present(item.value("priceUpdatedAt"_L1)))
        return js::jsStr(item.value("priceUpdatedAt"_L1));
    const Value history = item.value("priceHistory"_L1);
    if (history.isArray() && !history.toArray().isEmpty()) {
        const Value last = history.toArray().last();
        if (last.isMap() && js::present(last.toMap().value("date"_L1)))
            return js::jsStr(last.toMap().value("date"_L1));
    }
    return {};
}

} // namespace vamlor::models
