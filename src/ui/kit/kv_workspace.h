#pragma once

#include <QScrollArea>

namespace vamlor::ui {

// The page area: a grey (0xFFF0F0F0) background holding the page body in a
// vertical scroll view, 6 layout units from the sides and 4 from the top and
// bottom. The body takes the full width; it scrolls when taller than the page.
class KvWorkspace : public QScrollArea
{
    Q_OBJECT

public:
    explicit KvWorkspace(QWidget *parent = nullptr);

    // Fills page with a workspace showing body (none: the page hands it over
    // later with setBody): the page's only widget, no margins around it.
    static KvWorkspace *fill(QWidget *page, QWidget *body);

    // Takes ownership of body (replacing and deleting an earlier one).
    void setBody(QWidget *body);
    QWidget *body() const { return body_; }

private:
    QWidget *holder_;
    QWidget *body_ = nullptr;
};

} // namespace vamlor::ui
