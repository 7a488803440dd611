#pragma once

#include "models/customers/stat_tile.h"
#include "ui/kit/kv_stats.h"

#include <functional>

namespace vamlor::ui {

class KvStat;

// The statistic tiles of a customers page. The tiles are made once; later
// figures only change their values, so a redraw keeps the row as it is.
class StatTilesView : public KvStats
{
    Q_OBJECT

public:
    explicit StatTilesView(QWidget *parent = nullptr);
    void setFigures(const QList<models::StatTile> &tiles);
    // Shows figures() now and again after every committed change of the
    // customer books.
    void followBooks(std::function<QList<models::StatTile>()> figures);
    QStringList values() const;

private:
    QList<KvStat *> stats_;
    QStringList labels_;
};

} // namespace vamlor::ui
