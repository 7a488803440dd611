#pragma once

#include "acc/op_result.h"
#include "acc/party_statement.h"
#include "core/js/value.h"
#include "models/customers/stat_tile.h"
#include "models/kit/list_page.h"

#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>

#include <optional>

#include <QCoro/QCoroTask>

namespace vamlor::acc {
class PartiesBook;
}

namespace vamlor::models {

// One customer's profile: his card, four spending figures, the payment form
// and his statement. The customer is found by the text of the route's id
// (sameId), and so are his sales: the counter keeps the id as text.
class CustomerProfileModel
{
public:
    // Reads at once unless told not to (a page reads away: readAway).
    CustomerProfileModel(js::Value pharmacyId, QString idText, bool readNow = true);

    // What the page shows of the books: the customer, his figures and his
    // whole statement.
    struct Reading
    {
        std::optional<js::Record> customer;
        double debt = 0;
        int salesCount = 0;
        double salesTotal = 0;
        js::Value lastDate;
        // His statement, each row's record made when a page shows it.
        acc::PartyStatement statement;
        // readAway's: the books read (gone with them) and how often they had
        // been written.
        QPointer<QObject> books;
        quint64 generation = 0;
    };
    static Reading read(const acc::PartiesBook &books, const js::Value &pharmacyId, const QString &idText);
    // The same on a copy of the books, away from the interface thread: at a
    // year of sales a long statement takes longer than a step of the event
    // loop.
    static QCoro::Task<Reading> readAway(js::Value pharmacyId, QString idText);

    // Reads the customer and his figures again (after a change of the books).
    void reload();
    // Shows a reading (readAway's, once it came back).
    void keep(Reading reading);
    // Shows the last reading readAway gave for this customer when nothing
    // was written to the books since it was read, so that his page opened
    // again shows at once; whether there was one.
    bool keepLastReading();
    // Whether the books are small enough to be read at once within a step of
    // the event loop (the page then shows them as it opens).
    static bool quickToRead();
    // Whether a reading was kept since the model was made.
    bool isRead() const { return read_; }
    const QString &idText() const { return idText_; }
    const js::Value &pharmacyId() const { return pharmacyId_; }

    bool hasCustomer() const { return customer_.has_value(); }
    const std::optional<js::Record> &customer() const { return customer_; }
    js::Value customerId() const;

    // Card values; empty texts without a customer.
    QString name() const;
    QString phone() const;
    QString email() const;
    QString address() const;
    QString registeredOn() const; // shortDate of createdAt, "—" when not set
    QString balanceText() const;  // money of the debt
    double debt() const { return debt_; }

    // ("", "اختر عميلاً...") then one option per customer, stored order
    // (kept across pages: CustomerOptions).
    QList<QPair<QString, QString>> selectOptions() const;
    // The label of most characters among them.
    QString longestOption() const;
    // The option shown: the id text when an option carries it, else "".
    QString selectedValue() const;

    QList<StatTile> tiles() const;

    // The statement rows whose type, note or reference contains the
    // lower-cased query (trimmed by the list).
    js::List statement(const QString &query) const;
    // A page of those rows (ListPage's parameters, the query among them):
    // without a query only the page's rows are made into records.
    ListPage statementPage(const js::Record &params) const;
    // Rows of these kinds open their document: "sale", "salesReturn",
    // "customerPayment".
    static bool hasDetails(const js::Record &row);

    // Records the inline payment form (the note as typed; an empty day is
    // the moment of recording). Without a customer nothing happens (none).
    std::optional<acc::OpResult<js::Record>> pay(const QString &amountText, const QString &method,
                                                 const QString &note, const QString &day);

    static QString emptyStatementText(); // "اختر عميلاً من القائمة أعلاه لعرض ملفه"

private:
    js::Value pharmacyId_;
    QString idText_;
    std::optional<js::Record> customer_;
    double debt_ = 0;
    int salesCount_ = 0;
    double salesTotal_ = 0;
    js::Value lastDate_;
    acc::PartyStatement statement_;
    // Every row's record, made at the first search and kept with the reading.
    mutable std::optional<js::List> records_;
    bool read_ = false;
};

} // namespace vamlor::models
