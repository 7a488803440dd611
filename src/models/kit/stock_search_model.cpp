/*
 * Keeps a suggestion list in step with typing, picking and focus. Typing searches the store and
 * opens the list on a match, a pick closes it at once, and losing the focus closes it after a
 * delay.
 */
#include "models/kit/stock_search_model.h"

#include "acc/store_core.h"
#include "acc/stock_search.h"
#include "core/js/js_values.h"

namespace vamlor::models {

StockSearchModel::StockSearchModel(js::Value pharmacyId, QObject *parent)
    : QObject(parent), pharmacyId_(std::move(pharmacyId))
{
    hideTimer_.setSingleShot(true);
    hideTimer_.setInterval(kHideDelayMs);
    connect(&hideTimer_, &QTimer::timeout, this, [this] { setList(false); });
}

void StockSearchModel::setList(bool wanted)
{
    if (listWanted_ == wanted)
        return;
    listWanted_ = wanted;
    emit changed();
}

void StockSearchModel::input(const QString &text)
{
    // A hide still pending from a lost focus would close the list opened below.
    hideTimer_.stop();
    if (onChanged_)
        onChanged_();
    const QString q = js::jsTrim(text);
    if (q.isEmpty()) {
        setList(false);
        return;
    }
    suggestions_ = acc::StockSearch(acc::storeCore()).firstMatches(pharmacyId_, q, maxItems_);
    // Set directly because setList() stays silent when the flag is unchanged, and new suggestions
    // must be announced even then.
    listWanted_ = !suggestions_.isEmpty();
    emit changed();
}

void StockSearchModel::pick(const js::Record &item)
{
    hideTimer_.stop();
    setList(false);
    if (onPicked_)
        onPicked_(item);
}

void StockSearchModel::setFocused(bool focused)
{
    // Regaining the focus leaves a pending hide alone: the next change
    // cancels it.
    if (!focused)
        hideTimer_.start();
}

} // namespace vamlor::models
