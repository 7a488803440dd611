#pragma once

#include "core/js/value.h"

#include <QString>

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
};

} // namespace vamlor::models
