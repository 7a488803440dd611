#include "models/pos/pos_info_overview.h"

#include "acc/accounting_db.h"
#include "core/format/money.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "models/pos/pos_controller.h"

namespace vamlor::models {

using namespace Qt::StringLiterals;
using acc::AccountingDB;
using js::Record;
using js::Value;

namespace {

QString orDash(const Value &v)
{
    const QString t = (v.isUndefined() || v.isNull() || !js::truthy(v)) ? QString() : js::jsStr(v);
    return t.isEmpty() ? u"—"_s : t;
}

// The last pricing of the item: its price history's newest entry, else the
// time its price was last set.
QString lastPriced(const Record &item)
{
    const Value history = item.value("priceHistory"_L1);
    if (history.isArray() && !history.toArray().isEmpty()) {
        const Record last = history.toArray().last().toMap();
        const Value at = last.value("date"_L1);
        if (js::truthy(at) && !at.isUndefined())
            return js::jsStr(at);
    }
    const Value at = item.value("priceUpdatedAt"_L1);
    return js::truthy(at) && !at.isUndefined() ? js::jsStr(at) : QString();
}

} // namespace

std::optional<Record> PosInfoOverview::selectedItem(const PosController &pos)
{
    const std::optional<Record> line = pos.selectedCartLine();
    if (!line)
        return std::nullopt;
    const auto item = AccountingDB::instance().findById(AccountingDB::kStock(), line->value("stockId"_L1));
    return item.value_or(Record());
}

QList<PosInfoOverview::Row> PosInfoOverview::rows(const PosController &pos, bool costHidden,
                                                  const QString &linkStatus, const QString &activeIngredient,
                                                  const QString &atcCode)
{
    QList<Row> out;
    const std::optional<Record> line = pos.selectedCartLine();
    if (!line) {
        out.append({Kind::MainPrice, u"سعر البيع للجمهور"_s, u"0.00 ل.س"_s, 0xFF2E7D32});
        if (!costHidden) {
            out.append({Kind::Value, u"سعر الشراء"_s, u"0.00 ل.س"_s});
            out.append({Kind::Value, u"الربح"_s, u"0.00 ل.س"_s});
            out.append({Kind::Value, u"نسبة الربح"_s, u"0%"_s});
        }
        out.append({Kind::Value, u"ض. القيمة المضافة"_s, u"15%"_s});
        out.append({Kind::Value, u"تاريخ آخر تسعير"_s, u"—"_s});
        out.append({Kind::Rule, {}, {}});
        for (const QString &label : {u"التصنيف الدوائي"_s, u"الشركة المصنّعة"_s, u"المادة الفعّالة"_s, u"كود ATC"_s})
            out.append({Kind::Line, label, {}});
        return out;
    }
    const Record item = selectedItem(pos).value_or(Record());
    const double p = js::nb(line->value("unitPrice"_L1));
    const double c = js::nb(line->value("unitCost"_L1));
    out.append({Kind::MainPrice, u"سعر البيع للجمهور"_s, format::money(p), 0xFF2E7D32});
    if (!costHidden) {
        out.append({Kind::MoneyValue, u"سعر الشراء"_s, format::money(c)});
        out.append({Kind::MoneyValue, u"الربح"_s, format::money(p - c)});
        out.append({Kind::Value, u"نسبة الربح"_s, js::toFixed(1, p > 0 ? (p - c) / p * 100 : 0) + u"%"_s});
    }
    out.append({Kind::Value, u"ض. القيمة المضافة"_s,
                AccountingDB::jsNumStr(js::nb(line->value("vatPct"_L1))) + u"%"_s});
    const QString priced = lastPriced(item);
    out.append({Kind::Value, u"تاريخ آخر تسعير"_s, priced.isEmpty() ? u"—"_s : js::shortDate(Value(priced))});
    const bool loose = js::escStr(line->value("unit"_L1)) == u"loose";
    out.append({Kind::Value, u"الكمية في السلة"_s,
                AccountingDB::jsNumStr(js::nb(line->value("qty"_L1))) + (loose ? u" وحدة"_s : u" عبوة"_s)});
    out.append({Kind::Value, u"المخزون المتاح"_s, AccountingDB::jsNumStr(js::nb(line->value("stock"_L1)))});
    out.append({Kind::Rule, {}, {}});
    out.append({Kind::MoneyValue, u"سعر بعد الخصم"_s,
                format::money(p * (1 - js::pf(line->value("discount"_L1)) / 100))});
    out.append({Kind::MoneyValue, u"إجمالي السطر"_s, format::money(js::pf(line->value("_total"_L1)))});
    out.append({Kind::Rule, {}, {}});
    out.append({Kind::Line, u"التصنيف الدوائي: "_s + orDash(item.value("category"_L1)), {}});
    const bool shelf = js::truthy(item.value("shelfLocation"_L1)) && !item.value("shelfLocation"_L1).isUndefined();
    out.append({Kind::Line, u"📍 رف التخزين: "_s + orDash(item.value("shelfLocation"_L1)), {}, shelf ? 0xFF00695Cu : 0u});
    out.append({Kind::Line, u"الباركود: "_s + orDash(line->value("barcode"_L1)), {}});
    out.append({Kind::Line, u"رقم الدفعة: "_s + orDash(item.value("batchNo"_L1)), {}});
    out.append({Kind::Line, u"تاريخ الانتهاء: "_s + orDash(item.value("expiryDate"_L1)), {}});
    out.append({Kind::Line, u"الشركة المصنّعة: "_s + orDash(item.value("manufacturer"_L1)), {}});
    out.append({Kind::Rule, {}, {}});
    const QString status = linkStatus.isEmpty() ? checkingLinkText() : linkStatus;
    out.append({Kind::Note, status, {}, status.startsWith(u"🔗"_s) ? 0u : 0xFF888888u});
    if (!activeIngredient.isEmpty())
        out.append({Kind::Line, u"المادة الفعّالة: "_s + activeIngredient, {}});
    if (!atcCode.isEmpty())
        out.append({Kind::Line, u"كود ATC: "_s + atcCode, {}});
    return out;
}

} // namespace vamlor::models
