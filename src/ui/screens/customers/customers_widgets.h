#pragma once

#include "ui/kit/kv_button.h"

#include <QString>

#include <functional>

class QVBoxLayout;
class QWidget;

namespace vamlor::ui {

// Small building blocks the customer pages share.
namespace customers {

// A small button of the colour kind: row actions and the toolbars' links.
KvButton *smallButton(const QString &label, KvBtnColor color, std::function<void()> onPressed, QWidget *parent);
// The frame of a customer page: a workspace filling the page, holding a body
// whose column (12 units between its sections) is returned.
QVBoxLayout *pageColumn(QWidget *page);

} // namespace customers
} // namespace vamlor::ui
