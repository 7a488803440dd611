#pragma once

#include "core/js/value.h"
#include "models/kit/kv_column.h"
#include "models/kit/kv_list_filter.h"
#include "models/kit/kv_list_toolbar_controller.h"
#include "ui/kit/kv_grid.h"

#include <QList>
#include <QMargins>
#include <QPointer>
#include <QWidget>
#include <functional>

class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace vamlor::ui {

class KvFlowLayout;
class KvNativeSelect;

// The paged list of the widget kit: a search box and filter selects above a
// data grid, and a pager with a result summary and a page-size select below
// it. The list holds no data: its controller calls the page's loader with
// the search, page, page size and filters, and the list shows the page that
// comes back through the page's row builder.
//
// The first show starts the controller (the first load); destroying the list
// stops it, so late replies are dropped.
class KvListToolbar : public QWidget
{
    Q_OBJECT

public:
    using RowBuilder = std::function<KvGridRow(const js::Value &item)>;
    using MultiRowBuilder = std::function<QList<KvGridRow>(const js::Value &item)>;

    // controller: the page's handle, not owned; without one the list makes
    // its own.
    explicit KvListToolbar(models::KvListToolbarController *controller = nullptr, QWidget *parent = nullptr);
    ~KvListToolbar() override;

    models::KvListToolbarController *controller() const { return controller_; }
    KvGrid *grid() const { return grid_; }

    void setColumns(const QList<models::KvColumn> &columns);
    void setRowBuilder(RowBuilder builder);
    // Each item may give several rows; the first row of each item starts a
    // group (a rule above it).
    void setMultiRowBuilder(MultiRowBuilder builder);
    // One select per filter, in order; also handed to the controller.
    void setFilters(const QList<models::KvListFilter> &filters);
    void setSearchHint(const QString &hint);
    // An outside search field: the built-in box is hidden and the list
    // follows this field's text. Only the first one given is followed.
    void setSearchController(QLineEdit *field);
    // Replaces the whole built-in toolbar (the page draws its own search and
    // buttons). The list takes ownership.
    void setToolbar(QWidget *toolbar);
    void setPerPageOptions(const QList<int> &options);
    void setAutoLayout(bool on);
    // Paddings in layout units.
    void setToolbarPadding(const QMarginsF &units);
    void setPagerPadding(const QMarginsF &units);
    // Bounded: the grid takes the height left between toolbar and pager and
    // its rows scroll. Unbounded: the list is as tall as all its rows.
    void setHeightMode(KvGrid::HeightMode mode);

    // Parts, for pages and tests.
    QLineEdit *searchBox() const { return searchBox_; }
    KvNativeSelect *filterSelect(int index) const { return filterSelects_.value(index); }
    KvNativeSelect *perPageSelect() const { return perPageSelect_; }
    QString summaryText() const;
    // The pager's buttons in order ("‹", the pages, "›"); empty while the
    // pager is hidden.
    QList<QAbstractButton *> pagerButtons() const;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuildFilters();
    void refresh();
    void refreshPager();
    void applyPaddings();

    QPointer<models::KvListToolbarController> controller_;
    bool started_ = false;

    RowBuilder rowBuilder_;
    MultiRowBuilder multiRowBuilder_;
    QList<int> perPageOptions_{10, 20, 50, 100};
    QMarginsF toolbarPadding_;
    QMarginsF pagerPadding_;

    QVBoxLayout *layout_ = nullptr;
    QWidget *toolbarArea_ = nullptr;
    KvFlowLayout *toolbarLayout_ = nullptr;
    QWidget *customToolbar_ = nullptr;
    QLineEdit *searchBox_ = nullptr;
    QLabel *magnifier_ = nullptr;
    QPointer<QLineEdit> outsideSearch_;
    QList<KvNativeSelect *> filterSelects_;
    QWidget *frame_ = nullptr;
    KvGrid *grid_ = nullptr;
    QWidget *pagerArea_ = nullptr;
    QLabel *summary_ = nullptr;
    QWidget *pagerButtons_ = nullptr;
    QHBoxLayout *pagerButtonsLayout_ = nullptr;
    QList<QAbstractButton *> buttons_;
    QString shownPager_; // what the buttons show, so unchanged pagers keep their buttons
    QLabel *perPageLabel_ = nullptr;
    KvNativeSelect *perPageSelect_ = nullptr;
};

} // namespace vamlor::ui
