/*
 * Joins the preparations page to the books for one pharmacy. The object holds nothing but the
 * pharmacy's id: each read asks the books again, then FormulaLibrary or BatchLabel shapes the
 * answer, so the page has to call again after a change for which shows returns true. The two
 * writes run inside refusingOnError and hand its result back.
 */
#include "models/preparations/preparations_page.h"

#include "acc/admin_book.h"
#include "acc/preparations_book.h"
#include "acc/store_core.h"
#include "acc/views/batch_view.h"
#include "acc/views/user_view.h"
#include "core/js/js_values.h"
#include "models/preparations/batch_label.h"

namespace vamlor::models {

bool PreparationsPage::shows(const acc::BooksChange &change)
{
    return change.touches(acc::CollectionKeys::kFormulas()) || change.touches(acc::CollectionKeys::kBatches()) ||
           change.touches(acc::CollectionKeys::kStock());
}

QList<FormulaLibrary::Stat> PreparationsPage::stats() const
{
    return FormulaLibrary::stats(acc::preparationsBook().preparationStats(pharmacyId_));
}

js::List PreparationsPage::libraryRows(const QString &search) const
{
    return FormulaLibrary::rows(acc::preparationsBook().getFormulas(pharmacyId_), search);
}

js::List PreparationsPage::batchLogRows(const QString &search) const
{
    return BatchLabel::logRows(acc::preparationsBook().getBatches(pharmacyId_), search);
}

QStringList PreparationsPage::preparers() const
{
    QStringList names;
    for (const js::Value &v : acc::adminBook().getUsers(pharmacyId_))
        names.append(acc::UserView(v.toMap()).name());
    return names;
}

std::optional<js::Record> PreparationsPage::formula(const QString &id) const
{
    return acc::preparationsBook().getFormula(pharmacyId_, js::Value(id));
}

// Scans the pharmacy's batches and returns the first whose id matches, so the cost grows with the
// log; an unknown id gives nullopt.
std::optional<js::Record> PreparationsPage::batch(const QString &id) const
{
    for (const js::Value &v : acc::preparationsBook().getBatches(pharmacyId_))
        if (acc::BatchView(v.toMap()).id() == id)
            return v.toMap();
    return std::nullopt;
}

// The text is built inside the guarded call from the import's own result, so a refused import
// yields the refusal and no success text.
acc::OpResult<QString> PreparationsPage::importPresets() const
{
    return acc::refusingOnError(
        [this] { return FormulaLibrary::importText(acc::preparationsBook().importBasicFormulaPresets(pharmacyId_)); });
}

acc::OpResult<> PreparationsPage::removeFormula(const QString &id) const
{
    return acc::refusingOnError([&id] { acc::preparationsBook().deleteFormula(js::Value(id)); });
}

} // namespace vamlor::models
