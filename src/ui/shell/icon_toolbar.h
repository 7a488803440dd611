#pragma once

#include "models/shell/shell_config.h"

#include <QList>
#include <QWidget>

class QHBoxLayout;
class QScrollArea;

namespace vamlor::ui {

// One large toolbar button: the icon over its label. Reached with Tab, it
// shows the focus ring and Enter or Space taps it.
class ToolbarButton : public QWidget
{
    Q_OBJECT

public:
    ToolbarButton(models::ToolbarItem item, QWidget *parent = nullptr);
    const models::ToolbarItem &item() const { return item_; }
    void setActive(bool active);
    bool isActive() const { return active_; }

Q_SIGNALS:
    void tapped(const vamlor::models::ToolbarItem &item);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    models::ToolbarItem item_;
    bool active_ = false;
    bool hovered_ = false;
};

// The bar of the selected ribbon tab's buttons; scrolls sideways when the
// buttons are wider than the window.
class IconToolbar : public QWidget
{
    Q_OBJECT

public:
    explicit IconToolbar(QWidget *parent = nullptr);
    // Rebuilds the buttons only when the list changed; always updates which
    // ones light (a button lights when its route contains the page key).
    void setItems(const QList<models::ToolbarItem> &items, const QString &pageKey);
    QList<ToolbarButton *> buttons() const { return buttons_; }

Q_SIGNALS:
    void tapped(const vamlor::models::ToolbarItem &item);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<models::ToolbarItem> items_;
    QList<ToolbarButton *> buttons_;
    QWidget *row_ = nullptr;
    QHBoxLayout *rowLayout_ = nullptr;
};

} // namespace vamlor::ui
