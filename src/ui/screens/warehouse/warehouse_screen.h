#pragma once

#include "models/warehouse/warehouse_model.h"
#include "ui/screens/warehouse/wh_search_box.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace vamlor::ui {

class KvButton;
class KvInput;
class KvNativeSelect;
class KvEmojiLabel;
class WhGrid;
class KvGrid;

// "/app/warehouse": ordering from the drug warehouse. Seven tabs; a tab's
// pane is made at its first visit and kept, later visits raise its reload
// tick. The delivery cutoff box floats over the page until it is closed.
class WarehouseScreen : public QWidget
{
    Q_OBJECT

public:
    WarehouseScreen(QString pharmacyId, QString token, QWidget *parent = nullptr);

    models::WarehouseModel *model() const { return model_; }
    KvButton *tabButton(const QString &key) const { return tabButtons_.value(key); }
    // The pane of a tab, none before its first visit.
    QWidget *pane(const QString &key) const { return panes_.value(key); }
    QWidget *cutoffBox() const { return cutoffBox_; }
    WhSearchBox *searchBox() const { return search_; }
    QPushButton *bell() const { return bell_; }

    // The notifications pop-up under the bell, and the red pill of the unread count on it.
    QWidget *bellPopup() const { return bellPopup_; }
    QLabel *bellCount() const { return bellCount_; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void render();
    void renderTabs();
    void buildBrowse();
    void renderBrowse();
    void renderFavorites();
    void renderCart();
    void buildCart();
    void renderCutoff();
    void renderBell();
    QWidget *card(const js::Record &item, const QString &section);
    // The cards of a list, each made when it comes near the view.
    WhGrid *gridOfCards(const QList<js::Record> &items, const QString &section);
    void alert(const QString &message);
    void buildBellPopup(QWidget *body);
    void placeBell();
    void fitBell();
    void setBellOpen(bool open);
    void addToCart(const js::Record &item, const QString &qty, std::optional<double> tierPrice);

    models::WarehouseModel *model_;
    QVBoxLayout *panesLayout_ = nullptr;
    QHash<QString, KvButton *> tabButtons_;
    QHash<QString, QWidget *> panes_;
    QWidget *browseBody_ = nullptr;
    QWidget *favoritesBody_ = nullptr;
    QWidget *cartBody_ = nullptr;
    WhSearchBox *search_ = nullptr;
    KvInput *note_ = nullptr;
    QVBoxLayout *bodyLayout_ = nullptr;
    QWidget *cutoffBox_ = nullptr;
    QLabel *cutoffLabel_ = nullptr;
    QLabel *countdown_ = nullptr;
    QPushButton *bell_ = nullptr;
    QWidget *bellPopup_ = nullptr;
    QScrollArea *bellRows_ = nullptr;
    QLabel *bellCount_ = nullptr;
    int browseVersion_ = -1;
    QSet<QString> favoritesShown_;
    QWidget *cartWarnings_ = nullptr;
    QStringList cartWarningsShown_;
    KvGrid *cartLines_ = nullptr;
    QList<js::Record> cartLinesShown_;
    QLabel *cartTotal_ = nullptr;
    KvButton *checkout_ = nullptr;
    KvNativeSelect *manufacturerSelect_ = nullptr;
    // The browse tab's places and what each last showed.
    struct BrowsePlaces
    {
        QWidget *banners = nullptr, *marquee = nullptr, *offers = nullptr, *best = nullptr, *recent = nullptr,
                *all = nullptr;
        KvEmojiLabel *hint = nullptr;
        models::WhBrowseData shown;
        QString allShown;
    } browse_;
};

} // namespace vamlor::ui
