#pragma once

#include "core/js/value.h"

#include <QList>
#include <QString>

// How the on-duty story images and the door poster are cut and labelled; the
// drawing itself belongs to the interface.
namespace vamlor::models {

struct OdStoryPage
{
    QList<js::Record> entries;
    QString counter;    // "2 / 3" when there are two pages or more, else ""
    double panelHeight; // the white panel: max(rows, 3) rows of 98 and 30
};

inline constexpr int kOdStoryPerPage = 12;
inline constexpr double kOdStoryRow = 98;

// The pages of a story: 12 entries a page, at least one page.
QList<OdStoryPage> odStoryPages(const QList<js::Record> &entries);

// An address as printed under a QR code: without its scheme and "://" and
// without its query.
QString odShownAddress(const QString &url);

} // namespace vamlor::models
