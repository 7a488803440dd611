#include "models/preparations/formula_form.h"

#include "acc/accounting_db.h"
#include "core/js/js_values.h"
#include "models/kit/number_reader.h"


namespace vamlor::models {

namespace {

QString numberText(const js::Value &v, const QString &fallback)
{
    return js::present(v) ? js::jsStr(v) : fallback;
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
    if (!formula) {
        f.form = forms().first();
        f.shelf = QStringLiteral("180");
        f.labor = QStringLiteral("0");
        f.overhead = QStringLiteral("0");
        f.markup = QStringLiteral("30");
        f.addRow();
        return f;
    }
    const js::Record &r = *formula;
    f.id = r.value(QStringLiteral("id"));
    f.name = js::escStr(r.value(QStringLiteral("name")));
    const js::Value form = r.value(QStringLiteral("form"));
    f.form = form.isString() && forms().contains(form.toString()) ? form.toString() : forms().first();
    f.yieldQty = js::escStr(r.value(QStringLiteral("yieldQty")));
    f.yieldUnit = js::escStr(r.value(QStringLiteral("yieldUnit")));
    f.shelf = js::escStr(r.value(QStringLiteral("shelfLifeDays")));
    f.instructions = js::escStr(r.value(QStringLiteral("instructions")));
    f.labor = numberText(r.value(QStringLiteral("laborCost")), QStringLiteral("0"));
    f.overhead = numberText(r.value(QStringLiteral("overheadPct")), QStringLiteral("0"));
    // A deliberate 0 % markup is a value, not a gap.
    const js::Value markup = r.value(QStringLiteral("suggestedMarkupPct"));
    f.markup = markup.isUndefined() || markup.isNull() ? QStringLiteral("30") : js::jsStr(markup);
    f.notes = js::escStr(r.value(QStringLiteral("notes")));
    const js::Value ings = r.value(QStringLiteral("ingredients"));
    if (ings.isArray()) {
        for (const js::Value &v : ings.toArray()) {
            const js::Record ing = v.toMap();
            IngredientRow row;
            row.name = js::escStr(ing.value(QStringLiteral("name")));
            const js::Value qty = ing.value(QStringLiteral("qtyPerBatch"));
            row.qty = js::present(qty) ? js::jsStr(qty) : QString();
            row.unit = js::escStr(ing.value(QStringLiteral("unit")));
            const js::Value stockId = ing.value(QStringLiteral("stockId"));
            if (js::present(stockId))
                row.stockId = stockId;
            f.rows.append(row);
        }
    }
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
    rows[index].stockId = js::Value();
}

void FormulaForm::pickRow(int index, const js::Record &stockItem)
{
    if (index < 0 || index >= rows.size())
        return;
    rows[index].stockId = stockItem.value(QStringLiteral("id"));
    rows[index].name = js::jsStr(stockItem.value(QStringLiteral("name")));
}

FormulaForm::SaveResult FormulaForm::save(const js::Value &pharmacyId) const
{
    using acc::AccountingDB;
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
    bool finite = typedYield && shelfDays && laborCost && overheadPct && markupPct;
    for (const IngredientRow &row : rows)
        finite = finite && NumberReader::leading(row.qty);
    if (!finite) {
        out.refusal = NumberReader::notANumberMessage();
        return out;
    }
    const double yield = *typedYield;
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
        if (n.isEmpty() && row.qty.trimmed().isEmpty() && u.isEmpty() && !row.picked())
            continue;
        if (n.isEmpty() || !(q > 0) || !row.picked()) {
            out.badRows.append(i);
            continue;
        }
        js::Record ing;
        ing.insert(QStringLiteral("stockId"), row.stockId);
        ing.insert(QStringLiteral("name"), n);
        ing.insert(QStringLiteral("qtyPerBatch"), AccountingDB::jn(q));
        ing.insert(QStringLiteral("unit"), u);
        ingredients.append(ing);
    }
    if (!out.badRows.isEmpty()) {
        QStringList numbers;
        for (int i : out.badRows)
            numbers << QString::number(i + 1);
        out.refusal = QStringLiteral("مكوّنات غير مكتملة (السطر ") + numbers.join(QStringLiteral("، "))
                      + QStringLiteral("): اختر المادة من قائمة المخزون وأدخل كمية أكبر من صفر");
        return out;
    }
    if (ingredients.isEmpty()) {
        out.refusal = QStringLiteral("أضف مكوّنًا واحدًا على الأقل مُختارًا فعليًا من قائمة المخزون");
        return out;
    }
    js::Record r;
    r.insert(QStringLiteral("pharmacyId"), pharmacyId);
    r.insert(QStringLiteral("name"), trimmedName);
    r.insert(QStringLiteral("form"), form);
    r.insert(QStringLiteral("yieldQty"), AccountingDB::jn(yield));
    r.insert(QStringLiteral("yieldUnit"), yieldUnit.trimmed());
    r.insert(QStringLiteral("shelfLifeDays"), AccountingDB::jn(*shelfDays == 0 ? 180 : *shelfDays));
    r.insert(QStringLiteral("ingredients"), ingredients);
    r.insert(QStringLiteral("instructions"), instructions.trimmed());
    r.insert(QStringLiteral("laborCost"), AccountingDB::jn(*laborCost));
    r.insert(QStringLiteral("overheadPct"), AccountingDB::jn(*overheadPct));
    r.insert(QStringLiteral("suggestedMarkupPct"), AccountingDB::jn(*markupPct));
    r.insert(QStringLiteral("notes"), notes.trimmed());
    out.record = r;
    return out;
}

acc::OpResult<> FormulaForm::write(const js::Record &record) const
{
    return acc::refusingOnError([this, &record] {
        acc::AccountingDB &db = acc::AccountingDB::instance();
        if (isNew())
            db.addFormula(record);
        else
            db.updateFormula(id, record);
    });
}

} // namespace vamlor::models
