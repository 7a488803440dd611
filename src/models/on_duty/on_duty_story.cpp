/*
 * Splits on-duty entries into story pages and shortens an address for print. Page height follows
 * the entry count, but never falls below three rows' worth.
 */
#include "models/on_duty/on_duty_story.h"

#include <algorithm>

namespace vamlor::models {

QList<OdStoryPage> odStoryPages(const QList<js::Record> &entries)
{
    QList<OdStoryPage> pages;
    // The isEmpty test runs the loop once for an empty list, giving one blank page 324 high.
    for (qsizetype i = 0; i < entries.size() || pages.isEmpty(); i += kOdStoryPerPage) {
        const QList<js::Record> chunk = entries.mid(i, kOdStoryPerPage);
        pages.append(OdStoryPage{chunk, {}, std::max<qsizetype>(chunk.size(), 3) * kOdStoryRow + 30});
    }
    if (pages.size() >= 2) {
        // Numbered in a second pass, once the total is known.
        for (qsizetype p = 0; p < pages.size(); ++p)
            pages[p].counter = QString::number(p + 1) + QStringLiteral(" / ") + QString::number(pages.size());
    }
    return pages;
}

QString odShownAddress(const QString &url)
{
    QString out = url;
    const qsizetype scheme = out.indexOf(QStringLiteral("://"));
    if (scheme >= 0)
        out = out.mid(scheme + 3);
    const qsizetype query = out.indexOf(u'?');
    if (query >= 0)
        out.truncate(query);
    return out;
}

} // namespace vamlor::models
