#pragma once

#include "core/js/value.h"
#include "models/market/market_actions.h"
#include "ui/screens/market/market_common.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <memory>

class QLabel;
class QStackedWidget;

namespace vamlor::ui {

class KvButton;
class KvGrid;
class KvInput;
class KvFlowLayout;

// "/app/market": the market between pharmacies. Seven tabs whose panes are
// made at their first visit and kept; a later visit of a tab asks its pane to
// reload. The page owns the market cart of the signed-in pharmacy.
class MarketScreen : public QWidget
{
    Q_OBJECT

public:
    explicit MarketScreen(js::Value pharmacyId, QWidget *parent = nullptr);

    static const QStringList &tabKeys();
    void select(const QString &key);
    QString currentTab() const { return tab_; }
    // The pane of a tab, null until its first visit.
    MarketPane *pane(const QString &key) const { return panes_.value(key); }
    KvButton *tabButton(const QString &key) const { return tabButtons_.value(key); }
    models::market::MarketCartModel &cart() { return *cart_; }
    // The screen's add-to-cart operation (browse pane, offers dialog).
    void addToCart(const js::Record &listing, double qty);

private:
    MarketPane *makePane(const QString &key);
    void refreshBar();

    js::Value pid_;
    std::shared_ptr<models::market::MarketCartModel> cart_;
    QString tab_ = QStringLiteral("browse");
    QString activeCount_ = QStringLiteral("0");
    int wishCount_ = 0;
    QHash<QString, MarketPane *> panes_;
    QHash<QString, KvButton *> tabButtons_;
    QStackedWidget *stack_;
};

// The cart tab.
class MarketCartPane : public MarketPane
{
    Q_OBJECT

public:
    MarketCartPane(std::shared_ptr<models::market::MarketCartModel> cart, std::function<void()> onOrdered,
                   QWidget *parent = nullptr);

    KvGrid *grid() const { return grid_; }
    KvInput *noteInput() const { return note_; }
    QLabel *totalLabel() const { return total_; }
    KvButton *checkoutButton() const { return buy_; }
    QCoro::Task<> checkout();
    QCoro::Task<> clearCart();

private:
    void render();
    void showTotal();

    std::shared_ptr<models::market::MarketCartModel> cart_;
    std::function<void()> onOrdered_;
    KvGrid *grid_;
    KvInput *note_;
    QLabel *total_;
    KvButton *buy_;
};

} // namespace vamlor::ui
