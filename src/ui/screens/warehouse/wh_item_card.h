#pragma once

#include "core/js/value.h"

#include <QFrame>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace vamlor::ui {

class ItemDetailsWithBarcode;
class KvButton;
class KvInput;

// One warehouse item: name, strength and form, badges, prices, stock, the volume
// tiers (a tier tap adds that tier at once) and the quantity with its add
// button. Keeps its quantity and tier while its key stays the same.
class WhItemCard : public QFrame
{
    Q_OBJECT

public:
    using OnAdd = std::function<void(const js::Record &item, const QString &qty, std::optional<double> tierPrice)>;

    WhItemCard(js::Record item, bool inOffers, bool isFavorite, OnAdd onAdd, std::function<void()> onToggleFavorite,
               QWidget *parent = nullptr);

    KvInput *quantity() const { return qty_; }
    KvButton *addButton() const { return add_; }
    QPushButton *star() const { return star_; }
    // Manufacturer, strength and form with the barcode; null when the item
    // has none of them.
    ItemDetailsWithBarcode *specLine() const { return spec_; }
    // "يدوي" first, then one pill per tier.
    const QList<QPushButton *> &tierPills() const { return pills_; }
    void chooseTier(int index); // -1: manual
    js::Value itemId() const;
    // The star follows a toggle without the card being made again.
    void setFavorite(bool favorite);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    void refreshTiers();

    js::Record item_;
    OnAdd onAdd_;
    KvInput *qty_ = nullptr;
    KvButton *add_ = nullptr;
    QPushButton *star_ = nullptr;
    ItemDetailsWithBarcode *spec_ = nullptr;
    QList<QPushButton *> pills_;
    QList<js::Record> tiers_;
    QLabel *tierPriceLine_ = nullptr;
    int tierIndex_ = -1;
    std::optional<double> tierPrice_;
};

} // namespace vamlor::ui
