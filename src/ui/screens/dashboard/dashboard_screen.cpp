/*
 * Builds the dashboard page and keeps its figures current. The constructor creates the widgets
 * once, and the model's changed signal then leads to showFigures, which writes new values into the
 * tiles and rebuilds the alert and activity lists only when their content differs. Module cards
 * come later: the first paint of the body, caught by an event filter, starts a short timer that
 * adds them. Width decides the layout, with applyWidth choosing the grid columns and whether the
 * side panels stand beside the main column or below it.
 */
#include "ui/screens/dashboard/dashboard_screen.h"

#include "ui/kit/focus_on_show.h"
#include "ui/kit/kv_alert.h"
#include "ui/kit/kv_grid.h"
#include "ui/kit/kv_plain_label.h"
#include "ui/kit/kv_section.h"
#include "ui/kit/kv_stat.h"
#include "ui/kit/kv_stats.h"
#include "ui/kit/kv_workspace.h"
#include "ui/router/router.h"
#include "ui/screens/dashboard/dashboard_cards.h"
#include "ui/theme/ui_scale.h"

#include <QBoxLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>

namespace vamlor::ui {

using namespace Qt::StringLiterals;
using models::DashboardModel;

namespace {

constexpr double kSideWidth = 320;

void go(const QString &route)
{
    Router::instance().go(route);
}

// Hands back the new widget and, through the reference, its layout, so the caller can go on adding
// panels. The widget has no parent until it is placed somewhere.
QWidget *column(QVBoxLayout *&layout, double spacing)
{
    auto *w = new QWidget;
    layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(px(spacing));
    return w;
}

// takeAt hands over the layout item, which has to be deleted here, but the item does not own its
// widget. The widget goes through deleteLater, so one that is still handling an event, such as a
// clicked link, is not destroyed under its own feet. The loop ends when takeAt finds nothing and
// returns null.
void clear(QVBoxLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
}

KvPlainLabel *smallGrey(const QString &text)
{
    auto *label = new KvPlainLabel(text, u"color: #888888;"_s);
    label->setFont(appFont(12));
    return label;
}

KvAlertKind alertKind(models::DashboardAlert::Kind kind)
{
    switch (kind) {
    case models::DashboardAlert::Kind::error:
        return KvAlertKind::error;
    case models::DashboardAlert::Kind::warn:
        return KvAlertKind::warn;
    // Info leaves the switch and shares the final return, which also covers a value outside the
    // enum.
    case models::DashboardAlert::Kind::info:
        break;
    }
    return KvAlertKind::info;
}

// A green dot at the start of an activity line.
class ActivityDot : public QWidget
{
public:
    ActivityDot() { setFixedSize(px(10), px(10)); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(0xFF43A047));
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
};

QWidget *activityLine(const models::DashboardActivity &item)
{
    auto *row = new QWidget;
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, px(3), 0, px(3));
    h->setSpacing(px(8));
    h->addWidget(new ActivityDot, 0, Qt::AlignVCenter);
    auto *texts = new QWidget;
    auto *v = new QVBoxLayout(texts);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto *title = new KvPlainLabel(item.title, u"color: #222222;"_s);
    title->setFont(appFont(13, QFont::Bold));
    auto *subtitle = new KvPlainLabel(item.subtitle, u"color: #757575;"_s);
    subtitle->setFont(appFont(12));
    v->addWidget(title);
    v->addWidget(subtitle);
    h->addWidget(texts, 1);
    auto *time = new KvPlainLabel(item.time, u"color: #757575;"_s);
    time->setFont(appFont(12));
    // Fixes the direction for the time alone, so a right-to-left layout of the page does not carry
    // over to it.
    time->setLayoutDirection(Qt::LeftToRight);
    h->addWidget(time, 0, Qt::AlignVCenter);
    return row;
}

} // namespace

