#pragma once

#include "models/kit/kv_column.h"

#include <QList>
#include <QtGlobal>
#include <QString>

#include <optional>
#include <variant>
#include <vector>

// What a report tab shows, as plain data: the tab computations build these off
// the interface thread and one renderer turns them into widgets, print and CSV.
namespace vamlor::models::reports {

// A colour as 0xAARRGGBB (models stay free of QtGui).
using Argb = quint32;
// The marks of the tabs' figures: red for what is owed or lost, orange for
// what to watch.
inline constexpr Argb kRed = 0xFFD32F2F;
inline constexpr Argb kOrange = 0xFFFF9800;

// One cell of a report table. A text "badge:<class>:<label>" is a badge cell.
struct ReportCell
{
    QString text;
    std::optional<Argb> color = std::nullopt;
    // Font weight (400 normal, 700 bold); none keeps the grid's own.
    std::optional<int> weight = std::nullopt;
    // Above 1: the cell covers that many columns.
    int span = 1;
    double topPadding = 0;
    bool indent = false;

    bool isBadge() const { return text.startsWith(QLatin1String("badge:")) && text.indexOf(u':', 6) > 0; }
    // The class between the two first colons ("expired" shows red, any other orange).
    QString badgeClass() const { return text.mid(6, text.indexOf(u':', 6) - 6); }
    // Everything after the second colon, colons inside it kept.
    QString badgeLabel() const { return text.mid(text.indexOf(u':', 6) + 1); }
    bool operator==(const ReportCell &) const = default;
};

// One report table: what the grid shows and what print and CSV carry.
struct ReportTable
{
    QString title;
    bool autoLayout = false;
    QList<KvColumn> columns;
    QList<QList<ReportCell>> rows;
    QString emptyText;
    // A total row under the rows, drawn bold on grey.
    std::optional<QList<ReportCell>> foot = std::nullopt;
    // Background of each row by index; shorter than the rows leaves the rest plain.
    QList<std::optional<Argb>> rowBg;
    bool showHeader = true;
    // The staff-access key (section title) that hides this table's section on
    // screen and keeps it out of print and CSV; empty when always shown.
    QString accessKey;
};

// One labelled percentage bar.
struct PercentBar
{
    QString label;
    double percentage = 0;
    QString valueText;
    Argb color = 0xFF1E88E5;
};

struct StatTile
{
    Argb color = 0xFF1E88E5;
    QString emoji;
    QString label;
    QString value;
};

enum class AlertKind { warn, info, error, ok };

// A message box; a tab key makes it lead to that tab ("" leads nowhere).
struct ReportAlert
{
    AlertKind kind = AlertKind::info;
    QString text;
    QString tabKey;
};

// A grey or coloured note text.
struct ReportNote
{
    QString text;
    Argb color = 0xFF888888;
    double pointSize = 11;
    bool centred = false;
};

// A coloured badge standing alone (the balance check).
struct ReportBadge
{
    QString text;
    Argb color = 0xFF43A047;
};

// A label followed by its figure in bold; a list of them stands side by side.
struct ReportFigure
{
    QString label;
    QString value;
};

// A button that opens another page.
struct ReportLink
{
    QString label;
    QString route;
};

struct ReportBlock;
using ReportBlocks = std::vector<ReportBlock>;

// A titled section holding blocks (tables, bars, notes...).
struct ReportSection
{
    QString title;
    std::optional<Argb> headerColor = std::nullopt;
    ReportBlocks children;
    // A control the page puts at the end of the header: "grouping" is the
    // select of the sales movement's grouping; empty for none.
    QString control;
};

// Two equal sections side by side, aligned at their top.
struct ReportColumns
{
    ReportBlocks left;
    ReportBlocks right;
};

struct ReportBlock
{
    std::variant<QList<StatTile>, QList<ReportAlert>, ReportTable, PercentBar, ReportNote, ReportBadge,
                 QList<ReportLink>, ReportSection, ReportColumns, QList<ReportFigure>>
        content;
};

// One tab's body, top to bottom (6 apart), and the tables that print and CSV see.
struct ReportTab
{
    ReportBlocks body;
    QList<ReportTable> tables;
};

} // namespace vamlor::models::reports
