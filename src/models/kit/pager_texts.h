#pragma once

#include <QList>
#include <QString>
#include <optional>

// Texts and page numbers of the paged list's pager.
namespace vamlor::models {

// The pages the pager offers for the current and last page: 1, the last page
// and every page within two of the current one, ascending, with a gap (none)
// wherever numbers jump by more than one. (5, 10) gives 1, gap, 3 ... 7, gap, 10.
QList<std::optional<qint64>> pagerItems(qint64 current, qint64 last);

// "عرض a–b من total" in Arabic-Indic digits: a is the first item of the page
// (0 when there are none), b the last.
QString listSummary(qint64 page, qint64 perPage, qint64 total);

// The integer in Arabic-Indic digits, grouped by three with "٬"; a negative
// number starts with U+061C and "-".
QString arDigits(qint64 n);

} // namespace vamlor::models
