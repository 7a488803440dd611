#pragma once

#include "core/js/value.h"
#include "models/reports/reports_model.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace vamlor::ui {

class KvButton;
class KvDateInput;
class KvMiniTabs;
class KvSelect;

// "/app/reports": one date range and display currency for seven report
// tabs, computed off the interface thread from a copy of the books; the
// shown tab's tables print on A4 or save as CSV.
class ReportsScreen : public QWidget
{
    Q_OBJECT

public:
    explicit ReportsScreen(js::Value pharmacyId, QWidget *parent = nullptr);
    ReportsScreen(js::Value pharmacyId, models::reports::ReportsModel::Sources sources, QWidget *parent = nullptr);

    models::reports::ReportsModel &model() { return *model_; }
    const models::reports::ReportsModel &model() const { return *model_; }
    KvDateInput *fromInput() const { return from_; }
    KvDateInput *toInput() const { return to_; }
    KvSelect *periodSelect() const { return period_; }
    KvSelect *currencySelect() const { return currency_; }
    KvButton *applyButton() const { return apply_; }
    KvButton *exportButton() const { return export_; }
    KvButton *printButton() const { return print_; }
    KvMiniTabs *tabs() const { return tabs_; }
    // The body of the shown tab (replaced at every result).
    QWidget *tabBody() const { return tabBody_; }
    QLabel *computingLabel() const { return computing_; }

    // The two buttons' work, for awaiting: the shown tab's tables that the
    // staff member at the controls may see, as CSV in the Downloads folder
    // or as an A4 print.
    QCoro::Task<> exportCsv();
    QCoro::Task<> print();

private:
    void build();
    QWidget *buildFilters();
    void showTab();
    void syncInputs();
    void chooseTab(int index);
    QWidget *groupingSelect();
    bool hidesSection(const QString &title) const;
    static QCoro::Task<> exportTask(QPointer<ReportsScreen> page);
    static QCoro::Task<> printTask(QPointer<ReportsScreen> page);

    models::reports::ReportsModel *model_;
    KvDateInput *from_ = nullptr;
    KvDateInput *to_ = nullptr;
    KvSelect *period_ = nullptr;
    KvSelect *currency_ = nullptr;
    KvButton *apply_ = nullptr;
    KvButton *export_ = nullptr;
    KvButton *print_ = nullptr;
    KvMiniTabs *tabs_ = nullptr;
    QLabel *computing_ = nullptr;
    QVBoxLayout *tabHolder_ = nullptr;
    QWidget *tabBody_ = nullptr;
};

} // namespace vamlor::ui
