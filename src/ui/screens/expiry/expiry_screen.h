#pragma once

#include "models/expiry/expiry_model.h"
#include "ui/kit/kv_grid_cell.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

namespace vamlor::ui {

class KvButton;
class KvCheckLabel;
class KvCheckbox;
class KvDateInput;
class KvGrid;
class KvGridFeed;
class KvInput;
class KvNativeSelect;
class KvStat;
class KvTableTotal;

// The expiry page ("/app/expiry", optional `bucket`): items near or past
// expiry in four windows, filtered and sorted, with write-offs, clearance
// discounts, returns, the CSV export and the A4 landscape print.
class ExpiryScreen : public QWidget
{
    Q_OBJECT

public:
    explicit ExpiryScreen(std::optional<QString> bucket, QWidget *parent = nullptr);

    models::ExpiryModel &model() { return model_; }
    KvGrid *grid() const { return grid_; }
    KvInput *searchField() const { return search_; }
    KvButton *button(const QString &label) const;
    KvButton *windowButton(const QString &key) const { return windows_.value(key); }
    // Recomputes the rows, empties the selection (every dialog's completion).
    void render();
    QCoro::Task<> exportCsv();
    QCoro::Task<> print();

private:
    void refreshWindows();
    // Shows a change of the selection in the rows.
    void refreshRows();
    // Shows the rows of a fresh reading: the first screenful made here at
    // once, the rest made on the thread pool and handed over whole, so that
    // a long list holds no turn of the event loop.
    QCoro::Task<> showRows();
    void refreshTotal();
    // Reads the rows and figures of a large stock on the thread pool, then
    // shows them.
    QCoro::Task<> readAway();
    void showTiles(const QList<models::ExpiryModel::Tile> &tiles);
    // One row of the grid. It touches nothing of the page but its address,
    // which its views use once made (the check box reads the selection as it
    // is bound), so it may be made on any thread.
    static KvGridRow rowOf(ExpiryScreen *page, const QPointer<ExpiryScreen> &self, const models::ExpiryModel::Row &r,
                           const js::Value &pid);

    models::ExpiryModel model_;
    QList<KvStat *> tiles_;
    QHash<QString, KvButton *> windows_;
    KvInput *search_ = nullptr;
    KvNativeSelect *category_ = nullptr;
    KvDateInput *from_ = nullptr;
    KvDateInput *to_ = nullptr;
    KvNativeSelect *sort_ = nullptr;
    KvCheckLabel *inStock_ = nullptr;
    KvCheckbox *all_ = nullptr;
    KvGrid *grid_ = nullptr;
    KvGridFeed *feed_ = nullptr;
    int reading_ = 0; // the last reading asked for
    int rowsAsked_ = 0; // the last rows handed to the grid
    KvTableTotal *total_ = nullptr;
    QList<KvButton *> buttons_;
};

} // namespace vamlor::ui
