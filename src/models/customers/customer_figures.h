#pragma once

#include "acc/books_change.h"
#include "core/js/value.h"
#include "models/customers/customer_rows.h"

#include <QHash>
#include <QList>
#include <QObject>

#include <QCoro/QCoroTask>
#include <QString>

#include <memory>

namespace vamlor::models {

// The kept figures of the pharmacies' customers, shared by the customer
// pages and kept current by the store's change notices.
class CustomerFigures : public QObject
{
    Q_OBJECT

public:
    static CustomerFigures &instance();
    // The figures, read at once when not kept (or finished at once when
    // being read in steps).
    std::shared_ptr<const CustomerBooks> books(const js::Value &pharmacyId);
    // The figures when kept; otherwise none, and they are read (begun by
    // this call) until figuresRead tells they are kept: small books in steps
    // of the event loop, large ones on the thread pool over a copy of the
    // books (at a year of sales the steps would add up to seconds). Changes
    // committed meanwhile are followed once read.
    std::shared_ptr<const CustomerBooks> keptBooks(const js::Value &pharmacyId);
    // One step of the readings begun by keptBooks (about kStepMs); whether
    // any reading goes on.
    bool readStep();
    // Tests: forget what was read.
    void forget()
    {
        kept_.clear();
        reading_.clear();
        away_.clear();
    }
    // Fills the kept figures' tables of document owners.
    void completeOwners();
    // One idle step after a reading: fills them for about kStepMs; whether
    // they are complete.
    bool completeOwnersStep();
    static constexpr int kStepMs = 20;

signals:
    // Figures asked for through keptBooks are kept now.
    void figuresRead();

private:
    struct Reading
    {
        js::Value pharmacyId;
        std::shared_ptr<CustomerBooks> books;
        QList<acc::BooksChange> missed; // committed while read, in order
    };

    CustomerFigures();
    void onBooksChanged(const acc::BooksChange &change);
    // Follows a change in a copy; false when the figures must be read
    // again.
    static bool follow(std::shared_ptr<CustomerBooks> &books, const acc::BooksChange &change);
    // Keeps figures read, having followed the changes they missed; false
    // when one cannot be followed (nothing is kept then).
    bool keep(const QString &key, Reading reading);
    void ownersIdleStep();
    void readingIdleStep();
    // Reads the figures of large books on the thread pool, then keeps them
    // as readStep keeps what it read.
    QCoro::Task<> readAway(QString key, js::Value pharmacyId);
    // Begins a reading in steps of the event loop.
    void readInSteps(const QString &key, const js::Value &pharmacyId);

    QHash<QString, std::shared_ptr<CustomerBooks>> kept_; // pharmacy id text -> figures
    QHash<QString, Reading> reading_;                     // pharmacy id text -> figures being read
    QHash<QString, Reading> away_;                        // the same, read on the thread pool
};

} // namespace vamlor::models
