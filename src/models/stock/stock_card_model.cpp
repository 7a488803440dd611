#include "models/stock/stock_card_model.h"

#include "acc/accounting_db.h"
#include "acc/material_link.h"
#include "core/api/category_tree.h"
#include "core/js/js_values.h"
#include "models/stock/stock_value.h"
#include "models/kit/number_reader.h"

#include <QRegularExpression>

#include <cmath>

namespace vamlor::models {

using namespace Qt::StringLiterals;
using acc::AccountingDB;

namespace {

bool holdsNothing(const js::Value &v)
{
    return v.isUndefined() || v.isNull() || (v.isString() && v.toString().isEmpty());
}

QString trimmed(const QString &text)
{
    return js::jsTrim(text);
}

js::Value textOrNull(const QString &text)
{
    const QString t = trimmed(text);
    return t.isEmpty() ? js::Value(nullptr) : js::Value(t);
}

QString truthyText(const js::Record &r, QLatin1StringView key)
{
    const js::Value v = r.value(key);
    return StockValue::truthy(v) ? js::jsStr(v) : QString();
}

const QStringList &numberKeys()
{
    static const QStringList keys{u"reorderLevel"_s, u"maxLevel"_s, u"unitCostPrice"_s, u"unitSalePrice"_s,
                                  u"unitsPerPack"_s, u"loosePriceOverride"_s};
    return keys;
}

} // namespace

StockCardModel::StockCardModel(js::Value pharmacyId, std::optional<js::Value> id)
    : pid_(std::move(pharmacyId)), id_(std::move(id))
{
    if (id_) {
        bool found = false;
        for (const js::Value &v : AccountingDB::instance().getStock(pid_)) {
            if (v.toMap().value("id"_L1) == *id_) {
                stored_ = v.toMap();
                found = true;
                break;
            }
        }
        // A card for an item that is gone would save nothing while saying
        // it did: it is not opened.
        if (!found)
            opening_ = Opening::Vanished;
        else if (stored_.value("materialType"_L1) == js::Value(u"drug"_s))
            opening_ = Opening::IssueReport;
    }
    for (const QString &key : textKeys())
        fields.insert(key, shownText(stored_, isNew(), key));
    const js::Value more = stored_.value("barcodes"_L1);
    if (more.isArray())
        for (const js::Value &b : more.toArray())
            extraBarcodes.append(js::jsStr(b));
    rxOnly = StockValue::truthy(stored_.value("prescriptionOnly"_L1));
    linkedId = StockValue::truthy(stored_.value("materialId"_L1)) ? stored_.value("materialId"_L1) : js::Value(nullptr);
    linkedType =
        StockValue::truthy(stored_.value("materialType"_L1)) ? stored_.value("materialType"_L1) : js::Value(nullptr);
    const js::Value atc = stored_.value("atcIngredients"_L1);
    if (atc.isArray())
        ingredients = AccountingDB::clone(atc).toArray();
    request = {
        {u"name"_s, truthyText(stored_, "name"_L1)},
        {u"generic_name"_s, truthyText(stored_, "activeIngredient"_L1)},
        {u"barcode"_s, truthyText(stored_, "barcode"_L1)},
        {u"manufacturer"_s, truthyText(stored_, "manufacturer"_L1)},
        {u"strength"_s, truthyText(stored_, "strength"_L1)},
        {u"form"_s, truthyText(stored_, "form"_L1)},
        {u"image_url"_s, truthyText(stored_, "imageUrl"_L1)},
        {u"note"_s, QString()},
    };
}

QString StockCardModel::title() const
{
    return isNew() ? u"🪪 إضافة صنف جديد"_s : u"🪪 تعديل صنف"_s;
}

const QStringList &StockCardModel::textKeys()
{
    static const QStringList keys{
        u"name"_s,          u"barcode"_s,       u"unit"_s,          u"category"_s,     u"manufacturer"_s,
        u"activeIngredient"_s, u"strength"_s,   u"form"_s,          u"unitCostPrice"_s, u"unitSalePrice"_s,
        u"unitsPerPack"_s,  u"loosePriceOverride"_s, u"looseBarcode"_s, u"shelfLocation"_s, u"reorderLevel"_s,
        u"maxLevel"_s,      u"imageUrl"_s,
    };
    return keys;
}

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
    return StockValue::truthy(v) ? js::jsStr(v) : defaultText(key);
}

