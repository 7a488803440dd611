#pragma once

#include "models/market/market_browse.h"
#include "models/market/market_side.h"
#include "models/market/market_writes.h"
#include "ui/screens/market/market_common.h"

#include <functional>

class QVBoxLayout;

namespace vamlor::ui {


// A side pane's list area that follows the load state.
class MarketBoxPane : public MarketPane
{
    Q_OBJECT

public:
    using MarketPane::MarketPane;
    const models::market::BoxState &state() const { return state_; }

protected:
    // Starts a load: only the newest load's answer is shown.
    quint64 beginLoad();
    bool isCurrent(quint64 ticket) const { return latest_.isLatest(ticket); }
    void setState(models::market::BoxState state);
    // Shows the rows of a list reply (onCount hears their number), or
    // errorText when it fails; an older load's late answer is dropped.
    QCoro::Task<> loadRows(QCoro::Task<js::Record> reading, QString errorText, std::function<void(int)> onCount = {});
    virtual void render() = 0;
    // Fills list with the loading text, the failure or the empty text; the
    // rows to draw when there are some.
    const QList<js::Record> *rowsOrMessage(QVBoxLayout *list, const QString &emptyText);

    models::market::BoxState state_ = models::market::BoxLoading{};
    models::market::MarketWrites writes_;
    models::market::LatestOnly latest_;
};

// Wanted requests: publish what the pharmacy needs, bid on others' requests,
// accept a bid on one's own.
class MarketWantedPane : public MarketBoxPane
{
    Q_OBJECT

public:
    explicit MarketWantedPane(QWidget *parent = nullptr);
    void reload() override;
    QCoro::Task<> load();
    QCoro::Task<> publish();
    QCoro::Task<> bid(QString requestId);
    QCoro::Task<> accept(QString requestId, QString bidId);
    MktFieldInput *nameInput() const { return name_; }
    MktFieldInput *qtyInput() const { return qty_; }
    MktFieldInput *maxPriceInput() const { return maxPrice_; }

protected:
    void render() override;

private:
    MktFieldInput *name_;
    MktFieldInput *qty_;
    MktFieldInput *maxPrice_;
    QVBoxLayout *list_;
};

// Group buys: the open campaigns with their progress; a pledge joins one.
class MarketGroupBuyPane : public MarketBoxPane
{
    Q_OBJECT

public:
    explicit MarketGroupBuyPane(QWidget *parent = nullptr);
    void reload() override;
    QCoro::Task<> load();
    QCoro::Task<> pledge(QString campaignId);

protected:
    void render() override;

private:
    QVBoxLayout *list_;
};

// The wishlist: keywords the server alerts on; its size is the tab's badge.
class MarketWishlistPane : public MarketBoxPane
{
    Q_OBJECT

public:
    explicit MarketWishlistPane(std::function<void(int)> onCount, QWidget *parent = nullptr);
    void reload() override;
    QCoro::Task<> load();
    QCoro::Task<> add();
    QCoro::Task<> remove(QString id);
    MktFieldInput *keywordInput() const { return keyword_; }

protected:
    void render() override;

private:
    std::function<void(int)> onCount_;
    MktFieldInput *keyword_;
    class KvGrid *grid_;
    bool loadedOnce_ = false;
};

} // namespace vamlor::ui
