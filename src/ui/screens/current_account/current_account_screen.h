#pragma once

#include "models/current_account/current_account_model.h"

#include <QWidget>

namespace vamlor::ui {

class KvGrid;
class KvListToolbar;
class KvStat;

// "/app/current-account": the pharmacy's account with the administration's
// warehouse as the cloud keeps it, with its balance and totals.
class CurrentAccountScreen : public QWidget
{
    Q_OBJECT

public:
    // token: the pharmacy's API token as read when the page opens.
    explicit CurrentAccountScreen(const QString &token, QWidget *parent = nullptr);

    models::CurrentAccountModel &model() { return model_; }
    QList<KvStat *> tiles() const { return tiles_; }
    // The entry list (none without a token), and the grid shown instead.
    KvListToolbar *list() const { return list_; }
    KvGrid *emptyGrid() const { return empty_; }

private:
    void renderTiles();

    models::CurrentAccountModel model_;
    QList<KvStat *> tiles_;
    KvListToolbar *list_ = nullptr;
    KvGrid *empty_ = nullptr;
};

} // namespace vamlor::ui
