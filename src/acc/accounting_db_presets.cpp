/*
 * Adds the built-in formula presets to a pharmacy, along with stock items for the raw materials
 * they need. The preset library is read from the resource on first use and shared from then on. An
 * import skips presets whose name the pharmacy already has, has a finder match or create each
 * material, and passes the finished formula to addFormula. Running it again therefore adds only
 * formulas whose names are no longer there.
 */
#include "acc/accounting_db.h"

#include "core/js/js_values.h"
#include "core/js/json.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include <stdexcept>

namespace vamlor::acc {

using namespace Qt::StringLiterals;

namespace {

// The built-in library ships as a resource of this library: 21 presets whose
// ingredients name one of its raw materials.
struct PresetLibrary
{
    js::List presets;
    QHash<QString, js::Record> materials; // by name
};

// The static is initialised once, even with several threads calling. If loading throws, it stays
// uninitialised and the next call tries again.
const PresetLibrary &presetLibrary()
{
    static const PresetLibrary library = [] {
        QFile file(u":/acc/formula_presets.json"_s);
        if (!file.open(QIODevice::ReadOnly))
            throw std::logic_error("formula presets resource missing");
        const js::JsonParseResult parsed = js::parseJson(QByteArrayView(file.readAll()));
        if (!parsed.ok() || !parsed.value.isMap())
            throw std::logic_error("formula presets resource unreadable");
        PresetLibrary lib;
        const js::Record root = parsed.value.toMap();
        for (const js::Value &m : root.value("materials"_L1).toArray())
            lib.materials.insert(m.toMap().value("name"_L1).toString(), m.toMap());
        lib.presets = root.value("presets"_L1).toArray();
        return lib;
    }();
    return library;
}

// Names that differ only in case or outer blanks give one key: " Zinc Oxide " and "zinc oxide"
// match.
QString nameKey(const js::Value &name)
{
    return js::jsStr(name).trimmed().toLower();
}

// Turns a missing, null or empty value into the number 0, so the stored formula always has its
// cost fields filled.
js::Value orZero(const js::Value &v)
{
    return js::truthy(v) && !v.isUndefined() ? v : js::Value(0);
}

// The pharmacy's stock item for a raw material during one import: found by
// name (letter case and surrounding blanks aside) or created, each material
// at most once per import.
class MaterialFinder
{
public:
    // Stock is read only here; items created later are added to the map by findOrCreateMaterial.
    // Where several items share a name, the first in the list is used.
    MaterialFinder(AccountingDB &db, const js::Value &pharmacyId) : db_(db), pharmacyId_(pharmacyId)
    {
        // One pass over the pharmacy's items: the first item of each name.
        for (const js::Value &v : db.getStock(pharmacyId)) {
            const QString key = nameKey(v.toMap().value("name"_L1));
            if (!byName_.contains(key))
                byName_.insert(key, v.toMap());
        }
    }

    // The flag is true only for the call that added the item, so the caller can count new
    // materials by it.
    struct Found
    {
        js::Record item;
        bool created = false;
    };

    // Looks in this import's own results first, then in the pharmacy's stock, and creates an item
    // only when both lack the name.
    Found findOrCreateMaterial(const js::Record &material)
    {
        const QString key = nameKey(material.value("name"_L1));
        // A material shared by two presets comes back from here the second time with created
        // false, and is counted once.
        if (memo_.contains(key))
            return {memo_.value(key), false};
        Found found;
        if (byName_.contains(key)) {
            found.item = byName_.value(key);
        } else {
            js::Record item;
            item.insert("pharmacyId"_L1, pharmacyId_);
            item.insert("name"_L1, material.value("name"_L1));
            item.insert("barcode"_L1, QString());
            item.insert("category"_L1, u"مواد أولية للتحضير"_s);
            // A new material starts with 3 packs on hand; at 500 units a pack that is 1500 units.
            item.insert("qty"_L1, 3);
            item.insert("unitsPerPack"_L1, material.value("unitsPerPack"_L1));
            item.insert("looseQty"_L1, 0);
            item.insert("unitCostPrice"_L1, material.value("unitCost"_L1));
            // The sale price is set equal to the cost, so the material carries no margin.
            item.insert("unitSalePrice"_L1, material.value("unitCost"_L1));
            item.insert("expiryDate"_L1, QString());
            item.insert("reorderLevel"_L1, 0);
            item.insert("reservedQty"_L1, 0);
            found.item = valueOrRollBack(db_.addStockItem(item));
            found.created = true;
            byName_.insert(key, found.item);
        }
        memo_.insert(key, found.item);
        return found;
    }

private:
    // Held by reference: the database must outlive the finder, which here lives only as long as
    // one import.
    AccountingDB &db_;
    js::Value pharmacyId_;
    QHash<QString, js::Record> byName_;
    QHash<QString, js::Record> memo_;
};

} // namespace

// New materials and formulas belong to one operation, opened before the stock and the formulas are
// read. The result tells how many of each were added and names the presets passed over.
AccountingDB::Record PreparationsBook::importBasicFormulaPresets(const Value &pharmacyId)
{
    Operation op(self());
    const PresetLibrary &library = presetLibrary();
    MaterialFinder finder(self(), pharmacyId);
    QSet<QString> existing;
    for (const Value &v : getFormulas(pharmacyId))
        existing.insert(nameKey(v.toMap().value("name"_L1)));

    int addedFormulas = 0;
    int addedMaterials = 0;
    List skipped;
    for (const Value &pv : library.presets) {
        const Record preset = pv.toMap();
        // Checked before the ingredients are looked at, so a skipped preset creates no stock
        // items.
        if (existing.contains(nameKey(preset.value("name"_L1)))) {
            skipped.append(preset.value("name"_L1));
            continue;
        }
        List ingredients;
        for (const Value &iv : preset.value("ingredients"_L1).toArray()) {
            const Record ing = iv.toMap();
            // The library is searched by the exact material name; the looser matching by nameKey
            // applies only to the pharmacy's stock.
            const auto found =
                finder.findOrCreateMaterial(library.materials.value(ing.value("material"_L1).toString()));
            if (found.created)
                ++addedMaterials;
            Record line;
            // Id and name come from the stock item, so the line shows the pharmacy's own spelling,
            // and previewBatchCost finds the item by this id.
            line.insert("stockId"_L1, found.item.value("id"_L1));
            line.insert("name"_L1, found.item.value("name"_L1));
            line.insert("qtyPerBatch"_L1, ing.value("qtyPerBatch"_L1));
            line.insert("unit"_L1, ing.value("unit"_L1));
            ingredients.append(line);
        }
        Record formula;
        formula.insert("pharmacyId"_L1, pharmacyId);
        for (const auto key : {"name"_L1, "form"_L1, "yieldQty"_L1, "yieldUnit"_L1, "shelfLifeDays"_L1})
            formula.insert(key, preset.value(key));
        const Value instructions = preset.value("instructions"_L1);
        formula.insert("instructions"_L1,
                       js::truthy(instructions) && !instructions.isUndefined() ? instructions : Value(QString()));
        formula.insert("ingredients"_L1, ingredients);
        for (const auto key : {"laborCost"_L1, "overheadPct"_L1, "suggestedMarkupPct"_L1})
            formula.insert(key, orZero(preset.value(key)));
        // addFormula supplies the id, the active flag and the creation time, which are not set
        // here.
        addFormula(formula);
        ++addedFormulas;
    }

    Record result;
    result.insert("addedFormulas"_L1, addedFormulas);
    result.insert("addedMaterials"_L1, addedMaterials);
    result.insert("skipped"_L1, skipped);
    return result;
}

} // namespace vamlor::acc
