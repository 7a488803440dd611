/*
 * Keeps a pharmacy's compounding formulas, prices batches made from them, and turns a batch into
 * stock. A preview reads the formula and the stock on hand and writes nothing. Production runs
 * that same preview, refuses if the result will not do, then takes the ingredients from stock,
 * adds the product as a new stock item, logs the movement and records the batch, all inside one
 * operation. Batch records carry their own copies of names and costs, and the monthly figures are
 * computed from those copies.
 */
#include "acc/accounting_db.h"
#include "acc/record_helpers.h"

#include "core/js/js_dates.h"
#include "core/js/js_values.h"

#include <QDateTime>
#include <QHash>

#include <algorithm>
#include <cmath>

namespace vamlor::acc {

using namespace Qt::StringLiterals;

namespace {

using namespace records;

// A need that overshoots what is on hand by less than this is floating-point
// noise, not a shortage.
constexpr double kTolerance = 1e-9;
constexpr double kDayMs = 86400000.0;

// Zero and empty text count as present here, which is what lets a caller override a formula's cost
// with 0.
bool absentOrNull(const js::Value &v)
{
    return v.isUndefined() || v.isNull();
}

// The local calendar date `days` after the instant: whole days are counted on
// the local calendar, so a clock change in between does not move the date.
QString localDateAfter(qint64 nowMs, double days)
{
    // Days may be fractional: 1.5 days is 129600000 ms, split below into 1 whole day and a rest of
    // 43200000 ms.
    const double totalMs = std::round(days * kDayMs);
    // Converting NaN or infinity to an integer is undefined, so such a shelf life gives an empty
    // date instead.
    if (!std::isfinite(totalMs))
        return QString();
    const qint64 total = qint64(totalMs);
    const qint64 wholeDays = total / qint64(kDayMs);
    const qint64 rest = total % qint64(kDayMs);
    const QDateTime then = QDateTime::fromMSecsSinceEpoch(nowMs).addDays(wholeDays).addMSecs(rest);
    if (!then.isValid())
        return QString();
    return js::dateISO(js::Value(then.toMSecsSinceEpoch()));
}

// A multiplier that reads as 0 means one plain batch; any other number, such as 2.5, is used as it
// is.
double multiplierOf(const js::Value &multiplier)
{
    const double m = js::pf(multiplier);
    return m == 0 ? 1 : m;
}

} // namespace

// Scans the pharmacy's own list and returns a copy of the first match, so changing the result does
// not change the stored formula.
std::optional<AccountingDB::Record> PreparationsBook::getFormula(const Value &pharmacyId, const Value &id) const
{
    for (const Value &v : getFormulas(pharmacyId)) {
        const Record f = v.toMap();
        if (f.value("id"_L1) == id)
            return f;
    }
    return std::nullopt;
}

// Any id the caller set is replaced by a new one. The returned record holds the new id and the
// filled-in defaults, so callers should go on with it and not with what they passed in.
AccountingDB::Record PreparationsBook::addFormula(Record formula)
{
    Operation op(self());
    formula.insert("id"_L1, newId(u"pf"_s));
    const Value active = formula.value("active"_L1);
    // Only an explicit false makes a formula inactive; a missing or null value becomes true. The
    // count in preparationStats uses the same test.
    formula.insert("active"_L1, !(active.isFalse()));
    if (absentOrNull(formula.value("ingredients"_L1)))
        formula.insert("ingredients"_L1, List());
    if (!js::truthy(formula.value("createdAt"_L1)) || formula.value("createdAt"_L1).isUndefined())
        formula.insert("createdAt"_L1, iso());
    accPrepend(kFormulas(), cloneRecord(formula));
    return formula;
}

// The patch is handed on as given: the defaults that addFormula fills in are not applied here.
void PreparationsBook::updateFormula(const Value &id, const Record &patch)
{
    patchById(self(), kFormulas(), id, patch);
}

// Batches already made are left alone; they hold the formula's name and form themselves and stay
// readable without it.
void PreparationsBook::deleteFormula(const Value &id)
{
    Operation op(self());
    accRemove(kFormulas(), id);
}

// Returns nothing only when the formula is not found; a shortage is reported through the flags
// instead. With ingredients at 100, labor 20 and overhead 10 percent, the total is 100 + 20 + 10 =
// 130. A yield of 50 makes the unit cost 2.6, and a 50 percent markup makes the suggested price
// 195.
std::optional<AccountingDB::Record> PreparationsBook::previewBatchCost(const Value &pharmacyId, const Value &formulaId,
                                                                   const Value &multiplier,
                                                                   const Record &overrides) const
{
    const auto formula = getFormula(pharmacyId, formulaId);
    if (!formula)
        return std::nullopt;
    const double m = multiplierOf(multiplier);
    // The two keys are separate because the markup goes by one name in the overrides and another
    // in the formula.
    auto chosen = [&](QLatin1StringView overrideKey, QLatin1StringView formulaKey) {
        const Value o = overrides.value(overrideKey);
        return js::pf(absentOrNull(o) ? formula->value(formulaKey) : o);
    };

    // Two lines may draw on the same stock item; each is judged against what
    // the item has left after the lines before it, so that a batch the preview
    // accepts can be taken from stock in full.
    QHash<QString, double> drawn;
    List lines;
    double ingredientsCost = 0;
    bool allSufficient = true;
    const Value ingredients = formula->value("ingredients"_L1);
    const List list = ingredients.isArray() ? ingredients.toArray() : List();
    for (const Value &iv : list) {
        const Record ing = iv.toMap();
        const auto item = ownRecord(self(), kStock(), pharmacyId, ing.value("stockId"_L1));
        const double needed = js::pf(ing.value("qtyPerBatch"_L1)) * m;
        const double available = item ? AccountingDB::looseAvailableUnits(*item) : 0;
        bool sufficient = false;
        if (item) {
            // With 10 on hand and two lines of 6 from one item, the sum is 6 at the first line,
            // which passes, and 12 at the second, which fails although 6 alone would fit.
            double &sum = drawn[js::jsStr(item->value("id"_L1))];
            // A negative need adds nothing, so it cannot make room for the lines after it.
            sum += std::max(needed, 0.0);
            sufficient = needed <= available + kTolerance && sum <= available + kTolerance;
        }
        // An ingredient whose stock item is not found costs 0, so the totals leave it out; its
        // line is marked insufficient.
        const double lineCost = item ? AccountingDB::looseCost(*item) * needed : 0;
        ingredientsCost += lineCost;
        allSufficient = allSufficient && sufficient;

        Record line;
        line.insert("stockId"_L1, ing.value("stockId"_L1));
        line.insert("name"_L1, ing.value("name"_L1));
        line.insert("unit"_L1, ing.value("unit"_L1));
        line.insert("needed"_L1, jn(needed));
        // This is the item's whole holding, not what earlier lines left of it, so a line can show
        // more available than needed and still be insufficient.
        line.insert("available"_L1, jn(available));
        line.insert("sufficient"_L1, sufficient);
        line.insert("lineCost"_L1, jn(lineCost));
        lines.append(line);
    }

    const double laborCost = chosen("laborCost"_L1, "laborCost"_L1);
    // Overhead is a percentage of the ingredients alone; labor is not part of its base.
    const double overheadCost = chosen("overheadPct"_L1, "overheadPct"_L1) * ingredientsCost / 100;
    const double totalCost = ingredientsCost + laborCost + overheadCost;
    const double producedQty = js::pf(formula->value("yieldQty"_L1)) * m;
    // A yield of zero or less gives a unit cost of 0 rather than a division by zero, and the
    // suggested price then comes to 0 as well.
    const double unitCost = producedQty > 0 ? totalCost / producedQty : 0;
    const double markup = chosen("markupPct"_L1, "suggestedMarkupPct"_L1);
    // The price is for the whole batch, since produceBatch stocks the batch as a single pack.
    const double suggestedPackPrice = unitCost * (markup / 100 + 1) * producedQty;

    Record preview;
    preview.insert("lines"_L1, lines);
    preview.insert("ingredientsCost"_L1, jn(ingredientsCost));
    preview.insert("laborCost"_L1, jn(laborCost));
    preview.insert("overheadCost"_L1, jn(overheadCost));
    preview.insert("totalCost"_L1, jn(totalCost));
    preview.insert("producedQty"_L1, jn(producedQty));
    preview.insert("unitCost"_L1, jn(unitCost));
    preview.insert("suggestedPackPrice"_L1, jn(suggestedPackPrice));
    // The loop leaves allSufficient true when there are no ingredients, so the empty case is ruled
    // out here, and produceBatch refuses such a formula.
    preview.insert("allSufficient"_L1, !lines.isEmpty() && allSufficient);
    return preview;
}

// Every refusal returned here comes before the first write. From the deductions on, a failed stock
// call goes through valueOrRollBack, because by then there may be changes to undo.
OpResult<AccountingDB::Record> PreparationsBook::produceBatch(const Value &pharmacyId, const Value &formulaId,
                                                          const Record &options)
{
    Operation op(self());
    const auto formula = getFormula(pharmacyId, formulaId);
    if (!formula)
        return OpResult<Record>::refused(u"التركيبة غير موجودة"_s);
    // The options double as the overrides, so laborCost, overheadPct and markupPct given for this
    // batch shape its recorded costs.
    const auto preview = previewBatchCost(pharmacyId, formulaId, options.value("multiplier"_L1), options);
    if (!preview)
        return OpResult<Record>::refused(u"تعذّر حساب التركيبة"_s);
    if (!preview->value("allSufficient"_L1).isTrue())
        return OpResult<Record>::refused(u"المواد الأولية غير كافية لتحضير هذه الدفعة"_s);
    const double producedQty = js::pf(preview->value("producedQty"_L1));
    // Written as a negated comparison so that NaN is refused too.
    if (!(producedQty > 0))
        return OpResult<Record>::refused(u"كمية الناتج يجب أن تكون أكبر من صفر"_s);
    // A price that reads as no number (a sign or an exponent letter alone)
    // is no price: the suggested one is taken, as for an empty text. An
    // infinite one cannot be stored as a number and is refused.
    const double typedPrice = js::parseFloatJs(options.value("sellPrice"_L1));
    if (std::isinf(typedPrice))
        return OpResult<Record>::refused(u"سعر بيع الدفعة ليس رقمًا صالحًا"_s);

    const QString formulaName = js::jsStr(formula->value("name"_L1));
    const List lines = preview->value("lines"_L1).toArray();

    // The preview accepted every line against what its item holds; a need
    // that overshoots by less than the tolerance takes what is there.
    QHash<QString, double> left;
    const QString reason = u"تحضير صيدلاني: "_s + formulaName;
    for (const Value &lv : lines) {
        const Record line = lv.toMap();
        const double needed = js::pf(line.value("needed"_L1));
        if (!(needed > 0))
            continue;
        const Value stockId = line.value("stockId"_L1);
        const QString idText = js::jsStr(stockId);
        // The holding is read once, before the item's first deduction, and counted down here. With
        // 10 on hand and needs of 4 and 6, left goes 10, 6, 0.
        if (!left.contains(idText)) {
            const auto item = ownRecord(self(), kStock(), pharmacyId, stockId);
            left.insert(idText, item ? AccountingDB::looseAvailableUnits(*item) : 0);
        }
        // A need of 0.30000000000000004 against 0.3 on hand passed the preview by tolerance;
        // asking for the smaller figure keeps the deduction within the holding.
        const double units = std::min(needed, left.value(idText));
        left[idText] -= units;
        valueOrRollBack(self().deductLooseUnits(pharmacyId, stockId, reason, jn(units)));
    }

    // Taken after all the refusals, so a refused batch asks for no number.
    const QString batchNo = self().nextPrepBatchNumber(pharmacyId);
    // One clock reading serves the batch time, the production date and the expiry, so they cannot
    // fall on different sides of midnight.
    const qint64 now = nowMs();
    const QString nowIso = js::toIsoJs(QDateTime::fromMSecsSinceEpoch(now, Qt::UTC));
    // A shelf life that reads as 0 is taken as 365 days.
    double shelf = js::pf(formula->value("shelfLifeDays"_L1));
    if (shelf == 0)
        shelf = 365;
    // Dates on the label are the pharmacy's own calendar dates.
    const Value expiryOption = options.value("expiryDate"_L1);
    const Value expiryDate = js::truthy(expiryOption) && !expiryOption.isUndefined()
                                 ? expiryOption
                                 : Value(localDateAfter(now, shelf));
    const QString productionDate = js::dateISO(Value(now));

    const Value patientName = orText(options.value("patientName"_L1));
    QString itemName = formulaName + u" (دفعة "_s + batchNo + u')';
    if (js::truthy(patientName))
        itemName += u" — "_s + js::jsStr(patientName);
    // A typed price of 0 is a real price and is kept; only NaN falls back to the suggestion.
    const double salePrice =
        std::isnan(typedPrice) ? js::pf(preview->value("suggestedPackPrice"_L1)) : typedPrice;

    Record product;
    product.insert("pharmacyId"_L1, pharmacyId);
    product.insert("name"_L1, itemName);
    product.insert("barcode"_L1, QString());
    product.insert("category"_L1, u"تحضيرات صيدلانية"_s);
    // The batch is one pack holding all produced units: a yield of 50 with multiplier 2 becomes 1
    // pack of 100. Cost and sale price are therefore those of the whole batch.
    product.insert("qty"_L1, 1);
    product.insert("unitsPerPack"_L1, jn(producedQty));
    product.insert("looseQty"_L1, 0);
    product.insert("unitCostPrice"_L1, jn(preview->value("totalCost"_L1)));
    product.insert("unitSalePrice"_L1, jn(salePrice));
    product.insert("expiryDate"_L1, expiryDate);
    product.insert("productionDate"_L1, productionDate);
    product.insert("reorderLevel"_L1, 0);
    product.insert("batchNo"_L1, batchNo);
    product.insert("reservedQty"_L1, 0);
    // The record that comes back replaces the draft, and the movement and the batch take the
    // item's id from it.
    product = valueOrRollBack(self().addStockItem(product));

    Record movement;
    movement.insert("stockId"_L1, product.value("id"_L1));
    movement.insert("itemName"_L1, product.value("name"_L1));
    movement.insert("type"_L1, u"in"_s);
    // Movements count produced units, not the single pack.
    movement.insert("qty"_L1, jn(producedQty));
    const QString movementReason = u"تحضير صيدلاني — دفعة "_s + batchNo + u" ("_s + formulaName + u')';
    movement.insert("reason"_L1, movementReason);
    self().logMovement(pharmacyId, movement);

    List used;
    for (const Value &lv : lines) {
        const Record line = lv.toMap();
        Record u;
        u.insert("stockId"_L1, line.value("stockId"_L1));
        u.insert("name"_L1, line.value("name"_L1));
        // This is the calculated need, which can exceed the deducted amount by less than the
        // tolerance.
        u.insert("qtyUsed"_L1, line.value("needed"_L1));
        u.insert("unit"_L1, line.value("unit"_L1));
        u.insert("lineCost"_L1, line.value("lineCost"_L1));
        used.append(u);
    }

    Record batch;
    batch.insert("id"_L1, newId(u"pb"_s));
    batch.insert("pharmacyId"_L1, pharmacyId);
    batch.insert("formulaId"_L1, formula->value("id"_L1));
    batch.insert("formulaName"_L1, formula->value("name"_L1));
    batch.insert("formulaForm"_L1, orText(formula->value("form"_L1)));
    batch.insert("batchNo"_L1, batchNo);
    batch.insert("date"_L1, nowIso);
    batch.insert("multiplier"_L1, jn(multiplierOf(options.value("multiplier"_L1))));
    batch.insert("producedQty"_L1, jn(producedQty));
    batch.insert("producedUnit"_L1, orText(formula->value("yieldUnit"_L1)));
    batch.insert("ingredientsUsed"_L1, used);
    // Copied from the preview, so later changes to the formula or to stock prices leave this
    // batch's costs as they were.
    for (const auto key : {"ingredientsCost"_L1, "laborCost"_L1, "overheadCost"_L1, "totalCost"_L1, "unitCost"_L1})
        batch.insert(key, jn(preview->value(key)));
    batch.insert("salePrice"_L1, jn(product.value("unitSalePrice"_L1)));
    batch.insert("expiryDate"_L1, expiryDate);
    for (const auto key : {"preparedBy"_L1, "patientName"_L1, "doctorName"_L1, "prescriptionNote"_L1})
        batch.insert(key, orText(options.value(key)));
    batch.insert("stockItemId"_L1, product.value("id"_L1));
    batch.insert("notes"_L1, orText(options.value("notes"_L1)));
    // Put at the front: preparationStats relies on the newest batch coming first.
    accPrepend(kBatches(), batch);
    return OpResult<Record>::ok(batch);
}

AccountingDB::List PreparationsBook::getBatches(const Value &pharmacyId) const
{
    return recordsOf(kBatches(), pharmacyId);
}

// The batch count and cost cover the current local month, while the top formula is chosen from all
// batches, including those whose date cannot be read.
AccountingDB::Record PreparationsBook::preparationStats(const Value &pharmacyId) const
{
    const List batches = getBatches(pharmacyId);
    const QDate today = QDateTime::fromMSecsSinceEpoch(nowMs()).date();

    int batchCountMonth = 0;
    double costMonth = 0;
    QHash<QString, int> uses;
    QStringList firstSeen; // names in order of first appearance, newest batch first
    for (const Value &v : batches) {
        const Record b = v.toMap();
        if (const auto d = js::jsDate(b.value("date"_L1))) {
            // Dates are stored in UTC but months are local: 23:30 UTC on 31 January is 1 February
            // in a zone three hours ahead.
            const QDate day = d->toLocalTime().date();
            if (day.year() == today.year() && day.month() == today.month()) {
                ++batchCountMonth;
                costMonth += js::pf(b.value("totalCost"_L1));
            }
        }
        const QString name = js::jsStr(b.value("formulaName"_L1));
        if (!uses.contains(name))
            firstSeen.append(name);
        ++uses[name];
    }
    Value top = Value(nullptr);
    int best = 0;
    // Walks the names in list order because a QHash has no stable one. The strict comparison lets
    // the first name win a tie, that is, the formula used most recently. Without batches the
    // result stays null.
    for (const QString &name : firstSeen) {
        if (uses.value(name) > best) {
            best = uses.value(name);
            top = name;
        }
    }

    int formulaCount = 0;
    for (const Value &v : getFormulas(pharmacyId))
        if (!v.toMap().value("active"_L1).isFalse())
            ++formulaCount;

    Record stats;
    stats.insert("formulaCount"_L1, formulaCount);
    stats.insert("batchCountMonth"_L1, batchCountMonth);
    stats.insert("costMonth"_L1, jn(costMonth));
    stats.insert("topFormula"_L1, top);
    return stats;
}

} // namespace vamlor::acc
