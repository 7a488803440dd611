#pragma once

#include "acc/books_change.h"
#include "core/js/value.h"
#include "models/customers/customer_rows.h"

#include <QHash>
#include <QList>
#include <QMultiHash>
#include <QSet>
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
    // `read` false: none when not kept, and no reading begun.
    std::shared_ptr<const CustomerBooks> keptBooks(const js::Value &pharmacyId, bool read = true);
    // Every customer's row of the pharmacy with his figures, in stored
    // order, made once and kept across pages: a change names the customers
    // whose rows it moved, and only those are made again. rows() reads the
    // figures at once when not kept; keptRows() gives none then, as
    // keptBooks() does (`read` as there).
    std::shared_ptr<const QList<CustomerRow>> rows(const js::Value &pharmacyId);
    std::shared_ptr<const QList<CustomerRow>> keptRows(const js::Value &pharmacyId, bool read = true);
    // One step of the readings begun by keptBooks (about kStepMs); whether
    // any reading goes on.
    bool readStep();
    // Tests: forget what was read.
    void forget()
    {
        kept_.clear();
        reading_.clear();
        away_.clear();
        rows_.clear();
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
    // again. `moved` gets the customers whose figures it moved.
    static bool follow(std::shared_ptr<CustomerBooks> &books, const acc::BooksChange &change,
                       QSet<QString> *moved = nullptr);
    // The rows over these figures: the kept ones while made from them.
    std::shared_ptr<const QList<CustomerRow>> rowsOver(const QString &key, const js::Value &pharmacyId,
                                                      std::shared_ptr<const CustomerBooks> books);
    // Follows a change in the kept rows (`moved`: the customers whose
    // figures it moved, by pharmacy); drops those it cannot follow.
    void followRows(const acc::BooksChange &change, const QHash<QString, QSet<QString>> &moved);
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
    struct KeptRows
    {
        js::Value pharmacyId;
        std::shared_ptr<const CustomerBooks> books; // the figures they show
        std::shared_ptr<const QList<CustomerRow>> rows;
        QMultiHash<QString, qsizetype> placesOf; // customer id text -> his rows
        const void *store = nullptr;             // the books they were made from
        qsizetype customers = 0;
    };
    QHash<QString, KeptRows> rows_; // pharmacy id text -> rows
};

} // namespace vamlor::models
