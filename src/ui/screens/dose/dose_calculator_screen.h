#pragma once

#include "models/dose/dose_calculator.h"

#include <QWidget>

namespace vamlor::ui {

class KvAlert;
class KvGrid;
class KvInput;

// "/app/dose-calculator": a child's dose from weight, dose per kilogram and
// doses a day, following the typing. It stores and reads nothing.
class DoseCalculatorScreen : public QWidget
{
    Q_OBJECT

public:
    explicit DoseCalculatorScreen(QWidget *parent = nullptr);

    KvInput *input(models::DoseCalculator::Field field) const { return inputs_.value(int(field)); }
    KvGrid *resultGrid() const { return result_; }
    KvAlert *weightWarning() const { return warning_; }

private:
    void recompute();

    QList<KvInput *> inputs_;
    KvGrid *result_ = nullptr;
    KvAlert *warning_ = nullptr;
};

} // namespace vamlor::ui
