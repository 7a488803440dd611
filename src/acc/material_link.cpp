#include "acc/material_link.h"

#include "acc/accounting_db.h"
#include "acc/books_copy.h"
#include "acc/books_loading.h"
#include "acc/stock_book.h"
#include "core/async/off_thread.h"
#include "core/api/materials_api.h"
#include "core/async/shared_task.h"
#include "core/catalogue/picture_address.h"
#include "core/js/js_values.h"

#include <QHash>
#include <QSet>

#include <cmath>

namespace vamlor::acc {

using namespace Qt::StringLiterals;
using js::List;
using js::Record;
using js::Value;

namespace {

bool isNothing(const Value &v)
{
    return v.isNull() || v.isUndefined();
}

// Truthiness of a record field: an absent key reads as null here (js::truthy
// counts the absent-key marker as true).
bool isTruthy(const Value &v)
{
    return !v.isUndefined() && js::truthy(v);
}

// "The text of" a value: "" for null (and an absent key), else its JS text.
QString textOf(const Value &v)
{
    return isNothing(v) ? QString() : js::jsStr(v);
}

// The text with every white-space run as one blank (nothing trimmed).
QString collapseSpaces(QStringView text)
{
    QString out;
    out.reserve(text.size());
    bool inRun = false;
    for (const QChar c : text) {
        if (js::isJsSpace(c.unicode())) {
            if (!inRun)
                out += u' ';
            inRun = true;
        } else {
            out += c;
            inRun = false;
        }
    }
    return out;
}

QStringList barcodesOf(const Record &record, bool distinct)
{
    QStringList out;
    QSet<QString> seen;
    const auto take = [&](const Value &v) {
        if (!isTruthy(v))
            return;
        const QString text = js::jsStr(v);
        if (distinct) {
            if (seen.contains(text))
                return;
            seen.insert(text);
        }
        out << text;
    };
    take(record.value("barcode"_L1));
    const Value more = record.value("barcodes"_L1);
    if (more.isArray()) {
        for (const Value &v : more.toArray())
            take(v);
    }
    return out;
}

QStringList textsOf(const List &list)
{
    QStringList out;
    out.reserve(list.size());
    for (const Value &v : list)
        out << textOf(v);
    return out;
}

List toList(const QStringList &texts)
{
    List out;
    for (const QString &t : texts)
        out.append(t);
    return out;
}

// Equality of two catalogue ids as values: no conversion between a number
// and a text, but a number stays the same number whether it arrived as an
// integer or as a double (12 and 12.0), which a JSON round trip may change.
bool sameCatalogueId(const Value &a, const Value &b)
{
    const bool aNumber = a.isInteger() || a.isDouble();
    const bool bNumber = b.isInteger() || b.isDouble();
    if (aNumber && bNumber) {
        if (a.isInteger() && b.isInteger())
            return a.toInteger() == b.toInteger();
        return a.toDouble() == b.toDouble();
    }
    return a == b;
}

List resultsOf(const Record &answer)
{
    const Value results = answer.value("results"_L1);
    return results.isArray() ? results.toArray() : List();
}

QCoro::Task<Value> searchFirstWithBarcode(Value barcode)
{
    const Record answer = co_await api::MaterialsApi::instance().searchMaterials(textOf(barcode), 5);
    for (const Value &result : resultsOf(answer)) {
        const Record material = result.isMap() ? result.toMap() : Record();
        if (materialHasBarcode(material, barcode))
            co_return material.value("id"_L1);
    }
    co_return Value(nullptr);
}

// --- the picture cache -------------------------------------------------------

struct ImageAnswer {
    Value url;
    bool failed = false;
};

struct ImageEntry {
    quint64 generation = 0;
    async::SharedTask<ImageAnswer> fetch;
};

QHash<QString, ImageEntry> &imageCache()
{
    static QHash<QString, ImageEntry> cache;
    return cache;
}

quint64 g_imageGeneration = 0;

QCoro::Task<ImageAnswer> fetchImage(Value materialId, Value barcode)
{
    try {
        Value id = materialId;
        if (isNothing(id) && isTruthy(barcode)) {
            const Record answer =
                co_await api::MaterialsApi::instance().searchMaterials(textOf(barcode), 5);
            Value only(nullptr);
            int matches = 0;
            for (const Value &result : resultsOf(answer)) {
                const Record material = result.isMap() ? result.toMap() : Record();
                if (materialHasBarcode(material, barcode)) {
                    ++matches;
                    only = material.value("id"_L1);
                }
            }
            // Two materials with this barcode: the picture would be a guess.
            id = matches == 1 ? only : Value(nullptr);
        }
        if (isNothing(id))
            co_return ImageAnswer{Value(nullptr), false};
        const Record answer = co_await api::MaterialsApi::instance().getMaterial(js::jsStr(id));
        const Value material = answer.value("material"_L1);
        if (!material.isMap())
            co_return ImageAnswer{Value(nullptr), false};
        const Value url = material.toMap().value("image_url"_L1);
        if (!isTruthy(url))
            co_return ImageAnswer{Value(nullptr), false};
        // Only web addresses are ever fetched; anything else counts as no
        // picture (and is not asked for again).
        const QString text = js::jsStr(url);
        if (!catalogue::PictureAddress::isAllowed(text))
            co_return ImageAnswer{Value(nullptr), false};
        co_return ImageAnswer{Value(text), false};
    } catch (...) {
        co_return ImageAnswer{Value(nullptr), true};
    }
}

// Waits while the books are read; false when they could not be read.
QCoro::Task<bool> booksReadWhole()
{
    while (booksLoading()) {
        QCoro::Task<OpResult<>> ready = booksReady();
        if (!co_await ready)
            co_return false;
    }
    co_return true;
}

} // namespace

QString normalizeMaterialName(const Value &name)
{
    const QString lower = js::jsTrim(textOf(name)).toLower();
    QString out;
    out.reserve(lower.size());
    for (const QChar c : lower) {
        const char16_t u = c.unicode();
        if (u >= 0x064B && u <= 0x0652)
            continue; // diacritics
        if (u == 0x0625 || u == 0x0623 || u == 0x0622)
            out += QChar(0x0627); // إ أ آ -> ا
        else if (u == 0x0629)
            out += QChar(0x0647); // ة -> ه
        else
            out += c;
    }
    // After the diacritics are gone, so that blanks they separated form one run.
    return collapseSpaces(out);
}

QStringList materialBarcodes(const Record &material)
{
    return barcodesOf(material, true);
}

QStringList itemBarcodes(const Record &item)
{
    return barcodesOf(item, false);
}

bool materialHasBarcode(const Record &material, const Value &barcode)
{
    const QString text = js::jsTrim(textOf(barcode));
    if (text.isEmpty())
        return false;
    return materialBarcodes(material).contains(text);
}

QString catalogueReason()
{
    return u"السعر المرجعي (الإدارة)"_s;
}

Record drugCatalogPatch(const Record &item, const Record &material)
{
    Record patch;
    for (const QLatin1StringView key : {"name"_L1, "manufacturer"_L1, "strength"_L1, "form"_L1}) {
        // A blank in the catalogue never erases the item's text.
        const QString fromCatalogue = js::jsTrim(textOf(material.value(key)));
        if (fromCatalogue.isEmpty())
            continue;
        if (fromCatalogue != textOf(item.value(key)))
            patch.insert(key, fromCatalogue);
    }

    const QStringList catalogue = materialBarcodes(material);
    const Value oldValue = item.value("catalogBarcodes"_L1);
    const bool hasOld = oldValue.isArray();
    const QStringList old = hasOld ? textsOf(oldValue.toArray()) : QStringList();

    // The pharmacy's own barcodes: the item's, less the ones the last
    // refresh took from the catalogue.
    QStringList merged;
    QSet<QString> seen;
    const auto add = [&](const QString &b) {
        if (!seen.contains(b)) {
            seen.insert(b);
            merged << b;
        }
    };
    for (const QString &b : catalogue)
        add(b);
    for (const QString &b : itemBarcodes(item)) {
        if (!(hasOld && old.contains(b)))
            add(b);
    }

    const QString primary = textOf(item.value("barcode"_L1));
    QString next;
    if (!catalogue.isEmpty()) {
        const Value own = material.value("barcode"_L1);
        next = isTruthy(own) ? js::jsStr(own) : catalogue.first();
    } else if (merged.contains(primary)) {
        next = primary;
    } else if (!merged.isEmpty()) {
        next = merged.first();
    }
    QStringList further = merged;
    further.removeAll(next);

    const Value currentValue = item.value("barcodes"_L1);
    const QStringList current = currentValue.isArray() ? textsOf(currentValue.toArray()) : QStringList();
    if (next != primary)
        patch.insert("barcode"_L1, next);
    if (further != current)
        patch.insert("barcodes"_L1, toList(further));
    if (!hasOld || old != catalogue)
        patch.insert("catalogBarcodes"_L1, toList(catalogue));

    const Value price = material.value("default_sale_price"_L1);
    if (!isNothing(price)) {
        const double d = js::numberJs(price);
        // A price text that reads as no number is not a price: the item keeps
        // its own rather than storing something that is not a number.
        if (std::isfinite(d) && d != js::nb(item.value("unitSalePrice"_L1)))
            patch.insert("unitSalePrice"_L1, acc::jn(d));
    }
    return patch;
}

// Patches the linked items from a fresh read of the store, taken once all
// answers are in: edits made while the requests ran survive, apart from the
// keys patched. One operation, so that a refresh is stored whole or not at
// all.
static bool applyCatalogue(const Value &pharmacyId, const List &linked, const QHash<QString, Record> &materials)
{
    AccountingDB &db = AccountingDB::instance();
    bool changed = false;
    const QString pid = acc::pidText(pharmacyId);
    AccountingDB::Operation op(db);
    for (const Value &v : linked) {
        const Record stale = v.toMap();
        const auto material = materials.constFind(textOf(stale.value("materialId"_L1)));
        if (material == materials.cend())
            continue;
        const Value id = stale.value("id"_L1);
        const std::optional<Record> fresh = db.findById(AccountingDB::kStock(), id);
        if (!fresh || acc::pidText(fresh->value("pharmacyId"_L1)) != pid)
            continue;
        const Value type = material->value("type"_L1);
        if (!isTruthy(type) || (type.isString() && type.toString() == u"drug")) {
            const Record patch = drugCatalogPatch(*fresh, *material);
            if (patch.isEmpty())
                continue;
            db.updateStockItem(id, patch, catalogueReason());
        } else {
            // The catalogue no longer counts it as a medicine; it leaves
            // later refreshes.
            Record patch;
            patch.insert("materialType"_L1, type);
            db.updateStockItem(id, patch);
        }
        changed = true;
    }
    return changed;
}

QCoro::Task<bool> syncDrugSalePrices(Value pharmacyId)
{
    // The stock page asks as it opens, on as many as 20,000 items: they are
    // walked on the thread pool, over a copy of the books. The counter asks
    // as it opens too, which can be before the older books are read: a copy
    // then would read them all at once on the interface thread, and nothing
    // here is urgent, so it waits for them. Books that could not be read
    // leave the prices as they are.
    QCoro::Task<bool> whole = booksReadWhole();
    if (!co_await whole)
        co_return false;
    auto copy = std::make_shared<BooksCopy>(BooksCopy::take());
    QFuture<List> walk = async::offThread([copy = std::move(copy), pharmacyId]() mutable {
        List drugs;
        for (const Value &v : stockOf(copy->open()).getStock(pharmacyId)) {
            const Record item = v.toMap();
            const Value type = item.value("materialType"_L1);
            if (type.isString() && type.toString() == u"drug" && isTruthy(item.value("materialId"_L1)))
                drugs.append(item);
        }
        copy.reset();
        return drugs;
    });
    const List linked = co_await walk;
    QStringList ids;
    QSet<QString> seenIds;
    for (const Value &v : linked) {
        const Record item = v.toMap();
        const QString id = textOf(item.value("materialId"_L1));
        if (!seenIds.contains(id)) {
            seenIds.insert(id);
            ids << id;
        }
    }
    if (linked.isEmpty())
        co_return false;

    QHash<QString, Record> materials;
    for (qsizetype start = 0; start < ids.size(); start += kCatalogSyncChunk) {
        const QStringList chunk = ids.mid(start, kCatalogSyncChunk);
        try {
            const Record answer = co_await api::MaterialsApi::instance().catalogSync(chunk);
            for (const Value &v : resultsOf(answer)) {
                if (v.isMap())
                    materials.insert(textOf(v.toMap().value("id"_L1)), v.toMap());
            }
        } catch (...) {
            // This chunk's items stay as they are; the next chunk is asked
            // all the same.
        }
    }

    // The books may have been read again while the server answered (a
    // new sign-in): the prices wait for them too.
    QCoro::Task<bool> wholeAgain = booksReadWhole();
    if (!co_await wholeAgain)
        co_return false;
    co_return applyCatalogue(pharmacyId, linked, materials);
}

Record materialOfReply(const Record &reply)
{
    const Value material = reply.value("material"_L1);
    if (!material.isMap())
        throw AccError(u"ردّ شجرة المواد لا يحمل بيانات المادة"_s);
    return material.toMap();
}

OpResult<EnsuredStock> ensureStockFromMaterial(const Value &pharmacyId, const Record &material)
{
    AccountingDB &db = AccountingDB::instance();
    const QStringList catalogue = materialBarcodes(material);
    const List items = db.getStock(pharmacyId);
    const Value materialId = material.value("id"_L1);

    for (const Value &v : items) {
        const Value linked = v.toMap().value("materialId"_L1);
        if (!isNothing(linked) && sameCatalogueId(linked, materialId))
            return OpResult<EnsuredStock>::ok({false, v.toMap()});
    }
    if (!catalogue.isEmpty()) {
        for (const Value &v : items) {
            for (const QString &b : itemBarcodes(v.toMap())) {
                if (catalogue.contains(b))
                    return OpResult<EnsuredStock>::ok({false, v.toMap()});
            }
        }
    }

    const Value own = material.value("barcode"_L1);
    const QString primary = isTruthy(own) ? js::jsStr(own) : catalogue.value(0);
    QStringList further = catalogue;
    further.removeAll(primary);
    const auto orEmpty = [&](QLatin1StringView key) {
        const Value v = material.value(key);
        return isTruthy(v) ? v : Value(QString());
    };
    const auto putIfPresent = [](Record &r, QLatin1StringView key, const Value &v) {
        // An absent value is left out, as a JSON text would leave it out.
        if (!v.isUndefined())
            r.insert(key, v);
    };

    Record item;
    item.insert("pharmacyId"_L1, pharmacyId);
    putIfPresent(item, "name"_L1, material.value("name"_L1));
    item.insert("barcode"_L1, primary);
    item.insert("barcodes"_L1, toList(further));
    item.insert("category"_L1, QString());
    putIfPresent(item, "materialId"_L1, acc::jn(materialId));
    const Value type = material.value("type"_L1);
    item.insert("materialType"_L1, isTruthy(type) ? type : Value(nullptr));
    item.insert("manufacturer"_L1, orEmpty("manufacturer"_L1));
    item.insert("strength"_L1, orEmpty("strength"_L1));
    item.insert("form"_L1, orEmpty("form"_L1));
    item.insert("unit"_L1, u"قطعة"_s);
    const Value perPack = material.value("units_per_pack"_L1);
    item.insert("unitsPerPack"_L1, isTruthy(perPack) ? acc::jn(perPack) : Value(1));
    item.insert("unitCostPrice"_L1, acc::jn(js::nb(material.value("default_cost_price"_L1))));
    item.insert("unitSalePrice"_L1, acc::jn(js::nb(material.value("default_sale_price"_L1))));
    const Value image = material.value("image_url"_L1);
    item.insert("imageUrl"_L1, isTruthy(image) ? js::jsStr(image) : QString());
    item.insert("qty"_L1, 0);
    item.insert("reservedQty"_L1, 0);
    item.insert("looseQty"_L1, 0);
    const OpResult<Record> added = db.addStockItem(item);
    if (!added)
        return OpResult<EnsuredStock>::refusalOf(added);
    return OpResult<EnsuredStock>::ok({true, added.value()});
}

QCoro::Task<Value> resolveMaterialIdByName(Value name)
{
    const QStringList words = collapseSpaces(js::jsTrim(textOf(name))).split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        co_return Value(nullptr);
    QStringList queries;
    for (const qsizetype n : {words.size(), qsizetype(3), qsizetype(2), qsizetype(1)}) {
        const QString query = words.mid(0, n).join(u' ');
        if (query.size() >= 2 && !queries.contains(query))
            queries << query;
    }
    const QString key = normalizeMaterialName(name);
    for (const QString &query : queries) {
        List results;
        try {
            const Record answer = co_await api::MaterialsApi::instance().searchMaterials(query, 10);
            results = resultsOf(answer);
        } catch (...) {
            continue;
        }
        std::optional<Value> prefixWinner;
        for (const Value &result : results) {
            const Record material = result.isMap() ? result.toMap() : Record();
            const QString theirs = normalizeMaterialName(material.value("name"_L1));
            if (theirs == key) {
                const Value id = material.value("id"_L1);
                co_return isNothing(id) ? Value(nullptr) : id;
            }
            if (!prefixWinner && !theirs.isEmpty() && (key.startsWith(theirs) || theirs.startsWith(key)))
                prefixWinner = material.value("id"_L1);
        }
        if (prefixWinner)
            co_return isNothing(*prefixWinner) ? Value(nullptr) : *prefixWinner;
    }
    co_return Value(nullptr);
}

QCoro::Task<Value> resolveLocalStockMaterialId(Record item)
{
    const Value own = item.value("materialId"_L1);
    if (!isNothing(own))
        co_return own;
    Value found(nullptr);
    const Value barcode = item.value("barcode"_L1);
    if (!textOf(barcode).isEmpty())
        found = co_await searchFirstWithBarcode(barcode);
    if (isNothing(found) && !textOf(item.value("name"_L1)).isEmpty())
        found = co_await resolveMaterialIdByName(item.value("name"_L1));
    if (isNothing(found))
        co_return Value(nullptr);

    const Value id = item.value("id"_L1);
    if (!isNothing(id)) {
        // The store is read again after the searches: an item linked by hand
        // meanwhile keeps its link.
        AccountingDB &db = AccountingDB::instance();
        const std::optional<Record> fresh = db.findById(AccountingDB::kStock(), id);
        if (fresh && isNothing(fresh->value("materialId"_L1))) {
            Record patch;
            patch.insert("materialId"_L1, found);
            db.updateStockItem(id, patch);
        }
    }
    co_return found;
}

QCoro::Task<Value> materialImageFor(Record item)
{
    const QString key = textOf(item.value("id"_L1));
    if (key.isEmpty())
        co_return Value(nullptr);
    QHash<QString, ImageEntry> &cache = imageCache();
    auto it = cache.find(key);
    if (it == cache.end()) {
        ImageEntry entry;
        entry.generation = ++g_imageGeneration;
        entry.fetch = async::SharedTask<ImageAnswer>(
            fetchImage(item.value("materialId"_L1), item.value("barcode"_L1)));
        it = cache.insert(key, entry);
    }
    const ImageEntry mine = *it;
    const ImageAnswer answer = co_await mine.fetch;
    if (answer.failed) {
        // Only this fetch's entry goes: a newer one started by a later call
        // stays.
        auto now = imageCache().find(key);
        if (now != imageCache().end() && now->generation == mine.generation)
            imageCache().erase(now);
    }
    co_return answer.url;
}

void clearMaterialImageCache()
{
    imageCache().clear();
}

} // namespace vamlor::acc
