#include "models/customers/customer_figures.h"

#include "acc/acc_notifiers.h"
#include "acc/accounting_db.h"

#include <QTimer>

namespace vamlor::models {

using acc::AccountingDB;

CustomerFigures &CustomerFigures::instance()
{
    static CustomerFigures *figures = new CustomerFigures;
    return *figures;
}

CustomerFigures::CustomerFigures()
{
    connect(&acc::AccNotifiers::instance(), &acc::AccNotifiers::booksChanged, this,
            &CustomerFigures::onBooksChanged);
}

std::shared_ptr<const CustomerBooks> CustomerFigures::books(const js::Value &pharmacyId)
{
    const AccountingDB &db = AccountingDB::instance();
    const QString key = AccountingDB::pidText(pharmacyId);
    auto it = kept_.find(key);
    if (it == kept_.end() || (*it)->readAt != (*it)->signature(db)) {
        it = kept_.insert(key, std::make_shared<CustomerBooks>(db, pharmacyId));
        // Which document belongs to whom is needed only to follow a change:
        // it is read once the page that asked has been shown.
        QTimer::singleShot(0, this, &CustomerFigures::completeOwners);
    }
    return *it;
}

void CustomerFigures::completeOwners()
{
    for (const std::shared_ptr<CustomerBooks> &books : std::as_const(kept_))
        books->completeOwners();
}

void CustomerFigures::onBooksChanged(const acc::BooksChange &change)
{
    if (kept_.isEmpty() || !CustomerBooks::concerns(change))
        return;
    const AccountingDB &db = AccountingDB::instance();
    for (auto it = kept_.begin(); it != kept_.end();) {
        // Pages may still hold the figures they showed: changes go to a copy.
        auto next = std::make_shared<CustomerBooks>(**it);
        const std::optional<QSet<QString>> affected = next->affectedBy(db, change);
        if (!affected) {
            it = kept_.erase(it); // read again at the next use
            continue;
        }
        if (!affected->isEmpty()) {
            next->refresh(db, *affected);
            *it = next;
        } else {
            (*it)->readAt = next->signature(db);
        }
        ++it;
    }
}

} // namespace vamlor::models
