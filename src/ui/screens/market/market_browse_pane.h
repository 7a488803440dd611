#pragma once

#include "models/market/market_browse.h"
#include "ui/screens/market/market_common.h"

#include <functional>

class QBoxLayout;
class QLabel;
class QVBoxLayout;

namespace vamlor::ui {

class KvButton;
class KvInput;

// The browse tab: one page of at most 60 offers of other pharmacies grouped
// by product, with a category sidebar, search, a price range, two sorts and a
// grid or list view; an offers dialog per product adds to the cart.
class MarketBrowsePane : public MarketPane
{
    Q_OBJECT

public:
    using AddToCart = std::function<void(const js::Record &listing, double qty)>;
    explicit MarketBrowsePane(AddToCart addToCart, QWidget *parent = nullptr);

    QCoro::Task<> loadBrowse();
    // Shows a browse reply: its offers grouped, sorted and drawn.
    void showReply(const js::Record &reply);
    QCoro::Task<> loadCategories();
    QCoro::Task<> showOffers(models::market::MarketGroup group);

    KvInput *searchInput() const { return search_; }
    KvInput *minPriceInput() const { return minPrice_; }
    KvInput *maxPriceInput() const { return maxPrice_; }
    const QList<models::market::MarketGroup> &groups() const { return groups_; }
    QString message() const { return message_; }
    QString countText() const { return countText_; }
    void setView(const QString &view);
    void setSort(models::market::BrowseSort sort);
    void chooseCategory(const QString &id);
    QString view() const { return view_; }
    int gridColumns() const { return columns_; }
    QWidget *results() const { return results_; }
    QWidget *sidebar() const { return sidebar_; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void renderResults();
    void renderSidebar();
    void renderToolbar();
    QWidget *card(const models::market::MarketGroup &group);
    QWidget *listRow(const models::market::MarketGroup &group);

    AddToCart addToCart_;
    KvInput *search_;
    KvInput *minPrice_;
    KvInput *maxPrice_;
    KvButton *sortNew_;
    KvButton *sortPrice_;
    KvButton *viewGrid_;
    KvButton *viewList_;
    QLabel *count_;
    QWidget *sidebar_;
    QVBoxLayout *sidebarLayout_;
    QWidget *results_;
    QBoxLayout *paneLayout_;
    QList<QPair<QString, QPair<QString, QString>>> categories_; // id, (name, count)
    std::optional<QString> categoryError_;
    bool categoriesLoaded_ = false;
    QString category_;
    models::market::BrowseSort sort_ = models::market::BrowseSort::Newest;
    QString view_ = QStringLiteral("grid");
    QString message_;
    bool messageIsError_ = false;
    QString countText_;
    QList<models::market::MarketGroup> groups_;
    models::market::LatestOnly latest_;
    int columns_ = 0;
    bool renderQueued_ = false;
};

// The report dialog of one offer.
QCoro::Task<> reportListing(QPointer<QWidget> context, QString listingId);

} // namespace vamlor::ui
