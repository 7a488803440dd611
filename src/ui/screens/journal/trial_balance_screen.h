#pragma once

#include "core/js/value.h"
#include "models/journal/trial_balance_model.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

namespace vamlor::ui {

class KvDateInput;
class KvGrid;
class KvStat;
class KvTableTotal;

// "/app/trial-balance": each account's movement and balance up to a day,
// and its print.
class TrialBalanceScreen : public QWidget
{
    Q_OBJECT

public:
    explicit TrialBalanceScreen(js::Value pharmacyId, QWidget *parent = nullptr);

    models::TrialBalanceModel &model() { return model_; }
    KvDateInput *dateField() const { return date_; }
    KvGrid *grid() const { return grid_; }
    const QList<KvStat *> &tiles() const { return tiles_; }

    // "تطبيق": the balance up to the picked day.
    void apply();
    // "🖨 طباعة": the balance shown.
    QCoro::Task<> print();

private:
    // Shows the balance of the applied day: kept, computed here for small
    // books, or computed on the thread pool (the rows shown meanwhile stay).
    void render();
    void showResult(const models::TrialBalanceModel::Result &result);
    friend QCoro::Task<> computeAndShow(QPointer<TrialBalanceScreen>, js::Value, QString, quint64, quint64);
    quint64 renders_ = 0;
    js::Value pharmacyId_;

    models::TrialBalanceModel model_;
    models::TrialBalanceModel::Result shown_;
    KvDateInput *date_ = nullptr;
    KvGrid *grid_ = nullptr;
    KvTableTotal *total_ = nullptr;
    QList<KvStat *> tiles_;
};

} // namespace vamlor::ui
