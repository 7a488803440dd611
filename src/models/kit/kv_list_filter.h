#pragma once

#include <QList>
#include <QPair>
#include <QString>

namespace vamlor::models {

// One filter select of a paged list. Its value goes to the loader under `key`;
// the empty text is the all-option.
struct KvListFilter
{
    QString key;
    // Label of the first option, whose value is the empty text ("الكل").
    QString allLabel;
    // (value, label) pairs after the all-option.
    QList<QPair<QString, QString>> options;
    // The value when the list starts.
    QString initial;

    bool operator==(const KvListFilter &) const = default;
};

} // namespace vamlor::models
