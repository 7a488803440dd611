/*
 * Links a stock item to the shared catalogue and lists what could be sold in its place.
 * loadIdentity and loadAlternatives are coroutines that ask the source for a material id, then for
 * its details or alternatives, and emit changed() as their state moves on. Alternatives pass
 * through rowFor, which uses findLocalMatch to tie each to the pharmacy's stock. When the id is
 * not found or a request fails, categoryFallback lists local items instead. Each load has its own
 * sequence number, so a newer call silences only older calls of the same kind.
 */
#include "models/pos/item_alternatives.h"

#include "acc/stock_book.h"
#include "acc/views/catalogue_material_view.h"
#include "acc/views/material_replies_view.h"
#include "acc/views/stock_item_view.h"
#include "acc/material_link.h"
#include "core/format/money.h"
#include "core/js/js_values.h"
#include "models/pos/item_catalogue_source.h"

#include <QPointer>

namespace vamlor::models {

using namespace Qt::StringLiterals;
using js::List;
using js::Record;
using js::Value;

using acc::CatalogueMaterialView;
using acc::StockItemView;

namespace {

QStringList wordsOf(const QString &normalised)
{
    return normalised.split(u' ', Qt::SkipEmptyParts);
}

// Order and repeats do not matter. An empty needles list would match anything, so the caller makes
// sure of two words or more first.
bool allIn(const QStringList &needles, const QStringList &hay)
{
    for (const QString &w : needles)
        if (!hay.contains(w))
            return false;
    return true;
}

} // namespace

// Without a source the shared server one is used. The pointer is only borrowed, so a source passed
// in must outlive the loads.
ItemAlternatives::ItemAlternatives(Value pharmacyId, ItemCatalogueSource *source, QObject *parent)
    : QObject(parent), pharmacyId_(std::move(pharmacyId)), source_(source ? source : &ItemCatalogueSource::server())
{
}

// Each rule goes through the whole stock before the next, weaker one is tried, so an item linked
// by id wins even if an earlier item has the same name. Within one rule the first item in stock
// order wins.
std::optional<Record> ItemAlternatives::findLocalMatch(const Record &material, const List &stock)
{
    const Value id = CatalogueMaterialView(material).idValue();
    if (js::present(id)) {
        for (const Value &v : stock) {
            const Value linked = StockItemView(v.toMap()).materialIdValue();
            if (js::present(linked) && js::sameId(linked, id))
                return v.toMap();
        }
    }
    const QStringList barcodes = acc::materialBarcodes(material);
    if (!barcodes.isEmpty()) {
        for (const Value &v : stock)
            for (const QString &b : acc::itemBarcodes(v.toMap()))
                if (barcodes.contains(b))
                    return v.toMap();
    }
    const QString n = acc::normalizeMaterialName(CatalogueMaterialView(material).raw(CatalogueMaterialView::kName));
    // An empty name has to stop here: every text starts with an empty one, so the prefix rule
    // below would accept the first named item. The check on local guards the other direction.
    if (n.isEmpty())
        return std::nullopt;
    for (const Value &v : stock)
        if (acc::normalizeMaterialName(StockItemView(v.toMap()).raw(StockItemView::kName)) == n)
            return v.toMap();
    for (const Value &v : stock) {
        const QString local = acc::normalizeMaterialName(StockItemView(v.toMap()).raw(StockItemView::kName));
        if (!local.isEmpty() && (local.startsWith(n) || n.startsWith(local)))
            return v.toMap();
    }
    const QStringList materialWords = wordsOf(n);
    // A single word is too weak a sign, as it would match any item that merely contains it. With
    // two or more, material "a b c" matches item "c a", because both of the item's words are in
    // the material's.
    if (materialWords.size() >= 2) {
        for (const Value &v : stock) {
            const QStringList localWords =
                wordsOf(acc::normalizeMaterialName(StockItemView(v.toMap()).raw(StockItemView::kName)));
            if (localWords.size() < 2)
                continue;
            // The shorter list's words must all be in the other; with as many
            // words on both sides, the material's must be in the item's.
            const bool match = localWords.size() < materialWords.size() ? allIn(localWords, materialWords)
                                                                       : allIn(materialWords, localWords);
            if (match)
                return v.toMap();
        }
    }
    return std::nullopt;
}

// Three outcomes: in stock gives a price and an id to add, matched but used up gives "نفد", and no
// match gives "غير متوفر لديك". Only the first sets available and stockId.
ItemAlternatives::Row ItemAlternatives::rowFor(const Record &material, const List &stock)
{
    Row row;
    const std::optional<Record> local = findLocalMatch(material, stock);
    // Without a match this views an empty record, so the code below reads it only after checking
    // local.
    const StockItemView item(local.value_or(Record()));
    const bool inStock = local && item.qty() > 0;
    const CatalogueMaterialView m(material);
    row.name = m.name();
    if (inStock)
        row.stockQty = u" ("_s + acc::jsNumStr(item.qty()) + u')';
    QStringList parts;
    for (const QString &part : {m.givenManufacturer(), m.givenStrength()})
        if (!part.isEmpty())
            parts.append(part);
    const QString joined = parts.join(u" — "_s);
    if (!joined.isEmpty())
        row.details = u" ("_s + joined + u')';

    QString barcode;
    // The item's own barcode comes first, then its first extra one. A lone "—" counts as no
    // barcode and is cleared, which lets the catalogue's barcode step in below.
    if (local) {
        barcode = item.givenBarcode();
        if (barcode.isEmpty() && !item.extraBarcodes().isEmpty())
            barcode = item.extraBarcodes().first();
        barcode = barcode.trimmed();
        if (barcode == u"—"_s)
            barcode.clear();
    }
    if (barcode.isEmpty() && !acc::materialBarcodes(material).isEmpty())
        barcode = acc::materialBarcodes(material).first();
    row.barcode = barcode;

    if (inStock) {
        row.available = true;
        row.value = format::money(item.salePriceLeading());
        row.tooltip = u"أضف للسلة"_s;
        row.stockId = item.id();
    } else if (!local) {
        row.value = u"غير متوفر لديك"_s;
        row.tooltip = u"غير موجود في مخزون صيدليتك حاليًا"_s;
    } else {
        row.value = u"نفد"_s;
        row.tooltip = u"نفدت الكمية من هذا البديل في مخزونك"_s;
    }
    return row;
}

// The item is taken by value, so the coroutine keeps its own copy while it is suspended.
QCoro::Task<> ItemAlternatives::loadIdentity(Record item)
{
    QPointer<ItemAlternatives> self(this);
    // A call that starts while another waits raises the number: the first holds 1, the second
    // makes it 2, and the first stops when it resumes.
    const quint64 g = ++identitySeq_;
    linkStatus_ = u"جارٍ التحقق من شجرة المواد المشتركة…"_s;
    activeIngredient_.clear();
    atcCode_.clear();
    Q_EMIT changed();
    ItemCatalogueSource *source = source_;
    try {
        QCoro::Task<Value> resolving = source->resolveMaterialId(item);
        const Value id = co_await resolving;
        // The object may be destroyed during the wait, so self is tested before the member is
        // read. The same pair of checks has to follow each co_await.
        if (!self || identitySeq_ != g)
            co_return;
        if (id.isNull() || id.isUndefined()) {
            linkStatus_ = u"صنف غير مرتبط بشجرة المواد المشتركة (لا باركود ولا اسم مطابق)"_s;
            Q_EMIT changed();
            co_return;
        }
        QCoro::Task<Record> fetching = source->getMaterial(js::jsStr(id));
        const Record reply = co_await fetching;
        if (!self || identitySeq_ != g)
            co_return;
        const std::optional<Record> material = acc::MaterialReplyView(reply).material();
        // Caught below, so a reply without a material ends in the same message as a failed
        // request.
        if (!material)
            throw std::runtime_error("no material in the reply");
        const CatalogueMaterialView m(*material);
        linkStatus_ = u"🔗 مرتبط بشجرة المواد: "_s + m.name();
        activeIngredient_ = m.givenActiveIngredient();
        // The dash marks a linked material with no ingredient on record, as opposed to "", which
        // stands for not known yet. The ATC code follows the same rule.
        if (activeIngredient_.isEmpty())
            activeIngredient_ = u"—"_s;
        atcCode_ = m.givenAtcCode();
        if (atcCode_.isEmpty())
            atcCode_ = u"—"_s;
        Q_EMIT changed();
    } catch (...) {
        // A failure can also arrive after the object is gone or a newer load has begun, and must
        // then leave the status alone.
        if (!self || identitySeq_ != g)
            co_return;
        linkStatus_ = u"تعذّر التحقق من شجرة المواد المشتركة حاليًا"_s;
        activeIngredient_.clear();
        atcCode_.clear();
        Q_EMIT changed();
    }
}

// Shows the loading note at once, then replaces the whole view with groups, a note or the local
// fallback. It counts with altSeq_, so a loadIdentity running beside it is not disturbed.
QCoro::Task<> ItemAlternatives::loadAlternatives(Record item)
{
    QPointer<ItemAlternatives> self(this);
    const quint64 g = ++altSeq_;
    view_ = View{};
    view_.loading = true;
    view_.notes = {loadingNote()};
    Q_EMIT changed();
    ItemCatalogueSource *source = source_;
    bool failed = false;
    try {
        QCoro::Task<Value> resolving = source->resolveMaterialId(item);
        const Value id = co_await resolving;
        if (!self || altSeq_ != g)
            co_return;
        if (id.isNull() || id.isUndefined()) {
            categoryFallback(g, item, notFoundHeading());
            co_return;
        }
        QCoro::Task<Record> fetching = source->getAlternatives(js::jsStr(id));
        const Record reply = co_await fetching;
        if (!self || altSeq_ != g)
            co_return;
        // Read after both waits, so quantities and prices reflect the stock at the time the rows
        // are built.
        const List stock = acc::stockBook().getStock(pharmacyId_);
        View view;
        // Empty lists add no group, so an empty view.groups afterwards means nothing was found and
        // a note is needed.
        const auto group = [&view, &stock](const QString &title, const List &list) {
            if (list.isEmpty())
                return;
            Group gr;
            gr.title = title;
            for (const Value &m : list)
                gr.rows.append(rowFor(m.toMap(), stock));
            view.groups.append(gr);
        };
        const acc::AlternativesReplyView answer(reply);
        if (answer.byAtc()) {
            group(u"نفس التركيبة الكاملة (نفس أكواد ATC)"_s, answer.exact());
            group(u"تشترك بمادة فعالة (ATC) مشتركة"_s, answer.partial());
            if (view.groups.isEmpty())
                view.notes.append(u"لا توجد أدوية أخرى بنفس المادة الفعالة (ATC) في شجرة المواد حاليًا"_s);
        } else {
            group(u"أصناف أخرى بنفس القسم (لا توجد مادة فعالة مسجَّلة لهذا الصنف بعد)"_s,
                  answer.sameCategory());
            if (view.groups.isEmpty())
                view.notes.append(u"لا توجد بدائل مسجَّلة لهذا الصنف في شجرة المواد"_s);
        }
        // The new view is complete before it is assigned, and its default loading value ends the
        // loading state in the same step.
        view_ = view;
        Q_EMIT changed();
    } catch (...) {
        failed = true;
    }
    // The fallback runs after the handler and only for a load that is still current. The heading
    // stays empty, because a failed request does not show that the item is missing from the
    // catalogue.
    if (failed && self && altSeq_ == g)
        categoryFallback(g, item, QString());
}

void ItemAlternatives::categoryFallback(quint64 generation, const Record &item, const QString &heading)
{
    if (altSeq_ != generation)
        return;
    View view;
    view.heading = heading;
    const StockItemView shown(item);
    const Value category = shown.raw(StockItemView::kCategory);
    if (js::present(category)) {
        int count = 0;
        for (const Value &v : acc::stockBook().getStock(pharmacyId_)) {
            const StockItemView r(v.toMap());
            // Leaves out the item itself, other categories and anything without a positive
            // quantity, so each fallback row can be added to the cart.
            if (js::sameId(r.idValue(), shown.idValue()) ||
                r.raw(StockItemView::kCategory) != category || !(r.qty() > 0))
                continue;
            Row row;
            row.name = r.name();
            row.value = format::money(r.salePriceLeading());
            row.available = true;
            row.tooltip = u"أضف للسلة"_s;
            row.stockId = r.id();
            view.fallback.append(row);
            // Counts accepted rows only, so the list holds the first 15 suitable items in stock
            // order.
            if (++count == 15)
                break;
        }
        if (view.fallback.isEmpty())
            view.notes.append(u"لا توجد بدائل متوفرة بنفس التصنيف حاليًا"_s);
    } else {
        view.notes.append(u"لا يوجد تصنيف محدَّد لهذا الصنف"_s);
    }
    // Offered whether or not local items were found, but only for an item with an id.
    if (js::present(shown.idValue())) {
        view.offerManualLink = true;
        view.linkItem = item;
    }
    view_ = view;
    Q_EMIT changed();
}

} // namespace vamlor::models
