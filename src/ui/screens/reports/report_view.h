#pragma once

#include "models/reports/report_blocks.h"

#include <QAbstractButton>
#include <QString>

#include <functional>

class QWidget;

namespace vamlor::ui {

class KvAlert;
class KvGrid;

// What a rendered tab asks of its page.
struct ReportViewHooks
{
    // An alert leading to a tab was chosen.
    std::function<void(const QString &tabKey)> onAlert;
    // The control a section header names ("grouping"); null for none.
    std::function<QWidget *(const QString &control)> control;
};

// One renderer for every report tab: the plain data of the blocks becomes
// kit widgets (tiles, alerts, sections, framed grids, bars, notes, badges,
// link buttons, two columns). Sections and tiles hide themselves when the
// staff member at the controls may not see them. The first blocks are made at
// once (for about kBlocksSliceMs), the rest a slice per turn of the event
// loop: a tab of many sections opens without holding the interface.
QWidget *renderReportBlocks(const models::reports::ReportBlocks &blocks, const ReportViewHooks &hooks);
constexpr int kBlocksSliceMs = 25;

// The grid of one report table: its columns, cells (badges as badges, spans),
// the row colours and the grey bold foot. A long table's rows come in
// slices over the next turns of the event loop (KvGridFeed).
KvGrid *reportGrid(const models::reports::ReportTable &table);

// An alert that leads somewhere: reached by Tab, chosen by a click, Enter or
// Space, with the keyboard focus ring.
class ReportAlertButton : public QAbstractButton
{
    Q_OBJECT

public:
    ReportAlertButton(KvAlert *alert, QWidget *parent = nullptr);
    KvAlert *alert() const { return alert_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    KvAlert *alert_;
};

// A labelled percentage bar.
class ReportBar : public QWidget
{
public:
    explicit ReportBar(const models::reports::PercentBar &bar, QWidget *parent = nullptr);
    double fraction() const { return fraction_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double fraction_;
    QColor color_;
    QWidget *track_;
};

} // namespace vamlor::ui
