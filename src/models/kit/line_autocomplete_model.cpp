#include "models/kit/line_autocomplete_model.h"

#include "acc/store_core.h"
#include "acc/material_link.h"
#include "acc/op_result.h"
#include "acc/stock_search.h"
#include "acc/views/stock_item_view.h"
#include "core/api/materials_api.h"
#include "core/async/detach.h"
#include "core/format/money.h"
#include "core/js/js_values.h"
#include "models/kit/given_text.h"
#include "models/kit/invoice_line.h"

namespace vamlor::models {

using namespace Qt::StringLiterals;
using acc::StockItemView;
using acc::StockSearch;

namespace {

// A name or count as shown and written into the line: absent and null give
// an empty text rather than the words "undefined" and "null".
QString shown(const js::Value &v)
{
    return js::escStr(v);
}

bool hasValue(const js::Value &v)
{
    return !v.isNull() && !v.isUndefined();
}

QCoro::Task<js::Record> searchCatalogue(QString q, int perPage)
{
    co_return co_await api::MaterialsApi::instance().searchMaterials(std::move(q), perPage);
}

js::List resultsOf(const js::Record &reply)
{
    js::List out;
    const js::Value results = reply.value("results"_L1);
    if (results.isArray())
        for (const js::Value &v : results.toArray())
            if (v.isMap())
                out.append(v);
    return out;
}

} // namespace

LineAutocompleteModel::LineAutocompleteModel(js::Value pharmacyId, Mode mode, InvoiceLine *line, QObject *parent)
    : QObject(parent), pharmacyId_(std::move(pharmacyId)), mode_(mode), line_(line), search_(&searchCatalogue),
      ensure_(&acc::ensureStockFromMaterial)
{
    hideTimer_.setSingleShot(true);
    hideTimer_.setInterval(kHideDelayMs);
    connect(&hideTimer_, &QTimer::timeout, this, [this] { setBox(false); });
}

LineAutocompleteModel::~LineAutocompleteModel() = default;

QString LineAutocompleteModel::defaultHint(Mode mode)
{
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
    const int seq = ++requestSeq_;
    const QString trimmed = js::jsTrim(text);
    if (trimmed.isEmpty()) {
        setBox(false);
        return;
    }
    stockHits_ = StockSearch(acc::storeCore()).firstMatches(pharmacyId_, trimmed, kStockHits);
    catalogueHits_ = {};
    boxWanted_ = !stockHits_.isEmpty();
    emit changed();
    async::detach(lookUpCatalogue(trimmed, seq));
}

QCoro::Task<> LineAutocompleteModel::lookUpCatalogue(QString text, int seq)
{
    QPointer<LineAutocompleteModel> self(this);
    js::Record reply;
    try {
        const CatalogueSearch search = search_;
        reply = co_await search(text, kCatalogueHits);
    } catch (...) {
        co_return; // offline or a server error: the stock hits stay alone
    }
    if (!self || requestSeq_ != seq)
        co_return;
    js::List kept;
    const StockSearch stock(acc::storeCore());
    for (const js::Value &v : resultsOf(reply))
        if (!stock.stocksMaterial(pharmacyId_, v.toMap()))
            kept.append(v);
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

void LineAutocompleteModel::pickStock(const js::Record &item)
{
    cancelHide();
    if (!line_)
        return;
    const StockItemView stock(item);
    js::Record data = line_->data();
    data.insert("stockId"_L1, stock.raw(StockItemView::kId));
    data.remove("materialType"_L1);
    data.remove("refSalePrice"_L1);
    data.remove("materialId"_L1);
    data.insert("barcode"_L1, stock.givenBarcode());
    data.insert("manufacturer"_L1, stock.givenManufacturer());
    data.insert("strength"_L1, stock.givenStrength());
    data.insert("form"_L1, stock.givenForm());
    line_->setData(data);
    line_->setText(InvoiceLine::Field::Name, stock.name());
    line_->setText(InvoiceLine::Field::Price,
                   js::toFixed(2, mode_ == Mode::Sale ? stock.salePriceLeading() : stock.costPriceLeading()));
    picked();
}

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
            setBox(false);
            emit failed(ensured.msg());
            return;
        }
        const EnsuredStock &r = ensured.value();
        if (r.created)
            emit notice(u"أُضيف \""_s + shown(material.value("name"_L1))
                        + u"\" من شجرة المواد إلى مخزون الصيدلية بكمية 0"_s);
        pickStock(r.item);
        return;
    }
    line_->setText(InvoiceLine::Field::Name, shown(material.value("name"_L1)));
    js::Record data = line_->data();
    data.remove("stockId"_L1);
    data.insert("materialId"_L1, material.value("id"_L1));
    data.insert("barcode"_L1, givenText(material.value("barcode"_L1)));
    data.insert("materialType"_L1, givenText(material.value("type"_L1)));
    const js::Value ref = material.value("default_sale_price"_L1);
    data.insert("refSalePrice"_L1, hasValue(ref) ? ref : js::Value(u""_s));
    for (const auto key : {"manufacturer"_L1, "strength"_L1, "form"_L1})
        data.insert(key, givenText(material.value(key)));
    line_->setData(data);
    const js::Value cost = material.value("default_cost_price"_L1);
    if (hasValue(cost))
        line_->setText(InvoiceLine::Field::Price, js::fmt(cost));
    picked();
}

QCoro::Task<> LineAutocompleteModel::submit(QString text)
{
    const QString code = js::jsTrim(text);
    if (code.isEmpty())
        co_return;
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
    row.title = shown(material.value("name"_L1));
    const bool drug = material.value("type"_L1) == js::Value(u"drug"_s);
    row.tag = u" ("_s + (drug ? u"دواء"_s : u"غير دواء"_s) + u" — فهرس مشترك)"_s;
    row.tagColor = drug ? 0xFF1565C0u : 0xFF2E7D32u;
    const js::Value barcode = material.value("barcode"_L1);
    const QString code = js::present(barcode) ? js::jsStr(barcode) : u"—"_s;
    auto price = [&](QLatin1StringView key) {
        const js::Value v = material.value(key);
        return hasValue(v) ? format::money(v) : u"—"_s;
    };
    if (mode_ == Mode::Purchase)
        row.subtitle = u"باركود: "_s + code + u" · سعر شراء مرجعي: "_s + price("default_cost_price"_L1);
    else
        row.subtitle = u"باركود: "_s + code + u" · سعر بيع مرجعي: "_s + price("default_sale_price"_L1)
                       + u" · غير موجود في المخزون"_s;
    row.specs = specs(material);
    return row;
}

} // namespace vamlor::models
