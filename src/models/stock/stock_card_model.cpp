/*
 * Holds the editing state of one stock item card and turns it back into a stock record. The
 * constructor finds the item among the pharmacy's stock and spreads it into text fields, link
 * values, ingredients and a request form, which the page then edits directly. From there a record
 * takes one of two routes: save builds it from the typed fields, addFound builds it mostly from
 * the found catalogue material. Both end in write, which checks barcodes and then adds or updates
 * depending on whether id_ is set. Catalogue answers change the card through linkMaterial,
 * applyBarcodeAnswer and takeDrugResults; a caller takes a number from beginSearch before asking.
 */
#include "models/stock/stock_card_model.h"

#include "acc/stock_book.h"
#include "acc/store_core.h"
#include "acc/material_link.h"
#include "acc/views/catalogue_material_view.h"
#include "acc/views/category_tree_view.h"
#include "acc/views/stock_item_view.h"
#include "core/api/category_tree.h"
#include "core/js/js_values.h"
#include "models/kit/given_text.h"
#include "models/kit/number_reader.h"

#include <QRegularExpression>

#include <cmath>

namespace vamlor::models {

using namespace Qt::StringLiterals;
using acc::CatalogueMaterialView;
using acc::StockItemView;

namespace {

// Zero and false do not count as nothing here, which is what lets shownText keep a stored 0
// instead of replacing it with the default.
bool holdsNothing(const js::Value &v)
{
    return v.isUndefined() || v.isNull() || (v.isString() && v.toString().isEmpty());
}

QString trimmed(const QString &text)
{
    return js::jsTrim(text);
}

// Text of spaces only counts as empty too, so the request body carries null for it rather than a
// blank string.
js::Value textOrNull(const QString &text)
{
    const QString t = trimmed(text);
    return t.isEmpty() ? js::Value(nullptr) : js::Value(t);
}

// The card's number fields, named as the item's keys.
const QStringList &numberKeys()
{
    // buildRecord reads every key listed here as a number and looks the results up by the same
    // key, so a number field missing from this list would reach the record as an undefined value.
    static const QStringList keys{
        StockItemView::kReorderLevel,  StockItemView::kMaxLevel,     StockItemView::kUnitCostPrice,
        StockItemView::kUnitSalePrice, StockItemView::kUnitsPerPack, StockItemView::kLoosePriceOverride};
    return keys;
}

} // namespace

StockCardModel::StockCardModel(js::Value pharmacyId, std::optional<js::Value> id)
    : pid_(std::move(pharmacyId)), id_(std::move(id))
{
    // Without an id stored_ stays an empty record, and everything below reads from that. With an
    // id the whole stock of the pharmacy is scanned until the first match.
    if (id_) {
        bool found = false;
        for (const js::Value &v : acc::stockBook().getStock(pid_)) {
            if (StockItemView(v.toMap()).idValue() == *id_) {
                stored_ = v.toMap();
                found = true;
                break;
            }
        }
        // A card for an item that is gone would save nothing while saying
        // it did: it is not opened.
        if (!found)
            opening_ = Opening::Vanished;
    }
    const StockItemView item(stored_);
    // Vanished takes precedence: stored_ is empty in that case, so its drug flag says nothing
    // about the item that was asked for.
    if (opening_ != Opening::Vanished && item.isDrug())
        opening_ = Opening::IssueReport;
    // Runs after stored_ is filled, since shownText reads the values from it. It also runs for a
    // vanished item, whose fields then show the defaults.
    for (const QString &key : textKeys())
        fields.insert(key, shownText(stored_, isNew(), key));
    extraBarcodes = item.extraBarcodes();
    rxOnly = item.prescriptionOnly();
    // An absent link becomes an explicit null, the same value unlink sets, so buildRecord writes
    // unlinked cards in one form.
    linkedId = item.hasMaterialId() ? item.materialIdValue() : js::Value(nullptr);
    linkedType = item.hasMaterialType() ? item.materialTypeValue() : js::Value(nullptr);
    // addIngredient and removeIngredient change this list in place, so the card works on a clone
    // rather than on the stored item's list.
    ingredients = acc::clone(js::Value(item.atcIngredients())).toArray();
    request = {
        {u"name"_s, item.givenName()},
        {u"generic_name"_s, item.givenActiveIngredient()},
        {u"barcode"_s, item.givenBarcode()},
        {u"manufacturer"_s, item.givenManufacturer()},
        {u"strength"_s, item.givenStrength()},
        {u"form"_s, item.givenForm()},
        {u"image_url"_s, item.givenImageUrl()},
        {u"note"_s, QString()},
    };
}

QString StockCardModel::title() const
{
    return isNew() ? u"🪪 إضافة صنف جديد"_s : u"🪪 تعديل صنف"_s;
}

const QStringList &StockCardModel::textKeys()
{
    using V = StockItemView;
    // The constructor fills fields for these keys. A key added here is shown but not saved until
    // buildRecord inserts it too.
    static const QStringList keys{
        V::kName,          V::kBarcode,       V::kUnit,          V::kCategory,     V::kManufacturer,
        V::kActiveIngredient, V::kStrength,   V::kForm,          V::kUnitCostPrice, V::kUnitSalePrice,
        V::kUnitsPerPack,  V::kLoosePriceOverride, V::kLooseBarcode, V::kShelfLocation, V::kReorderLevel,
        V::kMaxLevel,      V::kImageUrl,
    };
    return keys;
}

// Keys without a case here, such as the name or the barcode, start as empty text.
QString StockCardModel::defaultText(const QString &key)
{
    if (key == u"unit")
        return u"قطعة"_s;
    if (key == u"reorderLevel")
        return u"10"_s;
    if (key == u"unitsPerPack")
        return u"1"_s;
    if (key == u"unitCostPrice" || key == u"unitSalePrice" || key == u"loosePriceOverride" || key == u"maxLevel")
        return u"0"_s;
    return {};
}

QString StockCardModel::shownText(const js::Record &stored, bool isNew, const QString &key)
{
    // Worked cases for an existing item: an absent reorderLevel shows "10", a stored 0 shows "0",
    // and a stored unitsPerPack of 0 or 0.5 shows "1".
    const js::Value v = stored.value(key);
    if (isNew || holdsNothing(v))
        return defaultText(key);
    // A stored 0 is the pharmacy's own value (a reorder level of 0 set in
    // the shelf dialog): it shows as 0 and is saved back as 0.
    if (v.isInteger() || v.isDouble()) {
        // Below 1 a pack holds one unit everywhere in the books; the card
        // says so rather than showing a count that is never used.
        if (key == u"unitsPerPack" && !(js::numberJs(v) >= 1))
            return u"1"_s;
        return js::jsStr(v);
    }
    // Numbers have returned by now, so this decides only for other kinds of value; one that does
    // not count as present, such as false, falls back to the default.
    return js::present(v) ? js::jsStr(v) : defaultText(key);
}

acc::OpResult<js::Record> StockCardModel::buildRecord() const
{
    using Result = acc::OpResult<js::Record>;
    QHash<QString, js::Value> numbers;
    // All numbers are read before the record is started, so the first unreadable field refuses the
    // whole save and no partial record comes out.
    for (const QString &key : numberKeys()) {
        const std::optional<double> n = NumberReader::read(fields.value(key), 0);
        if (!n)
            return Result::refused(NumberReader::notANumberMessage());
        numbers.insert(key, acc::jn(*n));
    }
    const double per = js::numberJs(numbers.value(QString(StockItemView::kUnitsPerPack)));
    const QString unit = trimmed(fields.value(QString(StockItemView::kUnit)));
    js::List barcodes;
    // Rows left blank on the card are dropped and the others trimmed; a barcode typed twice stays
    // twice.
    for (const QString &b : extraBarcodes)
        if (!trimmed(b).isEmpty())
            barcodes.append(trimmed(b));

    using V = StockItemView;
    auto field = [this](QLatin1StringView key) { return trimmed(fields.value(QString(key))); };
    // Holds no quantities and no pharmacy id. write adds those for a new item only, so an edit of
    // the card never carries stock figures.
    js::Record r;
    r.insert(V::kName, field(V::kName));
    r.insert(V::kBarcode, field(V::kBarcode));
    r.insert(V::kBarcodes, barcodes);
    r.insert(V::kUnit, unit.isEmpty() ? u"قطعة"_s : unit);
    for (QLatin1StringView key : {V::kCategory, V::kManufacturer, V::kStrength, V::kForm, V::kShelfLocation})
        r.insert(key, field(key));
    for (QLatin1StringView key : {V::kReorderLevel, V::kMaxLevel, V::kUnitCostPrice, V::kUnitSalePrice})
        r.insert(key, numbers.value(QString(key)));
    // Anything not above 1 is stored as 1, matching what shownText displays: a typed 0 or 0.5
    // becomes 1, while 12 stays 12.
    r.insert(V::kUnitsPerPack, per > 1 ? numbers.value(QString(V::kUnitsPerPack)) : js::Value(1));
    r.insert(V::kLoosePriceOverride, numbers.value(QString(V::kLoosePriceOverride)));
    r.insert(V::kLooseBarcode, field(V::kLooseBarcode));
    r.insert(V::kPrescriptionOnly, rxOnly);
    r.insert(V::kImageUrl, field(V::kImageUrl));
    r.insert(V::kMaterialId, linkedId);
    r.insert(V::kMaterialType, linkedType);
    r.insert(V::kActiveIngredient, field(V::kActiveIngredient));
    r.insert(V::kAtcIngredients, ingredients);
    return Result::ok(r);
}

QString StockCardModel::conflictMessage(const js::Record &other)
{
    return u"هذا الباركود مستخدَم أصلًا للصنف \""_s + StockItemView(other).name() + u"\""_s;
}

// Refusals come in a fixed order: the opening, the number fields, the missing name, then the
// barcode conflict inside write. Any opening other than Card stops here.
acc::OpResult<QString> StockCardModel::save()
{
    using Result = acc::OpResult<QString>;
    if (opening_ != Opening::Card)
        return Result::refused(u"هذا الصنف لم يعد موجودًا في المخزون"_s);
    const acc::OpResult<js::Record> built = buildRecord();
    if (!built)
        return Result::refusalOf(built);
    js::Record record = built.value();
    if (StockItemView(record).name().isEmpty())
        return Result::refused(u"الاسم مطلوب"_s);
    return write(record, u"تعديل كرت الصنف"_s,
                 u"تم إضافة الصنف — يظهر في قائمة الأصناف بعد أول حركة (شراء/بيع)، وحتى ذلك الحين من تصفية \"بلا حركة\""_s,
                 u"تم التحديث"_s);
}

// The record is taken by value because a new item gets extra keys before it is added. Whether this
// adds or updates depends on id_ alone, not on which caller built the record.
acc::OpResult<QString> StockCardModel::write(js::Record record, const QString &note, const QString &addedToast,
                                             const QString &updatedToast)
{
    using Result = acc::OpResult<QString>;
    acc::StockBook &db = acc::stockBook();
    // The card's own item is left out of the conflict check; otherwise saving an item with its
    // barcode unchanged would be refused by itself. A new card has no item to leave out and passes
    // null.
    const js::Value except = id_ ? *id_ : js::Value(nullptr);
    using V = StockItemView;
    const V item(record);
    if (const auto other = db.stockBarcodeConflict(pid_, item.raw(V::kBarcode), item.raw(V::kBarcodes), except))
        return Result::refused(conflictMessage(*other));
    if (isNew()) {
        record.insert(V::kPharmacyId, pid_);
        record.insert(V::kQty, 0);
        record.insert(V::kReservedQty, 0);
        record.insert(V::kLooseQty, 0);
        const acc::OpResult<js::Record> added = acc::refusingOnError([&] { return db.addStockItem(record); });
        if (!added)
            return Result::refusalOf(added);
        // From here on isNew() is false, so saving the same card again updates the item just added
        // instead of adding a second one.
        id_ = V(added.value()).idValue();
        return Result::ok(addedToast);
    }
    // The item was there when the card opened but may have been removed since, so it is looked up
    // again right before the update.
    if (!db.findById(acc::CollectionKeys::kStock(), *id_))
        return Result::refused(u"هذا الصنف لم يعد موجودًا في المخزون"_s);
    // The toast is returned after the update call, so an exception thrown by the update never
    // reaches the success text.
    return acc::refusingOnError([&] {
        db.updateStockItem(*id_, record, note);
        return updatedToast;
    });
}

bool StockCardModel::linkMaterial(const js::Record &material)
{
    const CatalogueMaterialView m(material);
    // A drug leaves the link and the fields untouched. It only becomes the found drug, which
    // addFound can write later.
    if (m.isDrug()) {
        drugMode = true;
        found = material;
        // A query already typed is kept. Otherwise the barcode is preferred and the name used when
        // there is none.
        if (drugQuery.isEmpty()) {
            const QString barcode = m.givenBarcode();
            drugQuery = barcode.isEmpty() ? m.name() : barcode;
        }
        return false;
    }
    linkedId = m.idValue();
    const QString type = m.givenType();
    linkedType = type.isEmpty() ? js::Value(nullptr) : m.typeValue();
    using V = StockItemView;
    // Text already on the card wins over the catalogue: a typed strength stays while a blank form
    // is filled. Spaces alone count as blank. With always set, the value is written even when it
    // is empty, as for the name; the other fields are then left as they are.
    auto fill = [&](QLatin1StringView field, const QString &value, bool always) {
        if (!trimmed(fields.value(QString(field))).isEmpty())
            return;
        if (always || !value.isEmpty())
            fields.insert(QString(field), value);
    };
    fill(V::kName, m.name(), true);
    fill(V::kManufacturer, m.givenManufacturer(), false);
    fill(V::kStrength, m.givenStrength(), false);
    fill(V::kForm, m.givenForm(), false);
    fill(V::kImageUrl, m.givenImageUrl(), false);
    return true;
}

// Id and type are cleared together, so buildRecord cannot write a type without its id.
void StockCardModel::unlink()
{
    linkedId = js::Value(nullptr);
    linkedType = js::Value(nullptr);
}

QString StockCardModel::unlinkToast()
{
    return u"تم إلغاء الربط بشجرة المواد — الحقول المعبَّأة تبقى كما هي وتُعامَل كصنف حر الآن"_s;
}

std::optional<js::Record> StockCardModel::barcodeHit(const js::List &results, const QString &barcode) const
{
    for (const js::Value &v : results) {
        const js::Record m = v.toMap();
        if (!acc::materialHasBarcode(m, js::Value(barcode)))
            continue;
        // The first result carrying the barcode decides. If it is the material already linked, the
        // search ends with none and later results are not considered.
        if (CatalogueMaterialView(m).idValue() == linkedId)
            return std::nullopt;
        return m;
    }
    return std::nullopt;
}

std::optional<QString> StockCardModel::applyBarcodeAnswer(int number, const js::List &results,
                                                          const QString &barcode)
{
    // Checked before anything else because a hit changes the card: a late answer for an earlier
    // barcode must not replace the link made for the current one.
    if (!isLatest(SearchKind::Barcode, number))
        return std::nullopt;
    const std::optional<js::Record> hit = barcodeHit(results, barcode);
    if (!hit)
        return std::nullopt;
    const QString name = CatalogueMaterialView(*hit).name();
    // The result of linkMaterial picks the toast: true means the card is now linked, false means
    // the material is a drug and drug mode is on.
    if (linkMaterial(*hit))
        return u"تم ربط هذا الصنف تلقائيًا بشجرة المواد: "_s + name;
    return u"هذا الباركود لدواء موجود في شجرة المواد: "_s + name;
}

int StockCardModel::beginSearch(SearchKind kind)
{
    // Each kind counts on its own. Two Link searches get 1 and 2, after which answer 1 is no
    // longer the latest, while a running Drug search is unaffected. The kind is the index into
    // seq_, which has four slots for the four kinds; a new kind needs a larger array.
    return ++seq_[int(kind)];
}

bool StockCardModel::isLatest(SearchKind kind, int number) const
{
    return seq_[int(kind)] == number;
}

const QStringList &StockCardModel::requestKeys()
{
    // The name must stay first: requestBody handles it separately and skips it by position.
    static const QStringList keys{u"name"_s,     u"generic_name"_s, u"barcode"_s,   u"manufacturer"_s,
                                  u"strength"_s, u"form"_s,         u"image_url"_s, u"note"_s};
    return keys;
}

void StockCardModel::setDrugMode(bool on)
{
    // Turning the mode off only lowers the flag; the request form, the query and the found drug
    // stay for the next time.
    drugMode = on;
    if (!on)
        return;
    // Pairs of card field and request field, needed because some keys differ, such as imageUrl and
    // image_url.
    const QList<QPair<QString, QString>> twins{
        {u"name"_s, u"name"_s},         {u"barcode"_s, u"barcode"_s},   {u"manufacturer"_s, u"manufacturer"_s},
        {u"strength"_s, u"strength"_s}, {u"form"_s, u"form"_s},         {u"imageUrl"_s, u"image_url"_s},
        {u"activeIngredient"_s, u"generic_name"_s},
    };
    for (const auto &[field, twin] : twins) {
        const QString value = trimmed(fields.value(field));
        // Only blank request entries are filled, so what was typed into the form survives
        // switching the mode off and on.
        if (trimmed(request.value(twin)).isEmpty() && !value.isEmpty())
            request.insert(twin, value);
    }
    const QString barcode = trimmed(fields.value(QString(StockItemView::kBarcode)));
    const QString query = barcode.isEmpty() ? trimmed(fields.value(QString(StockItemView::kName))) : barcode;
    if (!query.isEmpty() && drugQuery.isEmpty())
        drugQuery = query;
}

std::optional<js::List> StockCardModel::takeDrugResults(const js::List &results, const QString &query)
{
    // Non-drugs are removed before the barcode comparison, so a non-drug with the same barcode can
    // never become the found drug. An empty list means the answer held no drugs, which differs
    // from none, where found has been set. Without a barcode match, found keeps its earlier value.
    js::List drugs;
    for (const js::Value &v : results)
        if (CatalogueMaterialView(v.toMap()).isDrug())
            drugs.append(v);
    for (const js::Value &v : drugs) {
        if (acc::materialHasBarcode(v.toMap(), js::Value(query))) {
            found = v.toMap();
            return std::nullopt;
        }
    }
    return drugs;
}

std::optional<js::Record> StockCardModel::otherItemLinkedTo(const js::Record &material) const
{
    // Ids are compared as text, so the same id matches whether it was stored as a number or as a
    // string.
    const QString materialId = js::jsStr(CatalogueMaterialView(material).idValue());
    for (const js::Value &v : acc::stockBook().getStock(pid_)) {
        const StockItemView item(v.toMap());
        // An open card's own item is skipped, as being linked already is no clash with itself. A
        // new card has no id, so every item is considered.
        if (id_ && item.idValue() == *id_)
            continue;
        if (item.hasMaterialId() && item.materialId() == materialId)
            return item.record();
    }
    return std::nullopt;
}

// Mixes three sources. Names, barcodes, form, prices and ingredients come from the material; unit
// and category from the item as stored, not as typed; shelf, reorder level and maximum from the
// fields as typed. The loose price, loose barcode and prescription flag are reset.
js::Record StockCardModel::foundRecord(const js::Record &material) const
{
    auto number = [](const js::Value &v) {
        const double n = js::numberJs(v);
        // A catalogue price that is no number is stored as 0.
        return std::isfinite(n) ? n : 0.0;
    };
    const CatalogueMaterialView m(material);
    const QString barcode = m.givenBarcode();
    js::List barcodes;
    // The main barcode is kept out of the extra ones so that the record does not list it twice.
    for (const QString &b : acc::materialBarcodes(material))
        if (b != barcode)
            barcodes.append(b);
    // Unlike buildRecord, this does not refuse: a field that is not a number, such as "abc", is
    // written as 0.
    auto fieldNumber = [this, &number](const QString &key) {
        return acc::jn(number(js::Value(fields.value(key))));
    };
    using V = StockItemView;
    const V stored(stored_);
    js::Record r;
    r.insert(V::kName, js::jsStr(m.raw(CatalogueMaterialView::kName)));
    r.insert(V::kBarcode, barcode);
    r.insert(V::kBarcodes, barcodes);
    const QString unit = stored.givenUnit();
    // The fallback unit differs from the one buildRecord uses: a box here, a piece there.
    r.insert(V::kUnit, unit.isEmpty() ? u"علبة"_s : unit);
    r.insert(V::kCategory, stored.givenCategory());
    r.insert(V::kManufacturer, m.givenManufacturer());
    r.insert(V::kStrength, m.givenStrength());
    r.insert(V::kForm, m.givenForm());
    r.insert(V::kShelfLocation, trimmed(fields.value(QString(V::kShelfLocation))));
    r.insert(V::kReorderLevel, fieldNumber(QString(V::kReorderLevel)));
    r.insert(V::kMaxLevel, fieldNumber(QString(V::kMaxLevel)));
    const std::optional<js::Value> cost = m.costPrice();
    // A material without a cost price keeps the cost typed on the card, while a missing sale price
    // below becomes 0. A cost that is present but not a number becomes 0 and does not fall back to
    // the field.
    r.insert(V::kUnitCostPrice, cost ? acc::jn(number(*cost)) : fieldNumber(QString(V::kUnitCostPrice)));
    const std::optional<js::Value> sale = m.salePrice();
    r.insert(V::kUnitSalePrice, sale ? acc::jn(number(*sale)) : js::Value(0));
    r.insert(V::kUnitsPerPack, acc::jn(m.unitsPerPack()));
    r.insert(V::kLoosePriceOverride, 0);
    r.insert(V::kLooseBarcode, u""_s);
    r.insert(V::kPrescriptionOnly, false);
    r.insert(V::kImageUrl, m.givenImageUrl());
    r.insert(V::kMaterialId, m.idValue());
    // A material that names no type is still stored with one, since this record is built for a
    // drug link.
    r.insert(V::kMaterialType, m.givenType().isEmpty() ? js::Value(u"drug"_s) : m.typeValue());
    const QString active = m.givenActiveIngredient();
    r.insert(V::kActiveIngredient, !active.isEmpty() ? active : m.givenGenericName());
    js::List atc;
    // Catalogue ingredients are reduced to the code and the two names, the shape addIngredient
    // also produces.
    for (const js::Value &e : m.ingredients()) {
        const acc::ActiveIngredientView in(e.toMap());
        atc.append(acc::AtcIngredientView::make(in.atcCodeValue(), in.nameArValue(), in.nameEnValue()));
    }
    r.insert(V::kAtcIngredients, atc);
    return acc::cloneRecord(r);
}

acc::OpResult<QString> StockCardModel::addFound()
{
    using Result = acc::OpResult<QString>;
    if (!found)
        return Result::refused(u"لا يوجد دواء محدد"_s);
    const js::Record record = foundRecord(*found);
    const QString toast = u"تمت إضافة \""_s + StockItemView(record).name()
                          + u"\" إلى أصنافك مرتبطًا بشجرة المواد — يظهر في القائمة بعد أول حركة (شراء/بيع)"_s;
    // The same toast is passed twice because the wording fits both outcomes: a new card adds the
    // item, an open one has its item overwritten with the drug's data.
    return write(record, u"ربط بدواء من شجرة المواد"_s, toast, toast);
}

bool StockCardModel::addIngredient(const QString &code, const QString &name)
{
    // Normalised before the duplicate check, so " n02be01 " is refused when N02BE01 is already
    // listed. Returns false for a blank or repeated code and leaves the list unchanged.
    const QString c = trimmed(code).toUpper();
    if (c.isEmpty())
        return false;
    for (const js::Value &v : ingredients)
        if (acc::AtcIngredientView(v.toMap()).atcCodeValue() == js::Value(c))
            return false;
    ingredients.append(acc::AtcIngredientView::make(c, js::Value(nullptr), name));
    return true;
}

void StockCardModel::removeIngredient(qsizetype index)
{
    // An index outside the list is ignored, so a stale or negative index removes nothing.
    if (index >= 0 && index < ingredients.size())
        ingredients.removeAt(index);
}

QString StockCardModel::chipText(const js::Record &in)
{
    const acc::AtcIngredientView ingredient(in);
    return ingredient.shownName() + u" ("_s + ingredient.atcCode() + u")"_s;
}

QStringList StockCardModel::categoryNames(const js::Record &treeData)
{
    QStringList out;
    const acc::CategoryTreeView tree(treeData);
    for (const js::Value &nodes : {tree.raw(acc::CategoryTreeView::kDrug), tree.raw(acc::CategoryTreeView::kNonDrug)}) {
        for (const js::Value &v : api::CategoryTree::flatten(nodes)) {
            const QString name = acc::CategoryNodeView(v.toMap()).name();
            // A name found in both trees keeps its place from the drug tree, which is walked
            // first.
            if (!out.contains(name))
                out.append(name);
        }
    }
    return out;
}

bool StockCardModel::isPictureAddress(const QString &text)
{
    // The picture is optional, so no address passes as valid.
    if (text.isEmpty())
        return true;
    static const QRegularExpression pattern(u"^https?://\\S+$"_s, QRegularExpression::CaseInsensitiveOption
                                                                       | QRegularExpression::UseUnicodePropertiesOption);
    return pattern.match(text).hasMatch();
}

js::Record StockCardModel::requestBody() const
{
    js::Record body;
    body.insert(CatalogueMaterialView::kName, trimmed(request.value(QString(CatalogueMaterialView::kName))));
    // Skips the name, already inserted above as plain text; the remaining blank entries are sent
    // as null.
    for (const QString &key : requestKeys().mid(1))
        body.insert(key, textOrNull(request.value(key)));
    body.insert(CatalogueMaterialView::kActiveIngredients, ingredients);
    return body;
}

// Tests the trimmed texts, the same form requestBody sends, so surrounding spaces neither cause a
// refusal nor hide a missing name.
std::optional<QString> StockCardModel::requestRefusal() const
{
    if (trimmed(request.value(QString(CatalogueMaterialView::kName))).isEmpty())
        return u"أدخل الاسم التجاري للدواء"_s;
    if (!isPictureAddress(trimmed(request.value(QString(CatalogueMaterialView::kImageUrl)))))
        return u"رابط الصورة غير صالح — يجب أن يبدأ بـ https://"_s;
    return std::nullopt;
}

QStringList StockCardModel::distinctValues(QLatin1StringView key) const
{
    // The stock is read once, on the first call, and shared by all later calls whatever the key.
    // Items added afterwards do not appear in the suggestions of this model. The member is mutable
    // so that a const method can fill it.
    if (!stockForLists_)
        stockForLists_ = acc::stockBook().getStock(pid_);
    QStringList out;
    for (const js::Value &v : *stockForLists_) {
        const QString value = givenText(StockItemView(v.toMap()).raw(key));
        // Values are compared exactly, so two spellings that differ only in case are both offered,
        // in the order the stock lists them.
        if (!value.isEmpty() && !out.contains(value))
            out.append(value);
    }
    return out;
}

} // namespace vamlor::models
