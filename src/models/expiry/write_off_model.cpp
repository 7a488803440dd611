/*
 * Prepares and carries out the destruction of stock, for one item or a list, and saves a corrected
 * expiry date. The text helpers and estimates only read the item record handed to them, while
 * writeOff, bulkWriteOff and saveExpiry change the stock book. For one item, openSingle decides
 * whether there is anything to destroy, the dialog texts and lossEstimate follow what is typed,
 * and writeOff does the work. Failures come back as refusals that carry a message to show.
 */
#include "models/expiry/write_off_model.h"

#include "acc/stock_book.h"
#include "acc/views/stock_item_view.h"
#include "acc/views/write_off_view.h"
#include "core/format/money.h"
#include "core/js/arabic_digits.h"
#include "core/js/js_values.h"
#include "models/stock/stock_value.h"
#include "models/stock/stock_item_ops.h"
#include "models/kit/number_reader.h"

#include <cmath>

namespace vamlor::models {

using namespace Qt::StringLiterals;
using acc::StockItemView;

const QStringList &WriteOffModel::reasons()
{
    static const QStringList list{u"منتهي الصلاحية"_s, u"قارب الانتهاء وتعذّر تصريفه"_s, u"تلف في التخزين"_s,
                                  u"سحب من الشركة/الرقابة الدوائية"_s, u"أخرى"_s};
    return list;
}

// There are three outcomes: nullopt when the item isn't found, a refusal when it holds neither
// packs nor loose units, and otherwise the item itself.
std::optional<acc::OpResult<js::Record>> WriteOffModel::openSingle(const js::Value &pharmacyId, const js::Value &id)
{
    const std::optional<js::Record> item = StockItemOps::findItem(pharmacyId, id);
    if (!item)
        return std::nullopt;
    if (const StockItemView held(*item); !(held.qty() > 0) && !(held.looseQty() > 0))
        return acc::OpResult<js::Record>::refused(u"لا توجد كمية في المخزون لإتلافها"_s);
    return acc::OpResult<js::Record>::ok(*item);
}

bool WriteOffModel::hasLooseUnits(const js::Record &item)
{
    const StockItemView stock(item);
    // Loose units matter if a pack can be split, or if some are held even though the pack size
    // says otherwise.
    return stock.unitsPerPack() > 1 || stock.looseQty() > 0;
}

QString WriteOffModel::initialQtyText(const js::Record &item)
{
    return js::jsStr(acc::jn(StockItemView(item).qty()));
}

QString WriteOffModel::initialLooseText(const js::Record &item)
{
    return js::jsStr(acc::jn(StockItemView(item).looseQty()));
}

QString WriteOffModel::itemParagraph(const js::Record &item)
{
    const StockItemView stock(item);
    QString out = stock.name() + u"\nتاريخ الانتهاء: "_s + (stock.hasExpiry() ? stock.expiryDate() : u"—"_s)
                  + u" · الرصيد الحالي: "_s
                  + initialQtyText(item);
    if (hasLooseUnits(item))
        out += u" + "_s + initialLooseText(item) + u" وحدة فرط"_s;
    return out;
}

double WriteOffModel::lossEstimate(const QString &qtyText, const QString &looseText, const js::Record &item)
{
    // Keeps a typed amount between 0 and what is held, and counts unreadable text as 0, so the
    // estimate stays sensible while the user is typing. With 10 packs held at a cost of 500,
    // typing 12 gives 5000 and typing -3 gives 0. This limit belongs to the estimate only:
    // writeOff hands the typed numbers to the book as read.
    auto typed = [](const QString &text, double held) {
        const double v = js::numberJs(js::Value(js::latinDigits(text)));
        return std::isnan(v) || v < 0 ? 0.0 : std::min(v, std::max(0.0, held));
    };
    const StockItemView stock(item);
    return typed(qtyText, stock.qty()) * stock.costPrice() +
           typed(looseText, stock.looseQty()) * stock.looseCost();
}

QString WriteOffModel::writeOffNote()
{
    return u"تُخصَم الكمية من المخزون وتُسجَّل حركة خروج، ويُرحَّل قيد يومية يحمّل التكلفة على \"تسويات المخزون\"."_s;
}

acc::OpResult<QString> WriteOffModel::writeOff(const js::Value &pharmacyId, const js::Record &item,
                                               const QString &qtyText, const QString &looseText,
                                               const QString &reason)
{
    using Result = acc::OpResult<QString>;
    const std::optional<double> qty = NumberReader::read(qtyText, 0);
    const std::optional<double> loose = NumberReader::read(looseText, 0);
    // Both texts are checked before the book is called, so a bad loose amount can't leave the
    // packs already written off.
    if (!qty || !loose)
        return Result::refused(NumberReader::notANumberMessage());
    const auto done = acc::refusingOnError([&] {
        return acc::stockBook().writeOffStock(pharmacyId, StockItemView(item).raw(StockItemView::kId), acc::jn(*qty),
                                                      reason, acc::jn(*loose));
    });
    if (!done)
        return Result::refusalOf(done);
    // The message is built from the quantities and amount the book reports, not from what was
    // typed.
    const acc::WriteOffView r(done.value());
    // Packs as before; loose units named as such.
    QString taken = js::jsStr(r.qtyValue());
    if (js::nb(r.looseQtyValue()) > 0) {
        const QString units = js::jsStr(r.looseQtyValue()) + u" وحدة فرط"_s;
        // 2 packs and 5 loose units name both, 0 packs and 5 loose units name only the loose ones,
        // and packs alone stay a bare number.
        taken = js::nb(r.qtyValue()) > 0 ? taken + u" عبوة و"_s + units : units;
    }
    return Result::ok(u"تم إتلاف "_s + taken + u" من \""_s + StockItemView(item).name() + u"\" — خسارة "_s +
                      format::money(r.amountValue()));
}

double WriteOffModel::bulkTotal(const js::List &records)
{
    double total = 0;
    for (const js::Value &v : records) {
        const StockItemView item(v.toMap());
        // Values everything held, because bulkWriteOff takes each item's whole quantity.
        total += item.qty() * item.costPrice() + item.looseQty() * item.looseCost();
    }
    return total;
}

QString WriteOffModel::bulkCountText(qsizetype n)
{
    return u" "_s + QString::number(n) + u" صنف"_s + (n == 1 ? QString() : u"اً"_s);
}

QString WriteOffModel::bulkLine(const js::Record &item)
{
    const StockItemView stock(item);
    const QString qty = stock.givenQty();
    QString out = (qty.isEmpty() ? u"0"_s : qty) + u" × "_s + js::toFixed(2, stock.costPriceLeading());
    if (stock.looseQty() > 0)
        out += u" + "_s + initialLooseText(item) + u" وحدة فرط"_s;
    return out + u" · ينتهي "_s + (stock.hasExpiry() ? stock.expiryDate() : u"—"_s);
}

acc::OpResult<QString> WriteOffModel::bulkWriteOff(const js::Value &pharmacyId, const js::List &records,
                                                   const QString &reason)
{
    int count = 0;
    double sum = 0;
    // Each item is written off by its own call. One that is refused is skipped and the earlier
    // ones stay written off, so the final count and sum cover the successes only. The whole action
    // is refused only when nothing succeeded.
    for (const js::Value &v : records) {
        const StockItemView item(v.toMap());
        // A quantity that isn't a finite number is sent as 0.
        auto held = [](double v) { return std::isfinite(v) ? v : 0.0; };
        const auto done = acc::refusingOnError([&] {
            return acc::stockBook().writeOffStock(pharmacyId, item.raw(StockItemView::kId),
                                                          acc::jn(held(item.qty())), reason,
                                                          acc::jn(held(item.looseQty())));
        });
        if (!done)
            continue;
        ++count;
        const double amount = js::numberJs(acc::WriteOffView(done.value()).amountValue());
        // A single NaN amount would turn the whole sum into NaN, so it adds 0 while the item still
        // counts.
        sum += std::isnan(amount) ? 0 : amount;
    }
    if (count == 0)
        return acc::OpResult<QString>::refused(u"لم يُتلَف أي صنف"_s);
    return acc::OpResult<QString>::ok(u"تم إتلاف "_s + QString::number(count) + u" صنف — خسارة "_s +
                                      format::money(js::Value(sum)));
}

acc::OpResult<QString> WriteOffModel::saveExpiry(const js::Value &pharmacyId, const js::Value &id,
                                                 const QString &date)
{
    if (date.isEmpty())
        return acc::OpResult<QString>::refused(u"اختر تاريخًا"_s);
    // updateStockItem below is given only the item's id, so this lookup is the step that ties the
    // change to the pharmacy.
    if (!StockItemOps::findItem(pharmacyId, id))
        return acc::OpResult<QString>::refused(StockItemOps::vanishedMessage());
    return acc::refusingOnError([&] {
        // The patch names only the expiry date, the one field this action means to change.
        js::Record patch;
        patch.insert(StockItemView::kExpiryDate, date);
        acc::stockBook().updateStockItem(id, patch);
        return u"تم تحديث تاريخ الانتهاء"_s;
    });
}

} // namespace vamlor::models