DashboardScreen::DashboardScreen(js::Value pharmacyId, QWidget *parent)
    : QWidget(parent), model_(std::move(pharmacyId))
{
    stats_ = new KvStats;
    QList<QWidget *> tiles;
    // tiles_ keeps the order of model_.tiles(), and showFigures relies on it by matching tiles to
    // figures by index.
    for (const models::DashboardTile &t : model_.tiles()) {
        auto *tile = new KvStat(QColor::fromRgba(t.colour), t.emoji, t.label, t.value);
        tiles_.append(tile);
        tiles.append(tile);
    }
    stats_->setTiles(tiles);

    QList<QWidget *> launcherCells;
    for (const models::LauncherCard &card : DashboardModel::launcherCards()) {
        auto *c = new DashLauncherCard(card);
        // The route is copied into the handler because card refers to a list that is gone once the
        // loop ends.
        connect(c, &QAbstractButton::clicked, this, [route = card.route] { go(route); });
        launchers_.append(c);
        launcherCells.append(c);
    }
    launcherGrid_ = new DashGrid(launcherCells);
    auto *launcherBox = new QWidget;
    launcherBox->setObjectName(u"launcherBox"_s);
    launcherBox->setStyleSheet(u"#launcherBox { border: 1px solid #DDE3EA; background: #FAFBFC; }"_s);
    auto *lb = new QVBoxLayout(launcherBox);
    lb->setContentsMargins(pxMargins(6, 6, 6, 6));
    lb->addWidget(launcherGrid_);

    // Starts without cells but already takes part in applyWidth, so the column count is settled by
    // the time addModules fills it.
    moduleGrid_ = new DashGrid({});

    QVBoxLayout *mainLayout = nullptr;
    QWidget *main = column(mainLayout, 6);
    mainLayout->addWidget(new KvSection(launcherBox, DashboardModel::quickActionsTitle()));
    modulesSection_ = new KvSection(moduleGrid_, DashboardModel::modulesTitle());
    mainLayout->addWidget(modulesSection_);
    // Thirty wrapping links made, laid out and painted with the rest of the
    // page held its first turn longer than a step of the event loop, the
    // more so right after start-up with their glyphs and pictures not drawn
    // yet: they are made on the turn after its first paint and join it then,
    // below what a user reaches first.
    modulesSection_->hide();
    mainLayout->addStretch();

    QVBoxLayout *sideLayout = nullptr;
    side_ = column(sideLayout, 6);
    // The layouts of the alerts and activity bodies are kept as members, since their lines are
    // cleared and refilled while the page lives.
    alertsBody_ = column(alertsLayout_, 0);
    auto *alerts = new KvSection(alertsBody_, DashboardModel::alertsTitle());
    alerts->setHeaderColor(QColor::fromRgba(0xFFD32F2F));
    alerts->setBodyPadding(QMarginsF(6, 6, 6, 6));
    activityBody_ = column(activityLayout_, 0);
    auto *activity = new KvSection(activityBody_, DashboardModel::activityTitle());
    activity->setBodyPadding(QMarginsF(8, 4, 8, 4));
    bestGrid_ = new KvGrid;
    bestGrid_->setColumns({models::kvColumn(QString()), models::kvColumn(QString(), 60, true)});
    bestGrid_->setShowHeader(false);
    bestGrid_->setHeightMode(KvGrid::HeightMode::Unbounded);
    sideLayout->addWidget(alerts);
    sideLayout->addWidget(activity);
    sideLayout->addWidget(new KvSection(bestGrid_, DashboardModel::bestSellersTitle()));
    sideLayout->addStretch();

    auto *columnsHolder = new QWidget;
    columns_ = new QBoxLayout(QBoxLayout::TopToBottom, columnsHolder);
    columns_->setContentsMargins(0, 0, 0, 0);
    columns_->setSpacing(px(8));
    // Each column as tall as its panels: the shorter one leaves space under
    // its last panel rather than stretching its tables.
    columns_->addWidget(main, 1, Qt::AlignTop);
    // Stretch 0 against the main column's 1: side by side, spare width goes to the main column.
    columns_->addWidget(side_, 0, Qt::AlignTop);

    auto *body = new QWidget;
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(px(6));
    v->addWidget(stats_);
    v->addWidget(columnsHolder);
    v->addStretch();
    KvWorkspace::fill(this, body);
    body_ = body;
    // Watches for the first paint of the body, which triggers the making of the module cards.
    body_->installEventFilter(this);

    connect(&model_, &DashboardModel::changed, this, &DashboardScreen::showFigures);
    // The signal only reports later changes, so the first figures are filled in by a direct call.
    showFigures();
    applyWidth();
    // Needs at least one launcher card, as first() must not be called on an empty list; addModules
    // relies on the same with last().
    focusOnShow(launchers_.first());
}

bool DashboardScreen::sideBySide() const
{
    return columns_->direction() == QBoxLayout::LeftToRight;
}

void DashboardScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyWidth();
}

void DashboardScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    model_.setShown(true);
}

void DashboardScreen::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // The counter's sales do not wait for a page nobody looks at.
    model_.setShown(false);
}

bool DashboardScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == body_ && event->type() == QEvent::Paint) {
        // Removed at the first paint, so the module cards are added just once and later paints are
        // no longer looked at.
        body_->removeEventFilter(this);
        // A timer, not a call posted for later: one posted while painting
        // ran before the event loop's next turn.
        QTimer::singleShot(1, modulesSection_, [this] {
            // The section is the timer's context object: if it is destroyed before the timer
            // fires, this does not run. The cards are added while the section is still hidden,
            // then appear together.
            addModules();
            modulesSection_->show();
        });
    }
    // The paint event itself is passed on, so the body is drawn as usual.
    return QWidget::eventFilter(watched, event);
}