acc::OpResult<js::Record> StockCardModel::buildRecord() const
{
    using Result = acc::OpResult<js::Record>;
    QHash<QString, js::Value> numbers;
    for (const QString &key : numberKeys()) {
        const std::optional<double> n = NumberReader::read(fields.value(key), 0);
        if (!n)
            return Result::refused(NumberReader::notANumberMessage());
        numbers.insert(key, AccountingDB::jn(*n));
    }
    const double per = js::numberJs(numbers.value(u"unitsPerPack"_s));
    const QString unit = trimmed(fields.value(u"unit"_s));
    js::List barcodes;
    for (const QString &b : extraBarcodes)
        if (!trimmed(b).isEmpty())
            barcodes.append(trimmed(b));

    js::Record r;
    r.insert("name"_L1, trimmed(fields.value(u"name"_s)));
    r.insert("barcode"_L1, trimmed(fields.value(u"barcode"_s)));
    r.insert("barcodes"_L1, barcodes);
    r.insert("unit"_L1, unit.isEmpty() ? u"قطعة"_s : unit);
    for (const char *key : {"category", "manufacturer", "strength", "form", "shelfLocation"})
        r.insert(QLatin1StringView(key), trimmed(fields.value(QString::fromLatin1(key))));
    for (const char *key : {"reorderLevel", "maxLevel", "unitCostPrice", "unitSalePrice"})
        r.insert(QLatin1StringView(key), numbers.value(QString::fromLatin1(key)));
    r.insert("unitsPerPack"_L1, per > 1 ? numbers.value(u"unitsPerPack"_s) : js::Value(1));
    r.insert("loosePriceOverride"_L1, numbers.value(u"loosePriceOverride"_s));
    r.insert("looseBarcode"_L1, trimmed(fields.value(u"looseBarcode"_s)));
    r.insert("prescriptionOnly"_L1, rxOnly);
    r.insert("imageUrl"_L1, trimmed(fields.value(u"imageUrl"_s)));
    r.insert("materialId"_L1, linkedId);
    r.insert("materialType"_L1, linkedType);
    r.insert("activeIngredient"_L1, trimmed(fields.value(u"activeIngredient"_s)));
    r.insert("atcIngredients"_L1, ingredients);
    return Result::ok(r);
}

QString StockCardModel::conflictMessage(const js::Record &other)
{
    return u"هذا الباركود مستخدَم أصلًا للصنف \""_s + js::escStr(other.value("name"_L1)) + u"\""_s;
}

acc::OpResult<QString> StockCardModel::save()
{
    using Result = acc::OpResult<QString>;
    if (opening_ != Opening::Card)
        return Result::refused(u"هذا الصنف لم يعد موجودًا في المخزون"_s);
    const acc::OpResult<js::Record> built = buildRecord();
    if (!built)
        return Result::refusalOf(built);
    js::Record record = built.value();
    if (js::jsStr(record.value("name"_L1)).isEmpty())
        return Result::refused(u"الاسم مطلوب"_s);
    return write(record, u"تعديل كرت الصنف"_s,
                 u"تم إضافة الصنف — يظهر في قائمة الأصناف بعد أول حركة (شراء/بيع)، وحتى ذلك الحين من تصفية \"بلا حركة\""_s,
                 u"تم التحديث"_s);
}

