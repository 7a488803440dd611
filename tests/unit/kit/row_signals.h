/*
 * Connects to a list controller's row signals and unfolds each reported range into single row
 * numbers. Both ends are inclusive, so a range of 2 to 4 appends 2, 3 and 4.
 */
#pragma once

#include "models/kit/kv_list_toolbar_controller.h"

#include <QList>
#include <QObject>

namespace vamlor::test {

// The rows a list reported refreshed and removed in place, in the order told.
class RowSignals
{
public:
    explicit RowSignals(models::KvListToolbarController &list)
    {
        using models::KvListToolbarController;
        QObject::connect(&list, &KvListToolbarController::rowsChanged, &guard_, [this](qsizetype first, qsizetype last) {
            for (qsizetype row = first; row <= last; ++row)
                changed.append(row);
        });
        QObject::connect(&list, &KvListToolbarController::rowsRemoved, &guard_, [this](qsizetype first, qsizetype last) {
            for (qsizetype row = first; row <= last; ++row)
                removed.append(row);
        });
    }

    QList<qsizetype> changed;
    QList<qsizetype> removed;

private:
    // Context object of both connections: destroying it disconnects the lambdas, which capture
    // this. As the last member it is destroyed first, while the lists still exist.
    QObject guard_;
};

} // namespace vamlor::test
