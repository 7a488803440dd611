#include "models/preparations/preparations_page.h"

#include "acc/accounting_db.h"
#include "acc/views/batch_view.h"
#include "acc/views/user_view.h"
#include "core/js/js_values.h"
#include "models/preparations/batch_label.h"

namespace vamlor::models {

namespace {

acc::AccountingDB &store() { return acc::AccountingDB::instance(); }

} // namespace

bool PreparationsPage::shows(const acc::BooksChange &change)
{
    using acc::AccountingDB;
    return change.touches(AccountingDB::kFormulas()) || change.touches(AccountingDB::kBatches()) ||
           change.touches(AccountingDB::kStock());
}

QList<FormulaLibrary::Stat> PreparationsPage::stats() const
{
    return FormulaLibrary::stats(store().preparationStats(pharmacyId_));
}

js::List PreparationsPage::libraryRows(const QString &search) const
{
    return FormulaLibrary::rows(store().getFormulas(pharmacyId_), search);
}

js::List PreparationsPage::batchLogRows(const QString &search) const
{
    return BatchLabel::logRows(store().getBatches(pharmacyId_), search);
}

QStringList PreparationsPage::preparers() const
{
    QStringList names;
    for (const js::Value &v : store().getUsers(pharmacyId_))
        names.append(acc::UserView(v.toMap()).name());
    return names;
}

std::optional<js::Record> PreparationsPage::formula(const QString &id) const
{
    return store().getFormula(pharmacyId_, js::Value(id));
}

std::optional<js::Record> PreparationsPage::batch(const QString &id) const
{
    for (const js::Value &v : store().getBatches(pharmacyId_))
        if (acc::BatchView(v.toMap()).id() == id)
            return v.toMap();
    return std::nullopt;
}

acc::OpResult<QString> PreparationsPage::importPresets() const
{
    return acc::refusingOnError(
        [this] { return FormulaLibrary::importText(store().importBasicFormulaPresets(pharmacyId_)); });
}

acc::OpResult<> PreparationsPage::removeFormula(const QString &id) const
{
    return acc::refusingOnError([&id] { store().deleteFormula(js::Value(id)); });
}

} // namespace vamlor::models
