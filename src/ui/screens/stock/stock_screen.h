#pragma once

#include "models/kit/kv_list_toolbar_controller.h"
#include "models/stock/stock_list_model.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

namespace vamlor::ui {

class KvButton;
class KvInput;
class KvListToolbar;
class KvNativeSelect;
class KvStat;
class KvTableTotal;

// The stock page ("/app/stock", optional `filter`): the figures, the paged
// grid of items with search, category and status filters, thirteen sortable
// columns, selection, and the list-wide actions.
class StockScreen : public QWidget
{
    Q_OBJECT

public:
    explicit StockScreen(std::optional<QString> filter, QWidget *parent = nullptr);
    ~StockScreen() override;

    models::StockListModel &model() { return model_; }
    KvListToolbar *list() const { return list_; }
    KvInput *searchField() const { return search_; }
    KvNativeSelect *statusSelect() const { return status_; }
    KvNativeSelect *categorySelect() const { return category_; }
    KvButton *headerButton(const QString &key) const { return headers_.value(key); }
    KvButton *actionButton(const QString &label) const;
    // Reloads the current page (the completion of every dialog).
    void render();
    // Shows figures read for the reading of that number, unless a later
    // reading began meanwhile.
    void showFigures(const models::StockListModel::Figures &f, quint64 reading);

private:
    QWidget *buildToolbar();
    void refreshFigures();
    void refreshHeaders();
    void refreshCategories();
    void onLoaded(const models::ListPage &page);
    // One page of the list, once the store's activity lookups are built.
    QCoro::Task<models::ListPage> loadPage(js::Record params);
    // The whole list behind a first page shown off the front of the stock,
    // read on the thread pool; the page is loaded again (silently) from it.
    QCoro::Task<> readBehindFront(js::Record params);

    models::StockListModel model_;
    models::KvListToolbarController controller_;
    QString cat_;
    QString statusValue_;
    KvListToolbar *list_ = nullptr;
    KvInput *search_ = nullptr;
    KvNativeSelect *category_ = nullptr;
    KvNativeSelect *status_ = nullptr;
    QList<KvStat *> tiles_;
    bool figuresQueued_ = false;
    quint64 figuresReading_ = 0;
    bool firstLoaded_ = false;
    KvTableTotal *total_ = nullptr;
    QHash<QString, KvButton *> headers_;
    QList<KvButton *> actions_;
};

} // namespace vamlor::ui
