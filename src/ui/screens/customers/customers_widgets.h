#pragma once

#include "core/js/value.h"
#include "models/kit/list_page.h"
#include "ui/kit/kv_button.h"

#include <QString>

#include <functional>

class QLabel;
class QVBoxLayout;
class QWidget;

namespace vamlor::models {
class KvListToolbarController;
}

namespace vamlor::ui {

class KvListToolbar;

// Small building blocks the customer pages share.
namespace customers {

// A small button of the colour kind: row actions and the toolbars' links.
KvButton *smallButton(const QString &label, KvBtnColor color, std::function<void()> onPressed, QWidget *parent);
// A plain-text label (record data never becomes markup) that wraps, its font
// size units high.
QLabel *plainLabel(const QString &text, double size, QWidget *parent = nullptr);
// The frame of a customer page: a workspace filling the page, holding a body
// whose column (12 units between its sections) is returned.
QVBoxLayout *pageColumn(QWidget *page);
// A paged list of rows held in memory with its own search field above it
// (hint): rows gives those that match the typed text. It follows the books
// the server sends.
KvListToolbar *searchedList(models::KvListToolbarController &controller, const QString &emptyText,
                            const QString &hint, std::function<js::List(const QString &query)> rows);
// The same over a source of pages (ListPage's parameters, the typed text
// among them), for a list too long to be made whole for every page.
KvListToolbar *searchedList(models::KvListToolbarController &controller, const QString &emptyText,
                            const QString &hint, std::function<models::ListPage(const js::Record &params)> pages);

} // namespace customers
} // namespace vamlor::ui
