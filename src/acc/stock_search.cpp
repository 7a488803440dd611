#include "acc/stock_search.h"
#include "acc/store_indexes.h"

#include "acc/accounting_db.h"
#include "acc/material_link.h"
#include "acc/record_helpers.h"
#include "core/async/off_thread.h"
#include "core/js/js_values.h"

#include <algorithm>
#include <vector>

namespace vamlor::acc {

using namespace Qt::StringLiterals;

namespace {

using records::given;

// Display text of a name or code: absent and null read as empty.
QString textOf(const js::Value &v)
{
    return js::escStr(v);
}

// The lower-cased texts an item is searched in: name, barcodes, loose barcode.
QStringList searchTexts(const js::Record &item)
{
    QStringList out;
    out.append(textOf(item.value("name"_L1)).toLower());
    for (const QString &b : itemBarcodes(item))
        out.append(b.toLower());
    out.append(textOf(item.value("looseBarcode"_L1)).toLower());
    return out;
}

// Every letter and every pair of neighbouring letters of the item's search
// texts. A query is contained in a text only when all its pairs (its letter,
// for a one-letter query) are there, so the items holding all of them are
// the only candidates the rule itself is applied to.
void gramCodesOf(const js::Record &item, std::vector<quint64> &out)
{
    for (const QString &t : searchTexts(item)) {
        for (qsizetype i = 0; i < t.size(); ++i) {
            out.push_back(*store::gramCode(QStringView(t).sliced(i, 1)));
            if (i + 1 < t.size())
                out.push_back(*store::gramCode(QStringView(t).sliced(i, 2)));
        }
    }
}

// The same grams as texts, for the records filed one at a time.
QStringList gramsOf(const js::Record &item)
{
    std::vector<quint64> codes;
    gramCodesOf(item, codes);
    std::sort(codes.begin(), codes.end());
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());
    QStringList out;
    out.reserve(qsizetype(codes.size()));
    for (const quint64 c : codes)
        out.append(store::gramText(c));
    return out;
}

QStringList trimmedBarcodes(const js::Record &item)
{
    QStringList out;
    for (const QString &b : itemBarcodes(item)) {
        const QString t = js::jsTrim(b);
        if (!t.isEmpty() && !out.contains(t))
            out.append(t);
    }
    return out;
}

// What Enter takes for an exact code: trimmed barcodes and the loose barcode
// as typed on the card.
QStringList scanCodesOf(const js::Record &item)
{
    QStringList out = trimmedBarcodes(item);
    const js::Value loose = item.value("looseBarcode"_L1);
    if (given(loose)) {
        const QString t = js::jsStr(loose);
        if (!out.contains(t))
            out.append(t);
    }
    return out;
}

QStringList exactBarcodesOf(const js::Record &item)
{
    QStringList out;
    for (const QString &b : itemBarcodes(item))
        if (!out.contains(b))
            out.append(b);
    return out;
}

// Catalogue ids come back as numbers or texts; a link stored as the other
// kind is the same material.
QStringList materialLinkOf(const js::Record &item)
{
    const js::Value id = item.value("materialId"_L1);
    if (id.isNull() || id.isUndefined())
        return {};
    return {js::jsStr(id)};
}

QStringList nameLinkOf(const js::Record &item)
{
    const QString key = normalizeMaterialName(item.value("name"_L1));
    return key.isEmpty() ? QStringList{} : QStringList{key};
}

const QString kGrams = u"search.grams"_s;
const QString kScanCodes = u"search.scanCodes"_s;
const QString kBarcodeLink = u"search.barcodeTrimmed"_s;
const QString kBarcodeExact = u"search.barcodeExact"_s;
const QString kMaterialLink = u"search.materialId"_s;
const QString kNameLink = u"search.nameKey"_s;

} // namespace

void defineStockSearchIndexes(StoreCore &db)
{
    const QString key = CollectionKeys::kStock();
    db.accDefineGramIndex(key, kGrams, &gramsOf, &gramCodesOf);
    db.accDefineIndex(key, kScanCodes, &scanCodesOf);
    db.accDefineIndex(key, kBarcodeLink, &trimmedBarcodes);
    db.accDefineIndex(key, kBarcodeExact, &exactBarcodesOf);
    db.accDefineIndex(key, kMaterialLink, &materialLinkOf);
    db.accDefineIndex(key, kNameLink, &nameLinkOf);
}

namespace {

bool samePharmacy(const js::Record &item, const js::Value &pharmacyId)
{
    return item.value("pharmacyId"_L1) == pharmacyId;
}

std::optional<js::Record> firstOfPharmacy(const js::List &records, const js::Value &pharmacyId)
{
    for (const js::Value &v : records) {
        const js::Record item = v.toMap();
        if (samePharmacy(item, pharmacyId))
            return item;
    }
    return std::nullopt;
}

} // namespace

