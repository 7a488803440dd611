/*
 * Builds the shared parts of the customer pages: buttons, labels, the page frame and searchable
 * paged lists. A list is put together around a controller the caller passes in: the controller
 * gets the page source and the refresh signal, and the toolbar widget gets the search field. The
 * in-memory form of the list is an adapter over the paged form, so both are wired in one place.
 */
#include "ui/screens/customers/customers_widgets.h"

#include "acc/acc_notifiers.h"
#include "core/js/js_values.h"
#include "models/kit/kv_list_toolbar_controller.h"
#include "ui/kit/kv_input.h"
#include "ui/kit/kv_list_toolbar.h"
#include "ui/kit/kv_plain_label.h"
#include "ui/kit/kv_workspace.h"
#include "ui/theme/ui_scale.h"

#include <QVBoxLayout>

namespace vamlor::ui::customers {

KvButton *smallButton(const QString &label, KvBtnColor color, std::function<void()> onPressed, QWidget *parent)
{
    auto *b = new KvButton(label, std::move(onPressed), parent);
    b->setColor(color);
    b->setSmall(true);
    return b;
}

QLabel *plainLabel(const QString &text, double size, QWidget *parent)
{
    auto *label = new KvPlainLabel(text, {}, parent);
    label->setFont(appFont(size));
    return label;
}

// The column is the body's own layout, so a caller can get the body back with
// column->parentWidget().
QVBoxLayout *pageColumn(QWidget *page)
{
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setSpacing(px(12));
    KvWorkspace::fill(page, body);
    return column;
}

// The rows are computed again for each page asked for: the typed text is taken from the
// parameters, rows(query) gives the full match, and ListPage::local makes the page from it.
KvListToolbar *searchedList(models::KvListToolbarController &controller, const QString &emptyText,
                            const QString &hint, std::function<js::List(const QString &query)> rows)
{
    return searchedList(controller, emptyText, hint,
                        std::function<models::ListPage(const js::Record &)>(
                            [rows = std::move(rows)](const js::Record &params) {
                                return models::ListPage::local(
                                    rows(js::jsStr(params.value(models::ListPage::kQuery))), params);
                            }));
}

KvListToolbar *searchedList(models::KvListToolbarController &controller, const QString &emptyText,
                            const QString &hint, std::function<models::ListPage(const js::Record &params)> pages)
{
    controller.setEmptyText(emptyText);
    controller.setPageSource(std::move(pages));
    controller.followRefresh(&acc::AccNotifiers::instance(), &acc::AccNotifiers::accRemoteRevision);
    auto *search = new KvInput;
    search->setHint(hint);
    search->setMaximumWidth(px(280));
    auto *list = new KvListToolbar(&controller);
    list->setToolbar(search);
    // The field is handed over twice: setToolbar places it above the list, and this call makes it
    // the list's search input.
    list->setSearchController(search);
    return list;
}

} // namespace vamlor::ui::customers
