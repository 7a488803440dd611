#pragma once

#include "models/forecast/forecast_model.h"

#include <QWidget>

#include <QCoro/QCoroTask>

namespace vamlor::ui {

class KvButton;
class KvGrid;

// "/app/forecast": next week's expected sales, the supplier price
// comparison, the items to order and the min/max reorder plan with its CSV.
// It reads the books when built and writes nothing to them.
class ForecastScreen : public QWidget
{
    Q_OBJECT

public:
    explicit ForecastScreen(js::Value pharmacyId, QWidget *parent = nullptr);

    KvGrid *forecastGrid() const { return grids_.at(0); }
    KvGrid *priceGrid() const { return grids_.at(1); }
    KvGrid *suggestionsGrid() const { return grids_.at(2); }
    KvGrid *planGrid() const { return grids_.at(3); }
    KvButton *exportButton() const { return export_; }
    // Writes the plan as it stands now to the Downloads folder.
    QCoro::Task<> exportPlan();

private:
    models::ForecastModel model_;
    QList<KvGrid *> grids_;
    KvButton *export_ = nullptr;
};

} // namespace vamlor::ui