namespace {

// The rule for a query already trimmed and lower-cased (the search runs it
// over many candidates).
bool matchesLowered(const js::Record &item, const QString &q)
{
    if (textOf(item.value("name"_L1)).toLower().contains(q))
        return true;
    auto barcodeMatches = [&q](const js::Value &b) { return given(b) && js::jsStr(b).toLower().contains(q); };
    if (barcodeMatches(item.value("barcode"_L1)))
        return true;
    const js::Value more = item.value("barcodes"_L1);
    if (more.isArray())
        for (const js::Value &b : more.toArray())
            if (barcodeMatches(b))
                return true;
    return textOf(item.value("looseBarcode"_L1)).toLower().contains(q);
}

} // namespace

bool stockMatchesQuery(const js::Record &item, const QString &query)
{
    return matchesLowered(item, js::jsTrim(query).toLower());
}

StockSearch::StockSearch(const StoreCore &db) : db_(db) {}

js::List StockSearch::firstMatches(const js::Value &pharmacyId, const QString &query, int limit) const
{
    js::List out;
    if (limit <= 0)
        return out;
    const QString q = js::jsTrim(query).toLower();
    const QString key = CollectionKeys::kStock();
    auto take = [&](const js::Value &v) {
        const js::Record item = v.toMap();
        if (samePharmacy(item, pharmacyId) && matchesLowered(item, q))
            out.append(v);
        return out.size() >= limit;
    };

    const js::List all = db_.accReadAll(key); // shared, not copied
    if (!q.isEmpty()) {
        // A query is contained in a text only when all its pairs (its
        // letter, for a one-letter query) are there: the items holding them
        // all are the candidates.
        QStringList grams;
        if (q.size() == 1)
            grams.append(q);
        for (qsizetype i = 0; i + 1 < q.size(); ++i)
            if (const QString pair = q.mid(i, 2); !grams.contains(pair))
                grams.append(pair);
        qsizetype fewest = -1;
        for (const QString &g : std::as_const(grams))
            if (const qsizetype n = db_.accLookupCount(key, kGrams, g); fewest < 0 || n < fewest)
                fewest = n;
        // The rarest pair bounds the candidates; pairs each found in most
        // items (an article, a common digit pair) may be found together in
        // few, which are then counted.
        const qsizetype candidates =
            fewest * 2 > all.size() ? db_.accLookupEveryCount(key, kGrams, grams) : fewest;
        if (candidates == 0)
            return out;
        // Candidates in most items are mostly hits, which come early in
        // stored order: the walk below stops at the limit sooner than the
        // candidates are put in order.
        if (candidates * 2 <= all.size()) {
            for (const js::Value &v : db_.accLookupEvery(key, kGrams, grams))
                if (take(v))
                    break;
            return out;
        }
    }
    for (const js::Value &v : all)
        if (take(v))
            break;
    return out;
}

QCoro::Task<> StockSearch::warm(StoreCore &db)
{
    return LookupWarmup::warm(db, lookups());
}

QList<LookupName> StockSearch::lookups()
{
    return {{CollectionKeys::kStock(), kGrams}, {CollectionKeys::kStock(), kScanCodes}};
}

bool StockSearch::isWarm(const StoreCore &db)
{
    return LookupWarmup::isWarm(db, lookups());
}

std::optional<js::Record> StockSearch::byCode(const js::Value &pharmacyId, const QString &code) const
{
    if (code.isEmpty())
        return std::nullopt;
    return firstOfPharmacy(db_.accLookup(CollectionKeys::kStock(), kScanCodes, code), pharmacyId);
}

bool StockSearch::stocksMaterial(const js::Value &pharmacyId, const js::Record &material) const
{
    const QString key = CollectionKeys::kStock();
    const js::Value id = material.value("id"_L1);
    if (!id.isNull() && !id.isUndefined() && firstOfPharmacy(db_.accLookup(key, kMaterialLink, js::jsStr(id)), pharmacyId))
        return true;
    for (const QString &b : materialBarcodes(material)) {
        const QString t = js::jsTrim(b);
        if (!t.isEmpty() && firstOfPharmacy(db_.accLookup(key, kBarcodeLink, t), pharmacyId))
            return true;
    }
    const QString name = normalizeMaterialName(material.value("name"_L1));
    return !name.isEmpty() && firstOfPharmacy(db_.accLookup(key, kNameLink, name), pharmacyId).has_value();
}

std::optional<js::Record> StockSearch::itemForMaterial(const js::Value &pharmacyId, const js::Record &material) const
{
    const QString key = CollectionKeys::kStock();
    const js::Value id = material.value("id"_L1);
    if (!id.isNull() && !id.isUndefined())
        if (auto hit = firstOfPharmacy(db_.accLookup(key, kMaterialLink, js::jsStr(id)), pharmacyId))
            return hit;
    // One candidate per barcode; when they differ, the one stored first wins.
    QList<js::Record> candidates;
    for (const QString &b : materialBarcodes(material))
        if (auto hit = firstOfPharmacy(db_.accLookup(key, kBarcodeExact, b), pharmacyId))
            if (!candidates.contains(*hit))
                candidates.append(*hit);
    if (candidates.size() <= 1)
        return candidates.isEmpty() ? std::nullopt : std::optional<js::Record>(candidates.first());
    for (const js::Value &v : db_.accReadAll(key))
        if (candidates.contains(v.toMap()))
            return v.toMap();
    return candidates.first();
}

} // namespace vamlor::acc