void DashboardScreen::addModules()
{
    QList<QWidget *> cells;
    for (const models::ModuleCard &card : DashboardModel::moduleCards()) {
        auto *m = new DashModuleCard(card);
        for (DashLink *link : m->links())
            connect(link, &QAbstractButton::clicked, this, [route = link->route()] { go(route); });
        modules_.append(m);
        cells.append(m);
    }
    // Has to come before the Tab order is set: it makes the cards children of the grid, and
    // setTabOrder needs both widgets in the same window.
    moduleGrid_->setCells(cells);
    // Made after the rest of the page, the links still come right after the
    // launchers in the Tab order, as they stand on the page.
    QWidget *before = launchers_.last();
    // Builds a chain, each link placed after the one before it. With links A and B in the first
    // card and C in the second, the order becomes last launcher, A, B, C.
    for (DashModuleCard *m : std::as_const(modules_))
        for (DashLink *link : m->links()) {
            QWidget::setTabOrder(before, link);
            before = link;
        }
}

// Works in scaled units rather than pixels, so the thresholds in the model follow the interface
// scale. It runs at construction and on each resize; the grids ignore a column count they already
// have.
void DashboardScreen::applyWidth()
{
    const double units = unitsFromPx(width());
    const int columns = DashboardModel::columnsFor(units);
    launcherGrid_->setColumns(columns);
    moduleGrid_->setColumns(columns);
    const bool beside = DashboardModel::sideBySide(units);
    columns_->setDirection(beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // Equal minimum and maximum fix the width while the panels stand beside the main column.
    // Stacked, both limits are lifted again, with 0 and QWIDGETSIZE_MAX being Qt's defaults;
    // otherwise the panels would stay narrow on a page that gives them the full width.
    side_->setMinimumWidth(beside ? px(kSideWidth) : 0);
    side_->setMaximumWidth(beside ? px(kSideWidth) : QWIDGETSIZE_MAX);
}

void DashboardScreen::showFigures()
{
    const QList<models::DashboardTile> tiles = model_.tiles();
    // Only values change here; labels and colours stay as the constructor made them. The loop
    // stops at the shorter list, so a differing count cannot run past either end.
    for (int i = 0; i < tiles.size() && i < tiles_.size(); ++i)
        tiles_.at(i)->setValue(tiles.at(i).value);
    showAlerts();
    showActivity();
    QList<KvGridRow> rows;
    for (const models::DashboardBestSeller &b : model_.bestSellers())
        rows.append({KvGridCell(b.name), KvGridCell(b.quantity)});
    bestGrid_->setEmptyText(model_.bestSellersEmptyText());
    bestGrid_->setRows(rows);
}

void DashboardScreen::showAlerts()
{
    const QList<models::DashboardAlert> alerts = model_.alerts();
    // An unchanged list keeps its widgets, so a refresh of other figures does not replace a link
    // the user is pointing at or has focused.
    if (shownAlerts_ == alerts)
        return;
    shownAlerts_ = alerts;
    clear(alertsLayout_);
    if (alerts.isEmpty()) {
        alertsLayout_->addWidget(smallGrey(DashboardModel::noAlertsText()));
        return;
    }
    for (const models::DashboardAlert &a : alerts) {
        auto *line = new QWidget;
        auto *h = new QHBoxLayout(line);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(px(6));
        auto *text = new KvPlainLabel(a.text);
        text->setWordWrap(true);
        auto *link = new DashLink(a.link, DashLink::Look::inline_);
        connect(link, &QAbstractButton::clicked, this, [route = a.link.route] { go(route); });
        h->addWidget(text, 1);
        h->addWidget(link, 0, Qt::AlignVCenter);
        // The alert gets no text of its own; the line with the wrapping text and the link is its
        // content.
        auto *alert = new KvAlert(alertKind(a.kind), QString());
        alert->setChild(line);
        alertsLayout_->addWidget(alert);
    }
}

void DashboardScreen::showActivity()
{
    const QList<models::DashboardActivity> items = model_.activity();
    const QString emptyText = model_.activityEmptyText();
    // The empty text counts only while the list is empty, because only then is it on screen. Two
    // equal lists with items therefore return here even if that text has changed, while two empty
    // ones are redrawn when it differs.
    if (shownActivity_ == items && (!items.isEmpty() || shownActivityEmpty_ == emptyText))
        return;
    shownActivity_ = items;
    shownActivityEmpty_ = emptyText;
    clear(activityLayout_);
    if (items.isEmpty()) {
        activityLayout_->addWidget(smallGrey(emptyText));
        return;
    }
    for (const models::DashboardActivity &item : items)
        activityLayout_->addWidget(activityLine(item));
}

} // namespace vamlor::ui
