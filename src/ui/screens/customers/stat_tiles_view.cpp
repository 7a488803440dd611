/*
 * Shows a row of figures as tiles and rebuilds it only when the list of labels changes; otherwise
 * just the values that differ are written into the existing tiles. followBooks ties this to the
 * books: it connects a filtered refresh, then fills the tiles once itself.
 */
#include "ui/screens/customers/stat_tiles_view.h"

#include "acc/acc_notifiers.h"
#include "ui/kit/kv_stat.h"
#include "models/customers/customer_rows.h"

namespace vamlor::ui {

StatTilesView::StatTilesView(QWidget *parent) : KvStats(parent) {}

void StatTilesView::setFigures(const QList<models::StatTile> &tiles)
{
    QStringList labels;
    for (const models::StatTile &t : tiles)
        labels.append(t.label);
    if (labels != labels_) {
        labels_ = labels;
        stats_.clear();
        QList<QWidget *> widgets;
        for (const models::StatTile &t : tiles) {
            auto *stat = new KvStat(QColor::fromRgba(t.color), t.emoji, t.label, t.value, this);
            stats_.append(stat);
            widgets.append(stat);
        }
        setTiles(widgets);
        return;
    }
    // Equal labels mean equal counts, so the index fits stats_ and tiles alike. An empty first
    // list also lands here and does nothing.
    for (qsizetype i = 0; i < tiles.size(); ++i)
        if (stats_.at(i)->value() != tiles.at(i).value)
            stats_.at(i)->setValue(tiles.at(i).value);
}

void StatTilesView::followBooks(std::function<QList<models::StatTile>()> figures)
{
    // Each call adds one more connection, which ends with this view.
    connect(&acc::AccNotifiers::instance(), &acc::AccNotifiers::booksChanged, this,
            [this, figures](const acc::BooksChange &change) {
                if (models::CustomerRows::concerns(change))
                    setFigures(figures());
            });
    setFigures(figures());
}

QStringList StatTilesView::values() const
{
    QStringList out;
    for (KvStat *s : stats_)
        out.append(s->value());
    return out;
}

} // namespace vamlor::ui
