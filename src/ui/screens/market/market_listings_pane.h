#pragma once

#include "models/market/listing_form.h"
#include "models/market/market_browse.h"
#include "models/market/market_writes.h"
#include "ui/screens/market/market_common.h"

#include <functional>

class QLabel;
class QListWidget;
class QTimer;

namespace vamlor::ui {

class KvButton;
class KvDateInput;
class KvInput;
class KvListToolbar;
class KvNativeSelect;
class KvTextArea;

// The own-listings tab: the form that publishes or edits an offer (linked to
// a catalogue material, a drug's fields locked), and the paged list of the
// pharmacy's offers with pause, activate and delete. Reports the number of
// active offers for the tab's badge.
class MarketListingsPane : public MarketPane
{
    Q_OBJECT

public:
    explicit MarketListingsPane(std::function<void(QString)> onBadge, QWidget *parent = nullptr);
    void reload() override;

    QCoro::Task<> save();
    QCoro::Task<> toggle(QString id, QString status);
    QCoro::Task<> remove(QString id);
    void openListing(const js::Record &listing);
    void pick(const js::Record &material);
    const models::market::ListingForm &form() const { return form_; }

    KvInput *nameInput() const { return name_; }
    KvInput *barcodeInput() const { return barcode_; }
    KvInput *qtyInput() const { return qty_; }
    KvInput *priceInput() const { return price_; }
    KvDateInput *expiryInput() const { return expiry_; }
    QListWidget *suggestions() const { return suggestions_; }
    KvListToolbar *list() const { return list_; }

private:
    QCoro::Task<> load();
    QCoro::Task<> refreshBadge(QString token);
    QCoro::Task<> loadCategoryOptions();
    QCoro::Task<> searchMaterials(QString text);
    void readInputs();
    void showForm();
    void mountList();

    std::function<void(QString)> onBadge_;
    models::market::ListingForm form_;
    models::market::MarketWrites writes_;
    models::market::LatestOnly searches_;
    QList<QPair<QString, QString>> categoryOptions_;
    QList<js::Record> materials_;
    std::optional<QString> token_;
    bool looked_ = false;

    QLabel *title_;
    KvInput *name_;
    KvInput *barcode_;
    KvDateInput *expiry_;
    KvInput *qty_;
    KvInput *price_;
    KvNativeSelect *category_;
    KvInput *manufacturer_;
    KvNativeSelect *unit_;
    KvInput *minOrder_;
    KvInput *batch_;
    KvInput *imageUrl_;
    KvTextArea *description_;
    QWidget *extras_;
    KvButton *extrasLink_;
    QLabel *linkInfo_;
    QLabel *lockNote_;
    KvButton *cancelEdit_;
    QListWidget *suggestions_;
    QTimer *searchTimer_;
    QWidget *listArea_;
    KvListToolbar *list_ = nullptr;
};

} // namespace vamlor::ui
