#pragma once

#include <QHash>
#include <QPointer>
#include <QWidget>

#include "core/js/value.h"

#include <QCoro/QCoroTask>

#include <optional>

class QLabel;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace vamlor::models {
class ItemCatalogueSource;
class PosController;
}

namespace vamlor::ui {

class DrugImage;
class ItemAlternativesPanel;
class ItemMedicalPanel;
class KvButton;

// The item information panel beside the cart: the selected line's picture
// box, four tabs (overview, alternatives, price history, medical
// information) and their content. It follows the controller's selection;
// the catalogue tabs are asked for again only when the selected stock item
// changes, never on quantity or price edits. The purchase price, profit
// and margin are hidden when the frame's staff access hides "pos-cost-info".
// The catalogue loads (identity, alternatives, monograph) start when the
// selected stock item changes, whatever tab shows; a tab click starts none.
class PosInfoPanel : public QWidget
{
    Q_OBJECT
public:
    // source: the catalogue asked (the server's when none).
    explicit PosInfoPanel(models::PosController *pos, models::ItemCatalogueSource *source = nullptr,
                          QWidget *parent = nullptr);
    void refresh();
    QString tab() const { return tab_; }
    void setTab(const QString &tab);
    // The plain texts of the overview rows shown now (for tests).
    QStringList overviewTexts() const;
    ItemAlternativesPanel *alternativesPanel() const { return alternatives_; }
    ItemMedicalPanel *medicalPanel() const { return medical_; }
    // The widget the content box shows now.
    QWidget *shownTab() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    bool costHidden() const;
    void addToCart(const QString &stockId);
    void showInContent(QWidget *next);
    void rebuildOverview();
    void rebuildTab();
    void fitHeights();
    void showPicture();
    QCoro::Task<> askPicture(QString stockId, js::Record item);

    QPointer<models::PosController> pos_;
    QString tab_ = QStringLiteral("overview");
    std::optional<QString> shownStockId_;
    QStackedWidget *pictureBox_ = nullptr;
    QLabel *picture_ = nullptr;
    DrugImage *image_ = nullptr;
    QLabel *imageFailed_ = nullptr;
    // Catalogue picture per stock id, asked once per id for the panel's life.
    QHash<QString, QString> imageUrls_;
    QList<KvButton *> tabs_;
    QScrollArea *content_ = nullptr;
    QWidget *overview_ = nullptr;
    QVBoxLayout *overviewRows_ = nullptr;
    ItemAlternativesPanel *alternatives_ = nullptr;
    ItemMedicalPanel *medical_ = nullptr;
    QWidget *chooseFirst_ = nullptr;
    // Built afresh for each item and each showing of its tab.
    QPointer<QWidget> priceHistory_;
};

} // namespace vamlor::ui
