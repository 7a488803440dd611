#pragma once

#include "core/js/value.h"
#include "models/suppliers/suppliers_model.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace vamlor::ui {

class KvGrid;
class KvInput;
class KvStat;

// "/app/suppliers": the tiles, the search and the suppliers' rows with their
// card, edit and delete actions.
class SuppliersScreen : public QWidget
{
    Q_OBJECT

public:
    explicit SuppliersScreen(js::Value pharmacyId, QWidget *parent = nullptr);

    KvInput *searchInput() const { return search_; }
    KvGrid *grid() const { return grid_; }
    QList<KvStat *> tiles() const { return tiles_; }
    void render();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    models::SuppliersModel model_;
    KvInput *search_;
    KvGrid *grid_;
    QList<KvStat *> tiles_;
    // The page has been drawn once: the figures are read from then on.
    bool drawn_ = false;
};

// The add (no id) and edit dialog of a supplier.
QCoro::Task<> editSupplier(QPointer<QWidget> context, models::SuppliersModel model, std::optional<js::Value> id,
                           std::function<void()> onSaved);
// Refused while he is owed money; asks before deleting.
QCoro::Task<> deleteSupplier(QPointer<QWidget> context, models::SuppliersModel model, js::Value id,
                             std::function<void()> onDeleted);

} // namespace vamlor::ui
