#pragma once

#include "core/js/value.h"

#include <QString>

#include <optional>

namespace vamlor::models {
class PosController;
}

namespace vamlor::ui {

// Which cart line an editor or a button belongs to: the ticket (by label),
// the stock item and the unit, not a row index taken when the row was built.
// A commit that arrives after the line moved, went away or the ticket was
// switched finds its line again, or nothing.
struct PosLineRef
{
    QString ticketLabel;
    QString stockId;
    QString unit;

    static PosLineRef of(const models::PosController &pos, const js::Record &line);
    // The line's index in the active cart now, none when it is not there.
    std::optional<int> indexIn(const models::PosController &pos) const;
    // Makes the line the selected one when it is in the active cart and is not
    // already (an editor of the line took the focus).
    void selectIn(models::PosController &pos) const;
    // The editor key: prefix-ticket-row-stockId[-unit].
    static QString key(const QString &prefix, int ticket, int row, const js::Record &line, bool withUnit);
};

} // namespace vamlor::ui
