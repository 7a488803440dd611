#include "models/pos/pos_search_model.h"

#include "acc/stock_book.h"
#include "acc/store_core.h"
#include "acc/views/catalogue_material_view.h"
#include "acc/views/sale_view.h"
#include "acc/views/search_reply_view.h"
#include "acc/views/stock_item_view.h"
#include "acc/lookup_warmup.h"
#include "acc/material_link.h"
#include "acc/stock_search.h"
#include "core/api/api_client.h"
#include "core/api/materials_api.h"
#include "core/api/qt_http_transport.h"
#include "core/async/detach.h"
#include "core/js/js_values.h"

#include <QPointer>

namespace vamlor::models {

using namespace Qt::StringLiterals;
using js::List;
using js::Record;
using js::Value;

PosSearchModel::Backend PosSearchModel::defaultBackend()
{
    Backend b;
    b.searchMaterials = [](QString q, int perPage) {
        return api::MaterialsApi::instance().searchMaterials(std::move(q), perPage);
    };
    b.prepare = [] {
        const api::ApiClient::Wiring &wiring = api::ApiClient::instance().wiring();
        api::QtHttpTransport::prepareAhead(QUrl(wiring.baseUrl ? wiring.baseUrl() : QString()));
    };
    return b;
}

PosSearchModel::PosSearchModel(Value pharmacyId, Backend backend, QObject *parent)
    : QObject(parent), pharmacyId_(std::move(pharmacyId)), backend_(std::move(backend))
{
    hideTimer_.setSingleShot(true);
    hideTimer_.setInterval(kHideDelayMs);
    connect(&hideTimer_, &QTimer::timeout, this, [this] { setOverlay(false); });
    // The counter opens with the cashier's first key close behind.
    if (backend_.prepare)
        backend_.prepare();
}

void PosSearchModel::setOverlay(bool visible)
{
    if (overlayVisible_ == visible)
        return;
    overlayVisible_ = visible;
    Q_EMIT changed();
}

void PosSearchModel::input(const QString &text)
{
    hideTimer_.stop();
    text_ = text;
    pickWanted_ = false;
    if (js::jsTrim(text).isEmpty()) {
        preparing_ = false;
        setOverlay(false);
        return;
    }
    // A search now would build the lookups here, a second's pause of the
    // counter on large books: they are built on the thread pool instead.
    preparing_ = acc::LookupWarmup::wouldWait(acc::storeCore(), acc::StockSearch::lookups());
    if (!preparing_) {
        search();
        return;
    }
    localHits_ = List();
    catalogueHits_ = List();
    overlayVisible_ = true;
    Q_EMIT changed();
    if (!awaitingLookups_)
        async::detach(searchWhenReady());
}

void PosSearchModel::search()
{
    const QString typed = js::jsTrim(text_);
    const QString q = typed.toLower();
    localHits_ = acc::StockSearch(acc::storeCore()).firstMatches(pharmacyId_, q, kLocalLimit);
    catalogueHits_ = List();
    overlayVisible_ = true;
    Q_EMIT changed();
    const int seq = ++seq_;
    if (backend_.searchMaterials)
        async::detach(askCatalogue(seq, q, typed));
}

QCoro::Task<> PosSearchModel::searchWhenReady()
{
    QPointer<PosSearchModel> self(this);
    awaitingLookups_ = true;
    QCoro::Task<> warming = acc::StockSearch::warm(acc::storeCore());
    co_await warming;
    if (!self)
        co_return;
    awaitingLookups_ = false;
    if (!preparing_)
        co_return;
    // The text as typed by now. Lookups the warm gave up on (the stock kept
    // changing) are built by this search: better a pause than no hits.
    preparing_ = false;
    if (js::jsTrim(text_).isEmpty())
        co_return;
    search();
    if (std::exchange(pickWanted_, false))
        Q_EMIT readyToPick();
}

QCoro::Task<> PosSearchModel::askCatalogue(int seq, QString q, QString typed)
{
    QPointer<PosSearchModel> self(this);
    Record reply;
    try {
        reply = co_await backend_.searchMaterials(typed, kCataloguePerPage);
    } catch (...) {
        // Offline or a refused search: the local hits stand alone.
        co_return;
    }
    if (!self || seq_ != seq || js::jsTrim(text_).toLower() != q)
        co_return;
    // A reply without a list of results changes nothing shown.
    const Value results = acc::SearchReplyView(reply).raw(acc::SearchReplyView::kResults);
    if (!results.isArray())
        co_return;
    // Materials the pharmacy already stocks (linked, a shared barcode or
    // the same name) are found among the local hits, not offered again.
    const acc::StockSearch search(acc::storeCore());
    List kept;
    for (const Value &v : results.toArray()) {
        if (!v.isMap())
            continue;
        if (!search.stocksMaterial(pharmacyId_, v.toMap()))
            kept.append(v.toMap());
    }
    if (kept.isEmpty())
        co_return;
    catalogueHits_ = kept;
    Q_EMIT changed();
}

PosSearchModel::Pick PosSearchModel::pickFirst() const
{
    Pick pick;
    const QString code = js::jsTrim(text_);
    if (code.isEmpty())
        return pick;
    acc::StockBook &db = acc::stockBook();
    if (const auto loose = db.findStockByLooseBarcode(pharmacyId_, code)) {
        pick.kind = Pick::Kind::Stock;
        pick.id = acc::StockItemView(*loose).idValue();
        pick.unit = acc::SaleLineView::looseUnit();
        return pick;
    }
    // A scanned code names one item exactly; it wins over items whose name
    // or a longer barcode merely contains it. Compared without letter case.
    auto exactBarcode = [&](const Record &item) {
        for (const QString &b : acc::itemBarcodes(item))
            if (js::jsTrim(b).compare(code, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    const acc::StockSearch search(db);
    for (const QString &variant : {code, code.toLower(), code.toUpper()}) {
        const auto hit = search.byCode(pharmacyId_, variant);
        if (hit && exactBarcode(*hit)) {
            pick.kind = Pick::Kind::Stock;
            pick.id = acc::StockItemView(*hit).idValue();
            pick.unit = acc::SaleLineView::packUnit();
            return pick;
        }
    }
    for (const Value &v : localHits_) {
        if (exactBarcode(v.toMap())) {
            pick.kind = Pick::Kind::Stock;
            pick.id = acc::StockItemView(v.toMap()).idValue();
            pick.unit = acc::SaleLineView::packUnit();
            return pick;
        }
    }
    if (!localHits_.isEmpty()) {
        pick.kind = Pick::Kind::Stock;
        pick.id = acc::StockItemView(localHits_.at(0).toMap()).idValue();
        pick.unit = acc::SaleLineView::packUnit();
        return pick;
    }
    if (!catalogueHits_.isEmpty()) {
        pick.kind = Pick::Kind::Catalogue;
        pick.id = acc::CatalogueMaterialView(catalogueHits_.at(0).toMap()).idValue();
        return pick;
    }
    return pick;
}

void PosSearchModel::done()
{
    text_.clear();
    preparing_ = false;
    pickWanted_ = false;
    hideTimer_.stop();
    overlayVisible_ = false;
    Q_EMIT changed();
}

void PosSearchModel::setFocused(bool focused)
{
    // Regaining the focus does not keep the list: only typing does.
    if (!focused && overlayVisible_)
        hideTimer_.start();
}

} // namespace vamlor::models
