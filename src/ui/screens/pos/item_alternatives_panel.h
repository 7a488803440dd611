#pragma once

#include "core/js/value.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace vamlor::models {
class ItemAlternatives;
class ItemCatalogueSource;
class ItemManualLink;
}

namespace vamlor::ui {

class KvInput;

// The alternatives tab of the item information: the catalogue's substitutes
// with what the pharmacy holds of each (an available one is added to the cart
// by click, Enter or Space), or the local items of the same category with the
// manual link to a catalogue material. Also shows the identity line.
class ItemAlternativesPanel : public QWidget
{
    Q_OBJECT

public:
    using AddToCart = std::function<void(const QString &stockId)>;

    ItemAlternativesPanel(js::Value pharmacyId, AddToCart addToCart, models::ItemCatalogueSource *source = nullptr,
                          QWidget *parent = nullptr);
    ~ItemAlternativesPanel() override;

    // The stock item of the newly selected cart line: both loads start.
    void showItem(const js::Record &item);

    models::ItemAlternatives &model() { return *model_; }
    QLabel *linkStatusLabel() const { return status_; }
    KvInput *manualLinkInput() const { return linkInput_; }

private:
    void rebuild();
    void rebuildLinkResults();

    js::Value pharmacyId_;
    AddToCart addToCart_;
    models::ItemCatalogueSource *source_;
    models::ItemAlternatives *model_;
    QPointer<models::ItemManualLink> link_;
    QLabel *status_;
    QWidget *content_ = nullptr;
    QVBoxLayout *contentLayout_;
    KvInput *linkInput_ = nullptr;
    QWidget *linkResults_ = nullptr;
};

} // namespace vamlor::ui
