#pragma once

#include "models/shell/double_tap.h"
#include "models/shell/shell_config.h"

#include <QColor>
#include <QElapsedTimer>
#include <QLabel>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;

namespace vamlor::ui {

// A coloured chip at the end of the ribbon (the staff and user chips).
class RibbonChip : public QWidget
{
    Q_OBJECT

public:
    RibbonChip(QWidget *content, std::function<void()> onTap, QColor color, std::optional<QColor> hover,
               QWidget *parent = nullptr);
    QColor shownColor() const { return hovered_ && hover_ ? *hover_ : color_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> onTap_;
    QColor color_;
    std::optional<QColor> hover_;
    bool hovered_ = false;
};

// One ribbon tab: a tap selects it, a second tap within 300 ms also opens
// the tab's page. Reached with Tab, it shows the focus ring; Enter or Space
// taps it and the arrow keys move along the ribbon.
class RibbonTabCell : public QLabel
{
    Q_OBJECT

public:
    RibbonTabCell(models::RibbonTab tab, QWidget *parent = nullptr);
    const models::RibbonTab &tab() const { return tab_; }
    void setActive(bool active);
    bool isActive() const { return active_; }
    // A tap at a monotonic time (tests give the time; clicks use the clock).
    void tapAt(qint64 nowMs);

Q_SIGNALS:
    void selected(const QString &key);
    void opened(const vamlor::models::RibbonTab &tab);
    // Left or Right pressed on the cell: +1 is the next tab in reading order.
    void stepRequested(int step);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void restyle();

    models::RibbonTab tab_;
    models::DoubleTap doubleTap_;
    bool active_ = false;
    bool hovered_ = false;
};

// The blue bar of the eleven ribbon tabs, then the trailing elements.
class RibbonBar : public QWidget
{
    Q_OBJECT

public:
    explicit RibbonBar(QWidget *parent = nullptr);
    void setActiveTab(const QString &key);
    void addTrailing(QWidget *widget);
    RibbonTabCell *cell(const QString &key) const;

Q_SIGNALS:
    void tabSelected(const QString &key);
    void tabOpened(const vamlor::models::RibbonTab &tab);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<RibbonTabCell *> cells_;
    QHBoxLayout *trailing_ = nullptr;
};

} // namespace vamlor::ui
