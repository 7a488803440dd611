#pragma once

#include "models/reports/report_context.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

// The period presets of the report filter: ranges of plain local days ending
// today, from the clock the caller reads.
namespace vamlor::models::reports {

struct Choice
{
    QString value;
    QString label;
};

// ("", "مخصّص"), ("today", ...), ("week", ...), ("month", ...), ("quarter", ...), ("year", ...).
const QList<Choice> &periodChoices();
const QList<Choice> &currencyChoices();
const QList<Choice> &groupingChoices();

// The range of a preset as of the local time `now`; both bounds empty for
// "" and unknown keys. Weeks start on Sunday.
ReportRange periodRange(const QString &period, const QDateTime &now);

// The previous range of the same number of calendar days, ending the day
// before `range` starts; none without both bounds.
std::optional<ReportRange> previousRange(const ReportRange &range);

} // namespace vamlor::models::reports
