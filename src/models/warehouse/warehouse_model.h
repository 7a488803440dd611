#pragma once

#include "core/js/js_values.h"
#include "core/js/value.h"
#include "models/warehouse/wh_cart_model.h"
#include "models/warehouse/wh_values.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace vamlor::models {

// What the browse tab shows.
struct WhBrowseData
{
    QList<js::Record> banners;
    std::optional<js::Record> announcement;
    QString slotHint = QStringLiteral("جارٍ تحميل مواعيد التوصيل...");
    QStringList manufacturers;
    QList<js::Record> offers;
    QList<js::Record> bestSelling;
    QList<js::Record> recent;
    std::optional<QList<js::Record>> all;
    std::optional<QString> error;
    int version = 0;
};

// The warehouse ordering page without widgets: its loaders in start-up
// order, the seven tabs (panes made at their first visit, a reload tick on
// later visits), the search and manufacturer filter, favourites, the
// notifications bell and the delivery cutoff countdown on the injected clock.
// A reply to an older search never replaces a newer one.
class WarehouseModel : public QObject
{
    Q_OBJECT

public:
    struct Tab
    {
        QString key;
        QString label;
    };
    static const QList<Tab> &tabs();
    static constexpr int kSearchPauseMs = 300;

    WarehouseModel(QString pharmacyId, QString token, QObject *parent = nullptr);

    QCoro::Task<> init();
    bool ready() const { return ready_; }
    const QString &token() const { return token_; }
    WhCartModel *cart() const { return cart_.get(); }
    // The cart as the page's sends hold it while they are out.
    const std::shared_ptr<WhCartModel> &sharedCart() const { return cart_; }

    const QString &tab() const { return tab_; }
    bool visited(const QString &key) const { return visited_.contains(key); }
    int tick(const QString &key) const { return ticks_.value(key); }
    void select(const QString &key);

    const WhBrowseData &data() const { return data_; }
    const QString &searchText() const { return search_; }
    const QString &manufacturer() const { return manufacturer_; }
    void setSearchText(const QString &text);
    void setManufacturer(const QString &name);
    QCoro::Task<> loadBrowse();

    bool isFavorite(const js::Value &id) const { return favIds_.contains(js::jsStr(id)); }
    const QSet<QString> &favoriteIds() const { return favIds_; }
    const std::optional<QList<js::Record>> &favItems() const { return favItems_; }
    const std::optional<QString> &favError() const { return favError_; }
    // The alert to show, none on success.
    QCoro::Task<std::optional<QString>> toggleFavorite(js::Value id);
    QCoro::Task<> loadFavoritesPane();
    // The card's key: it changes when its list is reloaded.
    QString cardKey(const js::Record &item, const QString &section) const;

    int unread() const { return unread_; }
    const QList<js::Record> &notifications() const { return notifs_; }
    QCoro::Task<> markRead(js::Value id);
    QCoro::Task<> markAllRead();

    bool showCutoff() const { return showCutoff_; }
    const QString &countdown() const { return countdown_; }
    const QString &cutoffLabel() const { return cutoffLabel_; }
    void dismissCutoff();
    // One second of the countdown (the timer's; tests call it with the clock moved).
    void cutoffTick();

Q_SIGNALS:
    void changed();
    void tickRaised(const QString &key);

private:
    QCoro::Task<> loadSlotHint();
    void initCutoff();
    QCoro::Task<> loadCarousel();
    QCoro::Task<> loadMarquee();
    QCoro::Task<> loadNotifBell();
    QCoro::Task<> loadManufacturers();
    QCoro::Task<> loadFavoriteIds();
    QCoro::Task<> loadBestSelling();
    QCoro::Task<> loadRecent();
    void renderSpecialOffers();

    QString pid_;
    QString token_;
    bool ready_ = false;
    QString tab_ = QStringLiteral("browse");
    QSet<QString> visited_{QStringLiteral("browse"), QStringLiteral("cart")};
    QHash<QString, int> ticks_;
    WhBrowseData data_;
    QString search_;
    QString manufacturer_;
    QTimer debounce_;
    WhLatest browseLoads_;
    WhLatest favLoads_;
    QSet<QString> favIds_;
    std::optional<QList<js::Record>> favItems_;
    std::optional<QString> favError_;
    int favVersion_ = 0;
    int unread_ = 0;
    QList<js::Record> notifs_;
    std::optional<js::Record> delivery_;
    QTimer cutoffTimer_;
    QString countdown_ = QStringLiteral("--:--:--");
    QString cutoffLabel_;
    bool showCutoff_ = false;
    std::shared_ptr<WhCartModel> cart_;
};

} // namespace vamlor::models