acc::OpResult<QString> StockCardModel::write(js::Record record, const QString &note, const QString &addedToast,
                                             const QString &updatedToast)
{
    using Result = acc::OpResult<QString>;
    AccountingDB &db = AccountingDB::instance();
    const js::Value except = id_ ? *id_ : js::Value(nullptr);
    if (const auto other = db.stockBarcodeConflict(pid_, record.value("barcode"_L1), record.value("barcodes"_L1),
                                                    except))
        return Result::refused(conflictMessage(*other));
    if (isNew()) {
        record.insert("pharmacyId"_L1, pid_);
        record.insert("qty"_L1, 0);
        record.insert("reservedQty"_L1, 0);
        record.insert("looseQty"_L1, 0);
        return acc::refusingOnError([&] {
            id_ = db.addStockItem(record).value("id"_L1);
            return addedToast;
        });
    }
    if (!db.findById(AccountingDB::kStock(), *id_))
        return Result::refused(u"هذا الصنف لم يعد موجودًا في المخزون"_s);
    return acc::refusingOnError([&] {
        db.updateStockItem(*id_, record, note);
        return updatedToast;
    });
}

bool StockCardModel::linkMaterial(const js::Record &material)
{
    if (material.value("type"_L1) == js::Value(u"drug"_s)) {
        drugMode = true;
        found = material;
        if (drugQuery.isEmpty()) {
            const js::Value barcode = material.value("barcode"_L1);
            drugQuery = StockValue::truthy(barcode) ? js::jsStr(barcode) : js::escStr(material.value("name"_L1));
        }
        return false;
    }
    linkedId = material.value("id"_L1);
    const js::Value type = material.value("type"_L1);
    linkedType = StockValue::truthy(type) ? type : js::Value(nullptr);
    auto fill = [&](const QString &field, QLatin1StringView key, bool always) {
        if (!trimmed(fields.value(field)).isEmpty())
            return;
        const js::Value v = material.value(key);
        if (always)
            fields.insert(field, js::escStr(v));
        else if (StockValue::truthy(v))
            fields.insert(field, js::jsStr(v));
    };
    fill(u"name"_s, "name"_L1, true);
    fill(u"manufacturer"_s, "manufacturer"_L1, false);
    fill(u"strength"_s, "strength"_L1, false);
    fill(u"form"_s, "form"_L1, false);
    fill(u"imageUrl"_s, "image_url"_L1, false);
    return true;
}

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
        if (m.value("id"_L1) == linkedId)
            return std::nullopt;
        return m;
    }
    return std::nullopt;
}

std::optional<QString> StockCardModel::applyBarcodeAnswer(int number, const js::List &results,
                                                          const QString &barcode)
{
    if (!isLatest(SearchKind::Barcode, number))
        return std::nullopt;
    const std::optional<js::Record> hit = barcodeHit(results, barcode);
    if (!hit)
        return std::nullopt;
    const QString name = js::escStr(hit->value("name"_L1));
    if (linkMaterial(*hit))
        return u"تم ربط هذا الصنف تلقائيًا بشجرة المواد: "_s + name;
    return u"هذا الباركود لدواء موجود في شجرة المواد: "_s + name;
}

int StockCardModel::beginSearch(SearchKind kind)
{
    return ++seq_[int(kind)];
}

bool StockCardModel::isLatest(SearchKind kind, int number) const
{
    return seq_[int(kind)] == number;
}

const QStringList &StockCardModel::requestKeys()
{
    static const QStringList keys{u"name"_s,     u"generic_name"_s, u"barcode"_s,   u"manufacturer"_s,
                                  u"strength"_s, u"form"_s,         u"image_url"_s, u"note"_s};
    return keys;
}

void StockCardModel::setDrugMode(bool on)
{
    drugMode = on;
    if (!on)
        return;
    const QList<QPair<QString, QString>> twins{
        {u"name"_s, u"name"_s},         {u"barcode"_s, u"barcode"_s},   {u"manufacturer"_s, u"manufacturer"_s},
        {u"strength"_s, u"strength"_s}, {u"form"_s, u"form"_s},         {u"imageUrl"_s, u"image_url"_s},
        {u"activeIngredient"_s, u"generic_name"_s},
    };
    for (const auto &[field, twin] : twins) {
        const QString value = trimmed(fields.value(field));
        if (trimmed(request.value(twin)).isEmpty() && !value.isEmpty())
            request.insert(twin, value);
    }
    const QString barcode = trimmed(fields.value(u"barcode"_s));
    const QString query = barcode.isEmpty() ? trimmed(fields.value(u"name"_s)) : barcode;
    if (!query.isEmpty() && drugQuery.isEmpty())
        drugQuery = query;
}

