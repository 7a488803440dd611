#pragma once

#include "models/shell/open_tabs.h"

#include <QLabel>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QScrollArea;

namespace vamlor::ui {

// One open-page tab: its label and, unless it is the fixed dashboard tab, a
// close mark. A click on the close mark only closes.
class PageTab : public QWidget
{
    Q_OBJECT

public:
    PageTab(const QString &label, bool active, bool closable, QWidget *parent = nullptr);
    QString label() const { return label_->text(); }
    bool isActive() const { return active_; }
    QLabel *closeMark() const { return close_; }

Q_SIGNALS:
    void clicked();
    void closeClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel *label_ = nullptr;
    QLabel *close_ = nullptr;
    bool active_ = false;
};

// The row of open pages under the toolbar: the dashboard first, then the
// open tabs in their order.
class PageTabsBar : public QWidget
{
    Q_OBJECT

public:
    explicit PageTabsBar(QWidget *parent = nullptr);
    void setState(const QList<models::OpenTab> &tabs, const QString &location, bool onDashboard);
    QList<PageTab *> tabWidgets() const { return tabs_; }
    // Width at the bar's left end that something drawn over the bar covers
    // (the frame's logo tile): the tabs stay clear of it.
    void setCoveredLeft(int pixels);

Q_SIGNALS:
    void selectRequested(const QString &location);
    void closeRequested(const QString &location);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The active tab, with its close mark, scrolled into view.
    void revealActive();
    void scrollIntoView(QWidget *tab);

    QList<PageTab *> tabs_;
    QHBoxLayout *outer_ = nullptr;
    QHBoxLayout *row_ = nullptr;
    QScrollArea *scroll_ = nullptr;
    int coveredLeft_ = 0;
};

} // namespace vamlor::ui
