#pragma once

#include "models/dashboard/dashboard_model.h"

#include <QWidget>

#include <optional>

class QBoxLayout;
class QVBoxLayout;

namespace vamlor::ui {

class DashGrid;
class DashLauncherCard;
class DashModuleCard;
class KvGrid;
class KvStats;
class KvStat;

// "/app/dashboard": the pharmacy's figures of today and this month, the
// launcher and module cards, alerts, the latest sales and the week's best
// sellers. It follows the books by itself and writes nothing.
class DashboardScreen : public QWidget
{
    Q_OBJECT

public:
    explicit DashboardScreen(js::Value pharmacyId, QWidget *parent = nullptr);

    models::DashboardModel &model() { return model_; }
    KvStats *stats() const { return stats_; }
    const QList<DashLauncherCard *> &launchers() const { return launchers_; }
    // Empty until the page's first paint: they are made on the turn after it.
    const QList<DashModuleCard *> &modules() const { return modules_; }
    DashGrid *launcherGrid() const { return launcherGrid_; }
    DashGrid *moduleGrid() const { return moduleGrid_; }
    QWidget *alertsBody() const { return alertsBody_; }
    QWidget *activityBody() const { return activityBody_; }
    KvGrid *bestSellersGrid() const { return bestGrid_; }
    // Whether the side column stands beside the main one now.
    bool sideBySide() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showFigures();
    void showAlerts();
    void showActivity();
    void applyWidth();
    void addModules();

    models::DashboardModel model_;
    // What the panels show: made again only when it changed (the best
    // sellers landing leave the other panels as they are).
    std::optional<QList<models::DashboardAlert>> shownAlerts_;
    std::optional<QList<models::DashboardActivity>> shownActivity_;
    QString shownActivityEmpty_; // what the panel said for no line
    KvStats *stats_ = nullptr;
    QList<KvStat *> tiles_;
    QList<DashLauncherCard *> launchers_;
    QList<DashModuleCard *> modules_;
    DashGrid *launcherGrid_ = nullptr;
    DashGrid *moduleGrid_ = nullptr;
    QWidget *modulesSection_ = nullptr;
    QWidget *body_ = nullptr; // its first paint lets the module cards in
    QBoxLayout *columns_ = nullptr;
    QWidget *side_ = nullptr;
    QWidget *alertsBody_ = nullptr;
    QVBoxLayout *alertsLayout_ = nullptr;
    QWidget *activityBody_ = nullptr;
    QVBoxLayout *activityLayout_ = nullptr;
    KvGrid *bestGrid_ = nullptr;
};

} // namespace vamlor::ui
