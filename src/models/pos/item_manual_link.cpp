/*
 * Searches the catalogue by name while the user types and links the stock item to the chosen
 * result. Typing restarts a single-shot timer, whose timeout starts a coroutine carrying the text
 * and a sequence number; its reply is shown through changed() only while both still match. link()
 * writes to the store first, then to the held item, and then emits linked().
 */
#include "models/pos/item_manual_link.h"

#include "acc/stock_book.h"
#include "acc/store_core.h"
#include "acc/views/catalogue_material_view.h"
#include "acc/views/search_reply_view.h"
#include "acc/views/stock_item_view.h"
#include "acc/op_result.h"
#include "core/async/detach.h"
#include "core/js/js_values.h"
#include "models/pos/item_catalogue_source.h"

#include <QPointer>

namespace vamlor::models {

using namespace Qt::StringLiterals;
using js::Record;
using js::Value;

ItemManualLink::ItemManualLink(Record item, std::function<bool()> stillCurrent, ItemCatalogueSource *source,
                               QObject *parent)
    : QObject(parent), item_(std::move(item)), stillCurrent_(std::move(stillCurrent)),
      source_(source ? source : &ItemCatalogueSource::server())
{
    debounce_.setSingleShot(true);
    debounce_.setInterval(kDebounceMs);
    connect(&debounce_, &QTimer::timeout, this, &ItemManualLink::searchNow);
}

void ItemManualLink::setText(const QString &text)
{
    // Stopping the timer before looking at the text also cancels a search that has not begun when
    // the input is cleared. Keys typed at 0, 200 and 400 ms lead to one search, at 700 ms.
    debounce_.stop();
    text_ = text.trimmed();
    if (text_.isEmpty()) {
        // Whatever is still on its way belongs to an older text.
        ++seq_;
        shown_ = Shown{};
        Q_EMIT changed();
        return;
    }
    debounce_.start();
}

void ItemManualLink::searchNow()
{
    debounce_.stop();
    if (text_.isEmpty())
        return;
    // Raising the number makes a search still on its way stale even when the same text is searched
    // again, which comparing the texts alone would not notice.
    async::detach(search(text_, ++seq_));
}

QCoro::Task<> ItemManualLink::search(QString q, quint64 seq)
{
    QPointer<ItemManualLink> self(this);
    ItemCatalogueSource *source = source_;
    Record reply;
    QString failure;
    bool failed = false;
    try {
        QCoro::Task<Record> searching = source->searchMaterials(q, kPerPage);
        reply = co_await searching;
    } catch (...) {
        // The failure is only noted here and shown after the check below, so a late error of an
        // older search cannot replace newer results.
        failed = true;
        failure = acc::refusalMessageOf(std::current_exception());
    }
    // Only the reply to the latest search, for the text still typed.
    if (!self || seq != seq_ || q != text_)
        co_return;
    if (failed) {
        shown_ = Shown{true, {}, u"تعذّر البحث: "_s + failure};
        Q_EMIT changed();
        co_return;
    }
    if (stillCurrent_ && !stillCurrent_())
        co_return;
    Shown shown;
    shown.visible = true;
    for (const Value &v : acc::SearchReplyView(reply).results()) {
        const acc::CatalogueMaterialView m(v.toMap());
        // A name that is not text (a number, a list) is shown as none.
        const Value name = m.raw(acc::CatalogueMaterialView::kName);
        shown.results.append(Result{m.idValue(), name.isString() ? name.toString() : QString(), m.givenStrength()});
    }
    if (shown.results.isEmpty())
        shown.message = u"لا توجد نتائج"_s;
    shown_ = shown;
    Q_EMIT changed();
}

acc::OpResult<std::optional<QString>> ItemManualLink::link(const Result &result)
{
    using Outcome = acc::OpResult<std::optional<QString>>;
    acc::StockBook &db = acc::stockBook();
    const Value id = acc::StockItemView(item_).idValue();
    // An item deleted meanwhile is answered as ok without a message: nothing is written and
    // linked() is not emitted.
    if (!db.findById(acc::CollectionKeys::kStock(), id))
        return Outcome::ok(std::nullopt);
    Record patch;
    patch.insert(acc::StockItemView::kMaterialId, result.id);
    const acc::OpResult<> written = acc::refusingOnError([&] { db.updateStockItem(id, patch); });
    if (!written)
        return Outcome::refusalOf(written);
    item_.insert(acc::StockItemView::kMaterialId, result.id);
    Q_EMIT linked(item_);
    return Outcome::ok(u"تم ربط الصنف بالمادة المختارة"_s);
}

} // namespace vamlor::models
