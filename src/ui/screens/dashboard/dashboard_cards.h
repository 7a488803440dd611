#pragma once

#include "models/dashboard/dashboard_model.h"

#include <QAbstractButton>
#include <QList>
#include <QWidget>

class QGridLayout;
class QVariantAnimation;

namespace vamlor::ui {

class KvEmojiLabel;

// A link of the dashboard: its text (which may open with an emoji) and the
// route it goes to. Reached with Tab and pressed with Enter; a module link
// turns blue on light blue under the pointer, an inline link is blue and bold.
class DashLink : public QAbstractButton
{
    Q_OBJECT

public:
    enum class Look { module, inline_ };
    DashLink(const models::DashboardLink &link, Look look, QWidget *parent = nullptr);

    const QString &route() const { return route_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void restyle();

    QString route_;
    Look look_;
    bool hovered_ = false;
    KvEmojiLabel *label_;
};

// A launcher card: the emoji in a gradient circle, the title and the
// subtitle. Under the pointer it lifts a pixel, turns light blue with a blue
// border and casts a soft shadow, over 120 ms.
class DashLauncherCard : public QAbstractButton
{
    Q_OBJECT

public:
    explicit DashLauncherCard(const models::LauncherCard &card, QWidget *parent = nullptr);

    const QString &route() const { return route_; }
    // How far the hover look has come, 0 to 1.
    double hoverProgress() const { return progress_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void animateTo(double target);

    QString route_;
    double progress_ = 0;
    QVariantAnimation *animation_;
};

// A module card: a coloured square and the title, a rule, then its links.
class DashModuleCard : public QWidget
{
    Q_OBJECT

public:
    explicit DashModuleCard(const models::ModuleCard &card, QWidget *parent = nullptr);
    const QList<DashLink *> &links() const { return links_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<DashLink *> links_;
};

// Widgets in rows of equal cells, 6 apart; the last row is filled up with
// empty cells, and every cell of a row is as tall as its tallest.
class DashGrid : public QWidget
{
    Q_OBJECT

public:
    explicit DashGrid(QList<QWidget *> cells, QWidget *parent = nullptr);
    // The cells in place of those before, in the columns set.
    void setCells(QList<QWidget *> cells);
    void setColumns(int columns);
    int columns() const { return columns_; }

private:
    QList<QWidget *> cells_;
    QGridLayout *layout_;
    int columns_ = 0;
};

} // namespace vamlor::ui
