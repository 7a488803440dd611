#pragma once

#include "core/js/value.h"
#include "models/pos/pos_search_model.h"
#include "ui/kit/kv_input.h"

#include <QList>

#include <functional>

class QLabel;
class QTimer;

namespace vamlor::ui {

class AnchoredOverlay;
class PosHitRow;

// The item box of the sale screen: a view of PosSearchModel. Typing lists
// the pharmacy's own items and catalogue materials it does not stock in a
// list that hangs under the box and never takes the focus; a click on a row
// or Enter hands the pick to the screen, then the box empties and keeps the
// focus for the next scan.
class PosSearchField : public KvInput
{
    Q_OBJECT
public:
    using PickStock = std::function<void(const js::Value &stockId, const QString &unit)>;
    using PickCatalogue = std::function<void(const js::Value &materialId)>;
    PosSearchField(js::Value pharmacyId, PickStock onPickStock, PickCatalogue onPickCatalogue,
                   models::PosSearchModel::Backend backend = models::PosSearchModel::defaultBackend(),
                   QWidget *parent = nullptr);

    models::PosSearchModel &model() { return model_; }
    AnchoredOverlay *overlay() const { return overlay_; }
    // The rows shown now (for tests).
    int rowCount() const;

protected:
    void focusOutEvent(QFocusEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void showRows();
    // The list's row at index, made the first time it is needed and made
    // over after.
    PosHitRow *rowAt(int index, std::function<void()> onTap);
    // Makes a few of the list's rows ahead of the first key, hidden and
    // styled, while the cashier looks at the page.
    void prepareRows();
    void pickFirst();
    void done();
    void pickStock(const js::Value &id, const QString &unit);
    void pickCatalogue(const js::Value &id);

    models::PosSearchModel model_;
    PickStock onPickStock_;
    PickCatalogue onPickCatalogue_;
    AnchoredOverlay *overlay_ = nullptr;
    // The list's widgets, kept from key to key: the text for no hits, then
    // the hit rows; shown_ of them all are on the list now.
    QLabel *none_ = nullptr;
    QList<PosHitRow *> rows_;
    int shown_ = 0;
    QTimer *preparing_ = nullptr;
};

} // namespace vamlor::ui