std::optional<js::List> StockCardModel::takeDrugResults(const js::List &results, const QString &query)
{
    js::List drugs;
    for (const js::Value &v : results)
        if (v.toMap().value("type"_L1) == js::Value(u"drug"_s))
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
    const QString materialId = js::jsStr(material.value("id"_L1));
    for (const js::Value &v : AccountingDB::instance().getStock(pid_)) {
        const js::Record item = v.toMap();
        if (id_ && item.value("id"_L1) == *id_)
            continue;
        const js::Value linked = item.value("materialId"_L1);
        if (StockValue::truthy(linked) && js::jsStr(linked) == materialId)
            return item;
    }
    return std::nullopt;
}

js::Record StockCardModel::foundRecord(const js::Record &m) const
{
    auto number = [](const js::Value &v) {
        const double n = js::numberJs(v);
        // A catalogue price that is no number is stored as 0.
        return std::isfinite(n) ? n : 0.0;
    };
    auto textIf = [&m](QLatin1StringView key) {
        const js::Value v = m.value(key);
        return StockValue::truthy(v) ? js::jsStr(v) : QString();
    };
    const QString barcode = textIf("barcode"_L1);
    js::List barcodes;
    for (const QString &b : acc::materialBarcodes(m))
        if (b != barcode)
            barcodes.append(b);
    auto fieldNumber = [this, &number](const QString &key) {
        return AccountingDB::jn(number(js::Value(fields.value(key))));
    };
    js::Record r;
    r.insert("name"_L1, js::jsStr(m.value("name"_L1)));
    r.insert("barcode"_L1, barcode);
    r.insert("barcodes"_L1, barcodes);
    const js::Value unit = stored_.value("unit"_L1);
    r.insert("unit"_L1, StockValue::truthy(unit) ? unit : js::Value(u"علبة"_s));
    const js::Value category = stored_.value("category"_L1);
    r.insert("category"_L1, StockValue::truthy(category) ? category : js::Value(u""_s));
    r.insert("manufacturer"_L1, textIf("manufacturer"_L1));
    r.insert("strength"_L1, textIf("strength"_L1));
    r.insert("form"_L1, textIf("form"_L1));
    r.insert("shelfLocation"_L1, trimmed(fields.value(u"shelfLocation"_s)));
    r.insert("reorderLevel"_L1, fieldNumber(u"reorderLevel"_s));
    r.insert("maxLevel"_L1, fieldNumber(u"maxLevel"_s));
    const js::Value cost = m.value("default_cost_price"_L1);
    r.insert("unitCostPrice"_L1, !cost.isUndefined() && !cost.isNull() ? AccountingDB::jn(number(cost))
                                                                         : fieldNumber(u"unitCostPrice"_s));
    const js::Value sale = m.value("default_sale_price"_L1);
    r.insert("unitSalePrice"_L1,
             !sale.isUndefined() && !sale.isNull() ? AccountingDB::jn(number(sale)) : js::Value(0));
    const double per = js::numberJs(m.value("units_per_pack"_L1));
    r.insert("unitsPerPack"_L1, std::isfinite(per) && per >= 1 ? AccountingDB::jn(per) : js::Value(1));
    r.insert("loosePriceOverride"_L1, 0);
    r.insert("looseBarcode"_L1, u""_s);
    r.insert("prescriptionOnly"_L1, false);
    r.insert("imageUrl"_L1, textIf("image_url"_L1));
    r.insert("materialId"_L1, m.value("id"_L1));
    const js::Value type = m.value("type"_L1);
    r.insert("materialType"_L1, StockValue::truthy(type) ? type : js::Value(u"drug"_s));
    const QString active = textIf("active_ingredient"_L1);
    r.insert("activeIngredient"_L1, !active.isEmpty() ? active : textIf("generic_name"_L1));
    js::List atc;
    const js::Value list = m.value("active_ingredients"_L1);
    if (list.isArray()) {
        for (const js::Value &e : list.toArray()) {
            const js::Record in = e.toMap();
            js::Record out;
            out.insert("atc_code"_L1, in.value("atc_code"_L1));
            out.insert("name_ar"_L1, in.value("ingredient_name_ar"_L1));
            out.insert("name_en"_L1, in.value("ingredient_name_en"_L1));
            atc.append(out);
        }
    }
    r.insert("atcIngredients"_L1, atc);
    return AccountingDB::cloneRecord(r);
}

