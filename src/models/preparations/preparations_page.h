#pragma once

#include "acc/books_change.h"
#include "acc/op_result.h"
#include "core/js/value.h"
#include "models/preparations/formula_library.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace vamlor::models {

// What the preparations page reads of the books and writes to them, for one
// pharmacy: the statistics, the formula library, the batch log and the
// people who prepare. Every write answers with the store's refusal (a full
// disk) so that the page can tell the user; nothing is changed then.
class PreparationsPage
{
public:
    explicit PreparationsPage(js::Value pharmacyId) : pharmacyId_(std::move(pharmacyId)) {}

    const js::Value &pharmacyId() const { return pharmacyId_; }
    // Whether a committed change touches what the page shows (formulas,
    // batches, the stock their ingredients come from).
    static bool shows(const acc::BooksChange &change);

    QList<FormulaLibrary::Stat> stats() const;
    // The library's rows for the search (see FormulaLibrary::rows).
    js::List libraryRows(const QString &search) const;
    // The batch log's rows for the search (see BatchLabel::logRows).
    js::List batchLogRows(const QString &search) const;
    // The names of the pharmacy's users, in stored order.
    QStringList preparers() const;

    std::optional<js::Record> formula(const QString &id) const;
    std::optional<js::Record> batch(const QString &id) const;

    // Adds the basic presets the pharmacy lacks: the import's text.
    acc::OpResult<QString> importPresets() const;
    // Deletes the formula (its batches stay).
    acc::OpResult<> removeFormula(const QString &id) const;

private:
    js::Value pharmacyId_;
};

} // namespace vamlor::models
