#pragma once

#include "core/js/value.h"
#include "models/kit/kv_column.h"
#include "models/kit/kv_list_filter.h"
#include "models/kit/kv_list_toolbar_controller.h"
#include "models/kit/list_page.h"
#include "ui/kit/kv_grid_cell.h"
#include "ui/kit/kv_list_toolbar.h"

#include <QString>

#include <optional>

class QLayout;
class QVBoxLayout;
class QWidget;

namespace vamlor::ui {

// What the warehouse panes' lists and panels are built from.
QVBoxLayout *whColumnLayout(QWidget *widget, double spacingUnits = 8);
QWidget *whColumn(double spacingUnits = 8);
// Removes and deletes everything the layout holds.
void whClear(QLayout *layout);
// The page of a list reply under its key; the page size asked, 20 without one.
models::ListPage whPage(const js::Record &reply, const QString &listKey, const js::Record &params);
// A paged list set up as all of the panes' are: the pane's columns, rows,
// search hint, empty text and filters, page sizes 10, 20, 50 and 100.
KvListToolbar *whPagedList(const QList<models::KvColumn> &columns, KvListToolbar::RowBuilder rows,
                           const QString &hint, const QString &empty, const QList<models::KvListFilter> &filters,
                           models::KvListToolbarController::Loader loader);
models::KvColumn whColumnOf(const QString &label, std::optional<double> width = std::nullopt);
KvGridCell whBoldCell(const QString &text);

} // namespace vamlor::ui
