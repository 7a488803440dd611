/*
 * Loads the ordering page's data from the server and keeps it as plain state, telling the view
 * through changed() to read it again. The loaders are coroutines: each waits for its reply and,
 * before writing members, checks through a QPointer that the model still exists. Browse and
 * favourites-pane loads also take a ticket, so an overtaken reply is dropped. init() sets the
 * start-up order, select() drives the tabs, and the delivery settings start the one-second cutoff
 * countdown.
 */
#include "models/warehouse/warehouse_model.h"

#include "core/api/materials_api.h"
#include "core/async/detach.h"
#include "core/js/js_values.h"
#include "core/platform/clock.h"
#include "models/kit/reply_values.h"
#include "models/warehouse/delivery_cutoff.h"

#include <QLatin1StringView>
#include <QPointer>

#include <cmath>

namespace vamlor::models {

namespace {

using L = QLatin1StringView;
using api::MaterialsApi;

QSet<QString> idsOf(const QList<js::Record> &rows)
{
    QSet<QString> ids;
    for (const js::Record &row : rows)
        ids.insert(js::jsStr(row.value(L("id"))));
    return ids;
}

} // namespace

const QList<WarehouseModel::Tab> &WarehouseModel::tabs()
{
    static const QList<Tab> tabs{
        {QStringLiteral("browse"), QStringLiteral("🏬 تصفّح المستودع")},
        {QStringLiteral("favorites"), QStringLiteral("⭐ المفضلة")},
        {QStringLiteral("cart"), QStringLiteral("🧺 السلة")},
        {QStringLiteral("orders"), QStringLiteral("📦 تتبّع طلبياتي")},
        {QStringLiteral("returns"), QStringLiteral("↩️ المرتجعات")},
        {QStringLiteral("ledger"), QStringLiteral("💳 حسابي الجاري")},
        {QStringLiteral("invoices"), QStringLiteral("🧾 الفواتير")},
    };
    return tabs;
}

WarehouseModel::WarehouseModel(QString pharmacyId, QString token, QObject *parent)
    : QObject(parent), pid_(std::move(pharmacyId)), token_(std::move(token)),
      cart_(WhCartModel::shared(pid_, token_))
{
    // select() raises a tick just for keys present in this hash, so a tab left out here never gets
    // a reload signal. Favourites are left out because select() reloads them itself at each visit.
    for (const char *key : {"orders", "returns", "ledger", "invoices"})
        ticks_.insert(QString::fromLatin1(key), 0);
    debounce_.setSingleShot(true);
    debounce_.setInterval(kSearchPauseMs);
    // The load reads search_ when the timer fires, so it uses the last text typed.
    connect(&debounce_, &QTimer::timeout, this, [this] { async::detach(loadBrowse()); });
    cutoffTimer_.setInterval(1000);
    connect(&cutoffTimer_, &QTimer::timeout, this, &WarehouseModel::cutoffTick);
    // Passes the cart's changes on as the page's own, so a view needs to follow one signal.
    connect(cart_.get(), &WhCartModel::changed, this, &WarehouseModel::changed);
}

// The cart comes first, because ready() turns true once its load has returned. Loaders that
// nothing here waits for are detached and fill in as their replies arrive. The favourite ids are
// awaited before the product lists are requested, and the browse list before the offers, which are
// picked out of it.
QCoro::Task<> WarehouseModel::init()
{
    QPointer<WarehouseModel> self(this);
    co_await cart_->load();
    if (!self)
        co_return;
    ready_ = true;
    Q_EMIT changed();
    async::detach(loadSlotHint());
    async::detach(loadCarousel());
    async::detach(loadMarquee());
    async::detach(loadNotifBell());
    async::detach(loadManufacturers());
    co_await loadFavoriteIds();
    if (!self)
        co_return;
    async::detach(loadBestSelling());
    async::detach(loadRecent());
    co_await loadBrowse();
    if (self)
        renderSpecialOffers();
}

void WarehouseModel::select(const QString &key)
{
    // Read before the insert below; afterwards the first visit would look like a return and raise
    // a tick for a pane that is only just being made.
    const bool wasVisited = visited_.contains(key);
    tab_ = key;
    visited_.insert(key);
    Q_EMIT changed();
    if (key == u"favorites")
        async::detach(loadFavoritesPane());
    if (key == u"cart")
        async::detach(cart_->checkInteractions());
    if (wasVisited && ticks_.contains(key)) {
        ticks_[key] += 1;
        Q_EMIT tickRaised(key);
    }
}

void WarehouseModel::setSearchText(const QString &text)
{
    search_ = text;
    // Starting a running single-shot timer begins its wait again: three letters typed 100 ms apart
    // cause one load, 300 ms after the last.
    debounce_.start();
}

void WarehouseModel::setManufacturer(const QString &name)
{
    manufacturer_ = name;
    Q_EMIT changed();
    // A chosen manufacturer loads at once, without the typing pause, and together with the current
    // search text.
    async::detach(loadBrowse());
}

QCoro::Task<> WarehouseModel::loadBrowse()
{
    QPointer<WarehouseModel> self(this);
    // Taken before the request goes out. If the search changes while it is under way, the newer
    // load holds the latest ticket, and the older one leaves without touching the rows or the
    // error, whether it succeeded or failed.
    const quint64 ticket = browseLoads_.take();
    try {
        const js::Record reply =
            co_await MaterialsApi::instance().warehouseItems(js::jsTrim(search_), manufacturer_, token_);
        const QList<js::Record> rows = _rows(js::Value(reply));
        if (!self || !browseLoads_.isLatest(ticket))
            co_return;
        data_.all = rows;
        data_.error.reset();
        // Goes up on success only, which gives the cards of the "all" section new keys through
        // cardKey().
        ++data_.version;
    } catch (...) {
        if (!self || !browseLoads_.isLatest(ticket))
            co_return;
        // The rows of the last good load and their version stay as they were; the error is set
        // beside them.
        data_.error = acc::refusalMessageOf(std::current_exception());
    }
    Q_EMIT changed();
}

// Picks the items with an active discount or a non-empty list of volume breaks out of the loaded
// browse rows. It runs once, at the end of init(), so later searches do not narrow the offers. If
// nothing was loaded the list ends up empty.
void WarehouseModel::renderSpecialOffers()
{
    data_.offers.clear();
    for (const js::Record &item : data_.all.value_or(QList<js::Record>())) {
        const js::Value breaks = item.value(L("volume_breaks"));
        if (js::present(item.value(L("active_discount_percent"))) || (breaks.isArray() && !breaks.toArray().isEmpty()))
            data_.offers.append(item);
    }
    Q_EMIT changed();
}

QCoro::Task<> WarehouseModel::loadSlotHint()
{
    QPointer<WarehouseModel> self(this);
    try {
        const js::Record reply = co_await MaterialsApi::instance().warehouseDeliverySettings(token_);
        if (!self)
            co_return;
        // A reply without a settings map still yields a record, an empty one, so delivery_ is set
        // and the countdown may start.
        const js::Record settings = asMap(reply.value(L("settings"))).value_or(js::Record());
        data_.slotHint = whSlotHint(settings);
        delivery_ = settings;
        Q_EMIT changed();
        // Comes after delivery_ is stored, since initCutoff() returns at once without it.
        initCutoff();
    } catch (...) {
        if (!self)
            co_return;
        // Removes the "loading" text the hint starts with, which would otherwise stay after a
        // failure.
        data_.slotHint.clear();
        Q_EMIT changed();
    }
}

void WarehouseModel::initCutoff()
{
    if (WhCutoffDismissal::isDismissed() || !delivery_)
        return;
    showCutoff_ = true;
    // The timer's first timeout comes a full second after its start; this call fills the box
    // straight away.
    cutoffTick();
    cutoffTimer_.start();
}

void WarehouseModel::cutoffTick()
{
    if (!delivery_)
        return;
    const WhCutoffTick t = whCutoffTick(*delivery_, platform::Clock::instance().nowLocal());
    // With no cutoff ahead (a long lead, in the evening) it shows "--:--:--"
    // and keeps ticking: after midnight the next one lies ahead again.
    countdown_ = t.countdown;
    cutoffLabel_ = t.label;
    Q_EMIT changed();
}

void WarehouseModel::dismissCutoff()
{
    cutoffTimer_.stop();
    // Recorded for the whole process, so a page opened later in the same run does not start its
    // countdown.
    WhCutoffDismissal::dismiss();
    showCutoff_ = false;
    Q_EMIT changed();
}

QCoro::Task<> WarehouseModel::loadCarousel()
{
    QPointer<WarehouseModel> self(this);
    QList<js::Record> banners;
    try {
        banners = _rows(js::Value(co_await MaterialsApi::instance().warehouseBanners(token_)));
    } catch (...) {
        // A failed request looks the same as having no banners; no error is shown for it.
        banners.clear();
    }
    if (!self)
        co_return;
    data_.banners = banners;
    Q_EMIT changed();
}

QCoro::Task<> WarehouseModel::loadMarquee()
{
    QPointer<WarehouseModel> self(this);
    std::optional<js::Record> announcement;
    try {
        const js::Record reply = co_await MaterialsApi::instance().getActiveAnnouncement();
        announcement = asMap(reply.value(L("announcement")));
        // An announcement not marked active is treated like none, even though the server sent it.
        if (announcement && !js::present(announcement->value(L("is_active"))))
            announcement.reset();
    } catch (...) {
        announcement.reset();
    }
    if (!self)
        co_return;
    data_.announcement = announcement;
    Q_EMIT changed();
}

QCoro::Task<> WarehouseModel::loadNotifBell()
{
    if (token_.isEmpty())
        co_return;
    QPointer<WarehouseModel> self(this);
    try {
        const js::Record reply = co_await MaterialsApi::instance().listNotifications(token_);
        const QList<js::Record> rows = _rows(js::Value(reply));
        if (!self)
            co_return;
        const double unread = js::nb(reply.value(L("unread_count")).isUndefined() ? js::Value(nullptr)
                                                                                   : reply.value(L("unread_count")));
        // Bounded before the cast, because converting a double outside int's range is undefined
        // behaviour. 3.7 becomes 3, and a count that is not a finite number becomes 0.
        unread_ = std::isfinite(unread) ? int(std::clamp(std::trunc(unread), -1e6, 1e6)) : 0;
        notifs_ = rows;
        Q_EMIT changed();
    } catch (...) {
    }
}

QCoro::Task<> WarehouseModel::markRead(js::Value id)
{
    try {
        co_await MaterialsApi::instance().markNotificationRead(js::jsStr(id), token_);
    } catch (...) {
    }
    // Reloads even after a failed request, so the bell follows the server's state instead of
    // assuming that the mark took effect.
    co_await loadNotifBell();
}

QCoro::Task<> WarehouseModel::markAllRead()
{
    try {
        co_await MaterialsApi::instance().markAllNotificationsRead(token_);
    } catch (...) {
    }
    co_await loadNotifBell();
}

QCoro::Task<> WarehouseModel::loadManufacturers()
{
    QPointer<WarehouseModel> self(this);
    try {
        const js::Record reply = co_await MaterialsApi::instance().warehouseManufacturers(token_);
        QStringList names;
        const js::Value list = reply.value(L("results"));
        // A value that is there but is no array leaves the present names alone; a missing or null
        // one goes on and replaces them.
        if (!list.isUndefined() && !list.isNull() && !list.isArray())
            co_return;
        for (const js::Value &v : list.toArray())
            names << whStr(v);
        if (!self)
            co_return;
        data_.manufacturers = names;
        Q_EMIT changed();
    } catch (...) {
    }
}

QCoro::Task<> WarehouseModel::loadFavoriteIds()
{
    QPointer<WarehouseModel> self(this);
    QSet<QString> ids;
    try {
        ids = idsOf(_rows(js::Value(co_await MaterialsApi::instance().warehouseFavorites(token_))));
    } catch (...) {
        // After a failure no item counts as a favourite until a later load or toggle fills the set
        // again.
        ids.clear();
    }
    if (!self)
        co_return;
    favIds_ = ids;
    Q_EMIT changed();
}

QCoro::Task<> WarehouseModel::loadBestSelling()
{
    QPointer<WarehouseModel> self(this);
    QList<js::Record> rows;
    try {
        rows = _rows(js::Value(co_await MaterialsApi::instance().warehouseBestSelling(token_)));
    } catch (...) {
        rows.clear();
    }
    if (!self)
        co_return;
    data_.bestSelling = rows;
    Q_EMIT changed();
}

QCoro::Task<> WarehouseModel::loadRecent()
{
    QPointer<WarehouseModel> self(this);
    QList<js::Record> rows;
    try {
        rows = _rows(js::Value(co_await MaterialsApi::instance().warehouseRecentItems(token_)));
    } catch (...) {
        rows.clear();
    }
    if (!self)
        co_return;
    data_.recent = rows;
    Q_EMIT changed();
}

QCoro::Task<> WarehouseModel::loadFavoritesPane()
{
    QPointer<WarehouseModel> self(this);
    const quint64 ticket = favLoads_.take();
    // Rows and error are both cleared before the request, so neither being set means that the pane
    // is loading.
    favItems_.reset();
    favError_.reset();
    Q_EMIT changed();
    try {
        const QList<js::Record> rows = _rows(js::Value(co_await MaterialsApi::instance().warehouseFavorites(token_)));
        if (!self || !favLoads_.isLatest(ticket))
            co_return;
        favItems_ = rows;
        // The pane's reply also refreshes the set behind isFavorite(), keeping the marks on other
        // tabs in step with it.
        favIds_ = idsOf(rows);
        ++favVersion_;
    } catch (...) {
        if (!self || !favLoads_.isLatest(ticket))
            co_return;
        favError_ = acc::refusalMessageOf(std::current_exception());
    }
    Q_EMIT changed();
}

QCoro::Task<std::optional<QString>> WarehouseModel::toggleFavorite(js::Value id)
{
    if (token_.isEmpty())
        co_return QStringLiteral("يجب تسجيل الدخول كصيدلية");
    QPointer<WarehouseModel> self(this);
    const QString key = js::jsStr(id);
    // Decided once, before the wait: favIds_ may be reloaded meanwhile, and the update below must
    // match the request that was sent.
    const bool remove = favIds_.contains(key);
    try {
        if (remove)
            co_await MaterialsApi::instance().removeWarehouseFavorite(key, token_);
        else
            co_await MaterialsApi::instance().addWarehouseFavorite(id, token_);
    } catch (...) {
        co_return whErrorText(std::current_exception());
    }
    if (!self)
        co_return std::nullopt;
    // The set changes after the server accepted, so a refusal needs no undoing. favItems_ is left
    // alone; the pane's list follows at its next load.
    if (remove)
        favIds_.remove(key);
    else
        favIds_.insert(key);
    Q_EMIT changed();
    co_return std::nullopt;
}

QString WarehouseModel::cardKey(const js::Record &item, const QString &section) const
{
    // Item 17 of "all" at version 3 gets "all-17-3", and "all-17-4" after the next successful
    // load. Sections other than "all" and "favorites" stay at version 0, so their keys survive a
    // reload.
    const int version = section == u"all" ? data_.version : section == u"favorites" ? favVersion_ : 0;
    return section + u'-' + js::jsStr(item.value(L("id"))) + u'-' + QString::number(version);
}

} // namespace vamlor::models