acc::OpResult<QString> StockCardModel::addFound()
{
    using Result = acc::OpResult<QString>;
    if (!found)
        return Result::refused(u"لا يوجد دواء محدد"_s);
    const js::Record record = foundRecord(*found);
    const QString toast = u"تمت إضافة \""_s + js::jsStr(record.value("name"_L1))
                          + u"\" إلى أصنافك مرتبطًا بشجرة المواد — يظهر في القائمة بعد أول حركة (شراء/بيع)"_s;
    return write(record, u"ربط بدواء من شجرة المواد"_s, toast, toast);
}

bool StockCardModel::addIngredient(const QString &code, const QString &name)
{
    const QString c = trimmed(code).toUpper();
    if (c.isEmpty())
        return false;
    for (const js::Value &v : ingredients)
        if (v.toMap().value("atc_code"_L1) == js::Value(c))
            return false;
    js::Record in;
    in.insert("atc_code"_L1, c);
    in.insert("name_ar"_L1, js::Value(nullptr));
    in.insert("name_en"_L1, name);
    ingredients.append(in);
    return true;
}

void StockCardModel::removeIngredient(qsizetype index)
{
    if (index >= 0 && index < ingredients.size())
        ingredients.removeAt(index);
}

QString StockCardModel::chipText(const js::Record &in)
{
    const js::Value ar = in.value("name_ar"_L1);
    const QString name = StockValue::truthy(ar) ? js::jsStr(ar) : js::escStr(in.value("name_en"_L1));
    return name + u" ("_s + js::escStr(in.value("atc_code"_L1)) + u")"_s;
}

QStringList StockCardModel::categoryNames(const js::Record &treeData)
{
    QStringList out;
    for (const char *key : {"drug", "nonDrug"}) {
        for (const js::Value &v : api::CategoryTree::flatten(treeData.value(QLatin1StringView(key)))) {
            const QString name = js::escStr(v.toMap().value("name"_L1));
            if (!out.contains(name))
                out.append(name);
        }
    }
    return out;
}

bool StockCardModel::isPictureAddress(const QString &text)
{
    if (text.isEmpty())
        return true;
    static const QRegularExpression pattern(u"^https?://\\S+$"_s, QRegularExpression::CaseInsensitiveOption
                                                                       | QRegularExpression::UseUnicodePropertiesOption);
    return pattern.match(text).hasMatch();
}

js::Record StockCardModel::requestBody() const
{
    js::Record body;
    body.insert("name"_L1, trimmed(request.value(u"name"_s)));
    for (const QString &key : requestKeys().mid(1))
        body.insert(key, textOrNull(request.value(key)));
    body.insert("active_ingredients"_L1, ingredients);
    return body;
}

std::optional<QString> StockCardModel::requestRefusal() const
{
    if (trimmed(request.value(u"name"_s)).isEmpty())
        return u"أدخل الاسم التجاري للدواء"_s;
    if (!isPictureAddress(trimmed(request.value(u"image_url"_s))))
        return u"رابط الصورة غير صالح — يجب أن يبدأ بـ https://"_s;
    return std::nullopt;
}

QStringList StockCardModel::distinctValues(const QString &key) const
{
    if (!stockForLists_)
        stockForLists_ = AccountingDB::instance().getStock(pid_);
    QStringList out;
    for (const js::Value &v : *stockForLists_) {
        const js::Value value = v.toMap().value(key);
        if (StockValue::truthy(value) && !out.contains(js::jsStr(value)))
            out.append(js::jsStr(value));
    }
    return out;
}

} // namespace vamlor::models
