/*
 * Drives the suggestions of an invoice line's item field and writes the chosen item into the line.
 * Typing fills the stock hits at once and starts a detached catalogue lookup, whose reply may add
 * more hits later. A pick or an Enter that finds something ends in pickStock or pickCatalogue,
 * which replace the line's item data. requestSeq_ ties a lookup to the text that asked for it, so
 * input, a finished pick and dismiss advance it to make older replies void.
 */
#include "models/kit/line_autocomplete_model.h"

#include "acc/store_core.h"
#include "acc/material_link.h"
#include "acc/op_result.h"
#include "acc/stock_search.h"
#include "acc/views/catalogue_material_view.h"
#include "acc/views/invoice_line_data_view.h"
#include "acc/views/search_reply_view.h"
#include "acc/views/stock_item_view.h"
#include "core/api/materials_api.h"
#include "core/async/detach.h"
#include "core/format/money.h"
#include "core/js/js_values.h"
#include "models/kit/invoice_line.h"

namespace vamlor::models {

using namespace Qt::StringLiterals;
using acc::CatalogueMaterialView;
using acc::StockItemView;
using acc::StockSearch;

namespace {

// A name or count as shown and written into the line: absent and null give
// an empty text rather than the words "undefined" and "null".
QCoro::Task<js::Record> searchCatalogue(QString q, int perPage)
{
    co_return co_await api::MaterialsApi::instance().searchMaterials(std::move(q), perPage);
}

js::List resultsOf(const js::Record &reply)
{
    return acc::SearchReplyView(reply).recordResults();
}

} // namespace

LineAutocompleteModel::LineAutocompleteModel(js::Value pharmacyId, Mode mode, InvoiceLine *line, QObject *parent)
    : QObject(parent), pharmacyId_(std::move(pharmacyId)), mode_(mode), line_(line), search_(&searchCatalogue),
      ensure_(&acc::ensureStockFromMaterial)
{
    hideTimer_.setSingleShot(true);
    hideTimer_.setInterval(kHideDelayMs);
    // Runs 200 ms after the focus is lost unless typing, a pick or dismiss stops the timer first,
    // so a pick made just after the focus left still finds the box open.
    connect(&hideTimer_, &QTimer::timeout, this, [this] { setBox(false); });
}

LineAutocompleteModel::~LineAutocompleteModel() = default;

QString LineAutocompleteModel::defaultHint(Mode mode)
{
    // Reminder leaves the switch for the final return, which also covers a value outside the enum.
    switch (mode) {
    case Mode::Purchase:
        return u"امسح الباركود أو اكتب اسم الصنف ثم Enter..."_s;
    case Mode::Sale:
        return u"ابحث عن صنف..."_s;
    case Mode::Reminder:
        break;
    }
    return u"ابحث في المخزون أو شجرة المواد..."_s;
}

void LineAutocompleteModel::setBox(bool wanted)
{
    // Signals only a change of visibility. Code that changes the hit lists has to emit changed()
    // itself.
    if (boxWanted_ == wanted)
        return;
    boxWanted_ = wanted;
    emit changed();
}

void LineAutocompleteModel::cancelHide()
{
    hideTimer_.stop();
}

void LineAutocompleteModel::input(const QString &text)
{
    if (onTyped_)
        onTyped_();
    cancelHide();
    // Advanced before the empty check, so clearing the field also voids a lookup still running for
    // the earlier text.
    const int seq = ++requestSeq_;
    const QString trimmed = js::jsTrim(text);
    if (trimmed.isEmpty()) {
        // The hit lists keep their old contents here; submit uses them only while boxWanted_ is
        // true.
        setBox(false);
        return;
    }
    stockHits_ = StockSearch(acc::storeCore()).firstMatches(pharmacyId_, trimmed, kStockHits);
    catalogueHits_ = {};
    // Set directly instead of through setBox, because the lists have changed even when the
    // visibility has not, and the view must be told once in either case.
    boxWanted_ = !stockHits_.isEmpty();
    emit changed();
    async::detach(lookUpCatalogue(trimmed, seq));
}

QCoro::Task<> LineAutocompleteModel::lookUpCatalogue(QString text, int seq)
{
    // The model may be destroyed during the wait, so self is tested before a member is touched
    // again.
    QPointer<LineAutocompleteModel> self(this);
    js::Record reply;
    try {
        // The copy lives in the coroutine's frame, so the callable outlasts the wait even if
        // search_ is replaced or the model goes away.
        const CatalogueSearch search = search_;
        reply = co_await search(text, kCatalogueHits);
    } catch (...) {
        co_return; // offline or a server error: the stock hits stay alone
    }
    // A different number means the text changed, an item was picked or the box was dismissed since
    // the request.
    if (!self || requestSeq_ != seq)
        co_return;
    js::List kept;
    // Stock is checked after the reply, against the store as it is now, so a material stocked
    // during the wait is left out too.
    const StockSearch stock(acc::storeCore());
    for (const js::Value &v : resultsOf(reply))
        if (!stock.stocksMaterial(pharmacyId_, v.toMap()))
            kept.append(v);
    // With nothing to add, the stock hits and the box stay as they are and no signal is sent.
    if (kept.isEmpty())
        co_return;
    catalogueHits_ = kept;
    // A reply that comes after the user left the field fills the list but
    // does not open it under a field nobody is typing in.
    boxWanted_ = focused_;
    emit changed();
}

void LineAutocompleteModel::picked()
{
    // A catalogue reply still on its way belongs to the text before the pick.
    ++requestSeq_;
    setBox(false);
    if (onPicked_)
        onPicked_();
}

// Links the line to a stock item. The work is done on a copy of the line's data, so keys not named
// here survive; picked() comes last, when the line is complete. If the line is already gone, only
// the pending hide is cancelled.
void LineAutocompleteModel::pickStock(const js::Record &item)
{
    cancelHide();
    if (!line_)
        return;
    const StockItemView stock(item);
    using D = acc::InvoiceLineDataView;
    js::Record data = line_->data();
    data.insert(D::kStockId, stock.raw(StockItemView::kId));
    // These three keys are written by a catalogue pick. Left in place, they would tie the line to
    // the earlier material as well as to this stock item.
    data.remove(D::kMaterialType);
    data.remove(D::kRefSalePrice);
    data.remove(D::kMaterialId);
    data.insert(D::kBarcode, stock.givenBarcode());
    data.insert(D::kManufacturer, stock.givenManufacturer());
    data.insert(D::kStrength, stock.givenStrength());
    data.insert(D::kForm, stock.givenForm());
    line_->setData(data);
    line_->setText(InvoiceLine::Field::Name, stock.name());
    // Sale mode fills in the sale price, the other two modes the cost, with two decimals.
    line_->setText(InvoiceLine::Field::Price,
                   js::toFixed(2, mode_ == Mode::Sale ? stock.salePriceLeading() : stock.costPriceLeading()));
    picked();
}

// In sale mode the material first becomes a stock item and the pick goes on as pickStock. In the
// other modes the line takes the material's own id and reference prices, and the stock is not
// touched.
void LineAutocompleteModel::pickCatalogue(const js::Record &material)
{
    cancelHide();
    if (!line_)
        return;
    if (mode_ == Mode::Sale) {
        // Making the stock item writes the books: a write that fails (a full
        // disk) leaves the line as it was and is told, never swallowed.
        const acc::OpResult<EnsuredStock> ensured = acc::refusingOnError([&] { return ensure_(pharmacyId_, material); });
        if (!ensured) {
            // picked() is not reached on this path, so the picked callback does not run for a
            // refused write.
            setBox(false);
            emit failed(ensured.msg());
            return;
        }
        const EnsuredStock &r = ensured.value();
        if (r.created)
            emit notice(u"أُضيف \""_s + CatalogueMaterialView(material).name()
                        + u"\" من شجرة المواد إلى مخزون الصيدلية بكمية 0"_s);
        // pickStock fills the line and calls picked() itself; going on below would replace the
        // stock link with a material link.
        pickStock(r.item);
        return;
    }
    const CatalogueMaterialView m(material);
    line_->setText(InvoiceLine::Field::Name, m.name());
    using D = acc::InvoiceLineDataView;
    js::Record data = line_->data();
    // The counterpart of the removals in pickStock: an earlier stock link must not remain beside
    // the material id.
    data.remove(D::kStockId);
    data.insert(D::kMaterialId, m.idValue());
    data.insert(D::kBarcode, m.givenBarcode());
    data.insert(D::kMaterialType, m.givenType());
    data.insert(D::kRefSalePrice, m.salePrice().value_or(js::Value(u""_s)));
    data.insert(D::kManufacturer, m.givenManufacturer());
    data.insert(D::kStrength, m.givenStrength());
    data.insert(D::kForm, m.givenForm());
    line_->setData(data);
    // A material without a cost leaves the price already in the line untouched.
    if (const std::optional<js::Value> cost = m.costPrice())
        line_->setText(InvoiceLine::Field::Price, js::fmt(*cost));
    picked();
}

// Tries the sources in a fixed order: an exact code in stock, the first shown stock hit, the first
// shown catalogue hit, and last a new catalogue search. Only the last one waits, so the earlier
// cases settle the line without a request.
QCoro::Task<> LineAutocompleteModel::submit(QString text)
{
    const QString code = js::jsTrim(text);
    if (code.isEmpty())
        co_return;
    // The code goes before the suggestions, so a scanned barcode picks its own item even when the
    // box lists another one first.
    if (auto item = StockSearch(acc::storeCore()).byCode(pharmacyId_, code)) {
        pickStock(*item);
        co_return;
    }
    if (boxWanted_ && !stockHits_.isEmpty()) {
        pickStock(stockHits_.first().toMap());
        co_return;
    }
    if (boxWanted_ && !catalogueHits_.isEmpty()) {
        pickCatalogue(catalogueHits_.first().toMap());
        co_return;
    }
    QPointer<LineAutocompleteModel> self(this);
    std::optional<js::Record> found;
    try {
        const CatalogueSearch search = search_;
        const js::List results = resultsOf(co_await search(code, kCatalogueHits));
        // A material carrying exactly this barcode wins over the reply's order: if only the third
        // result has it, the third is taken. Without a match the first result is used.
        for (const js::Value &v : results) {
            for (const QString &b : acc::materialBarcodes(v.toMap()))
                if (js::jsTrim(b) == code)
                    found = v.toMap();
            if (found)
                break;
        }
        if (!found && !results.isEmpty())
            found = results.first().toMap();
    } catch (...) {
        // A failed search counts as one that found nothing, so Enter can still reach the callback
        // at the end.
        found.reset();
    }
    // The field is gone, or the user went on typing: the Enter of an older
    // text neither fills the line nor moves the focus on.
    if (!self || !line_ || js::jsTrim(line_->name()) != code)
        co_return;
    if (found) {
        pickCatalogue(*found);
        co_return;
    }
    if (onPicked_)
        onPicked_();
}

void LineAutocompleteModel::dismiss()
{
    cancelHide();
    ++requestSeq_;
    setBox(false);
}

void LineAutocompleteModel::setFocused(bool focused)
{
    // Read by lookUpCatalogue when a reply arrives, to decide whether the box opens.
    focused_ = focused;
    // Regaining the focus leaves a pending hide alone: the next keystroke or
    // pick cancels it.
    if (!focused)
        hideTimer_.start();
}

QString LineAutocompleteModel::specs(const js::Record &record)
{
    // A stock item and a catalogue material name their maker, strength and
    // form under the same keys.
    const StockItemView item(record);
    QStringList parts{item.givenManufacturer(), item.givenStrength(), item.givenForm()};
    // Qt compares a null and an empty string as equal, so both are removed: a record without a
    // strength gives "maker · form", with no doubled separator.
    parts.removeAll(QString());
    return parts.join(u" · "_s);
}

LineAutocompleteModel::RowText LineAutocompleteModel::stockRow(const js::Record &item) const
{
    RowText row;
    const StockItemView stock(item);
    row.title = stock.name();
    const QString barcode = stock.givenBarcode();
    row.subtitle = u"باركود: "_s + (barcode.isEmpty() ? u"—"_s : barcode) + u" · متوفر: "_s + stock.qtyText() + u" · "_s
                   + format::money(js::Value(mode_ == Mode::Purchase ? stock.costPriceLeading() : stock.salePriceLeading()));
    row.specs = specs(item);
    return row;
}

LineAutocompleteModel::RowText LineAutocompleteModel::catalogueRow(const js::Record &material) const
{
    RowText row;
    const CatalogueMaterialView m(material);
    row.title = m.name();
    const bool drug = m.isDrug();
    row.tag = u" ("_s + (drug ? u"دواء"_s : u"غير دواء"_s) + u" — فهرس مشترك)"_s;
    row.tagColor = drug ? 0xFF1565C0u : 0xFF2E7D32u;
    const QString barcode = m.givenBarcode();
    const QString code = barcode.isEmpty() ? u"—"_s : barcode;
    // A missing price shows as a dash, which keeps it apart from a price of zero.
    auto price = [](const std::optional<js::Value> &v) { return v ? format::money(*v) : u"—"_s; };
    if (mode_ == Mode::Purchase)
        row.subtitle = u"باركود: "_s + code + u" · سعر شراء مرجعي: "_s + price(m.costPrice());
    else
        row.subtitle = u"باركود: "_s + code + u" · سعر بيع مرجعي: "_s + price(m.salePrice())
                       + u" · غير موجود في المخزون"_s;
    row.specs = specs(material);
    return row;
}

} // namespace vamlor::models
