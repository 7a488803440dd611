#pragma once

#include <QList>
#include <QtGlobal>
#include <QString>

namespace vamlor::models {

// One statistic tile of a customers page, as the page shows it: the tile
// widget takes the colour, emoji, label and value as they are.
struct StatTile
{
    quint32 color = 0; // ARGB
    QString emoji;
    QString label;
    QString value;

    bool operator==(const StatTile &) const = default;
};

} // namespace vamlor::models
