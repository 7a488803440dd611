#pragma once

#include "core/js/value.h"
#include "models/customers/customer_rows.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <memory>

namespace vamlor::acc {
struct BooksChange;
}

namespace vamlor::models {

// The kept figures of the pharmacies' customers, shared by the customer
// pages and kept current by the store's change notices.
class CustomerFigures : public QObject
{
    Q_OBJECT

public:
    static CustomerFigures &instance();
    std::shared_ptr<const CustomerBooks> books(const js::Value &pharmacyId);
    // Tests: forget what was read.
    void forget() { kept_.clear(); }
    // Fills the kept figures' tables of document owners (an idle step after
    // a reading).
    void completeOwners();

private:
    CustomerFigures();
    void onBooksChanged(const acc::BooksChange &change);

    QHash<QString, std::shared_ptr<CustomerBooks>> kept_; // pharmacy id text -> figures
};

} // namespace vamlor::models
