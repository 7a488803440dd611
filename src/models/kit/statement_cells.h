#pragma once

#include "core/js/value.h"

#include <QString>
#include <QStringList>

namespace vamlor::models {

// Cells of the account statements (customers and suppliers).
class StatementCells
{
public:
    StatementCells() = delete;

    // The "البيان" cell: the row's reference, " — " and its note, each of
    // the two isolated in its own direction. Otherwise a Latin reference
    // beside an Arabic note ("A-2026-77 — 3 صنف") is reordered by the
    // right-to-left line: its dashes and digits run into the note. A
    // reference that is only the document's internal id shows as "#" and its
    // last four characters.
    static QString refAndNote(const js::Record &row);

    // The types a row of each statement can carry, as the books write them:
    // the pages make the type column as wide as its widest badge.
    static QStringList customerTypes();
    static QStringList supplierTypes();
};

} // namespace vamlor::models
