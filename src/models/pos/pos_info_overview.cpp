/*
 * Builds the rows of the item panel from two records: the cart line selected in the controller and
 * the stock item that line points to. Prices, VAT, quantities and the line's total are read from
 * the cart line, while the category, shelf, batch, expiry, manufacturer and last pricing come from
 * the stock item. The rows therefore still show what is being sold when the item is gone, with
 * dashes for its facts. Nothing is kept between calls, so the caller asks again after a change.
 */
#include "models/pos/pos_info_overview.h"

#include "acc/store_core.h"
#include "acc/views/pos_ticket_view.h"
#include "acc/views/price_change_view.h"
#include "acc/views/stock_item_view.h"
#include "core/format/money.h"
#include "core/js/js_dates.h"
#include "core/js/js_values.h"
#include "models/kit/kv_date_rules.h"
#include "models/pos/pos_controller.h"

namespace vamlor::models {

using namespace Qt::StringLiterals;
using js::Record;
using js::Value;

namespace {

using acc::CartLineView;
using acc::StockItemView;

// The last pricing of the item: its price history's newest entry, else the
// time its price was last set.
QString lastPriced(const StockItemView &item)
{
    const js::List history = item.priceHistory();
    if (!history.isEmpty()) {
        // The last entry counts as the newest, so the history has to be in time order. An entry
        // without a date falls through to the item's own price time.
        const acc::PriceChangeView last(history.last().toMap());
        if (last.hasDate())
            return js::jsStr(last.date());
    }
    const Value at = item.raw(StockItemView::kPriceUpdatedAt);
    return js::present(at) ? js::jsStr(at) : QString();
}

} // namespace

std::optional<Record> PosInfoOverview::selectedItem(const PosController &pos)
{
    const std::optional<Record> line = pos.selectedCartLine();
    if (!line)
        return std::nullopt;
    const auto item = acc::storeCore().findById(acc::CollectionKeys::kStock(), CartLineView(*line).stockIdValue());
    return item.value_or(Record());
}

QList<PosInfoOverview::Row> PosInfoOverview::rows(const PosController &pos, bool costHidden,
                                                  const QString &linkStatus, const QString &activeIngredient,
                                                  const QString &atcCode)
{
    QList<Row> out;
    const std::optional<Record> line = pos.selectedCartLine();
    // Without a line the rows are fixed texts: no stock is looked up, and the link status,
    // ingredient and ATC code passed in are ignored.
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
    // A line is known to be selected here, so an empty record means its item is gone.
    const StockItemView item(selectedItem(pos).value_or(Record()));
    const CartLineView view(*line);
    const double p = view.unitPrice();
    const double c = view.unitCost();
    out.append({Kind::MainPrice, u"سعر البيع للجمهور"_s, format::money(p), 0xFF2E7D32});
    // Profit and margin go together with the cost: next to the visible price, either one would
    // give the cost away.
    if (!costHidden) {
        out.append({Kind::MoneyValue, u"سعر الشراء"_s, format::money(c)});
        out.append({Kind::MoneyValue, u"الربح"_s, format::money(p - c)});
        // The margin is a share of the selling price, not of the cost: price 120 and cost 90 give
        // 30 / 120 = 25%. A price of zero shows 0 instead of dividing by it.
        out.append({Kind::Value, u"نسبة الربح"_s, js::toFixed(1, p > 0 ? (p - c) / p * 100 : 0) + u"%"_s});
    }
    out.append({Kind::Value, u"ض. القيمة المضافة"_s,
                acc::jsNumStr(view.vatPct()) + u"%"_s});
    const QString priced = lastPriced(item);
    out.append({Kind::Value, u"تاريخ آخر تسعير"_s, priced.isEmpty() ? u"—"_s : js::shortDate(Value(priced))});
    out.append({Kind::Value, u"الكمية في السلة"_s,
                acc::jsNumStr(view.qty()) + (view.isLoose() ? u" وحدة"_s : u" عبوة"_s)});
    out.append({Kind::Value, u"المخزون المتاح"_s, acc::jsNumStr(view.stock())});
    out.append({Kind::Rule, {}, {}});
    // The price of one unit after the line's percentage: 200 with 15% off gives 170.
    out.append({Kind::MoneyValue, u"سعر بعد الخصم"_s, format::money(p * (1 - view.discountPct() / 100))});
    out.append({Kind::MoneyValue, u"إجمالي السطر"_s, format::money(view.computedTotal())});
    out.append({Kind::Rule, {}, {}});
    out.append({Kind::Line, u"التصنيف الدوائي: "_s + js::orDash(Value(item.givenCategory())), {}});
    const QString shelf = item.givenShelfLocation();
    out.append({Kind::Line, u"📍 رف التخزين: "_s + js::orDash(Value(shelf)), {}, shelf.isEmpty() ? 0u : 0xFF00695Cu});
    out.append({Kind::Line, u"الباركود: "_s + js::orDash(Value(view.barcode())), {}});
    out.append({Kind::Line, u"رقم الدفعة: "_s + js::orDash(Value(item.givenBatchNo())), {}});
    // Written as the date fields write dates: a stored yyyy-mm-dd reads
    // backwards on the right-to-left line ("17-06-2028").
    const QString expiry = KvDateRules::display(item.givenExpiryDate());
    // When the date rules return nothing, the stored text is shown as it is, and a dash only when
    // that is empty too.
    out.append({Kind::Line, u"تاريخ الانتهاء: "_s + (expiry.isEmpty() ? js::orDash(Value(item.givenExpiryDate())) : expiry),
                {}});
    out.append({Kind::Line, u"الشركة المصنّعة: "_s + js::orDash(Value(item.givenManufacturer())), {}});
    out.append({Kind::Rule, {}, {}});
    const QString status = linkStatus.isEmpty() ? checkingLinkText() : linkStatus;
    // Only a status starting with the link sign keeps the default colour; the checking text has
    // none and is grey.
    out.append({Kind::Note, status, {}, status.startsWith(u"🔗"_s) ? 0u : 0xFF888888u});
    if (!activeIngredient.isEmpty())
        out.append({Kind::Line, u"المادة الفعّالة: "_s + activeIngredient, {}});
    if (!atcCode.isEmpty())
        out.append({Kind::Line, u"كود ATC: "_s + atcCode, {}});
    return out;
}

} // namespace vamlor::models
