/*
 * Holds the small builders that the warehouse panes share: margin-free columns, emptying a layout,
 * reading a page from a reply, and a paged list that is configured before it is handed back.
 */
#include "ui/screens/warehouse/wh_pane_kit.h"

#include "models/kit/reply_view.h"
#include "ui/theme/ui_scale.h"

#include <QVBoxLayout>
#include <QWidget>

namespace vamlor::ui {

QVBoxLayout *whColumnLayout(QWidget *widget, double spacingUnits)
{
    // This constructor installs the layout on the widget, so the widget must not have one already.
    auto *v = new QVBoxLayout(widget);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(px(spacingUnits));
    return v;
}

QWidget *whColumn(double spacingUnits)
{
    auto *w = new QWidget;
    whColumnLayout(w, spacingUnits);
    return w;
}

// Takes the item at index 0 until none is left, because the rest move down after each take. The
// layout itself stays and can be filled again.
void whClear(QLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Deletion waits for the event loop, so the widget is hidden now to keep it from
            // lingering on screen. The delay also lets a button inside the layout trigger the
            // clearing from its own press handler.
            w->hide();
            w->deleteLater();
        } else if (QLayout *inner = item->layout()) {
            whClear(inner);
        }
        // For a nested layout the item is the layout itself, so its contents must be cleared
        // first.
        delete item;
    }
}

models::ListPage whPage(const js::Record &reply, const QString &listKey, const js::Record &params)
{
    return models::replyPage(reply, listKey, params);
}

KvListToolbar *whPagedList(const QList<models::KvColumn> &columns, KvListToolbar::RowBuilder rows,
                           const QString &hint, const QString &empty, const QList<models::KvListFilter> &filters,
                           models::KvListToolbarController::Loader loader)
{
    auto *list = new KvListToolbar;
    list->controller()->setLoader(std::move(loader));
    list->controller()->setEmptyText(empty);
    list->setColumns(columns);
    list->setRowBuilder(std::move(rows));
    list->setSearchHint(hint);
    list->setPerPageOptions({10, 20, 50, 100});
    if (!filters.isEmpty())
        list->setFilters(filters);
    list->setHeightMode(KvGrid::HeightMode::Unbounded);
    return list;
}

models::KvColumn whColumnOf(const QString &label, std::optional<double> width)
{
    models::KvColumn c;
    c.label = label;
    c.width = width;
    return c;
}

KvGridCell whBoldCell(const QString &text)
{
    KvGridCell::TextStyle style;
    style.bold = true;
    return KvGridCell::text(text, style);
}

} // namespace vamlor::ui
