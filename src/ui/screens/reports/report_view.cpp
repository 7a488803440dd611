/*
 * Turns the plain data of a report into widgets, one block at a time. renderReportBlocks returns a
 * body at once and fills it in slices; each block goes through blockWidget, which picks the
 * builder by the block's type. Sections and columns call renderReportBlocks again for their
 * children, so nested bodies fill on their own timers. Tables go through reportGrid, which feeds
 * its rows separately. Since work goes on after the first call returns, whatever a later step
 * needs is copied or shared, and is never a reference to the caller's data.
 */
#include "ui/screens/reports/report_view.h"

#include "core/js/bidi_text.h"

#include "ui/kit/kv_alert.h"
#include "ui/kit/kv_badge.h"
#include "ui/kit/kv_button.h"
#include "ui/kit/kv_flow_layout.h"
#include "ui/kit/kv_focus_ring.h"
#include "ui/kit/kv_grid.h"
#include "ui/kit/kv_grid_feed.h"
#include "ui/kit/kv_section.h"
#include "ui/kit/kv_stat.h"
#include "ui/kit/kv_stats.h"
#include "ui/kit/kv_table_wrap.h"
#include "ui/kit/kv_wrapped_label.h"
#include "ui/router/router.h"
#include "ui/theme/ui_scale.h"

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace vamlor::ui {

using namespace Qt::StringLiterals;
namespace rep = models::reports;

namespace {

// fromRgba keeps the alpha byte, which the QColor constructor for a QRgb would ignore.
QColor colorOf(rep::Argb argb)
{
    return QColor::fromRgba(argb);
}

KvAlertKind kindOf(rep::AlertKind kind)
{
    // There is no default case, so a compiler can warn when a new kind is left out; info leaves
    // the switch and shares the final return.
    switch (kind) {
    case rep::AlertKind::warn:
        return KvAlertKind::warn;
    case rep::AlertKind::error:
        return KvAlertKind::error;
    case rep::AlertKind::ok:
        return KvAlertKind::ok;
    case rep::AlertKind::info:
        break;
    }
    return KvAlertKind::info;
}

QVBoxLayout *columnLayout(QWidget *w, int spacing)
{
    auto *l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    return l;
}

// Makes one grid cell from a report cell. The foot flag makes text bold but has no effect on a
// badge.
KvGridCell cellOf(const rep::ReportCell &c, bool foot)
{
    KvGridCell cell;
    if (c.isBadge()) {
        const QString label = c.badgeLabel();
        // Only the class "expired" is red; any other badge is orange.
        const KvBadgeKind kind = c.badgeClass() == "expired"_L1 ? KvBadgeKind::red : KvBadgeKind::orange;
        // The string joins class and label, so badges that differ in either get different strings.
        // The badge itself is made by the lambda, which holds its own copies of label and kind.
        cell = KvGridCell::widget(u"badge:"_s + c.badgeClass() + u':' + label,
                                  [label, kind](QWidget *parent) { return KvBadge::of(label, kind, parent); });
    } else {
        KvGridCell::TextStyle style;
        if (c.color)
            style.color = colorOf(*c.color);
        // A missing weight counts as 400, so 500 stays normal and 600 is bold.
        style.bold = foot || c.weight.value_or(400) >= 600;
        // An indented cell starts a little in from the start side.
        cell = KvGridCell::text(c.indent ? u"  "_s + c.text : c.text, style);
    }
    // A span of 1 or less leaves the cell as it is.
    return c.span > 1 ? cell.spanning(c.span) : cell;
}

QWidget *alertsWidget(const QList<rep::ReportAlert> &alerts, const ReportViewHooks &hooks)
{
    auto *box = new QWidget;
    auto *l = columnLayout(box, 0);
    for (const rep::ReportAlert &a : alerts) {
        auto *alert = new KvAlert(kindOf(a.kind), a.text, 4);
        // An alert without a tab key leads nowhere and is added bare, with no button around it.
        if (a.tabKey.isEmpty()) {
            l->addWidget(alert);
            continue;
        }
        auto *button = new ReportAlertButton(alert);
        const QString key = a.tabKey;
        // The click comes long after this function has returned, so hooks and key are captured by
        // value. With the button as context, the connection ends when it is deleted.
        QObject::connect(button, &QAbstractButton::clicked, button, [hooks, key] {
            if (hooks.onAlert)
                hooks.onAlert(key);
        });
        l->addWidget(button);
    }
    return box;
}

QWidget *tilesWidget(const QList<rep::StatTile> &tiles)
{
    auto *stats = new KvStats;
    QList<QWidget *> list;
    for (const rep::StatTile &t : tiles)
        list.append(new KvStat(colorOf(t.color), t.emoji, t.label, t.value));
    stats->setTiles(list);
    return stats;
}

QWidget *noteWidget(const rep::ReportNote &n)
{
    QLabel *label = kvWrappedLabel(n.text, nullptr, n.pointSize, colorOf(n.color));
    if (n.centred)
        label->setAlignment(Qt::AlignCenter);
    return label;
}

QWidget *linksWidget(const QList<rep::ReportLink> &links)
{
    auto *row = new QWidget;
    auto *l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(px(6));
    for (const rep::ReportLink &link : links) {
        // Copied for the press handler, because link refers to the caller's list.
        const QString route = link.route;
        auto *b = new KvButton(link.label, [route] { Router::instance().go(route); });
        b->setColor(KvBtnColor::ghost);
        l->addWidget(b);
    }
    l->addStretch(1);
    return row;
}

QWidget *figuresWidget(const QList<rep::ReportFigure> &figures)
{
    auto *row = new QWidget;
    auto *flow = new KvFlowLayout(row);
    flow->setItemSpacing(px(20));
    flow->setLineSpacing(px(6));
    for (const rep::ReportFigure &f : figures) {
        // Label and value share one widget, so the flow layout can break a line between figures
        // but not inside one.
        auto *pair = new QWidget;
        auto *h = new QHBoxLayout(pair);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(0);
        QLabel *label = kvWrappedLabel(f.label, nullptr, 15, QColor(0xFF222222));
        label->setWordWrap(false);
        // The figure in its own direction: an amount or a percentage keeps its order.
        QLabel *value = kvWrappedLabel(js::isolate(f.value), nullptr, 15, QColor(0xFF222222), true);
        value->setWordWrap(false);
        h->addWidget(label);
        h->addWidget(value);
        flow->addWidget(pair);
    }
    return row;
}

QWidget *blockWidget(const rep::ReportBlock &block, const ReportViewHooks &hooks);

QWidget *sectionWidget(const rep::ReportSection &s, const ReportViewHooks &hooks)
{
    auto *section = new KvSection(renderReportBlocks(s.children, hooks), s.title);
    if (s.headerColor)
        section->setHeaderColor(colorOf(*s.headerColor));
    // The hook is asked only when the section names a control and the page has set the hook; a
    // null answer leaves the header without one.
    if (!s.control.isEmpty() && hooks.control) {
        if (QWidget *control = hooks.control(s.control))
            section->setTrailing(control);
    }
    return section;
}

QWidget *columnsWidget(const rep::ReportColumns &c, const ReportViewHooks &hooks)
{
    auto *row = new QWidget;
    auto *l = new QHBoxLayout(row);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(px(6));
    // Equal stretch gives both sides the same share of the width, and the top alignment keeps a
    // shorter side from being centred against a taller one.
    l->addWidget(renderReportBlocks(c.left, hooks), 1, Qt::AlignTop);
    l->addWidget(renderReportBlocks(c.right, hooks), 1, Qt::AlignTop);
    return row;
}

QWidget *blockWidget(const rep::ReportBlock &block, const ReportViewHooks &hooks)
{
    // The type is chosen at compile time for each alternative. The last branch takes whatever the
    // others did not, so a new kind of block needs its own branch before it.
    return std::visit(
        [&](const auto &b) -> QWidget * {
            using T = std::decay_t<decltype(b)>;
            if constexpr (std::is_same_v<T, QList<rep::StatTile>>)
                return tilesWidget(b);
            else if constexpr (std::is_same_v<T, QList<rep::ReportAlert>>)
                return alertsWidget(b, hooks);
            else if constexpr (std::is_same_v<T, rep::ReportTable>)
                return new KvTableWrap(reportGrid(b));
            else if constexpr (std::is_same_v<T, rep::PercentBar>)
                return new ReportBar(b);
            else if constexpr (std::is_same_v<T, rep::ReportNote>)
                return noteWidget(b);
            else if constexpr (std::is_same_v<T, rep::ReportBadge>)
                return new KvBadge(b.text, colorOf(b.color), Qt::white);
            else if constexpr (std::is_same_v<T, QList<rep::ReportLink>>)
                return linksWidget(b);
            else if constexpr (std::is_same_v<T, rep::ReportSection>)
                return sectionWidget(b, hooks);
            else if constexpr (std::is_same_v<T, QList<rep::ReportFigure>>)
                return figuresWidget(b);
            else
                return columnsWidget(b, hooks);
        },
        block.content);
}

} // namespace

namespace {

// The blocks of a body still to be made, in order.
struct BlocksLeft
{
    // A copy, since the caller's blocks may be gone by the time a later slice runs.
    rep::ReportBlocks blocks;
    ReportViewHooks hooks;
    // Index of the next block to make; it only moves forward.
    qsizetype next = 0;
};

// Makes blocks for about kBlocksSliceMs (one at least); then the rest on
// the next turn of the event loop, while the body lives.
void renderSlice(QWidget *body, QVBoxLayout *l, std::shared_ptr<BlocksLeft> left)
{
    QElapsedTimer spent;
    spent.start();
    // The first block is taken without a check, so there must be at least one left on entry. Time
    // is checked between blocks: at 10 ms each, the limit of 25 ms is passed after the third, and
    // a single slow block can overrun it.
    do {
        const rep::ReportBlock &b = left->blocks.at(left->next++);
        QWidget *w = blockWidget(b, left->hooks);
        // A standing badge keeps its own width.
        if (std::holds_alternative<rep::ReportBadge>(b.content))
            l->addWidget(w, 0, Qt::AlignLeading);
        else
            l->addWidget(w);
    } while (left->next < qsizetype(left->blocks.size()) && spent.elapsed() < kBlocksSliceMs);
    // With body as the timer's context, the call is dropped if body is deleted first, so neither
    // body nor its layout l is used after its end. The captured shared pointer keeps the remaining
    // blocks alive between slices.
    if (left->next < qsizetype(left->blocks.size()))
        QTimer::singleShot(0, body, [body, l, left] { renderSlice(body, l, left); });
}

} // namespace

// The returned body may still be missing its later blocks, so a caller must not count on finding
// them all straight away. No blocks give an empty body.
QWidget *renderReportBlocks(const rep::ReportBlocks &blocks, const ReportViewHooks &hooks)
{
    auto *body = new QWidget;
    auto *l = columnLayout(body, px(6));
    // renderSlice needs at least one block, hence the check.
    if (!blocks.empty())
        renderSlice(body, l, std::make_shared<BlocksLeft>(BlocksLeft{blocks, hooks}));
    return body;
}

KvGrid *reportGrid(const rep::ReportTable &t)
{
    auto *grid = new KvGrid;
    grid->setHeightMode(KvGrid::HeightMode::Unbounded);
    grid->setColumns(t.columns);
    grid->setShowHeader(t.showHeader);
    grid->setAutoLayout(t.autoLayout);
    grid->setEmptyText(t.emptyText);
    grid->setEmptyColor(QColor(0xFF888888));
    grid->setFlexWidth(60);
    // The foot counts as one more row: three rows and a foot make 4, and the foot has index 3.
    const qsizetype count = t.rows.size() + (t.foot ? 1 : 0);
    QList<QColor> colors;
    bool anyColor = false;
    for (qsizetype i = 0; i < t.rows.size(); ++i) {
        // rowBg may be shorter than the rows; those past its end get no colour.
        const std::optional<rep::Argb> bg = i < t.rowBg.size() ? t.rowBg.at(i) : std::nullopt;
        // An invalid QColor holds the place of an uncoloured row, so that the list index stays the
        // row index.
        colors.append(bg ? colorOf(*bg) : QColor());
        anyColor = anyColor || bg.has_value();
    }
    if (t.foot) {
        colors.append(QColor(0xFFF2F2F2));
        anyColor = true;
    }
    if (anyColor)
        grid->setRowBackgrounds(colors);
    // A year's expiring items make thousands of rows: the grid takes them in
    // slices between turns of the event loop, the foot last.
    const auto rowAt = [rows = t.rows, foot = t.foot](int i) {
        const bool isFoot = i >= rows.size();
        // An index past the rows occurs only when count included a foot, so reading the optional
        // is valid.
        const QList<rep::ReportCell> &cells = isFoot ? *foot : rows.at(i);
        KvGridRow row;
        row.reserve(cells.size());
        for (const rep::ReportCell &c : cells)
            row.append(cellOf(c, isFoot));
        return row;
    };
    auto *feed = new KvGridFeed(grid);
    feed->feed(int(count), rowAt);
    return grid;
}

// Wraps the alert in a button by making it the only item of the layout.
ReportAlertButton::ReportAlertButton(KvAlert *alert, QWidget *parent) : QAbstractButton(parent), alert_(alert)
{
    auto *l = columnLayout(this, 0);
    l->addWidget(alert_);
    // Without this the alert, which covers the button, would receive the mouse events in its
    // place.
    alert_->setAttribute(Qt::WA_TransparentForMouseEvents);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // The button has no text of its own, so a screen reader is given the alert's.
    setAccessibleName(alert_->text());
    KvFocusRing::install(this);
}

QSize ReportAlertButton::sizeHint() const
{
    return layout()->sizeHint();
}

QSize ReportAlertButton::minimumSizeHint() const
{
    return layout()->minimumSize();
}

// The alert is a child and paints itself, so the button draws nothing but the focus ring.
void ReportAlertButton::paintEvent(QPaintEvent *)
{
    if (!KvFocusRing::shows(this))
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect box = alert_->geometry();
    KvFocusRing::paint(p, QRectF(box).adjusted(1, 1, -1, -1), px(3));
}

// The percentage becomes a fraction held within 0 and 1: 45 gives 0.45, 130 gives 1.0 and -5 gives
// 0, so the fill cannot leave the track.
ReportBar::ReportBar(const rep::PercentBar &bar, QWidget *parent)
    : QWidget(parent), fraction_(std::clamp(bar.percentage / 100.0, 0.0, 1.0)), color_(colorOf(bar.color))
{
    // The label, the bar and the value run left to right.
    setLayoutDirection(Qt::LeftToRight);
    auto *l = new QHBoxLayout(this);
    l->setContentsMargins(0, px(2), 0, px(2));
    l->setSpacing(px(8));
    auto *label = kvWrappedLabel(bar.label, nullptr, 13, QColor(0xFF333333));
    label->setWordWrap(false);
    // An empty widget that only reserves room between the label and the value; paintEvent draws
    // the bar on the parent, at this widget's geometry.
    track_ = new QWidget;
    track_->setMinimumHeight(px(10));
    track_->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *value = kvWrappedLabel(bar.valueText, nullptr, 13, QColor(0xFF333333));
    value->setWordWrap(false);
    l->addWidget(label);
    l->addWidget(track_, 1, Qt::AlignVCenter);
    l->addWidget(value);
}

void ReportBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = track_->geometry();
    // Half the height as radius makes the ends round.
    const double r = track.height() / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFFE0E0E0));
    p.drawRoundedRect(track, r, r);
    // At zero only the grey track is drawn.
    if (fraction_ <= 0)
        return;
    // Filled from the start side: the right in a right-to-left page.
    const double w = track.width() * fraction_;
    // A track 200 wide at 0.45 is filled for 90.
    QRectF filled = track;
    filled.setWidth(w);
    if (layoutDirection() == Qt::RightToLeft)
        filled.moveRight(track.right());
    p.setBrush(color_);
    p.drawRoundedRect(filled, r, r);
}

} // namespace vamlor::ui
