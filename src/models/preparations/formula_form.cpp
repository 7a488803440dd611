/*
 * Backs the formula dialog, from filling its fields to storing the result. fromFormula() turns a
 * stored record, or the defaults, into editable texts; the row methods keep each ingredient name
 * tied to its stock item; save() checks everything and builds a record without touching the books.
 * write() is the step that stores, and it expects the record of a save() that was not refused.
 * Whether it adds or updates depends only on the form's id.
 */
#include "models/preparations/formula_form.h"

#include "acc/preparations_book.h"
#include "acc/views/formula_view.h"
#include "acc/views/stock_item_view.h"
#include "core/js/js_values.h"
#include "models/kit/number_reader.h"


namespace vamlor::models {

using acc::FormulaIngredientView;
using acc::FormulaView;

namespace {

// Shows a missing cost as "0" instead of an empty box.
QString orZero(const QString &given)
{
    return given.isEmpty() ? QStringLiteral("0") : given;
}

} // namespace

bool FormulaForm::IngredientRow::picked() const
{
    return !stockId.isUndefined() && js::present(stockId);
}

const QStringList &FormulaForm::forms()
{
    static const QStringList list = {
        QStringLiteral("كريم"),  QStringLiteral("مرهم"),   QStringLiteral("جل"),
        QStringLiteral("محلول"), QStringLiteral("شراب"),   QStringLiteral("معلّق (سسبنسيون)"),
        QStringLiteral("كبسولات"), QStringLiteral("تحاميل"), QStringLiteral("بودرة (مسحوق)"),
        QStringLiteral("غسول"),  QStringLiteral("قطرة"),   QStringLiteral("أخرى")};
    return list;
}

FormulaForm FormulaForm::fromFormula(const std::optional<js::Record> &formula)
{
    FormulaForm f;
    // The id stays unset on this path, which is what makes isNew() true and write() add instead of
    // update.
    if (!formula) {
        f.form = forms().first();
        f.shelf = QStringLiteral("180");
        f.labor = QStringLiteral("0");
        f.overhead = QStringLiteral("0");
        f.markup = QStringLiteral("30");
        f.addRow();
        return f;
    }
    const FormulaView r(*formula);
    f.id = r.idValue();
    f.name = r.name();
    // A stored form that is not in the selector's list is shown as the first entry, and the next
    // save stores that entry.
    f.form = forms().contains(r.form()) ? r.form() : forms().first();
    f.yieldQty = r.yieldQtyText();
    f.yieldUnit = r.yieldUnit();
    f.shelf = r.shelfLifeDaysText();
    f.instructions = r.instructions();
    f.labor = orZero(r.laborCostText());
    f.overhead = orZero(r.overheadPctText());
    // A deliberate 0 % markup is a value, not a gap.
    f.markup = r.hasMarkupPct() ? r.markupPctText() : QStringLiteral("30");
    f.notes = r.notes();
    for (qsizetype i = 0; i < r.ingredientCount(); ++i) {
        const FormulaIngredientView ing = r.ingredient(i);
        IngredientRow row;
        row.name = ing.name();
        row.qty = ing.qtyPerBatchText();
        row.unit = ing.unit();
        // Without a stock id the row stays unpicked, so save() refuses it until an item is chosen
        // from stock.
        if (ing.hasStockId())
            row.stockId = ing.stockId();
        f.rows.append(row);
    }
    // The dialog opens with at least one row to type in, even for a formula stored without
    // ingredients.
    if (f.rows.isEmpty())
        f.addRow();
    return f;
}

void FormulaForm::removeRow(int index)
{
    if (index >= 0 && index < rows.size())
        rows.removeAt(index);
}

void FormulaForm::editRowName(int index, const QString &text)
{
    if (index < 0 || index >= rows.size())
        return;
    rows[index].name = text;
    // The id must go with the old name. If it stayed, the row would pass as picked and store the
    // new text against the former stock item.
    rows[index].stockId = js::Value();
}

// Takes only the id and the name from the stock item; quantity and unit stay as typed. The id is
// set together with the name, so picking also repairs a row that editRowName() had unlinked.
void FormulaForm::pickRow(int index, const js::Record &stockItem)
{
    if (index < 0 || index >= rows.size())
        return;
    const acc::StockItemView item(stockItem);
    rows[index].stockId = item.raw(acc::StockItemView::kId);
    rows[index].name = item.name();
}

FormulaForm::SaveResult FormulaForm::save(const js::Value &pharmacyId) const
{
    SaveResult out;
    const QString trimmedName = name.trimmed();
    if (trimmedName.isEmpty()) {
        out.refusal = QStringLiteral("اسم التركيبة مطلوب");
        return out;
    }
    // The numbers are read as parseFloat reads them (no number is 0); an
    // infinite one ("1e999") would be stored as null and is refused.
    const std::optional<double> typedYield = NumberReader::leading(yieldQty);
    const std::optional<double> shelfDays = NumberReader::leading(shelf);
    const std::optional<double> laborCost = NumberReader::leading(labor);
    const std::optional<double> overheadPct = NumberReader::leading(overhead);
    const std::optional<double> markupPct = NumberReader::leading(markup);
    // Each optional is tested for presence, not for value, so a 0 passes here. Empty fields read
    // as 0 as well, which lets blank rows through to the loop that skips them.
    bool finite = typedYield && shelfDays && laborCost && overheadPct && markupPct;
    for (const IngredientRow &row : rows)
        finite = finite && NumberReader::leading(row.qty);
    if (!finite) {
        out.refusal = NumberReader::notANumberMessage();
        return out;
    }
    const double yield = *typedYield;
    // An empty or wordy yield reads as 0 and is refused here too.
    if (!(yield > 0)) {
        out.refusal = QStringLiteral("الكمية الناتجة يجب أن تكون أكبر من صفر");
        return out;
    }
    js::List ingredients;
    for (int i = 0; i < rows.size(); ++i) {
        const IngredientRow &row = rows.at(i);
        const QString n = row.name.trimmed();
        const double q = NumberReader::leading(row.qty).value_or(0);
        const QString u = row.unit.trimmed();
        // All four parts must be missing for a row to be skipped. A row with nothing but a unit
        // counts as filled in and is reported below.
        if (n.isEmpty() && row.qty.trimmed().isEmpty() && u.isEmpty() && !row.picked())
            continue;
        // The negated comparison refuses 0 and negative quantities. A typed name and a quantity of
        // 5 still fail without a picked stock item.
        if (n.isEmpty() || !(q > 0) || !row.picked()) {
            out.badRows.append(i);
            continue;
        }
        js::Record ing;
        ing.insert(FormulaIngredientView::kStockId, row.stockId);
        ing.insert(FormulaIngredientView::kName, n);
        ing.insert(FormulaIngredientView::kQtyPerBatch, acc::jn(q));
        ing.insert(FormulaIngredientView::kUnit, u);
        ingredients.append(ing);
    }
    if (!out.badRows.isEmpty()) {
        QStringList numbers;
        // Indexes are 0-based but the message counts from 1: bad rows 0 and 2 are named as 1 and
        // 3.
        for (int i : out.badRows)
            numbers << QString::number(i + 1);
        out.refusal = QStringLiteral("مكوّنات غير مكتملة (السطر ") + numbers.join(QStringLiteral("، "))
                      + QStringLiteral("): اختر المادة من قائمة المخزون وأدخل كمية أكبر من صفر");
        return out;
    }
    // Reached with an empty list when every row was blank, since incomplete rows have already
    // returned above.
    if (ingredients.isEmpty()) {
        out.refusal = QStringLiteral("أضف مكوّنًا واحدًا على الأقل مُختارًا فعليًا من قائمة المخزون");
        return out;
    }
    // The form's id is left out of the record; write() passes it separately when it updates.
    js::Record r;
    r.insert(FormulaView::kPharmacyId, pharmacyId);
    r.insert(FormulaView::kName, trimmedName);
    r.insert(FormulaView::kForm, form);
    r.insert(FormulaView::kYieldQty, acc::jn(yield));
    r.insert(FormulaView::kYieldUnit, yieldUnit.trimmed());
    // A shelf life of 0, or a field with no number, is stored as 180 days, the same default a new
    // formula shows. Labor, overhead and markup keep their 0.
    r.insert(FormulaView::kShelfLifeDays, acc::jn(*shelfDays == 0 ? 180 : *shelfDays));
    r.insert(FormulaView::kIngredients, ingredients);
    r.insert(FormulaView::kInstructions, instructions.trimmed());
    r.insert(FormulaView::kLaborCost, acc::jn(*laborCost));
    r.insert(FormulaView::kOverheadPct, acc::jn(*overheadPct));
    r.insert(FormulaView::kSuggestedMarkupPct, acc::jn(*markupPct));
    r.insert(FormulaView::kNotes, notes.trimmed());
    out.record = r;
    return out;
}

acc::OpResult<> FormulaForm::write(const js::Record &record) const
{
    return acc::refusingOnError([this, &record] {
        acc::PreparationsBook &db = acc::preparationsBook();
        if (isNew())
            db.addFormula(record);
        else
            db.updateFormula(id, record);
    });
}

} // namespace vamlor::models
