/*
 * Declares a market pane whose loading, searching and writing are coroutines, so one of them can
 * still be suspended when the user acts again. One ListingForm value holds the form's state, apart
 * from the input widgets that show it. The form is handed out read-only, while the widget
 * accessors return the live widgets.
 */
#pragma once

#include "models/market/listing_form.h"
#include "models/market/market_browse.h"
#include "models/market/market_writes.h"
#include "ui/screens/market/market_common.h"

#include <functional>

class QLabel;
class QTimer;

namespace vamlor::ui {

class KvListToolbar;
class KvSuggestAnchor;
class MktDateInput;
class MktLink;
class MktSelect;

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
    // The strings are taken by value because a coroutine keeps its by-value parameters in its own
    // frame; a reference could dangle once the caller has gone on.
    QCoro::Task<> toggle(QString id, QString status);
    QCoro::Task<> remove(QString id);
    void openListing(const js::Record &listing);
    void pick(const js::Record &material);
    // The reference points into the pane, so it is valid only while the pane lives, and it shows
    // later edits.
    const models::market::ListingForm &form() const { return form_; }

    MktFieldInput *nameInput() const { return name_; }
    MktFieldInput *barcodeInput() const { return barcode_; }
    MktFieldInput *qtyInput() const { return qty_; }
    MktFieldInput *priceInput() const { return price_; }
    MktDateInput *expiryInput() const { return expiry_; }
    MktLink *extrasLink() const { return extrasLink_; }
    KvSuggestAnchor *suggestions() const { return suggestions_; }
    KvListToolbar *list() const { return list_; }

private:
    QCoro::Task<> load();
    QCoro::Task<> refreshBadge(QString token);
    QCoro::Task<> loadCategoryOptions();
    QCoro::Task<> searchMaterials(QString text);
    void readInputs();
    void scrollToList();
    void scrollTo(QWidget *section);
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

    // These pointers have no initialiser, so the constructor must assign them before anything
    // reads them. Only formCard_ and list_ start null and can be tested for presence.
    QLabel *title_;
    MktFieldInput *name_;
    MktFieldInput *barcode_;
    MktDateInput *expiry_;
    MktFieldInput *qty_;
    MktFieldInput *price_;
    MktSelect *category_;
    MktFieldInput *manufacturer_;
    MktSelect *unit_;
    MktFieldInput *minOrder_;
    MktFieldInput *batch_;
    MktFieldInput *imageUrl_;
    MktFieldInput *description_;
    QWidget *extras_;
    MktLink *extrasLink_;
    QLabel *linkInfo_;
    QLabel *lockNote_;
    KvButton *cancelEdit_;
    KvSuggestAnchor *suggestions_;
    QTimer *searchTimer_;
    QWidget *listArea_;
    QWidget *formCard_ = nullptr;
    KvListToolbar *list_ = nullptr;
};

} // namespace vamlor::ui
